#pragma once
// Affine 3D transform: p -> basis * p + origin. In a * b, b applies first.
#include "core/math/basis.h"
#include "core/math/vec3d.h"

namespace game {

struct Transform3D {
  Basis basis;
  Vec3d origin;

  constexpr bool operator==(const Transform3D&) const = default;

  Transform3D operator*(const Transform3D& o) const;
  constexpr Vec3d xform(const Vec3d& p) const { return basis * p + origin; }
  constexpr Vec3d operator*(const Vec3d& p) const { return xform(p); }
  // Inverse of the basis and origin; a singular basis gives an all-zero transform.
  Transform3D affine_inverse() const;
  // Scale, rotation (slerp) and origin interpolated separately from this to `other`.
  Transform3D interpolate_with(const Transform3D& other, double weight) const;
  // A transform at `eye` whose -Z axis points at `target`.
  static Transform3D looking_at(const Vec3d& eye, const Vec3d& target,
                                const Vec3d& up = {0.0, 1.0, 0.0});
};

}  // namespace game
