#include "core/math/quat.h"

#include <cmath>

#include "core/math/basis.h"

namespace game {
namespace {

// Below this 1 - cos(theta) the ends are blended linearly (sin(theta) ~ 0).
constexpr double kSlerpLinearLimit = 1e-5;

double& component(Quat& q, int i) { return i == 0 ? q.x : (i == 1 ? q.y : q.z); }

}  // namespace

Quat Quat::operator*(const Quat& q) const {
  const Quat& p = *this;
  return {p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y + p.y * q.w + p.z * q.x - p.x * q.z,
          p.w * q.z + p.z * q.w + p.x * q.y - p.y * q.x, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
}

double Quat::length() const { return std::sqrt(dot(*this)); }

Quat Quat::normalized() const {
  const double len = length();
  if (len == 0.0) return {0.0, 0.0, 0.0, 0.0};
  return *this * (1.0 / len);
}

Vec3d Quat::xform(const Vec3d& v) const {
  const Vec3d u{x, y, z};
  const Vec3d t = u.cross(v) * 2.0;
  return v + t * w + u.cross(t);
}

Quat Quat::from_axis_angle(const Vec3d& axis, double angle) {
  const double len = axis.length();
  if (len == 0.0) return {0.0, 0.0, 0.0, 0.0};
  const double s = std::sin(angle * 0.5) / len;
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5)};
}

Quat Quat::from_euler_yxz(const Vec3d& e) {
  const double cx = std::cos(e.x * 0.5), sx = std::sin(e.x * 0.5);
  const double cy = std::cos(e.y * 0.5), sy = std::sin(e.y * 0.5);
  const double cz = std::cos(e.z * 0.5), sz = std::sin(e.z * 0.5);
  return {sx * cy * cz + cx * sy * sz, cx * sy * cz - sx * cy * sz, cx * cy * sz - sx * sy * cz,
          cx * cy * cz + sx * sy * sz};
}

Quat Quat::from_basis(const Basis& basis) {
  Basis m = basis.orthonormalized();
  if (m.determinant() < 0.0) m = {-m.x_axis, -m.y_axis, -m.z_axis};
  const double trace = m.at(0, 0) + m.at(1, 1) + m.at(2, 2);
  if (trace > 0.0) {
    const double r = std::sqrt(trace + 1.0), f = 0.5 / r;
    return {(m.at(2, 1) - m.at(1, 2)) * f, (m.at(0, 2) - m.at(2, 0)) * f, (m.at(1, 0) - m.at(0, 1)) * f,
            r * 0.5};
  }
  // Build on the largest diagonal element for a well-conditioned square root.
  int i;
  if (m.at(1, 1) > m.at(0, 0)) {
    i = m.at(2, 2) > m.at(1, 1) ? 2 : 1;
  } else {
    i = m.at(2, 2) > m.at(0, 0) ? 2 : 0;
  }
  const int j = (i + 1) % 3, k = (i + 2) % 3;
  const double r = std::sqrt(m.at(i, i) - m.at(j, j) - m.at(k, k) + 1.0), f = 0.5 / r;
  Quat q;
  component(q, i) = r * 0.5;
  q.w = (m.at(k, j) - m.at(j, k)) * f;
  component(q, j) = (m.at(j, i) + m.at(i, j)) * f;
  component(q, k) = (m.at(k, i) + m.at(i, k)) * f;
  return q;
}

Quat Quat::slerp(const Quat& a, const Quat& b_in, double t) {
  Quat b = b_in;
  double c = a.dot(b);
  if (c < 0.0) {
    b = -b;
    c = -c;
  }
  double ka = 1.0 - t, kb = t;
  if (1.0 - c > kSlerpLinearLimit) {
    const double theta = std::acos(c), s = std::sin(theta);
    ka = std::sin((1.0 - t) * theta) / s;
    kb = std::sin(t * theta) / s;
  }
  return a * ka + b * kb;
}

Basis Quat::to_basis() const {
  // A zero quaternion (from a zero axis) has no rotation to give; the
  // identity keeps NaNs out of every transform built on it.
  const double n = dot(*this);
  const double s = n == 0.0 ? 0.0 : 2.0 / n;
  return Basis::from_rows(1.0 - s * (y * y + z * z), s * (x * y - w * z), s * (x * z + w * y),
                          s * (x * y + w * z), 1.0 - s * (x * x + z * z), s * (y * z - w * x),
                          s * (x * z - w * y), s * (y * z + w * x), 1.0 - s * (x * x + y * y));
}

}  // namespace game
