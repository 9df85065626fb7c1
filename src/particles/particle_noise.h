#pragma once
// Gradient noise of the particle noise module: a hashed lattice (no
// permutation table, so no memory) with the 12 cube-edge gradients and a
// quintic fade. Coordinates wrap every 65536 units.
#include <array>
#include <cstdint>

#include "core/math/vec3d.h"

namespace game {

// A coordinate brought into [0, 65536); anything not finite gives 0.
float wrap_noise_coordinate(float c);
uint32_t noise_lattice_hash(int32_t x, int32_t y, int32_t z);
// The dot of the gradient picked by h mod 12 with the offset (x, y, z).
float noise_gradient_dot(uint32_t h, float x, float y, float z);

// Scalar noise in about [-1, 1] (2D systems, one call per axis).
float gradient_noise_3d(float x, float y, float z);
// Three decorrelated channels from one lattice walk (3D systems).
std::array<float, 3> vector_noise_3d(const Vec3d& point, float time_offset);

}  // namespace game
