// The body motion test as character movement meets it: free motion,
// parameter clamps, the lift out of a floor the body rests on, stopping at
// a wall with its normal, joints, cancel_sliding and test-only moves.
#include <gtest/gtest.h>

#include "world_3d_fixture.h"

namespace game {
namespace {

using namespace test3d;

// A unit box resting exactly on the floor (its base at y = 0).
struct RestingBox : ::testing::Test {
  void SetUp() override {
    floor = add_floor(w);
    box = add_body(w, Kind::Kinematic, BodyShape3D::box({1, 1, 1}), {0, 0.5, 0});
  }
  PhysicsServer3D w;
  uint32_t floor = 0;
  uint32_t box = 0;
};

TEST(BodyMotion3D, ABodyWithoutAShapeMovesFreely) {
  PhysicsServer3D w;
  add_floor(w);
  const uint32_t area = add_body(w, Kind::Area, BodyShape3D::box({1, 1, 1}), {0, 0.5, 0});
  const uint32_t bare = w.create_body(Kind::Kinematic);
  for (uint32_t id : {area, bare, 999u}) {
    MotionResult3D r;
    r.collision_count = 7;
    EXPECT_FALSE(w.body_test_motion(id, at({0, 0.5, 0}), {0, -3, 0}, {}, r));
    EXPECT_EQ(r.travel, (Vec3d{0, -3, 0}));
    EXPECT_EQ(r.collision_count, 0);
    EXPECT_FALSE(r.depenetrated);
    EXPECT_EQ(r.safe_fraction, 1.0f);
  }
}

TEST_F(RestingBox, SidewaysMoveLiftsTheBoxOutOfTheFloorMargin) {
  const float margin = 0.01f;
  MotionParams3D p;
  p.margin = margin;
  MotionResult3D r;
  EXPECT_FALSE(w.body_test_motion(box, w.body_transform(box), {2, 0, 0}, p, r));
  EXPECT_TRUE(r.depenetrated);
  EXPECT_EQ(r.collision_count, 0);
  EXPECT_NEAR(r.travel.x, 2.0, 1e-9);
  EXPECT_NEAR(r.travel.y, 0.8704 * margin, 1e-4 * margin) << "0.4 of the gap to the margin, four times";
  EXPECT_EQ(r.remainder, Vec3d{});
  // Reporting the recovery as a collision: the floor lies along the motion,
  // not against it, so still nothing is reported.
  p.recovery_as_collision = true;
  EXPECT_FALSE(w.body_test_motion(box, w.body_transform(box), {2, 0, 0}, p, r));
  EXPECT_EQ(r.collision_count, 0);
  // Pressed down into it, the floor is reported with its normal.
  EXPECT_TRUE(w.body_test_motion(box, w.body_transform(box), {0, -0.5, 0}, p, r));
  ASSERT_GE(r.collision_count, 1);
  EXPECT_EQ(r.collisions[0].collider, floor);
  EXPECT_NEAR(r.collisions[0].normal.y, 1.0, 1e-3);
  EXPECT_LT(r.safe_fraction, 0.05f);
}

TEST_F(RestingBox, MarginAndCollisionCountAreClamped) {
  const struct {
    float margin;
    int max_collisions;
    double lift;   // of the depenetration
    int most;      // contacts reported at most
  } cases[] = {{0.0f, 0, 0.8704e-4, 1}, {-1.0f, 100, 0.8704e-4, 32}, {0.02f, 1, 0.8704 * 0.02, 1}};
  for (const auto& c : cases) {
    MotionParams3D p;
    p.margin = c.margin;
    p.max_collisions = c.max_collisions;
    p.recovery_as_collision = true;
    MotionResult3D r;
    EXPECT_FALSE(w.body_test_motion(box, w.body_transform(box), {1, 0, 0}, p, r));
    EXPECT_NEAR(r.travel.y, c.lift, 1e-3 * c.lift) << c.margin;
    // Pushed down, the corners of the box all touch.
    EXPECT_TRUE(w.body_test_motion(box, w.body_transform(box), {0, -0.3, 0}, p, r));
    EXPECT_GE(r.collision_count, 1) << c.margin;
    EXPECT_LE(r.collision_count, c.most) << c.margin;
    for (int i = 0; i < r.collision_count; ++i) {
      EXPECT_GT(r.collisions[static_cast<size_t>(i)].depth, 0.0f);
      EXPECT_EQ(r.collisions[static_cast<size_t>(i)].collider_velocity, Vec3d{}) << "a static floor";
    }
  }
}

TEST(BodyMotion3D, AMoveIntoAWallStopsShortWithTheWallsNormal) {
  PhysicsServer3D w;
  const uint32_t wall = add_body(w, Kind::Static, BodyShape3D::box({1, 4, 4}), {3.5, 0, 0});  // face at x = 3
  const uint32_t body = add_body(w, Kind::Kinematic, BodyShape3D::capsule(0.5f, 2.0f), {0, 0, 0});
  MotionParams3D p;
  p.margin = 0.01f;
  MotionResult3D r;
  ASSERT_TRUE(w.body_test_motion(body, w.body_transform(body), {4, 0, 0}, p, r));
  EXPECT_NEAR(r.safe_fraction, 2.5f / 4.0f, 0.002f);
  EXPECT_LE(r.safe_fraction, r.unsafe_fraction);
  EXPECT_NEAR(r.travel.x, 2.5, 0.01);
  EXPECT_NEAR((r.travel + r.remainder).x, 4.0, 1e-9);
  ASSERT_EQ(r.collision_count, 1);
  const MotionCollision3D& c = r.collisions[0];
  EXPECT_EQ(c.collider, wall);
  EXPECT_NEAR(c.normal.x, -1.0, 1e-3);
  EXPECT_NEAR(c.position.x, 3.0, 0.01);
  EXPECT_GT(c.depth, 0.0f);
  EXPECT_LE(c.depth, p.margin + 0.01f) << "the margin less the gap left";
  EXPECT_EQ(c.collider_shape, 0);
  EXPECT_EQ(c.local_shape, 0);

  // A long motion with the default margin: the bisection stops further from
  // the wall than the margin reaches, and the wall is still reported.
  const Vec3d far{40, 0, 0};
  ASSERT_TRUE(w.body_test_motion(body, w.body_transform(body), far, {}, r));
  EXPECT_GT(r.travel.x, 2.45);
  EXPECT_LE(r.travel.x, 2.5);
  ASSERT_EQ(r.collision_count, 1);
  EXPECT_EQ(r.collisions[0].collider, wall);
  EXPECT_NEAR(r.collisions[0].normal.x, -1.0, 1e-3);

  p.exclude_body = wall;
  EXPECT_FALSE(w.body_test_motion(body, w.body_transform(body), {4, 0, 0}, p, r));
  EXPECT_EQ(r.travel, (Vec3d{4, 0, 0}));
}

TEST(BodyMotion3D, ContactsNameTheEntriesOnBothSides) {
  PhysicsServer3D w;
  const uint32_t wall = w.create_body(Kind::Static);
  w.add_body_shape(wall, BodyShape3D::sphere(0.5f), at({0, 10, 0}));
  w.add_body_shape(wall, BodyShape3D::box({1, 4, 4}), at({3.5, 0, 0}));
  const uint32_t body = w.create_body(Kind::Kinematic);
  w.add_body_shape(body, BodyShape3D::sphere(0.25f), at({0, 3, 0}));
  w.add_body_shape(body, BodyShape3D::box({1, 1, 1}), {});
  MotionResult3D r;
  ASSERT_TRUE(w.body_test_motion(body, at({0, 0, 0}), {4, 0, 0}, {}, r));
  ASSERT_EQ(r.collision_count, 1);
  EXPECT_EQ(r.collisions[0].collider_shape, 1);
  EXPECT_EQ(r.collisions[0].local_shape, 1);
}

TEST(BodyMotion3D, StoppingOnAMeshFloorWithAMovingBody) {
  PhysicsServer3D w;
  const uint32_t floor = add_body(w, Kind::Static, mesh_floor(5), {});
  const uint32_t body = add_body(w, Kind::Kinematic, BodyShape3D::sphere(0.5f), {1, 3, 1});
  MotionResult3D r;
  ASSERT_TRUE(w.move_and_collide(body, {0, -5, 0}, {}, r, false, false));
  EXPECT_EQ(r.collisions[0].collider, floor);
  EXPECT_NEAR(r.collisions[0].normal.y, 1.0, 1e-3);
  EXPECT_NEAR(w.body_transform(body).origin.y, 0.5, 0.01);
  // From below, the one-sided mesh lets it through.
  w.set_body_transform(body, at({1, -3, 1}));
  EXPECT_FALSE(w.move_and_collide(body, {0, 5, 0}, {}, r, false, false));
  EXPECT_NEAR(w.body_transform(body).origin.y, 2.0, 1e-9);
}

TEST_F(RestingBox, TestOnlyLeavesTheBodyWhereItWas) {
  const Transform3D before = w.body_transform(box);
  MotionResult3D r;
  w.move_and_collide(box, {3, 0, 0}, {}, r, true, false);
  EXPECT_EQ(w.body_transform(box), before);
  EXPECT_NEAR(r.travel.x, 3.0, 1e-9);
  w.move_and_collide(box, {3, 0, 0}, {}, r, false, false);
  EXPECT_NEAR(w.body_transform(box).origin.x, 3.0, 1e-9);
  EXPECT_GT(w.body_transform(box).origin.y, 0.5) << "lifted out of the margin";
  MotionResult3D missing;
  EXPECT_FALSE(w.move_and_collide(999, {1, 2, 3}, {}, missing, false, true));
  EXPECT_EQ(missing.travel, (Vec3d{1, 2, 3}));
}

TEST_F(RestingBox, CancelSlidingKeepsTheTravelOnTheMotionsLine) {
  MotionParams3D p;
  p.margin = 0.01f;
  MotionResult3D r;
  w.move_and_collide(box, {2, 0, 0}, p, r, true, false);
  EXPECT_GT(r.travel.y, 0.0) << "the lift deviates from the motion";
  w.move_and_collide(box, {2, 0, 0}, p, r, true, true);
  EXPECT_EQ(r.travel.y, 0.0);
  EXPECT_NEAR(r.travel.x, 2.0, 1e-9);
  EXPECT_EQ(r.remainder, (Vec3d{2, 0, 0}) - r.travel);
}

}  // namespace
}  // namespace game
