/*
 * Builds 3x3 column matrices from angles, axes, scales and directions, and takes them apart again.
 * Decomposition first orthonormalizes the columns, then reads the angles from the elements that
 * the Y * X * Z product leaves simple, so rotation_yxz and get_euler_yxz must change together.
 * Mirroring shows only in the sign of the determinant, which both the scale and the angle readers
 * consult.
 */
#include "core/math/basis.h"

#include <cmath>

#include "core/math/quat.h"

namespace game {
namespace {

constexpr double kHalfPi = 1.5707963267948966;
// Beyond this |m_12| the X angle is taken as exactly +-pi/2 (gimbal lock).
constexpr double kGimbalLimit = 0.99999975;

// Zero maps to 0, which is what makes get_scale return zero for a singular basis.
double sign_of(double v) { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }

Basis rotation_yxz(const Vec3d& e) {
  const double cx = std::cos(e.x), sx = std::sin(e.x);
  const double cy = std::cos(e.y), sy = std::sin(e.y);
  const double cz = std::cos(e.z), sz = std::sin(e.z);
  const Basis ry = Basis::from_rows(cy, 0, sy, 0, 1, 0, -sy, 0, cy);
  const Basis rx = Basis::from_rows(1, 0, 0, 0, cx, -sx, 0, sx, cx);
  const Basis rz = Basis::from_rows(cz, -sz, 0, sz, cz, 0, 0, 0, 1);
  // Row 1 of this product is (cx*sz, cx*cz, -sx), and column 2 is (sy*cx, -sx, cy*cx);
  // get_euler_yxz relies on both.
  return ry * rx * rz;
}

}  // namespace

Basis Basis::operator*(const Basis& o) const { return {*this * o.x_axis, *this * o.y_axis, *this * o.z_axis}; }

Basis Basis::transposed() const { return {row(0), row(1), row(2)}; }

double Basis::determinant() const {
  const Basis& b = *this;
  // Expansion down the first column; the swapped factors in the middle term carry its minus sign,
  // so all three terms are added.
  return b.at(0, 0) * (b.at(1, 1) * b.at(2, 2) - b.at(2, 1) * b.at(1, 2)) +
         b.at(1, 0) * (b.at(2, 1) * b.at(0, 2) - b.at(0, 1) * b.at(2, 2)) +
         b.at(2, 0) * (b.at(0, 1) * b.at(1, 2) - b.at(1, 1) * b.at(0, 2));
}

Basis Basis::inverse() const {
  const double det = determinant();
  if (det == 0.0) return {Vec3d{}, Vec3d{}, Vec3d{}};
  // The inverse's rows are the cross products of the columns, over det.
  const Vec3d r0 = y_axis.cross(z_axis), r1 = z_axis.cross(x_axis), r2 = x_axis.cross(y_axis);
  const double inv = 1.0 / det;
  return Basis::from_rows(r0.x * inv, r0.y * inv, r0.z * inv, r1.x * inv, r1.y * inv, r1.z * inv,
                          r2.x * inv, r2.y * inv, r2.z * inv);
}

// Lengths cannot tell which axis was mirrored, so a scale of (-1, 1, 1) reads back as (-1, -1,
// -1).
Vec3d Basis::get_scale() const { return get_scale_abs() * sign_of(determinant()); }

Vec3d Basis::get_scale_abs() const { return {x_axis.length(), y_axis.length(), z_axis.length()}; }

Basis Basis::orthonormalized() const {
  const Vec3d x = x_axis.normalized();
  const Vec3d y = (y_axis - x * y_axis.dot(x)).normalized();
  // Both projections are taken from the original Z column (classical, not modified, Gram-Schmidt).
  const Vec3d z = (z_axis - x * z_axis.dot(x) - y * z_axis.dot(y)).normalized();
  return {x, y, z};
}

Vec3d Basis::get_euler_yxz() const {
  Basis m = orthonormalized();
  // Negating all three columns flips the determinant of a 3x3 matrix, turning a mirror into a
  // proper rotation.
  if (m.determinant() < 0.0) m = {-m.x_axis, -m.y_axis, -m.z_axis};
  const double m12 = m.at(1, 2);
  // Here Y and Z turn about the same line and only their combination is known: y + z in this case,
  // y - z in the next. All of it goes to Y, and Z is 0.
  if (m12 >= kGimbalLimit) return {-kHalfPi, -std::atan2(m.at(0, 1), m.at(0, 0)), 0.0};
  if (m12 <= -kGimbalLimit) return {kHalfPi, std::atan2(m.at(0, 1), m.at(0, 0)), 0.0};
  // atan2 covers the full circle where asin stops at 90 degrees: 120 degrees about X reads back as
  // (120, 0, 0), while the general case would give (60, 180, 180).
  if (m.at(1, 0) == 0.0 && m.at(0, 1) == 0.0 && m.at(0, 2) == 0.0 && m.at(2, 0) == 0.0 &&
      m.at(0, 0) == 1.0) {
    // A pure rotation about X: keep Y and Z exactly zero.
    return {std::atan2(-m12, m.at(1, 1)), 0.0, 0.0};
  }
  return {std::asin(-m12), std::atan2(m.at(0, 2), m.at(2, 2)), std::atan2(m.at(1, 0), m.at(1, 1))};
}

Basis Basis::scaled_local(const Vec3d& s) const { return {x_axis * s.x, y_axis * s.y, z_axis * s.z}; }

Basis Basis::from_axis_angle(const Vec3d& axis, double angle) {
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  // The result is a rotation only when the axis has unit length.
  const double x = axis.x, y = axis.y, z = axis.z;
  return Basis::from_rows(x * x + (1.0 - x * x) * c, x * y * t - z * s, x * z * t + y * s,
                          x * y * t + z * s, y * y + (1.0 - y * y) * c, y * z * t - x * s,
                          x * z * t - y * s, y * z * t + x * s, z * z + (1.0 - z * z) * c);
}

Basis Basis::from_euler_yxz(const Vec3d& euler) { return rotation_yxz(euler); }

Basis Basis::from_euler_yxz_scaled(const Vec3d& euler, const Vec3d& scale) {
  // The scale acts in local space before the rotation, so the column lengths are the absolute
  // scale components.
  return rotation_yxz(euler).scaled_local(scale);
}

Basis Basis::from_scale(const Vec3d& s) { return {{s.x, 0, 0}, {0, s.y, 0}, {0, 0, s.z}}; }

Basis Basis::from_quat(const Quat& q) { return q.to_basis(); }

Basis Basis::looking_at(const Vec3d& direction, const Vec3d& up, bool model_front) {
  Vec3d z = direction.normalized();
  if (!model_front) z = -z;
  Vec3d x = up.cross(z);
  if (x.is_zero_approx(1e-5)) {
    // Up is parallel to the direction: cross with the axis least aligned to it.
    const bool x_smallest = std::fabs(up.x) <= std::fabs(up.y) && std::fabs(up.x) <= std::fabs(up.z);
    // The fallback is never parallel to a nonzero `up`: Y is chosen only if up.x is not the
    // smallest component. Looking along the default up takes X, giving x = (0, 0, -1).
    const Vec3d fallback = x_smallest ? Vec3d{1, 0, 0} : Vec3d{0, 1, 0};
    x = up.cross(fallback).normalized();
  }
  x = x.normalized();
  // Y is rebuilt from Z and X, so `up` only steers the roll and need not be perpendicular to the
  // direction.
  const Vec3d y = z.cross(x);
  return {x, y, z};
}

}  // namespace game
