#pragma once
// 3x3 matrix stored as three columns: the X, Y and Z axes. Element m_rc is
// component r of column c. Euler angles are composed in YXZ order:
// R = Ry(y) * Rx(x) * Rz(z).
#include "core/math/vec3d.h"

namespace game {

struct Quat;

struct Basis {
  Vec3d x_axis{1.0, 0.0, 0.0};
  Vec3d y_axis{0.0, 1.0, 0.0};
  Vec3d z_axis{0.0, 0.0, 1.0};

  constexpr Basis() = default;
  constexpr Basis(const Vec3d& x, const Vec3d& y, const Vec3d& z) : x_axis(x), y_axis(y), z_axis(z) {}
  // From nine elements given row by row.
  static constexpr Basis from_rows(double m00, double m01, double m02, double m10, double m11,
                                   double m12, double m20, double m21, double m22) {
    return Basis({m00, m10, m20}, {m01, m11, m21}, {m02, m12, m22});
  }

  constexpr bool operator==(const Basis&) const = default;

  constexpr const Vec3d& column(int c) const { return c == 0 ? x_axis : (c == 1 ? y_axis : z_axis); }
  constexpr Vec3d& column(int c) { return c == 0 ? x_axis : (c == 1 ? y_axis : z_axis); }
  constexpr Vec3d row(int r) const { return {x_axis[r], y_axis[r], z_axis[r]}; }
  // Element m_rc.
  constexpr double at(int r, int c) const { return column(c)[r]; }
  constexpr double& at(int r, int c) { return column(c)[r]; }

  Basis operator*(const Basis& o) const;
  constexpr Vec3d operator*(const Vec3d& v) const { return x_axis * v.x + y_axis * v.y + z_axis * v.z; }
  Basis transposed() const;
  double determinant() const;
  // Adjugate over determinant; the all-zero basis when the determinant is exactly 0.
  Basis inverse() const;
  // Column lengths, each times the sign of the determinant (0 for a singular basis).
  Vec3d get_scale() const;
  Vec3d get_scale_abs() const;
  // Classical Gram-Schmidt on the columns; a zero-length intermediate stays zero.
  Basis orthonormalized() const;
  // YXZ Euler angles of the rotation part (scale removed, a mirror negated first).
  Vec3d get_euler_yxz() const;
  // Each column times the matching component of `scale` (post-multiplied diag(scale)).
  Basis scaled_local(const Vec3d& scale) const;

  // The axis is used as given (not normalised).
  static Basis from_axis_angle(const Vec3d& axis, double angle);
  static Basis from_euler_yxz(const Vec3d& euler);
  static Basis from_euler_yxz_scaled(const Vec3d& euler, const Vec3d& scale);
  static Basis from_scale(const Vec3d& scale);
  static Basis from_quat(const Quat& q);
  // A basis whose -Z axis (or +Z with `model_front`) points along `direction`,
  // X = up x Z. When up is parallel to the direction a fallback axis is used;
  // a zero up leaves X and Y zero.
  static Basis looking_at(const Vec3d& direction, const Vec3d& up = {0.0, 1.0, 0.0},
                          bool model_front = false);
};

}  // namespace game
