// The cloud noise: the gradient noise's zeros and period, the table against
// the exact noise, the fractal sum's normalisation, octave clamp and
// footprint fade, and the table built once under concurrent first use.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "renderer/render3d/sky/cloud_noise.h"
#include "renderer/render3d/parallel_for.h"

namespace game {
namespace {

TEST(CloudNoise, ZeroAtLatticePointsAndPeriodic) {
  for (int y = -70; y <= 70; y += 7) {
    for (int x = -70; x <= 70; x += 5) {
      EXPECT_EQ(gradient_noise(static_cast<float>(x), static_cast<float>(y)), 0.0f) << x << "," << y;
    }
  }
  const float points[][2] = {{0.25f, 0.75f}, {3.5f, 10.125f}, {-0.3f, 0.6f}, {-17.7f, -40.2f}, {63.9f, 1.1f}};
  float largest = 0.0f;
  for (const auto& p : points) {
    const float v = gradient_noise(p[0], p[1]);
    largest = std::max(largest, std::abs(v));
    EXPECT_LE(std::abs(v), 1.5f);
    EXPECT_NEAR(gradient_noise(p[0] + 64.0f, p[1]), v, 2e-5f);
    EXPECT_NEAR(gradient_noise(p[0], p[1] + 64.0f), v, 2e-5f);
    EXPECT_NEAR(gradient_noise(p[0] - 128.0f, p[1] - 64.0f), v, 4e-5f);
  }
  EXPECT_GT(largest, 0.01f);  // not flat
  // Cells differ from each other (the hash mixes both corners).
  EXPECT_NE(gradient_noise(0.5f, 0.5f), gradient_noise(1.5f, 0.5f));
  EXPECT_NE(gradient_noise(0.5f, 0.5f), gradient_noise(0.5f, 1.5f));
}

// Values worked out once, away from this code, from the lattice hash and
// the quintic fade that the cloud shader evaluates too: a changed hash
// constant, shift or fade here would part the CPU noise from the GPU's.
TEST(CloudNoise, PinnedValuesOfTheLatticeNoise) {
  struct Case {
    float x, y, value;
  };
  const Case cases[] = {
      {0.25f, 0.75f, -0.2410343f}, {3.5f, 10.125f, -0.1846388f}, {-0.3f, 0.6f, -0.3593709f},
      {-17.7f, -40.2f, 0.1749340f}, {63.9f, 1.1f, 0.0653553f},   {0.5f, 0.5f, -0.4067493f},
      {12.8f, -3.3f, -0.0922502f},
  };
  for (const Case& c : cases) EXPECT_NEAR(gradient_noise(c.x, c.y), c.value, 2e-6f) << c.x << "," << c.y;
}

TEST(CloudNoise, TableHoldsTheNoiseAtItsTexelCentres) {
  const std::vector<float>& table = cloud_noise_table();
  ASSERT_EQ(table.size(), static_cast<size_t>(512 * 512));
  const int texels[][2] = {{0, 0}, {511, 0}, {0, 511}, {137, 402}, {256, 256}};
  for (const auto& t : texels) {
    const float x = (t[0] + 0.5f) / 8.0f, y = (t[1] + 0.5f) / 8.0f;
    EXPECT_EQ(table[static_cast<size_t>(t[1]) * 512 + t[0]], gradient_noise(x, y));
    EXPECT_NEAR(cloud_noise_table_lookup(x, y), gradient_noise(x, y), 1e-6f);
    // The lookup repeats with the table, negative positions included.
    EXPECT_NEAR(cloud_noise_table_lookup(x - 64.0f, y + 128.0f), gradient_noise(x, y), 1e-5f);
  }
  // Between texels the bilinear lookup stays close to the exact noise.
  for (float x = -3.0f; x < 3.0f; x += 0.37f) {
    EXPECT_NEAR(cloud_noise_table_lookup(x, 0.3f * x + 1.0f), gradient_noise(x, 0.3f * x + 1.0f), 0.05f);
  }
}

TEST(CloudNoise, Normalisation) {
  EXPECT_NEAR(fbm_normalisation(5, 0.5f), 1.7329f, 1e-4f);
  EXPECT_EQ(fbm_normalisation(5, 0.0f), 2.0f);
  EXPECT_EQ(fbm_normalisation(0, 0.5f), fbm_normalisation(1, 0.5f));
  EXPECT_EQ(fbm_normalisation(20, 0.5f), fbm_normalisation(10, 0.5f));
  EXPECT_NE(fbm_normalisation(9, 0.9f), fbm_normalisation(10, 0.9f));
}

TEST(CloudNoise, FractalSumOctavesAndFootprint) {
  const float x = 1.37f, y = -2.61f;
  // The octave count is clamped to [1, 10].
  EXPECT_EQ(cloud_fbm(x, y, 0, 0.5f, 0.0f, false), cloud_fbm(x, y, 1, 0.5f, 0.0f, false));
  EXPECT_EQ(cloud_fbm(x, y, -3, 0.5f, 0.0f, false), cloud_fbm(x, y, 1, 0.5f, 0.0f, false));
  EXPECT_EQ(cloud_fbm(x, y, 20, 0.9f, 0.0f, false), cloud_fbm(x, y, 10, 0.9f, 0.0f, false));
  EXPECT_NE(cloud_fbm(x, y, 9, 0.9f, 0.0f, false), cloud_fbm(x, y, 10, 0.9f, 0.0f, false));
  // A footprint of a cell or more averages every octave away.
  for (float f : {1.0f, 1.5f, 40.0f}) EXPECT_EQ(cloud_fbm(x, y, 5, 0.5f, f, false), 0.5f);
  // 0.3: octave 0 at full weight, octave 1 at 0.8, octave 2 and finer out.
  const float gain = 0.5f;
  const float n0 = gradient_noise(x, y);
  const float x1 = (0.8f * x - 0.6f * y) * 2.0f + 17.3f, y1 = (0.6f * x + 0.8f * y) * 2.0f - 9.1f;
  const float n1 = gradient_noise(x1, y1);
  const float sum = 0.5f * n0 + 0.5f * gain * 0.8f * n1;
  const float expected = std::clamp(sum * 1.75f * fbm_normalisation(5, gain) + 0.5f, 0.0f, 1.0f);
  EXPECT_NEAR(cloud_fbm(x, y, 5, gain, 0.3f, false), expected, 1e-6f);
  // table_only reads the table for the coarse octaves too.
  const float table_sum = 0.5f * cloud_noise_table_lookup(x, y) + 0.5f * gain * 0.8f * cloud_noise_table_lookup(x1, y1);
  EXPECT_NEAR(cloud_fbm(x, y, 5, gain, 0.3f, true),
              std::clamp(table_sum * 1.75f * fbm_normalisation(5, gain) + 0.5f, 0.0f, 1.0f), 1e-6f);
}

TEST(CloudNoise, FractalSumStaysInTheUnitRange) {
  float lo = 1.0f, hi = 0.0f;
  for (int i = 0; i < 4000; ++i) {
    const float x = static_cast<float>(i) * 0.173f, y = static_cast<float>(i % 97) * 0.61f;
    const float v = cloud_fbm(x, y, 10, 1.0f, 0.0f, false);
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_LT(lo, 0.2f);
  EXPECT_GT(hi, 0.8f);
}

TEST(CloudNoise, FirstUseFromManyThreadsBuildsOneTable) {
  // Fresh process state cannot be had here; what must hold is that
  // concurrent first callers (nested inside a parallel loop, as the cloud
  // rows do) all get the same fully built table.
  std::atomic<const std::vector<float>*> seen{nullptr};
  std::atomic<int> mismatches{0};
  parallel_for(64, [&](int32_t i) {
    const std::vector<float>* t = &cloud_noise_table();
    const std::vector<float>* expected = nullptr;
    if (!seen.compare_exchange_strong(expected, t) && expected != t) ++mismatches;
    if (t->size() != 512u * 512u || (*t)[static_cast<size_t>(i) * 4099 % t->size()] !=
                                        gradient_noise(((i * 4099 % 262144) % 512 + 0.5f) / 8.0f,
                                                       ((i * 4099 % 262144) / 512 + 0.5f) / 8.0f)) {
      ++mismatches;
    }
  });
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace game
