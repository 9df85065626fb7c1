#pragma once
// 4x4 matrices, column-major: element m_rc at index 4c + r. Mat4d is the
// double form the 3D code computes in; Mat4 the float form uploaded to the
// GPU. Clip space is the classic right-handed one (camera looks down -Z,
// depth -1 at near, +1 at far); make_view_projection remaps it for the GPU.
#include <array>

#include "core/math/plane.h"
#include "core/math/vec2.h"
#include "core/math/vec3d.h"

namespace game {

struct Transform3D;

struct Vec4d {
  double x = 0.0, y = 0.0, z = 0.0, w = 0.0;
  constexpr bool operator==(const Vec4d&) const = default;
};

struct Vec4 {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
  constexpr bool operator==(const Vec4&) const = default;
};

struct Mat4 {
  std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  constexpr bool operator==(const Mat4&) const = default;
  constexpr float at(int r, int c) const { return m[4 * c + r]; }
  constexpr float& at(int r, int c) { return m[4 * c + r]; }
  Mat4 operator*(const Mat4& o) const;
  Vec4 operator*(const Vec4& v) const;
  // Canvas pixels to clip space: (0, 0) -> (-1, 1), (width, height) -> (1, -1);
  // the origin is the top-left corner, y grows downwards, z passes unchanged.
  static Mat4 ortho_2d(float width, float height);
};

struct Mat4d {
  std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  constexpr bool operator==(const Mat4d&) const = default;
  constexpr double at(int r, int c) const { return m[4 * c + r]; }
  constexpr double& at(int r, int c) { return m[4 * c + r]; }
  Mat4d operator*(const Mat4d& o) const;
  Vec4d operator*(const Vec4d& v) const;
  Mat4 to_float() const;

  static Mat4d from_transform(const Transform3D& t);
  // `fov_degrees` is vertical unless `fov_is_horizontal`. A zero depth range,
  // field of view or aspect gives the identity.
  static Mat4d perspective(double fov_degrees, double aspect, double z_near, double z_far,
                           bool fov_is_horizontal = false);
  static Mat4d orthographic(double left, double right, double bottom, double top, double z_near,
                            double z_far);
  // `size` is the height unless `size_is_width`.
  static Mat4d orthographic_size(double size, double aspect, double z_near, double z_far,
                                 bool size_is_width = false);
  // Adapts classic clip space to a target API's: optional y flip; depth
  // remapped to [0, 1] and/or reversed.
  static Mat4d clip_correction(bool flip_y, bool reverse_z, bool zero_to_one);

  double get_z_near() const;
  double get_z_far() const;
  // Half width and half height of the near plane.
  Vec2 get_near_half_extents() const;
  // World-space planes of the frustum of `projection` seen from the camera's
  // world transform, in the order near, far, left, top, right, bottom. Normals
  // point outwards: q is inside when normal . q <= d for all six.
  static void get_frustum_planes(const Mat4d& projection, const Transform3D& camera,
                                 std::array<Plane, 6>& out);
};

// GPU view-projection: depth remapped so that the near plane is 1 and the far
// plane 0 (reversed Z, zero to one). `view` is the camera's affine inverse.
Mat4d make_view_projection(const Mat4d& projection, const Transform3D& view);

}  // namespace game
