#include "core/math/transform2d.h"

#include <cmath>

namespace game {

Transform2D Transform2D::affine_inverse() const {
  const float e = 1.0f / determinant();
  const Vec2 xi{y_axis.y * e, -x_axis.y * e};
  const Vec2 yi{-y_axis.x * e, x_axis.x * e};
  return {xi, yi, xi * -origin.x + yi * -origin.y};
}

Mat4 Transform2D::to_mat4() const {
  Mat4 r;
  r.m = {x_axis.x, x_axis.y, 0.0f, 0.0f, y_axis.x, y_axis.y, 0.0f, 0.0f,
         0.0f,     0.0f,     1.0f, 0.0f, origin.x, origin.y, 0.0f, 1.0f};
  return r;
}

Transform2D Transform2D::from_rotation_scale(const Vec2& origin, float angle, const Vec2& scale) {
  const float c = std::cos(angle), s = std::sin(angle);
  return {{c * scale.x, s * scale.x}, {-s * scale.y, c * scale.y}, origin};
}

}  // namespace game
