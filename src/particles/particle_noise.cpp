/*
 * Computes gradient noise from hashed lattice corners, with no table and no stored state, so equal
 * inputs give equal results. A point is wrapped and split into a cell and a fraction; each of the
 * cell's eight corners is hashed to pick a gradient, which is dotted with the offset from that
 * corner, and the eight results are blended. The scalar and vector versions share these steps and
 * differ in how many channels they take from each hash.
 */
#include "particles/particle_noise.h"

#include <cmath>

namespace game {

namespace {

// The curve runs from 0 to 1 with zero first and second derivatives at both ends, which keeps the
// noise smooth across cell borders. At 0.5 it gives 0.125 * (0.5 * -12 + 10) = 0.5.
float fade(float f) { return f * f * f * (f * (6.0f * f - 15.0f) + 10.0f); }
float lerp(float a, float b, float t) { return a + (b - a) * t; }

struct Lattice {
  int32_t i[3];
  float f[3];
};

// Wrapping first keeps each cell index within 0 to 65535, so the cast to int32_t is in range and
// adding 1 for the far corner cannot overflow.
Lattice lattice_of(float x, float y, float z) {
  Lattice l{};
  const float c[3] = {wrap_noise_coordinate(x), wrap_noise_coordinate(y), wrap_noise_coordinate(z)};
  for (int k = 0; k < 3; ++k) {
    const float cell = std::floor(c[k]);
    l.i[k] = static_cast<int32_t>(cell);
    l.f[k] = c[k] - cell;
  }
  return l;
}

// Blends eight corner values along x, then y, then z (corner bit 0 is x,
// bit 1 is y, bit 2 is z).
float blend_corners(const float v[8], const float f[3]) {
  const float u = fade(f[0]);
  const float w = fade(f[1]);
  const float s = fade(f[2]);
  const float x00 = lerp(v[0], v[1], u);
  const float x10 = lerp(v[2], v[3], u);
  const float x01 = lerp(v[4], v[5], u);
  const float x11 = lerp(v[6], v[7], u);
  return lerp(lerp(x00, x10, w), lerp(x01, x11, w), s);
}

}  // namespace

float wrap_noise_coordinate(float c) {
  if (!std::isfinite(c)) return 0.0f;
  // Flooring rather than truncating brings negatives into range: -0.25 becomes 65535.75.
  const float w = c - std::floor(c / 65536.0f) * 65536.0f;
  // A tiny negative such as -1e-6 rounds up to exactly 65536 in single precision, which lies
  // outside the half-open range, so it is mapped to 0.
  return w >= 0.0f && w < 65536.0f ? w : 0.0f;
}

uint32_t noise_lattice_hash(int32_t x, int32_t y, int32_t z) {
  // The casts to unsigned make negative coordinates and overflowing products wrap modulo 2^32,
  // where signed overflow would be undefined. The shifts and multiplies that follow spread the
  // high bits into the low ones.
  uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^
               static_cast<uint32_t>(z) * 0xCB1AB31Fu;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

float noise_gradient_dot(uint32_t h, float x, float y, float z) {
  switch (h % 12u) {
    case 0: return x + y;
    case 1: return -x + y;
    case 2: return x - y;
    case 3: return -x - y;
    case 4: return x + z;
    case 5: return -x + z;
    case 6: return x - z;
    case 7: return -x - z;
    case 8: return y + z;
    case 9: return -y + z;
    case 10: return y - z;
    default: return -y - z;
  }
}

// At a lattice point the result is 0: the corner there has a zero offset, and the fade gives the
// other seven no weight.
float gradient_noise_3d(float x, float y, float z) {
  const Lattice l = lattice_of(x, y, z);
  float v[8];
  for (int corner = 0; corner < 8; ++corner) {
    const int dx = corner & 1;
    const int dy = (corner >> 1) & 1;
    const int dz = (corner >> 2) & 1;
    const uint32_t h = noise_lattice_hash(l.i[0] + dx, l.i[1] + dy, l.i[2] + dz);
    v[corner] = noise_gradient_dot(h, l.f[0] - static_cast<float>(dx), l.f[1] - static_cast<float>(dy),
                                   l.f[2] - static_cast<float>(dz));
  }
  return blend_corners(v, l.f);
}

// The time factors form a vector of length 1 (0.1296 + 0.2304 + 0.64), so time_offset moves the
// sample point by that many noise units along a fixed diagonal. One hash per corner serves all
// three channels, each reading it from a different bit position.
std::array<float, 3> vector_noise_3d(const Vec3d& point, float time_offset) {
  // The time term in single precision, added in double, then narrowed.
  const float cx = static_cast<float>(static_cast<double>(time_offset * 0.36f) + point.x);
  const float cy = static_cast<float>(static_cast<double>(time_offset * 0.48f) + point.y);
  const float cz = static_cast<float>(static_cast<double>(time_offset * 0.8f) + point.z);
  const Lattice l = lattice_of(cx, cy, cz);
  float vx[8];
  float vy[8];
  float vz[8];
  for (int corner = 0; corner < 8; ++corner) {
    const int dx = corner & 1;
    const int dy = (corner >> 1) & 1;
    const int dz = (corner >> 2) & 1;
    const uint32_t h = noise_lattice_hash(l.i[0] + dx, l.i[1] + dy, l.i[2] + dz);
    const float ox = l.f[0] - static_cast<float>(dx);
    const float oy = l.f[1] - static_cast<float>(dy);
    const float oz = l.f[2] - static_cast<float>(dz);
    vx[corner] = noise_gradient_dot(h, ox, oy, oz);
    vy[corner] = noise_gradient_dot(h >> 8, ox, oy, oz);
    vz[corner] = noise_gradient_dot(h >> 16, ox, oy, oz);
  }
  return {blend_corners(vx, l.f), blend_corners(vy, l.f), blend_corners(vz, l.f)};
}

}  // namespace game
