/*
 * Checks the single-precision 2D side of the math: vectors, colour validity, the affine
 * Transform2D and the matrices made for 2D drawing. A transform is built from origin, angle and
 * scale, combined or inverted, then widened to a Mat4, and ortho_2d takes pixel positions on to
 * clip space. Points are columns on the right, so the rightmost factor acts first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/math/mat4.h"
#include "core/math/transform2d.h"
#include "core/math/vec2.h"

namespace game {
namespace {

// The tolerance is absolute and sized for float: near 20 neighbouring floats already lie about
// 2e-6 apart.
void expect_near(const Transform2D& a, const Transform2D& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x_axis.x, b.x_axis.x, tol);
  EXPECT_NEAR(a.x_axis.y, b.x_axis.y, tol);
  EXPECT_NEAR(a.y_axis.x, b.y_axis.x, tol);
  EXPECT_NEAR(a.y_axis.y, b.y_axis.y, tol);
  EXPECT_NEAR(a.origin.x, b.origin.x, tol);
  EXPECT_NEAR(a.origin.y, b.origin.y, tol);
}

TEST(Vec2, LengthAndNormalized) {
  EXPECT_FLOAT_EQ((Vec2{3, 4}.length()), 5.0f);
  // A zero vector has no direction and stays zero instead of turning into NaN.
  EXPECT_EQ(Vec2{}.normalized(), Vec2{});
  const Vec2 n = Vec2{0, -7}.normalized();
  EXPECT_FLOAT_EQ(n.x, 0.0f);
  EXPECT_FLOAT_EQ(n.y, -1.0f);
}

TEST(Color, ValidityChecks) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Color c;
    bool unit, opaque;
  };
  // The bounds 0 and 1 belong to the valid range. Opaque asks for a valid colour with alpha
  // exactly 1, so 0.9999 passes the first check and fails the second. NaN and infinity fail both,
  // in alpha as well as in the colour channels.
  const Case cases[] = {
      {{0, 0.5f, 1, 1}, true, true},    {{0, 0.5f, 1, 0.5f}, true, false}, {{1.1f, 0, 0, 1}, false, false},
      {{-0.1f, 0, 0, 1}, false, false}, {{nan, 0, 0, 1}, false, false},    {{0, inf, 0, 1}, false, false},
      {{0, 0, 0, nan}, false, false},   {{0, 0, 0, 0.9999f}, true, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Color::is_valid_unit(k.c), k.unit) << k.c.r << " " << k.c.g << " " << k.c.b << " " << k.c.a;
    EXPECT_EQ(Color::is_valid_opaque(k.c), k.opaque) << k.c.r << " " << k.c.g << " " << k.c.b << " " << k.c.a;
  }
}

TEST(Transform2D, IdentityOnEitherSideReturnsTheOther) {
  const Transform2D t = Transform2D::from_rotation_scale({5, -3}, 0.8f, {2, 0.5f});
  EXPECT_EQ(Transform2D{} * t, t);
  EXPECT_EQ(t * Transform2D{}, t);
}

TEST(Transform2D, ProductAppliesTheRightOperandFirst) {
  const Transform2D a = Transform2D::from_rotation_scale({1, 2}, 0.5f, {1, 3});
  const Transform2D b = Transform2D::from_rotation_scale({-4, 0}, -1.2f, {2, 2});
  const Vec2 p{0.3f, -2.0f};
  const Vec2 composed = (a * b).xform(p), stepwise = a.xform(b.xform(p));
  EXPECT_NEAR(composed.x, stepwise.x, 1e-5f);
  EXPECT_NEAR(composed.y, stepwise.y, 1e-5f);
}

TEST(Transform2D, FromRotationScaleAndInverse) {
  // Scale acts before the rotation, so each axis keeps its own scale as length: a quarter turn
  // gives x axis (0, 2) and y axis (-3, 0).
  const Transform2D r = Transform2D::from_rotation_scale({10, 20}, 1.5707964f, {2, 3});
  EXPECT_NEAR(r.x_axis.x, 0.0f, 1e-6f);
  EXPECT_NEAR(r.x_axis.y, 2.0f, 1e-6f);
  EXPECT_NEAR(r.y_axis.x, -3.0f, 1e-6f);
  EXPECT_NEAR(r.y_axis.y, 0.0f, 1e-6f);
  const struct {
    Vec2 origin;
    float angle;
    Vec2 scale;
  } cases[] = {{{10, 20}, 1.2f, {2, 3}}, {{-5, 0}, -2.5f, {0.25f, 4}}, {{0, 0}, 0.0f, {-1, 1}}};
  for (const auto& c : cases) {
    const Transform2D t = Transform2D::from_rotation_scale(c.origin, c.angle, c.scale);
    expect_near(t.affine_inverse() * t, Transform2D{});
    expect_near(t * t.affine_inverse(), Transform2D{});
  }
  // No determinant check: a singular transform yields non-finite values.
  const Transform2D singular = Transform2D::from_rotation_scale({1, 1}, 0.0f, {0, 1}).affine_inverse();
  EXPECT_FALSE(std::isfinite(singular.x_axis.x));
}

TEST(Transform2D, ToMat4Columns) {
  // The axes and the origin become columns 0, 1 and 3, and column 2 lets z through. For (1, 1)
  // that gives x = 1 + 3 + 5 = 9 and y = 2 + 4 + 6 = 12.
  const Transform2D t{{1, 2}, {3, 4}, {5, 6}};
  const Mat4 m = t.to_mat4();
  const float expected[16] = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], expected[i]) << i;
  const Vec4 p = m * Vec4{1, 1, 0.25f, 1};
  EXPECT_EQ(p, (Vec4{9, 12, 0.25f, 1}));
}

TEST(Mat4, Ortho2dMapsPixelsToClip) {
  const Mat4 m = Mat4::ortho_2d(800, 600);
  struct Case {
    Vec2 pixel, clip;
  };
  // Pixel y grows downwards and clip y upwards: y = 0 maps to 1 and y = 600 to 1 - 2 * 600 / 600 =
  // -1.
  const Case cases[] = {{{400, 300}, {0, 0}}, {{0, 0}, {-1, 1}}, {{800, 600}, {1, -1}}, {{800, 0}, {1, 1}}};
  for (const Case& c : cases) {
    const Vec4 v = m * Vec4{c.pixel.x, c.pixel.y, 0.5f, 1};
    EXPECT_NEAR(v.x, c.clip.x, 1e-6f);
    EXPECT_NEAR(v.y, c.clip.y, 1e-6f);
    EXPECT_EQ(v.z, 0.5f);  // z passes unchanged
    EXPECT_EQ(v.w, 1.0f);
  }
}

}  // namespace
}  // namespace game
