// Hinge and slider joints of the 3D world: limits and their signs, the world
// side, refusals, rebuilds, the collision rule between joined bodies and what
// happens to a joint whose body goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "physics/physics_server_3d.h"
#include "world_3d_fixture.h"

namespace game {
namespace {

using test3d::add_body;
using test3d::at;
using test3d::Kind;

constexpr float kTick = 1.0f / 60.0f;
constexpr double kPi = 3.14159265358979323846;
const Vec3d kDown{0.0, -9.8, 0.0};

// The door's turn about +z: the angle of its x axis in the x-y plane.
double turn_about_z(const Transform3D& t) { return std::atan2(t.basis.x_axis.y, t.basis.x_axis.x); }

// A 1 m x 0.2 m x 0.2 m bar whose centre sits 1 m out along +x from a hinge
// at the origin turning about +z, pinned to the world.
struct Door {
  PhysicsServer3D w;
  uint32_t door = 0;
  uint32_t joint = 0;

  explicit Door(const HingeParams3D& params) {
    door = add_body(w, Kind::Rigid, BodyShape3D::box({1.0, 0.2, 0.2}), {1.0, 0.0, 0.0});
    joint = w.create_hinge_joint(0, door, Transform3D{}, params);
  }
  // Steps under `gravity` and returns the lowest and highest turn seen.
  std::pair<double, double> swing(const Vec3d& gravity, int ticks) {
    double lo = 10.0;
    double hi = -10.0;
    for (int i = 0; i < ticks; ++i) {
      w.step(kTick, gravity);
      const double a = turn_about_z(w.body_transform(door));
      lo = std::min(lo, a);
      hi = std::max(hi, a);
    }
    return {lo, hi};
  }
};

TEST(PhysicsJoints3D, HingeLimitsHoldWithTheRightHandSign) {
  const HingeParams3D limited{1, 0.0f, static_cast<float>(kPi / 2)};
  struct Case {
    const char* name;
    Vec3d gravity;  // down turns the door negatively about +z, up positively
    // Bullet's limits are soft: a swinging door overshoots them a little.
    double min_turn;
    double max_turn;
    double settles_near;
  };
  const Case cases[] = {
      {"pulled below the lower limit", kDown, -0.1, 0.1, 0.0},
      {"pulled past the upper limit", {0.0, 9.8, 0.0}, -0.1, kPi / 2 + 0.1, kPi / 2},
      // Equal limits are limits: the door is held at 0.
      {"equal limits", kDown, -0.1, 0.1, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Door d(std::string(c.name) == "equal limits" ? HingeParams3D{1, 0.0f, 0.0f} : limited);
    ASSERT_NE(d.joint, 0u);
    const auto [lo, hi] = d.swing(c.gravity, 180);
    EXPECT_GE(lo, c.min_turn);
    EXPECT_LE(hi, c.max_turn);
    EXPECT_NEAR(turn_about_z(d.w.body_transform(d.door)), c.settles_near, 0.08);
  }
}

TEST(PhysicsJoints3D, HingeWithoutUsableLimitsTurnsFreelyAboutAFixedAnchor) {
  const HingeParams3D cases[] = {
      {1, 1.0f, -1.0f},  // lower above upper
      {0, 0.0f, 0.1f},   // limits given but not used
  };
  for (const HingeParams3D& p : cases) {
    Door d(p);
    const auto [lo, hi] = d.swing(kDown, 120);
    EXPECT_LT(lo, -1.2) << "the door hangs down";
    // The world side holds the anchor: the door's centre stays 1 m from it.
    EXPECT_NEAR(d.w.body_transform(d.door).origin.length(), 1.0, 0.03);
    (void)hi;
  }
}

// A ball on a slider whose axis (the frame's x) points straight down from
// an anchor at the origin.
struct Slide {
  PhysicsServer3D w;
  uint32_t ball = 0;
  uint32_t joint = 0;

  explicit Slide(const SliderParams3D& params) {
    ball = add_body(w, Kind::Rigid, BodyShape3D::sphere(0.2f), {});
    const Transform3D frame{Basis::from_axis_angle({0, 0, 1}, -kPi / 2), {}};
    joint = w.create_slider_joint(0, ball, frame, params);
  }
};

TEST(PhysicsJoints3D, SliderKeepsItsRangeAlongFrameX) {
  {
    Slide s({0.0f, 2.0f});
    ASSERT_NE(s.joint, 0u);
    double lowest = 0.0;
    for (int i = 0; i < 180; ++i) {
      s.w.step(kTick, kDown);
      lowest = std::min(lowest, s.w.body_transform(s.ball).origin.y);
    }
    const Transform3D t = s.w.body_transform(s.ball);
    EXPECT_GE(lowest, -2.1) << "Bullet's limits give a little on impact";
    EXPECT_NEAR(t.origin.y, -2.0, 0.05) << "rests on the upper limit, 2 m down frame x";
    EXPECT_NEAR(t.origin.x, 0.0, 1e-3);
    EXPECT_NEAR(t.origin.z, 0.0, 1e-3);
  }
  {
    // Pushed the other way it stops at the lower limit, the anchor.
    Slide s({0.0f, 2.0f});
    for (int i = 0; i < 120; ++i) s.w.step(kTick, {0.0, 9.8, 0.0});
    EXPECT_NEAR(s.w.body_transform(s.ball).origin.y, 0.0, 0.05);
  }
  {
    Slide s({1.0f, -1.0f});  // lower above upper: no limit
    for (int i = 0; i < 90; ++i) s.w.step(kTick, kDown);
    EXPECT_LT(s.w.body_transform(s.ball).origin.y, -4.0);
    EXPECT_NEAR(s.w.body_transform(s.ball).origin.x, 0.0, 1e-3);
  }
}

TEST(PhysicsJoints3D, SliderDoesNotTurn) {
  Slide s({-5.0f, 5.0f});
  s.w.flush();
  s.w.set_body_angular_velocity(s.ball, {3.0, 2.0, 1.0});
  for (int i = 0; i < 30; ++i) s.w.step(kTick, {});
  const Basis b = s.w.body_transform(s.ball).basis;
  EXPECT_NEAR(b.x_axis.x, 1.0, 1e-3);
  EXPECT_NEAR(b.y_axis.y, 1.0, 1e-3);
}

TEST(PhysicsJoints3D, RefusedJointsStoreNothing) {
  PhysicsServer3D w;
  const uint32_t a = add_body(w, Kind::Rigid, BodyShape3D::sphere(0.5f), {});
  const struct {
    const char* name;
    uint32_t a;
    uint32_t b;
  } cases[] = {{"no body", 0, 0}, {"the same body twice", a, a}, {"an unknown body", a, 999}, {"unknown A", 999, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(w.create_hinge_joint(c.a, c.b, Transform3D{}, {}), 0u);
    EXPECT_EQ(w.create_slider_joint(c.a, c.b, Transform3D{}, {}), 0u);
  }
  EXPECT_EQ(w.joint_count(), 0u);
  EXPECT_TRUE(w.find_body(a)->joints.empty());
  // A refusal in an empty world leaves no Bullet world behind.
  PhysicsServer3D empty;
  EXPECT_EQ(empty.create_hinge_joint(0, 0, Transform3D{}, {}), 0u);
  EXPECT_FALSE(empty.has_system());
}

// An area takes no part in joints: the joint is kept but gets no constraint.
TEST(PhysicsJoints3D, AJointWithAnAreaGetsNoConstraint) {
  PhysicsServer3D w;
  const uint32_t area = add_body(w, Kind::Area, BodyShape3D::box({1, 1, 1}), {2, 0, 0});
  const uint32_t ball = add_body(w, Kind::Rigid, BodyShape3D::sphere(0.5f), {});
  const uint32_t j = w.create_hinge_joint(area, ball, Transform3D{}, {});
  ASSERT_NE(j, 0u);
  w.flush();
  ASSERT_NE(w.find_joint(j), nullptr);
  EXPECT_EQ(w.find_joint(j)->constraint, nullptr);
  EXPECT_FALSE(w.find_joint(j)->pending);
}

TEST(PhysicsJoints3D, FramesAreTakenInEachBodysSpace) {
  PhysicsServer3D w;
  const uint32_t a = add_body(w, Kind::Static, BodyShape3D::box({1, 1, 1}), {2, 0, 0});
  const uint32_t b = add_body(w, Kind::Rigid, BodyShape3D::box({1, 1, 1}), {0, 3, 0});
  // A skewed frame comes out orthonormal.
  Transform3D frame{Basis{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {1, 1, 1}};
  const uint32_t j = w.create_hinge_joint(a, b, frame, {});
  const PhysicsServer3D::JointRecord* r = w.find_joint(j);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->frame_a.origin, (Vec3d{-1, 1, 1}));
  EXPECT_EQ(r->frame_b.origin, (Vec3d{1, -2, 1}));
  EXPECT_EQ(r->frame_a.basis, Basis{});
  EXPECT_TRUE(r->pending);
  EXPECT_TRUE(w.joined(a, b));
  w.flush();
  EXPECT_FALSE(w.find_joint(j)->pending);
  EXPECT_NE(w.find_joint(j)->constraint, nullptr);
  w.remove_joint(j);
  w.remove_joint(j);  // unknown now: nothing
  EXPECT_EQ(w.find_joint(j), nullptr);
  EXPECT_FALSE(w.joined(a, b));
  EXPECT_TRUE(w.find_body(a)->joints.empty());
}

TEST(PhysicsJoints3D, AJointedBodyWhoseShapesChangeKeepsItsJoint) {
  Door d({});
  d.w.step(kTick, kDown);
  ASSERT_NE(d.w.find_joint(d.joint)->constraint, nullptr);
  d.w.clear_body_shapes(d.door);
  d.w.add_body_shape(d.door, BodyShape3D::sphere(0.3f), {});
  d.w.flush();
  EXPECT_NE(d.w.find_joint(d.joint)->constraint, nullptr);
  for (int i = 0; i < 60; ++i) d.w.step(kTick, kDown);
  EXPECT_NEAR(d.w.body_transform(d.door).origin.length(), 1.0, 0.03) << "still hangs from the hinge";
  // Shapes gone: no Bullet body, no constraint; back again, back again.
  d.w.clear_body_shapes(d.door);
  d.w.flush();
  EXPECT_EQ(d.w.find_joint(d.joint)->constraint, nullptr);
  d.w.add_body_shape(d.door, BodyShape3D::sphere(0.3f), {});
  d.w.flush();
  EXPECT_NE(d.w.find_joint(d.joint)->constraint, nullptr);
}

TEST(PhysicsJoints3D, JoinedBodiesNeverCollide) {
  for (const bool joined : {false, true}) {
    SCOPED_TRACE(joined ? "joined" : "not joined");
    PhysicsServer3D w;
    // Two boxes overlapping by half their size.
    const uint32_t a = add_body(w, Kind::Rigid, BodyShape3D::box({1, 1, 1}), {0, 0, 0});
    const uint32_t b = add_body(w, Kind::Rigid, BodyShape3D::box({1, 1, 1}), {0.5, 0, 0});
    if (joined) {
      ASSERT_NE(w.create_hinge_joint(a, b, at({0.25, 0, 0}), {}), 0u);
    }
    for (int i = 0; i < 30; ++i) w.step(kTick, {});
    const double gap = w.body_transform(b).origin.x - w.body_transform(a).origin.x;
    if (joined) {
      EXPECT_NEAR(gap, 0.5, 1e-3) << "no contact pushes them apart";
    } else {
      EXPECT_GT(gap, 0.9);
    }
    // The motion test passes a body through its partner, and only then.
    MotionResult3D result;
    const bool stopped = w.body_test_motion(a, w.body_transform(a), {3, 0, 0}, {}, result);
    EXPECT_EQ(stopped, !joined);
  }
}

// A joint is made or goes while its bodies already touch or overlap: the
// pair the broad phase holds (or left out) follows the joint at once, not
// only once a body moves far enough for the broad phase to look again.
TEST(PhysicsJoints3D, AJointMadeOrRemovedBetweenTouchingBodiesChangesTheirContact) {
  {
    SCOPED_TRACE("a crate resting on the floor is joined to it");
    PhysicsServer3D w;
    const uint32_t floor = test3d::add_floor(w);
    const uint32_t crate = add_body(w, Kind::Rigid, BodyShape3D::box({1, 1, 1}), {0, 0.5, 0});
    for (int i = 0; i < 60; ++i) w.step(kTick, kDown);
    ASSERT_NEAR(w.body_transform(crate).origin.y, 0.5, 0.02) << "it rests on the floor";
    // A slider along world +y without limits: the crate may fall freely
    // through the floor once the two no longer collide.
    const Transform3D up{Basis::from_axis_angle({0, 0, 1}, kPi / 2), {0, 0.5, 0}};
    ASSERT_NE(w.create_slider_joint(floor, crate, up, {1.0f, -1.0f}), 0u);
    for (int i = 0; i < 30; ++i) w.step(kTick, kDown);
    EXPECT_LT(w.body_transform(crate).origin.y, 0.0) << "it falls into the floor it is joined to";
  }
  {
    SCOPED_TRACE("two overlapping boxes held by two joints are let go");
    PhysicsServer3D w;
    const uint32_t a = add_body(w, Kind::Rigid, BodyShape3D::box({1, 1, 1}), {0, 0, 0});
    const uint32_t b = add_body(w, Kind::Rigid, BodyShape3D::box({1, 1, 1}), {0.5, 0, 0});
    const uint32_t j1 = w.create_hinge_joint(a, b, at({0.25, 0, 0}), {});
    const uint32_t j2 = w.create_hinge_joint(a, b, at({0.25, 0, 0}), {});
    ASSERT_NE(j1, 0u);
    ASSERT_NE(j2, 0u);
    auto gap = [&] { return w.body_transform(b).origin.x - w.body_transform(a).origin.x; };
    for (int i = 0; i < 10; ++i) w.step(kTick, {});
    EXPECT_NEAR(gap(), 0.5, 1e-3);
    w.remove_joint(j1);
    for (int i = 0; i < 10; ++i) w.step(kTick, {});
    EXPECT_NEAR(gap(), 0.5, 1e-3) << "one joint left: still no contact";
    w.remove_joint(j2);
    for (int i = 0; i < 30; ++i) w.step(kTick, {});
    EXPECT_GT(gap(), 0.9) << "with no joint left their contact pushes them apart";
  }
}

TEST(PhysicsJoints3D, ARemovedBodysSideStaysWhereTheBodyWas) {
  PhysicsServer3D w;
  // A turned post at (5, 0, 0) holds a door by a hinge at (5, 1, 0).
  const uint32_t post = w.create_body(Kind::Static);
  w.add_body_shape(post, BodyShape3D::box({0.2, 2, 0.2}), {});
  w.set_body_transform(post, {Basis::from_axis_angle({0, 1, 0}, kPi / 2), {5, 0, 0}});
  const uint32_t door = add_body(w, Kind::Rigid, BodyShape3D::box({1.0, 0.2, 0.2}), {6.2, 1, 0});
  const uint32_t j = w.create_hinge_joint(post, door, at({5, 1, 0}), {});
  for (int i = 0; i < 10; ++i) w.step(kTick, kDown);
  w.remove_body(post);
  const PhysicsServer3D::JointRecord* r = w.find_joint(j);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->body_a, 0u);
  EXPECT_FALSE(r->pending);
  EXPECT_EQ(r->constraint, nullptr);
  EXPECT_NEAR(r->frame_a.origin.x, 5.0, 1e-9);
  EXPECT_NEAR(r->frame_a.origin.y, 1.0, 1e-9);
  EXPECT_NEAR(r->frame_a.origin.z, 0.0, 1e-9);
  EXPECT_NEAR(r->frame_a.basis.z_axis.z, 1.0, 1e-9) << "the hinge axis stays world +z";
  EXPECT_FALSE(w.joined(post, door));
  // The door's rebuild builds the joint again, its old side fixed in the world.
  w.clear_body_shapes(door);
  w.add_body_shape(door, BodyShape3D::box({1.0, 0.2, 0.2}), {});
  w.flush();
  ASSERT_NE(w.find_joint(j)->constraint, nullptr);
  for (int i = 0; i < 120; ++i) w.step(kTick, kDown);
  const Vec3d centre = w.body_transform(door).origin;
  EXPECT_NEAR((centre - Vec3d{5, 1, 0}).length(), 1.2, 0.05) << "swings about the old anchor";
  EXPECT_NEAR(centre.z, 0.0, 0.02);
}

}  // namespace
}  // namespace game
