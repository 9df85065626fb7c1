/*
 * Turns a few random numbers into a spawn offset and a leaving direction, both relative to the
 * emitter. The two samplers start from a default result, let the shape's case overwrite what it
 * needs and return it; a kind without a case draws nothing and keeps the default at the origin.
 * The numbers go into named locals first, because the order of the draws decides which particle a
 * seed gives. The 2D path ends by applying the shape's own rotation, a step the 3D path does not
 * have.
 */
#include "particles/particle_shapes.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kTwoPi = 6.2831855f;

Vec2 rotated(Vec2 v, float c, float s) { return {v.x * c - v.y * s, v.x * s + v.y * c}; }

// Interpolates squared radii, which spreads points evenly over the ring's area; a plain radius
// would crowd them near the centre. Radius 10 with thickness 0.5 has an inner radius of 5, and b =
// 0.5 gives sqrt(37.5 + 25), about 7.9.
float ring_radius(float radius, float thickness, float b) {
  const float inner = radius * (1.0f - thickness);
  return std::sqrt(b * (radius * radius - inner * inner) + inner * inner);
}

}  // namespace

ShapeSample2D sample_shape_2d(const ParticlesResource& r, ParticleRng& rng) {
  ShapeSample2D out{{0.0f, 0.0f}, {1.0f, 0.0f}};
  switch (r.shape_kind) {
    case ParticleShapeKind::Circle: {
      const float a = rng.next_float();
      const float b = rng.next_float();
      const float angle = a * r.shape_arc_deg * kDegToRad;
      out.direction = {std::cos(angle), std::sin(angle)};
      out.offset = out.direction * ring_radius(r.shape_radius, r.shape_radius_thickness, b);
      break;
    }
    case ParticleShapeKind::Cone: {
      const float a = rng.next_float();
      const float b = rng.next_float();
      // The setting is a half-angle around +X: 30 degrees gives directions from -30 to 30.
      const float angle = (2.0f * a - 1.0f) * r.shape_angle_deg * kDegToRad;
      out.direction = {std::cos(angle), std::sin(angle)};
      out.offset = {0.0f, (2.0f * b - 1.0f) * r.shape_radius};
      break;
    }
    case ParticleShapeKind::Rect: {
      const float a = rng.next_float();
      const float b = rng.next_float();
      out.offset = {(2.0f * a - 1.0f) * r.shape_extents_2d[0], (2.0f * b - 1.0f) * r.shape_extents_2d[1]};
      break;
    }
    case ParticleShapeKind::Edge: {
      const float a = rng.next_float();
      // The length is the full width, so 100 spans -50 to 50, while the extents of Rect are half
      // sizes.
      out.offset = {(a - 0.5f) * r.shape_length, 0.0f};
      out.direction = {0.0f, -1.0f};  // Y down: the edge emits upward
      break;
    }
    default:
      break;
  }
  if (r.shape_rotation_deg != 0.0f) {
    const float angle = r.shape_rotation_deg * kDegToRad;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    out.offset = rotated(out.offset, c, s);
    out.direction = rotated(out.direction, c, s);
  }
  return out;
}

ShapeSample3D sample_shape_3d(const ParticlesResource& r, ParticleRng& rng) {
  ShapeSample3D out{{}, {0.0, 1.0, 0.0}};
  switch (r.shape_kind) {
    case ParticleShapeKind::Circle: {
      const float a = rng.next_float();
      const float b = rng.next_float();
      const float angle = a * r.shape_arc_deg * kDegToRad;
      out.direction = {std::cos(angle), 0.0, -std::sin(angle)};
      out.offset = out.direction * ring_radius(r.shape_radius, r.shape_radius_thickness, b);
      break;
    }
    case ParticleShapeKind::Cone: {
      const float a = rng.next_float();
      const float b = rng.next_float();
      const float c = rng.next_float();
      const float e = rng.next_float();
      const float rho = std::sqrt(a) * r.shape_radius;
      const float phi = b * kTwoPi;
      out.offset = {std::cos(phi) * rho, 0.0, std::sin(phi) * rho};
      // Picking the height evenly between cos(angle) and 1 spreads directions evenly over the cap;
      // at 60 degrees y runs from 1 down to 0.5.
      const float y = 1.0f - (1.0f - std::cos(r.shape_angle_deg * kDegToRad)) * c;
      // The clamp keeps the square root's argument from going negative, which would give NaN.
      const float s = std::sqrt(std::max(1.0f - y * y, 0.0f));
      const float psi = e * kTwoPi;
      out.direction = {std::cos(psi) * s, y, std::sin(psi) * s};
      break;
    }
    case ParticleShapeKind::Sphere:
    case ParticleShapeKind::Hemisphere: {
      const float a = rng.next_float();
      const float b = rng.next_float();
      const float c = rng.next_float();
      const float y = r.shape_kind == ParticleShapeKind::Sphere ? 1.0f - 2.0f * a : 1.0f - a;
      const float s = std::sqrt(std::max(1.0f - y * y, 0.0f));
      const float phi = b * kTwoPi;
      out.direction = {std::cos(phi) * s, y, std::sin(phi) * s};
      const float radius = r.shape_radius;
      const float inner = radius * (1.0f - r.shape_radius_thickness);
      const float cube = radius * radius * radius;
      const float inner_cube = inner * inner * inner;
      // Interpolating cubes fills the shell evenly by volume: radius 2, thickness 0.5 and c = 0.5
      // give cbrt(4.5), about 1.65.
      out.offset = out.direction * std::cbrt((cube - inner_cube) * c + inner_cube);
      break;
    }
    case ParticleShapeKind::Box: {
      const float a = rng.next_float();
      const float b = rng.next_float();
      const float c = rng.next_float();
      const Vec3d& h = r.shape_extents_3d;
      out.offset = {(2.0 * a - 1.0) * h.x, (2.0 * b - 1.0) * h.y, (2.0 * c - 1.0) * h.z};
      break;
    }
    default:
      break;
  }
  return out;
}

}  // namespace game
