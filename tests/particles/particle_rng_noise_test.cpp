// The particle generator against the reference PCG32 and the noise functions
// against values worked out by hand from their formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "particles/particle_noise.h"
#include "particles/particle_rng.h"

namespace game {
namespace {

// The reference seeding, step by step, on the stream whose increment is the
// fixed one (initseq = increment >> 1).
ParticleRng reference_seeded(uint64_t s) {
  ParticleRng r;
  // From state 0 the first step leaves just the increment. The seed is added to that, and the
  // second step mixes it in; both outputs are dropped.
  r.state = 0;
  r.next_u32();
  r.state += s;
  r.next_u32();
  return r;
}

TEST(ParticleRng, GivesTheReferenceSequenceForSeveralSeeds) {
  struct Case {
    uint64_t seed;
    std::vector<uint32_t> expected;
  };
  const std::vector<Case> cases = {
      {0, {0xe823a24e, 0x7a7ecbd9, 0x89fd6c06, 0xae646aa8}},
      {42, {0xc2f57bd6, 0x6b07c4a9, 0x72b7b29b, 0x44215383}},
      {0xFFFFFFFF, {0x64c7a822, 0x46134030, 0x23dd6c91, 0x56bb945e}},
  };
  for (const Case& c : cases) {
    ParticleRng r;
    r.seed(c.seed);
    // Comparing the state before drawing separates a seeding error from an error in the output
    // function.
    EXPECT_EQ(r.state, reference_seeded(c.seed).state) << c.seed;
    for (uint32_t want : c.expected) EXPECT_EQ(r.next_u32(), want) << c.seed;
  }
  // Without a seed call the generator starts from a fixed state, so even this sequence repeats.
  ParticleRng unseeded;
  EXPECT_EQ(unseeded.next_u32(), 0x152ca78du);
  EXPECT_EQ(unseeded.next_u32(), 0x3eeae017u);
}

TEST(ParticleRng, UniformsAreTheTop24BitsInZeroToOne) {
  ParticleRng r;
  r.seed(42);
  // The top 24 bits, 0xc2f57b, give 12776827 / 16777216, about 0.7616. A float holds 24 bits
  // exactly, so nothing rounds up to 1 and exact equality is fair.
  EXPECT_EQ(r.next_float(), static_cast<float>(0xc2f57bd6u >> 8) / 16777216.0f);
  ParticleRng high;
  // Sets the state directly, bypassing seed().
  high.state = 0;
  for (int i = 0; i < 10000; ++i) {
    const float u = high.next_float();
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
  }
}

TEST(ParticleNoise, LatticeHashAndGradients) {
  EXPECT_EQ(noise_lattice_hash(0, 0, 0), 0u);
  EXPECT_EQ(noise_lattice_hash(1, 2, 3), 72785788u);
  EXPECT_EQ(noise_lattice_hash(-1, -1, -1), 1681371204u);
  const float x = 0.25f, y = 0.5f, z = 2.0f;
  // These coordinates make all twelve sums different, so a wrong gradient cannot match by chance.
  const float expected[12] = {x + y, -x + y, x - y, -x - y, x + z, -x + z, x - z, -x - z, y + z, -y + z, y - z, -y - z};
  // Running to 24 visits each gradient twice and shows the modulo: h = 13 gives -x + y = 0.25, as
  // h = 1 does.
  for (uint32_t h = 0; h < 24; ++h) EXPECT_FLOAT_EQ(noise_gradient_dot(h, x, y, z), expected[h % 12]) << h;
}

TEST(ParticleNoise, GoldenValuesOfBothNoiseFunctions) {
  struct Scalar {
    float x, y, z;
    double expected;
  };
  const std::vector<Scalar> scalars = {
      {0.5f, 0.5f, 0.5f, 0.5},
      {1.25f, 2.75f, 0.1f, -0.21783326765441893},
      {-3.25f, 10.5f, 7.75f, -0.32726049423217773},  // wraps to 65532.75
      {70000.5f, 0.25f, 0.75f, 0.2866477966308594},  // wraps past 65536
      {0.0f, 0.0f, 0.0f, 0.0},
  };
  for (const Scalar& s : scalars) {
    // The tolerance leaves room for float rounding. The row at the origin gives 0 because gradient
    // noise vanishes at lattice points.
    EXPECT_NEAR(gradient_noise_3d(s.x, s.y, s.z), s.expected, 2e-5) << s.x << " " << s.y << " " << s.z;
  }
  const auto a = vector_noise_3d({0.5, 0.5, 0.5}, 0.0f);
  EXPECT_NEAR(a[0], 0.5, 1e-6);
  EXPECT_NEAR(a[1], 0.25, 1e-6);
  EXPECT_NEAR(a[2], -0.375, 1e-6);
  // The time offset scrolls the three lattice axes at their own speeds.
  const auto b = vector_noise_3d({1.25, 2.75, 3.5}, 2.0f);
  EXPECT_NEAR(b[0], 0.3491600786046219, 2e-5);
  EXPECT_NEAR(b[1], 0.1594702801624918, 2e-5);
  EXPECT_NEAR(b[2], 0.26377240739146074, 2e-5);
}

TEST(ParticleNoise, NonFiniteCoordinatesCountAsZero) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(wrap_noise_coordinate(inf), 0.0f);
  EXPECT_EQ(wrap_noise_coordinate(-inf), 0.0f);
  EXPECT_EQ(wrap_noise_coordinate(nan), 0.0f);
  // Negative input wraps upwards by the period: -1 + 65536 = 65535.
  EXPECT_EQ(wrap_noise_coordinate(-1.0f), 65535.0f);
  EXPECT_EQ(gradient_noise_3d(nan, 0.5f, 0.5f), gradient_noise_3d(0.0f, 0.5f, 0.5f));
  EXPECT_TRUE(std::isfinite(gradient_noise_3d(inf, nan, -inf)));
  // 1e300 is finite as a double but far beyond float range, so a finite input is tested beside the
  // NaN coordinate and the NaN time offset.
  const auto v = vector_noise_3d({std::nan(""), 1e300, 0.5}, nan);
  for (float c : v) EXPECT_TRUE(std::isfinite(c));
}

}  // namespace
}  // namespace game
