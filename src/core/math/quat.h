#pragma once
// Rotation quaternion (x, y, z, w with w last). Rotations compose by the
// Hamilton product: in p * q, q applies first.
#include "core/math/vec3d.h"

namespace game {

struct Basis;

struct Quat {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double w = 1.0;

  constexpr bool operator==(const Quat&) const = default;
  constexpr Quat operator+(const Quat& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
  constexpr Quat operator-() const { return {-x, -y, -z, -w}; }
  constexpr Quat operator*(double s) const { return {x * s, y * s, z * s, w * s}; }
  Quat operator*(const Quat& q) const;  // Hamilton product

  constexpr double dot(const Quat& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
  static constexpr Quat identity() { return {0.0, 0.0, 0.0, 1.0}; }
  double length() const;
  // Times the reciprocal of the four-component length; exactly zero gives (0, 0, 0, 0).
  Quat normalized() const;
  constexpr Quat conjugate() const { return {-x, -y, -z, w}; }
  // Rotates `v` (a unit quaternion is assumed).
  Vec3d xform(const Vec3d& v) const;

  // The axis is divided by its length; a zero axis gives (0, 0, 0, 0), not the identity.
  static Quat from_axis_angle(const Vec3d& axis, double angle);
  // Euler angles in YXZ order: the half-angle quaternions about Y, X, Z multiplied in that order.
  static Quat from_euler_yxz(const Vec3d& euler);
  // The rotation of `basis` after Gram-Schmidt (a mirrored basis is negated first).
  static Quat from_basis(const Basis& basis);
  // Shorter-arc spherical interpolation; nearly equal ends blend linearly.
  // The result is not renormalised.
  static Quat slerp(const Quat& a, const Quat& b, double weight);

  // Works for quaternions of any non-zero length (scaled by 2 / |q|^2).
  Basis to_basis() const;
};

}  // namespace game
