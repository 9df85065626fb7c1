#pragma once
// 2D affine transform: p -> x_axis * p.x + y_axis * p.y + origin. In a * b,
// b applies first.
#include "core/math/mat4.h"
#include "core/math/vec2.h"

namespace game {

struct Transform2D {
  Vec2 x_axis{1.0f, 0.0f};
  Vec2 y_axis{0.0f, 1.0f};
  Vec2 origin{0.0f, 0.0f};

  constexpr bool operator==(const Transform2D&) const = default;
  constexpr Vec2 xform(const Vec2& p) const { return x_axis * p.x + y_axis * p.y + origin; }
  // The axes alone (directions, sizes).
  constexpr Vec2 basis_xform(const Vec2& v) const { return x_axis * v.x + y_axis * v.y; }
  constexpr Transform2D operator*(const Transform2D& b) const {
    return {basis_xform(b.x_axis), basis_xform(b.y_axis), xform(b.origin)};
  }
  // No check of the determinant: a singular transform gives non-finite values.
  Transform2D affine_inverse() const;
  constexpr float determinant() const { return x_axis.x * y_axis.y - y_axis.x * x_axis.y; }
  // Columns (x_axis, 0, 0), (y_axis, 0, 0), (0, 0, 1, 0), (origin, 0, 1).
  Mat4 to_mat4() const;

  static Transform2D from_rotation_scale(const Vec2& origin, float angle, const Vec2& scale);
};

}  // namespace game
