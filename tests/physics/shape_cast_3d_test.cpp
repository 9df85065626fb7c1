// The swept shape cast as the motion test and the shape query use it: the
// bisection count, the first touch along a motion, bodies overlapped at the
// start, and ties between bodies.
#include "physics/shape_cast_3d.h"

#include <gtest/gtest.h>

#include "world_3d_fixture.h"

namespace game {
namespace {

using namespace test3d;

TEST(ShapeCast3D, BisectionStepsGrowWithTheLogOfTheLength) {
  const struct {
    float length;
    int steps;
  } cases[] = {{0.0f, 4}, {0.001f, 4}, {0.02f, 4}, {0.05f, 5}, {10.0f, 13}, {100.0f, 16}, {1000.0f, 16}};
  for (const auto& c : cases) EXPECT_EQ(motion_bisection_steps(c.length), c.steps) << c.length;
}

TEST(ShapeCast3D, SphereDroppedOnAFloorStopsAtItsSurface) {
  PhysicsServer3D w;
  const uint32_t floor = add_floor(w);
  const ShapeCastHit3D hit = w.cast_shape(BodyShape3D::sphere(0.5f), {0, 5, 0}, {0, -5, 0}, ~0ull);
  ASSERT_TRUE(hit.hit);
  EXPECT_EQ(hit.collider, floor);
  EXPECT_LT(hit.safe_fraction, 0.45f);
  EXPECT_NEAR(hit.safe_fraction, 0.45f, 0.01f);
  EXPECT_GT(hit.unsafe_fraction, 0.45f);
  EXPECT_LT(hit.unsafe_fraction - hit.safe_fraction, 0.002f) << "13 halvings of 10 m";
  EXPECT_NEAR(hit.point.length(), 0.0, 0.01);
  EXPECT_NEAR(hit.normal.y, 1.0, 1e-3);
}

TEST(ShapeCast3D, WhatCannotBeCastReportsNothing) {
  PhysicsServer3D w;
  add_floor(w);
  EXPECT_FALSE(w.cast_shape(BodyShape3D::sphere(0.5f), {0, 5, 0}, {0, 5, 0}, ~0ull).hit);
  EXPECT_FALSE(w.cast_shape(mesh_floor(1), {0, 5, 0}, {0, -5, 0}, ~0ull).hit);
  EXPECT_FALSE(w.cast_shape(BodyShape3D::convex_hull(nullptr), {0, 5, 0}, {0, -5, 0}, ~0ull).hit);
  EXPECT_FALSE(w.cast_shape(BodyShape3D::sphere(0.5f), {0, 5, 0}, {0, 2, 0}, ~0ull).hit) << "stops short";
  EXPECT_FALSE(w.cast_shape(BodyShape3D::sphere(0.5f), {0, 5, 0}, {0, -5, 0}, 0x00000002'ffffffffull).hit)
      << "the floor's mask does not see layer 2";
}

TEST(ShapeCast3D, ABodyOverlappedAtTheStartIsSkipped) {
  PhysicsServer3D w;
  const uint32_t floor = add_floor(w);
  const uint32_t around = add_body(w, Kind::Static, BodyShape3D::box({2, 2, 2}), {0, 5, 0});
  const ShapeCastHit3D hit = w.cast_shape(BodyShape3D::box({0.5, 0.5, 0.5}), {0, 5, 0}, {0, -5, 0}, ~0ull);
  ASSERT_TRUE(hit.hit);
  EXPECT_NE(hit.collider, around);
  EXPECT_EQ(hit.collider, floor);
  EXPECT_NEAR(hit.point.y, 0.0, 0.01);
}

TEST(ShapeCast3D, TheFirstBodyAlongTheMotionWinsAndTiesGoToTheLowerId) {
  PhysicsServer3D w;
  add_floor(w);
  const uint32_t a = add_body(w, Kind::Static, BodyShape3D::box({1, 1, 1}), {-0.6, 2, 0});
  const uint32_t b = add_body(w, Kind::Static, BodyShape3D::box({1, 1, 1}), {0.6, 2, 0});
  const uint32_t high = add_body(w, Kind::Static, BodyShape3D::box({1, 1, 1}), {0, 3.5, 4});
  ShapeCastHit3D hit = w.cast_shape(BodyShape3D::box({2, 0.2, 0.2}), {0, 5, 0}, {0, -5, 0}, ~0ull);
  ASSERT_TRUE(hit.hit);
  EXPECT_EQ(hit.collider, a) << "a and b are met at the same fraction";
  EXPECT_NE(b, a);
  hit = w.cast_shape(BodyShape3D::sphere(0.2f), {0, 5, 4}, {0, -5, 4}, ~0ull);
  EXPECT_EQ(hit.collider, high);
  EXPECT_NEAR(hit.point.y, 4.0, 0.01);
}

// The bisection leans towards the end it has not yet moved from: after a
// hit with nothing safe found it tries a quarter of the way, after a miss
// with nothing hit three quarters. Replaying those steps around the reported
// interval must land on that very interval, for early and late touches.
TEST(ShapeCast3D, TheBisectionLeansTowardsAnUnmovedEnd) {
  for (const float touch : {0.1f, 0.3f, 0.9f}) {
    SCOPED_TRACE(touch);
    PhysicsServer3D w;
    add_floor(w);
    const double start = 0.5 + 2.0 * (1.0 - static_cast<double>(touch));
    const ShapeCastHit3D hit = w.cast_shape(BodyShape3D::sphere(0.5f), {0, start, 0}, {0, start - 2.0, 0}, ~0ull);
    ASSERT_TRUE(hit.hit);
    const float between = 0.5f * (hit.safe_fraction + hit.unsafe_fraction);
    float low = 0.0f, high = 1.0f, coefficient = 0.5f;
    for (int i = 0; i < motion_bisection_steps(2.0f); ++i) {
      const float f = low + (high - low) * coefficient;
      if (f >= between) {
        high = f;
        coefficient = (i == 0 || low > 0.0f) ? 0.5f : 0.25f;
      } else {
        low = f;
        coefficient = (i == 0 || high < 1.0f) ? 0.5f : 0.75f;
      }
    }
    EXPECT_EQ(hit.safe_fraction, low);
    EXPECT_EQ(hit.unsafe_fraction, high);
  }
}

// The swept shape is the volume the shape covers along its motion.
TEST(ShapeCast3D, MotionShapeSupportAddsTheMotionAhead) {
  btSphereShape sphere(0.5);
  MotionShape3D swept(sphere);
  swept.set_motion(btVector3(0, -3, 0));
  EXPECT_EQ(swept.localGetSupportingVertexWithoutMargin(btVector3(0, -1, 0)), btVector3(0, -3, 0));
  EXPECT_EQ(swept.localGetSupportingVertexWithoutMargin(btVector3(0, 1, 0)), btVector3(0, 0, 0));
  EXPECT_EQ(swept.getMargin(), 0.5);
  btTransform t;
  t.setIdentity();
  t.setOrigin(btVector3(1, 2, 3));
  btVector3 lo, hi;
  swept.getAabb(t, lo, hi);
  EXPECT_NEAR(lo.y(), 2 - 3 - 0.5, 1e-9);
  EXPECT_NEAR(hi.y(), 2 + 0.5, 1e-9);
}

}  // namespace
}  // namespace game
