/*
 * Checks the 4x4 matrix, planes and axis-aligned boxes against values worked out by hand.
 * Projections are built first, then read back as near and far distances, half extents and frustum
 * planes, so the builders and the readers must agree on the element layout. The camera goes in two
 * ways: make_view_projection takes its inverse, while get_frustum_planes takes the camera
 * transform itself. Frustum planes face outwards, and a point is inside when normal . q <= d. The
 * tests share no state and can run in any order.
 */
#include "core/math/mat4.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

#include "core/math/aabb.h"
#include "core/math/plane.h"
#include "core/math/transform3d.h"
#include "math_test_util.h"

namespace game {
namespace {

// The w of 1 makes the translation column count. The result is not yet divided by w; callers do
// that before comparing depths or heights.
Vec4d clip_of(const Mat4d& m, const Vec3d& p) { return m * Vec4d{p.x, p.y, p.z, 1.0}; }

TEST(Mat4d, ColumnMajorLayoutAndProduct) {
  const Transform3D t{Basis::from_euler_yxz({0.2, 0.3, 0.4}), {7, 8, 9}};
  const Mat4d m = Mat4d::from_transform(t);
  // The translation fills elements 12 to 14, the fourth column, while m[3] belongs to the bottom
  // row. at() takes the row first, then the column.
  EXPECT_EQ(m.m[12], 7.0);
  EXPECT_EQ(m.m[13], 8.0);
  EXPECT_EQ(m.m[14], 9.0);
  EXPECT_EQ(m.m[15], 1.0);
  EXPECT_EQ(m.m[3], 0.0);
  EXPECT_EQ(m.at(1, 0), t.basis.at(1, 0));
  const Transform3D u{Basis::from_scale({2, 3, 4}), {1, 0, -1}};
  // Converting the product and multiplying the converted matrices round differently, hence the
  // tolerance here and the exact comparison for the narrowing to float below.
  const Mat4d mu = Mat4d::from_transform(t * u), prod = m * Mat4d::from_transform(u);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(mu.m[i], prod.m[i], 1e-12) << i;
  const Mat4 f = m.to_float();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(f.m[i], static_cast<float>(m.m[i]));
}

// Equal near and far, a zero field of view and a zero aspect would each put a zero in a divisor.
// The identity comes back instead of infinities.
TEST(Mat4d, PerspectiveDegenerateInputsGiveIdentity) {
  EXPECT_EQ(Mat4d::perspective(60, 1.5, 1, 1), Mat4d{});
  EXPECT_EQ(Mat4d::perspective(0, 1.5, 0.1, 100), Mat4d{});
  EXPECT_EQ(Mat4d::perspective(60, 0, 0.1, 100), Mat4d{});
}

TEST(Mat4d, PerspectiveElements) {
  // With a half-angle of 45 degrees the y scale is 1 and the x scale 1 / 2. Depth uses -(3 + 1) /
  // (3 - 1) = -2 and -2 * 3 * 1 / (3 - 1) = -3. With w = -z, the near point z = -1 gives (2 - 3) /
  // 1 = -1 and the far point z = -3 gives (6 - 3) / 3 = 1.
  const Mat4d p = Mat4d::perspective(90, 2.0, 1.0, 3.0);
  EXPECT_NEAR(p.m[0], 0.5, 1e-12);
  EXPECT_NEAR(p.m[5], 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(p.m[10], -2.0);
  EXPECT_EQ(p.m[11], -1.0);
  EXPECT_DOUBLE_EQ(p.m[14], -3.0);
  EXPECT_EQ(p.m[15], 0.0);
  // A horizontal field of view is turned into the vertical one first.
  const double vfov = 2 * std::atan(std::tan(45.0 * std::numbers::pi / 180) / 2.0) * 180 / std::numbers::pi;
  const Mat4d h = Mat4d::perspective(90, 2.0, 1.0, 3.0, true), v = Mat4d::perspective(vfov, 2.0, 1.0, 3.0);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(h.m[i], v.m[i], 1e-12);
  EXPECT_NEAR(h.m[0], 1.0, 1e-12);  // the horizontal half-angle is 45 degrees
}

TEST(Mat4d, NearFarRecoveredFromEveryProjection) {
  struct Case {
    Mat4d p;
    double z_near, z_far;
  };
  const Case cases[] = {
      {Mat4d::perspective(60, 16.0 / 9, 0.1, 500), 0.1, 500},
      {Mat4d::perspective(75, 1.0, 2.0, 40, true), 2.0, 40},
      {Mat4d::orthographic(-4, 4, -3, 3, 0.5, 80), 0.5, 80},
      {Mat4d::orthographic_size(10, 2, 1, 9), 1, 9},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.p.get_z_near(), c.z_near, 1e-9);
    // The far distance has the looser tolerance because a perspective m[10] lies close to -1
    // (500.1 / 499.9 is about 1.0004), so recovering far from it loses digits.
    EXPECT_NEAR(c.p.get_z_far(), c.z_far, 1e-6);
  }
}

TEST(Mat4d, OrthographicSizeFlag) {
  // Height 10 by default (width = size * aspect), width 10 with the flag.
  const Mat4d h = Mat4d::orthographic_size(10, 2, 1, 9);
  EXPECT_DOUBLE_EQ(h.m[0], 2.0 / 20);
  EXPECT_DOUBLE_EQ(h.m[5], 2.0 / 10);
  // With the flag the 10 is the width, and the height becomes 10 / 2 = 5.
  const Mat4d w = Mat4d::orthographic_size(10, 2, 1, 9, true);
  EXPECT_DOUBLE_EQ(w.m[0], 2.0 / 10);
  EXPECT_DOUBLE_EQ(w.m[5], 2.0 / 5);
  // Off-centre bounds show up in the translation: -(4 + 0) / 4 = -1, -(3 + 1) / 2 = -2 and, for
  // depth, -(6 + 2) / 4 = -2.
  const Mat4d o = Mat4d::orthographic(0, 4, 1, 3, 2, 6);
  EXPECT_DOUBLE_EQ(o.m[12], -1.0);
  EXPECT_DOUBLE_EQ(o.m[13], -2.0);
  EXPECT_DOUBLE_EQ(o.m[14], -2.0);
  EXPECT_DOUBLE_EQ(o.m[10], -0.5);
}

TEST(Mat4d, NearHalfExtents) {
  const Mat4d p = Mat4d::perspective(90, 2.0, 0.5, 100);
  const Vec2 e = p.get_near_half_extents();
  EXPECT_NEAR(e.x, 1.0f, 1e-6f);  // half height 0.5 * tan(45) times aspect
  EXPECT_NEAR(e.y, 0.5f, 1e-6f);
}

TEST(Mat4d, ClipCorrection) {
  struct Case {
    bool flip_y, reverse_z, zero_to_one;
    double m11, m22, m23;
  };
  // Reversal comes before the move to the 0..1 range. With both, z becomes -0.5 * z + 0.5, so near
  // -1 goes to 1 and far 1 goes to 0. In the other order the offset would come out as -0.5.
  const Case cases[] = {
      {false, false, false, 1, 1, 0},   {true, false, false, -1, 1, 0}, {false, true, false, 1, -1, 0},
      {false, false, true, 1, 0.5, 0.5}, {true, true, true, -1, -0.5, 0.5},
  };
  for (const Case& c : cases) {
    const Mat4d m = Mat4d::clip_correction(c.flip_y, c.reverse_z, c.zero_to_one);
    EXPECT_EQ(m.at(1, 1), c.m11);
    EXPECT_EQ(m.at(2, 2), c.m22);
    EXPECT_EQ(m.at(2, 3), c.m23);
    EXPECT_EQ(m.at(0, 0), 1.0);
    EXPECT_EQ(m.at(3, 3), 1.0);
  }
}

TEST(Mat4d, ViewProjectionPutsNearAtOneAndFarAtZero) {
  const Transform3D camera{Basis::from_euler_yxz({0.0, 0.7, 0.0}), {3, 1, -2}};
  // The inverse of the camera transform is the view matrix, which takes world points into camera
  // space, where the camera looks along -z.
  const Mat4d vp = make_view_projection(Mat4d::perspective(60, 1.5, 0.25, 50), camera.affine_inverse());
  const Vec3d forward = camera.basis * Vec3d{0, 0, -1};
  const Vec4d n = clip_of(vp, camera.origin + forward * 0.25);
  const Vec4d f = clip_of(vp, camera.origin + forward * 50.0);
  EXPECT_NEAR(n.z / n.w, 1.0, 1e-9);
  EXPECT_NEAR(f.z / f.w, 0.0, 1e-9);
  const Vec4d mid = clip_of(vp, camera.origin + forward * 5.0);
  EXPECT_GT(mid.z / mid.w, 0.0);
  EXPECT_LT(mid.z / mid.w, 1.0);
  // The math does not flip y: up in the view is up in clip space.
  const Vec4d up = clip_of(vp, camera.origin + forward * 5.0 + camera.basis * Vec3d{0, 1, 0});
  EXPECT_GT(up.y / up.w, 0.0);
}

TEST(Plane, MakePlane) {
  EXPECT_EQ(make_plane(0, 0, 0, 5), Plane{});
  // The inputs are the coefficients of 3y + 4z + 10 >= 0. Dividing by the length 5 and negating
  // the normal gives the outward form normal . q <= d, with d = 10 / 5. A zero normal has no
  // length to divide by and gives the default plane.
  const Plane p = make_plane(0, 3, 4, 10);
  expect_near(p.normal, {0, -0.6, -0.8});
  EXPECT_DOUBLE_EQ(p.d, 2.0);
}

TEST(Mat4d, FrustumPlanes) {
  std::array<Plane, 6> planes;
  const double z_near = 0.5, z_far = 20;
  // Planes 0 and 1 are near and far. Near has normal +z and d = -0.5, so z <= -0.5 is inside; far
  // has normal -z and d = 20, so -z <= 20 is inside.
  Mat4d::get_frustum_planes(Mat4d::perspective(90, 1.0, z_near, z_far), Transform3D{}, planes);
  expect_near(planes[0].normal, {0, 0, 1});
  EXPECT_NEAR(planes[0].d, -z_near, 1e-12);
  expect_near(planes[1].normal, {0, 0, -1});
  EXPECT_NEAR(planes[1].d, z_far, 1e-9);
  // left, top, right, bottom for a 90 degree square frustum.
  const double s = std::sqrt(0.5);
  expect_near(planes[2].normal, {-s, 0, s});
  expect_near(planes[3].normal, {0, s, s});
  expect_near(planes[4].normal, {s, 0, s});
  expect_near(planes[5].normal, {0, -s, s});

  // A moved, scaled camera: points inside satisfy normal . q <= d for all six.
  const Transform3D cam{Basis::from_euler_yxz_scaled({0.3, -1.0, 0.0}, {1, 2, 1}), {5, 2, -1}};
  Mat4d::get_frustum_planes(Mat4d::perspective(60, 1.5, 1.0, 30), cam, planes);
  const Vec3d inside = cam.xform({0, 0, -5});
  const Vec3d behind = cam.xform({0, 0, 5});
  const Vec3d beyond = cam.xform({0, 0, -40});
  for (const Plane& p : planes) EXPECT_LE(p.normal.dot(inside), p.d + 1e-9);
  EXPECT_GT(planes[0].normal.dot(behind), planes[0].d);
  EXPECT_GT(planes[1].normal.dot(beyond), planes[1].d);
  // The camera's y scale of 2 must not leak into the normals: d is a distance only while they have
  // length 1.
  for (const Plane& p : planes) EXPECT_NEAR(p.normal.length(), 1.0, 1e-12);
}

TEST(AABB, QueriesAndTransform) {
  const AABB box{{0, 0, 0}, {2, 2, 2}};
  // has_point counts the boundary as inside, whereas intersects needs a real overlap and rejects
  // boxes that merely touch.
  EXPECT_TRUE(box.has_point({2, 2, 2}));
  EXPECT_FALSE(box.has_point({2.1, 1, 1}));
  EXPECT_TRUE(box.intersects({{1, 1, 1}, {5, 5, 5}}));
  EXPECT_FALSE(box.intersects({{2, 0, 0}, {1, 1, 1}}));  // touching only
  // The second member is a size, not a corner: the union reaches from {-1, 0, 0} to {2, 4, 2},
  // hence the size {3, 4, 2}.
  EXPECT_EQ(box.merged({{-1, 3, 0}, {1, 1, 1}}), (AABB{{-1, 0, 0}, {3, 4, 2}}));
  EXPECT_EQ(box.expanded_to({-1, 0, 5}), (AABB{{-1, 0, 0}, {3, 2, 5}}));
  const Transform3D t{Basis::from_euler_yxz({0, std::numbers::pi / 2, 0}), {10, 0, 0}};
  // The quarter turn about y sends z to x and x to -z, so x covers 0..2 and z covers -2..0. The
  // translation of 10 comes after the turn.
  const AABB moved = box.transformed(t);
  expect_near(moved.position, {10, 0, -2});
  expect_near(moved.size, {2, 2, 2});
  const AABB unit_turned = AABB{{0, 0, 0}, {1, 1, 1}}.transformed({Basis::from_euler_yxz({0, std::numbers::pi / 2, 0}), {}});
  expect_near(unit_turned.position, {0, 0, -1});
  expect_near(unit_turned.size, {1, 1, 1});
  // About z the y column turns negative: the half extents take its absolute value.
  const AABB z_turned = AABB{{0, 0, 0}, {1, 1, 1}}.transformed({Basis::from_euler_yxz({0, 0, std::numbers::pi / 2}), {}});
  expect_near(z_turned.position, {-1, 0, 0});
  expect_near(z_turned.size, {1, 1, 1});
  // A 45-degree turn grows the bounds to the rotated corners.
  const AABB diag = AABB{{-1, -1, -1}, {2, 2, 2}}.transformed({Basis::from_euler_yxz({0, std::numbers::pi / 4, 0}), {}});
  expect_near(diag.size, {2 * std::sqrt(2.0), 2, 2 * std::sqrt(2.0)});
}

TEST(AABB, FromPointsAndExpandTo) {
  const Vec3d pts[] = {{1, 2, 3}, {-1, 5, 3}, {0, 0, 7}};
  // The bounds must start from the first point. Starting from a default box at the origin would
  // pull the lowest z from 3 down to 0.
  EXPECT_EQ(AABB::from_points(pts, 3), (AABB{{-1, 0, 3}, {2, 5, 4}}));
  EXPECT_EQ(AABB::from_points(pts, 1), (AABB{{1, 2, 3}, {0, 0, 0}}));
  EXPECT_EQ(AABB::from_points(pts, 0), AABB{});
  // A null pointer gives the default box even with a count of 3.
  EXPECT_EQ(AABB::from_points(nullptr, 3), AABB{});
  AABB box{{0, 0, 0}, {1, 1, 1}};
  box.expand_to({0.5, 0.5, 0.5});
  EXPECT_EQ(box, (AABB{{0, 0, 0}, {1, 1, 1}}));
  // expand_to changes the box in place, unlike expanded_to. The low x moves to -2 while the high
  // side stays at 1, so the size grows to 3.
  box.expand_to({-2, 3, 0});
  EXPECT_EQ(box, (AABB{{-2, 0, 0}, {3, 3, 1}}));
}

}  // namespace
}  // namespace game
