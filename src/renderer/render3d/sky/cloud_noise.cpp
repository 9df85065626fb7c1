/*
 * Computes the cloud pattern from a hash of lattice corners. A corner's hash gives a gradient,
 * four corners blend into one noise value, and a table stores that noise at eight texels per cell
 * for cheap bilinear reads. The fractal sum adds octaves of it, with exact noise or the table, and
 * maps the result to [0, 1]. The first table read triggers the build, so it costs far more than
 * later ones.
 */
#include "renderer/render3d/sky/cloud_noise.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "renderer/render3d/parallel_for.h"

namespace game {
namespace {

// Numerical Recipes' linear congruential constants; all arithmetic wraps
// as unsigned 32-bit.
constexpr uint32_t kMul = 1664525u;
constexpr uint32_t kAdd = 1013904223u;

// Masking with 63 gives corners 64 apart the same gradient, which makes the noise tile; it works
// for negative corners too, since -1 becomes 63.
void corner_gradient(int32_t cx, int32_t cy, float& gx, float& gy) {
  const uint32_t hy = static_cast<uint32_t>(cy & 63) * kMul + kAdd;
  uint32_t a = (static_cast<uint32_t>(cx & 63) + hy) * kMul + kAdd;
  uint32_t b = a * kMul + hy;
  // The low bits of a multiply-and-add depend on nothing but lower input bits, so the high half is
  // folded down first. The second sum below uses the updated `a`, so the order of the two matters.
  a ^= a >> 16;
  b ^= b >> 16;
  a += b * kMul;
  b += a * kMul;
  constexpr float kScale = 1.0f / 2147483648.0f;
  // Maps the 32-bit range to [-1, 1]: 0 gives -1 and 2^31 gives 0. The gradient is not normalised
  // to unit length.
  gx = static_cast<float>(a ^ (a >> 16)) * kScale - 1.0f;
  gy = static_cast<float>(b ^ (b >> 16)) * kScale - 1.0f;
}

// Slope and curvature are zero at 0 and 1, so neighbouring cells join without creases; fade(0.5)
// is 0.5.
float fade(float t) { return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f); }

float lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

float gradient_noise(float x, float y) {
  // Floor, not truncation, keeps the fraction in range below zero: -0.25 falls in cell -1 at 0.75.
  const float fx0 = std::floor(x), fy0 = std::floor(y);
  const int32_t ix = static_cast<int32_t>(fx0), iy = static_cast<int32_t>(fy0);
  const float fx = x - fx0, fy = y - fy0;
  float n[2][2];
  for (int32_t j = 0; j < 2; ++j) {
    for (int32_t i = 0; i < 2; ++i) {
      float gx = 0.0f, gy = 0.0f;
      corner_gradient(ix + i, iy + j, gx, gy);
      n[j][i] = gx * (fx - static_cast<float>(i)) + gy * (fy - static_cast<float>(j));
    }
  }
  const float sx = fade(fx), sy = fade(fy);
  return lerp(lerp(n[0][0], n[0][1], sx), lerp(n[1][0], n[1][1], sx), sy);
}

std::vector<float> build_cloud_noise_table() {
  constexpr int32_t n = kCloudNoiseTableSize;
  std::vector<float> table(static_cast<size_t>(n) * n);
  parallel_for(n, [&](int32_t r) {
    // Texels sample at their centres, so row 0 lies at 0.0625; the half-texel shift in the lookup
    // undoes this.
    const float y = (static_cast<float>(r) + 0.5f) / 8.0f;
    float* row = table.data() + static_cast<size_t>(r) * n;
    for (int32_t c = 0; c < n; ++c) row[c] = gradient_noise((static_cast<float>(c) + 0.5f) / 8.0f, y);
  });
  return table;
}

const std::vector<float>& cloud_noise_table() {
  // A static local: a second thread that arrives during the build waits for it.
  static const std::vector<float> table = build_cloud_noise_table();
  return table;
}

float cloud_noise_table_lookup(float x, float y) {
  const std::vector<float>& t = cloud_noise_table();
  constexpr int32_t mask = kCloudNoiseTableSize - 1;
  const float X = 8.0f * x - 0.5f, Y = 8.0f * y - 0.5f;
  const float fx = std::floor(X), fy = std::floor(Y);
  const int32_t x0 = static_cast<int32_t>(fx), y0 = static_cast<int32_t>(fy);
  // The mask wraps because the size is a power of two. At x = 0, X is -0.5, so texels 511 and 0
  // are averaged across the seam.
  const int32_t c0 = x0 & mask, c1 = (x0 + 1) & mask, r0 = y0 & mask, r1 = (y0 + 1) & mask;
  const float wx = X - fx, wy = Y - fy;
  const auto at = [&](int32_t c, int32_t r) { return t[static_cast<size_t>(r) * kCloudNoiseTableSize + c]; };
  return lerp(lerp(at(c0, r0), at(c1, r0), wx), lerp(at(c0, r1), at(c1, r1), wx), wy);
}

float fbm_normalisation(int32_t octaves, float gain) {
  const int32_t n = std::clamp(octaves, 1, 10);
  float sum = 0.0f;
  float amplitude = 0.5f;
  for (int32_t k = 0; k < n; ++k) {
    sum += amplitude * amplitude;
    amplitude *= gain;
  }
  return sum > 0.0f ? 1.0f / std::sqrt(sum) : 0.0f;
}

float cloud_fbm(float x, float y, int32_t octaves, float gain, float footprint, bool table_only) {
  const int32_t n = std::clamp(octaves, 1, 10);
  // Uses the full octave count even when the loop stops early, so faded octaves flatten the
  // pattern toward 0.5 instead of being rescaled.
  const float norm = fbm_normalisation(n, gain);
  float amplitude = 0.5f, sum = 0.0f, f = footprint;
  for (int32_t i = 0; i < n; ++i) {
    // An octave fades out as its cells shrink toward the footprint; once
    // the doubled footprint reaches two cells no finer octave counts.
    f *= 2.0f;
    // With a footprint of 0.6, the first octave has f = 1.2 and weight 0.8; the second has f = 2.4
    // and ends the loop.
    const float a = 2.0f - f;
    if (!(a > 0.0f)) break;
    const float weight = std::min(1.0f, a);
    const float value = (i < 2 && !table_only) ? gradient_noise(x, y) : cloud_noise_table_lookup(x, y);
    sum += amplitude * weight * value;
    amplitude *= gain;
    // Rotate, double and shift so that successive lattices do not line up.
    const float nx = (0.8f * x - 0.6f * y) * 2.0f + 17.3f;
    // Reads the old x as well, which is why both results wait in temporaries.
    const float ny = (0.6f * x + 0.8f * y) * 2.0f - 9.1f;
    x = nx;
    y = ny;
  }
  return std::clamp(sum * 1.75f * norm + 0.5f, 0.0f, 1.0f);
}

}  // namespace game
