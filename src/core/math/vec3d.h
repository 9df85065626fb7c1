#pragma once
// Double-precision 3-vector of the 3D code (node transforms, physics glue,
// cameras). Right-handed; vectors are columns.
#include <cmath>

namespace game {

struct Vec3d {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  constexpr Vec3d operator+(const Vec3d& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3d operator-(const Vec3d& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3d operator-() const { return {-x, -y, -z}; }
  constexpr Vec3d operator*(double s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3d operator/(double s) const { return {x / s, y / s, z / s}; }
  // Component-wise product (scales, per-axis factors).
  constexpr Vec3d operator*(const Vec3d& o) const { return {x * o.x, y * o.y, z * o.z}; }
  constexpr Vec3d& operator+=(const Vec3d& o) { x += o.x; y += o.y; z += o.z; return *this; }
  constexpr Vec3d& operator-=(const Vec3d& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  constexpr Vec3d& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
  constexpr bool operator==(const Vec3d&) const = default;

  constexpr double dot(const Vec3d& o) const { return x * o.x + y * o.y + z * o.z; }
  constexpr Vec3d cross(const Vec3d& o) const {
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }
  constexpr double length_squared() const { return dot(*this); }
  double length() const { return std::sqrt(length_squared()); }
  double distance_to(const Vec3d& o) const { return (o - *this).length(); }

  // The vector times the reciprocal of its length; exactly zero stays zero
  // rather than becoming NaN.
  Vec3d normalized() const {
    const double len = length();
    if (len == 0.0) return {};
    return *this * (1.0 / len);
  }
  // True when every component's magnitude is strictly below `tolerance`.
  bool is_zero_approx(double tolerance) const {
    return std::fabs(x) < tolerance && std::fabs(y) < tolerance && std::fabs(z) < tolerance;
  }
  bool is_finite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
  constexpr Vec3d lerp(const Vec3d& to, double t) const { return *this + (to - *this) * t; }

  constexpr double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  constexpr double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
};

constexpr Vec3d operator*(double s, const Vec3d& v) { return v * s; }

}  // namespace game
