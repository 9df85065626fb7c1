#include "core/math/mat4.h"

#include <cmath>

#include "core/math/transform3d.h"

namespace game {
namespace {

constexpr double kPi = 3.14159265358979323846;

template <typename M>
M multiply(const M& a, const M& b) {
  M r;
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      typename decltype(r.m)::value_type sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.at(row, k) * b.at(k, c);
      r.at(row, c) = sum;
    }
  }
  return r;
}

template <typename M, typename V>
V apply(const M& a, const V& v) {
  const auto& m = a.m;
  return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
          m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
          m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
          m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

Mat4d zero_mat4d() {
  Mat4d r;
  r.m.fill(0.0);
  return r;
}

}  // namespace

Mat4 Mat4::operator*(const Mat4& o) const { return multiply(*this, o); }
Vec4 Mat4::operator*(const Vec4& v) const { return apply(*this, v); }

Mat4 Mat4::ortho_2d(float width, float height) {
  Mat4 r;
  r.m.fill(0.0f);
  r.m[0] = 2.0f / width;
  r.m[5] = -2.0f / height;
  r.m[10] = 1.0f;
  r.m[12] = -1.0f;
  r.m[13] = 1.0f;
  r.m[15] = 1.0f;
  return r;
}

Mat4d Mat4d::operator*(const Mat4d& o) const { return multiply(*this, o); }
Vec4d Mat4d::operator*(const Vec4d& v) const { return apply(*this, v); }

Mat4 Mat4d::to_float() const {
  Mat4 r;
  for (int i = 0; i < 16; ++i) r.m[i] = static_cast<float>(m[i]);
  return r;
}

Mat4d Mat4d::from_transform(const Transform3D& t) {
  Mat4d r;
  for (int c = 0; c < 3; ++c) {
    const Vec3d& axis = t.basis.column(c);
    r.at(0, c) = axis.x;
    r.at(1, c) = axis.y;
    r.at(2, c) = axis.z;
    r.at(3, c) = 0.0;
  }
  r.at(0, 3) = t.origin.x;
  r.at(1, 3) = t.origin.y;
  r.at(2, 3) = t.origin.z;
  r.at(3, 3) = 1.0;
  return r;
}

Mat4d Mat4d::perspective(double fov, double aspect, double z_near, double z_far, bool fov_is_horizontal) {
  if (fov_is_horizontal) {
    fov = 2.0 * std::atan(std::tan(fov * 0.5 * kPi / 180.0) / aspect) * 180.0 / kPi;
  }
  const double h = fov * 0.5 * kPi / 180.0;
  const double s = std::sin(h);
  const double depth = z_far - z_near;
  if (depth == 0.0 || s == 0.0 || aspect == 0.0) return Mat4d{};
  const double k = std::cos(h) / s;
  Mat4d r = zero_mat4d();
  r.m[0] = k / aspect;
  r.m[5] = k;
  r.m[10] = -(z_near + z_far) / depth;
  r.m[11] = -1.0;
  r.m[14] = -2.0 * z_near * z_far / depth;
  return r;
}

Mat4d Mat4d::orthographic(double left, double right, double bottom, double top, double z_near,
                          double z_far) {
  Mat4d r = zero_mat4d();
  r.m[0] = 2.0 / (right - left);
  r.m[5] = 2.0 / (top - bottom);
  r.m[10] = -2.0 / (z_far - z_near);
  r.m[12] = -(left + right) / (right - left);
  r.m[13] = -(bottom + top) / (top - bottom);
  r.m[14] = -(z_near + z_far) / (z_far - z_near);
  r.m[15] = 1.0;
  return r;
}

Mat4d Mat4d::orthographic_size(double size, double aspect, double z_near, double z_far, bool size_is_width) {
  const double width = size_is_width ? size : size * aspect;
  const double height = width / aspect;
  return orthographic(-width / 2, width / 2, -height / 2, height / 2, z_near, z_far);
}

Mat4d Mat4d::clip_correction(bool flip_y, bool reverse_z, bool zero_to_one) {
  Mat4d r;
  if (flip_y) r.at(1, 1) = -1.0;
  if (zero_to_one) {
    r.at(2, 2) = reverse_z ? -0.5 : 0.5;
    r.at(2, 3) = 0.5;
  } else {
    r.at(2, 2) = reverse_z ? -1.0 : 1.0;
    r.at(2, 3) = 0.0;
  }
  return r;
}

double Mat4d::get_z_near() const { return (m[15] + m[14]) / (m[11] + m[10]); }

double Mat4d::get_z_far() const { return (m[15] - m[14]) / (m[11] - m[10]); }

Vec2 Mat4d::get_near_half_extents() const {
  const double w = m[15] - get_z_near() * m[11];
  return {static_cast<float>(w / m[0]), static_cast<float>(w / m[5])};
}

void Mat4d::get_frustum_planes(const Mat4d& p, const Transform3D& camera, std::array<Plane, 6>& out) {
  const auto row = [&p](int i) { return Vec4d{p.m[i], p.m[4 + i], p.m[8 + i], p.m[12 + i]}; };
  const auto plus = [](const Vec4d& a, const Vec4d& b) { return make_plane(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); };
  const auto minus = [](const Vec4d& a, const Vec4d& b) { return make_plane(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); };
  const Vec4d r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  out = {plus(r3, r2), minus(r3, r2), plus(r3, r0), minus(r3, r1), minus(r3, r0), plus(r3, r1)};
  // Normals move by the inverse transpose so that non-uniform scale keeps them perpendicular.
  const Basis normal_matrix = camera.basis.inverse().transposed();
  for (Plane& plane : out) {
    const Vec3d point = camera.xform(plane.normal * plane.d);
    plane.normal = (normal_matrix * plane.normal).normalized();
    plane.d = plane.normal.dot(point);
  }
}

Mat4d make_view_projection(const Mat4d& projection, const Transform3D& view) {
  Mat4d c;
  c.at(2, 2) = -0.5;
  c.at(2, 3) = 0.5;
  return c * projection * Mat4d::from_transform(view);
}

}  // namespace game
