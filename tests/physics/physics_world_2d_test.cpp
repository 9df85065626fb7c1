// The 2D world's numbers: sleeping, the solver's first pass, restitution and
// friction, the contact history across frames, areas, swept bodies, the
// move and ray queries, and bodies whose shapes or motions are not usable.
#include "physics/physics_world_2d.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace game {
namespace {

constexpr float kTick = 1.0f / 60.0f;
const Vec2 kGravity{0.0f, 980.0f};

BodyShape2D circle(float r, Vec2 offset = {}) {
  BodyShape2D s;
  s.kind = kShapeCircle2D;
  s.radius = r;
  s.offset = offset;
  return s;
}

BodyShape2D rect(float w, float h) {
  BodyShape2D s;
  s.kind = kShapeRectangle2D;
  s.size = {w, h};
  return s;
}

uint32_t add(PhysicsWorld2D& w, BodyKind2D kind, const BodyShape2D& shape, Vec2 at) {
  const uint32_t id = w.create_body(kind);
  w.add_body_shape(id, shape);
  w.set_body_transform(id, at, 0.0f);
  return id;
}

// A frame of one tick, as the scene tree runs it.
void frame(PhysicsWorld2D& w, Vec2 gravity = kGravity) {
  w.begin_frame();
  w.step(kTick, gravity);
}

TEST(PhysicsWorld2D, SolverIterationsAreAtLeastOne) {
  PhysicsWorld2D w;
  EXPECT_EQ(w.solver_iterations(), 4);
  w.set_solver_iterations(0);
  EXPECT_EQ(w.solver_iterations(), 1);
  w.set_solver_iterations(-3);
  EXPECT_EQ(w.solver_iterations(), 1);
}

// The count is a ceiling: passes stop once nothing touches, so the largest
// count a script can store costs nothing in a world without contacts.
TEST(PhysicsWorld2D, NoContactsCostNoSolverPasses) {
  struct Case {
    const char* name;
    float gap;  // between the two bodies' edges; < 0: none at all
  };
  for (const Case& c : {Case{"empty world", -1.0f}, Case{"two bodies side by side, apart", 4.0f}}) {
    PhysicsWorld2D w;
    w.set_solver_iterations(std::numeric_limits<int32_t>::max());
    EXPECT_EQ(w.solver_iterations(), 2147483647) << c.name;
    uint32_t a = 0;
    if (c.gap >= 0.0f) {
      a = add(w, BodyKind2D::Rigid, circle(8.0f), {0.0f, 0.0f});
      add(w, BodyKind2D::Static, circle(8.0f), {16.0f + c.gap, 0.0f});
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) frame(w, {});
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0) << c.name;
    if (a != 0) {
      EXPECT_TRUE(w.body_contacts(a).empty()) << c.name;
    }
  }
}

TEST(PhysicsWorld2D, IdsCountUpAndMissingIdsAnswerZeroValues) {
  PhysicsWorld2D w;
  const uint32_t a = w.create_body(BodyKind2D::Rigid);
  const uint32_t b = w.create_body(BodyKind2D::Rigid);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  w.remove_body(a);
  EXPECT_EQ(w.create_body(BodyKind2D::Static), 3u);
  w.set_body_linear_velocity(a, {5, 5});
  EXPECT_EQ(w.body_linear_velocity(a), Vec2{});
  EXPECT_FALSE(w.body_sleeping(a));
  EXPECT_EQ(w.body_node(a), nullptr);
  EXPECT_TRUE(w.body_contacts(a).empty());
  EXPECT_TRUE(w.area_overlaps(b).empty());
}

TEST(PhysicsWorld2D, AMasslessBodyNeitherFallsNorTakesImpulses) {
  PhysicsWorld2D w;
  const uint32_t id = add(w, BodyKind2D::Rigid, circle(4), {0, 0});
  w.set_body_mass(id, 0.0f);
  w.apply_impulse(id, {100, 0}, {});
  for (int i = 0; i < 10; ++i) frame(w);
  EXPECT_EQ(w.body_position(id), Vec2{});
  EXPECT_EQ(w.body_linear_velocity(id), Vec2{});
}

// One free tick: damping first, then gravity scaled per body, then the move.
TEST(PhysicsWorld2D, OneTickDampsThenAddsScaledGravity) {
  struct Case {
    const char* name;
    float linear_damping, angular_damping, gravity_scale;
    Vec2 v0;
    float w0;
    Vec2 v1;
    float w1;
  };
  const float lin = std::exp(-2.0f * kTick);
  const float ang = std::exp(-3.0f * kTick);
  const std::vector<Case> cases = {
      {"no damping, full gravity", 0, 0, 1, {100, 0}, 2, {100, 980 * kTick}, 2},
      {"linear damping", 2, 0, 0, {100, 0}, 2, {100 * lin, 0}, 2},
      {"angular damping", 0, 3, 0, {100, 0}, 2, {100, 0}, 2 * ang},
      {"half gravity", 0, 0, 0.5f, {0, 0}, 2, {0, 490 * kTick}, 2},
      {"damping before gravity", 2, 0, 1, {0, 60}, 2, {0, 60 * lin + 980 * kTick}, 2},
  };
  for (const Case& c : cases) {
    PhysicsWorld2D w;
    const uint32_t id = add(w, BodyKind2D::Rigid, circle(4), {0, 0});
    w.set_body_linear_damping(id, c.linear_damping);
    w.set_body_angular_damping(id, c.angular_damping);
    w.set_body_gravity_scale(id, c.gravity_scale);
    w.set_body_linear_velocity(id, c.v0);
    w.set_body_angular_velocity(id, c.w0);
    frame(w);
    EXPECT_NEAR(w.body_linear_velocity(id).x, c.v1.x, 1e-3f) << c.name;
    EXPECT_NEAR(w.body_linear_velocity(id).y, c.v1.y, 1e-3f) << c.name;
    EXPECT_NEAR(w.body_angular_velocity(id), c.w1, 1e-5f) << c.name;
    EXPECT_NEAR(w.body_position(id).x, c.v1.x * kTick, 1e-3f) << c.name;
    EXPECT_NEAR(w.body_position(id).y, c.v1.y * kTick, 1e-3f) << c.name;
    EXPECT_NEAR(w.body_rotation(id), c.w1 * kTick, 1e-5f) << c.name;
  }
}

// Derived inertia: each shape's own term on its share of the mass, plus the
// parallel-axis term of its offset; an explicit inertia wins.
TEST(PhysicsWorld2D, InertiaComesFromTheShapesUnlessGiven) {
  PhysicsWorld2D w;
  const uint32_t disc = add(w, BodyKind2D::Rigid, circle(10, {3, 4}), {0, 0});
  w.set_body_mass(disc, 2.0f);
  EXPECT_NEAR(w.body_inertia(disc), 2.0f * 100.0f / 2.0f + 2.0f * 25.0f, 1e-3f);
  const uint32_t box = add(w, BodyKind2D::Rigid, rect(6, 8), {0, 0});
  w.set_body_mass(box, 3.0f);
  EXPECT_NEAR(w.body_inertia(box), 3.0f * (36.0f + 64.0f) / 12.0f, 1e-3f);
  // Two equal squares share the mass by area.
  const uint32_t pair = add(w, BodyKind2D::Rigid, rect(2, 2), {0, 0});
  BodyShape2D second = rect(2, 2);
  second.offset = {10, 0};
  w.add_body_shape(pair, second);
  w.set_body_mass(pair, 4.0f);
  EXPECT_NEAR(w.body_inertia(pair), 2.0f * 8.0f / 12.0f * 2.0f + 2.0f * 100.0f, 1e-3f);
  w.set_body_inertia(pair, 7.0f);
  EXPECT_FLOAT_EQ(w.body_inertia(pair), 7.0f);
  w.set_body_inertia(pair, -1.0f);  // back to the derived value
  EXPECT_NEAR(w.body_inertia(pair), 2.0f * 8.0f / 12.0f * 2.0f + 2.0f * 100.0f, 1e-3f);
}

// An impulse off the centre turns the body by the torque of its offset, the
// offset being turned with the body first.
TEST(PhysicsWorld2D, AnOffsetImpulseSpinsByItsRotatedLever) {
  struct Case {
    const char* name;
    float rotation;
    Vec2 impulse;
    float spin;
  };
  const std::vector<Case> cases = {
      {"unturned body, push across the lever", 0.0f, {0, 10}, 5.0f},     // r (5, 0): 5 * 10
      {"unturned body, push along the lever", 0.0f, {10, 0}, 0.0f},
      {"quarter-turned body", 1.5707964f, {10, 0}, -5.0f},               // r (0, 5): -5 * 10
  };
  for (const Case& c : cases) {
    PhysicsWorld2D w;
    const uint32_t id = w.create_body(BodyKind2D::Rigid);
    w.add_body_shape(id, circle(4));
    w.set_body_transform(id, {0, 0}, c.rotation);
    w.set_body_mass(id, 2.0f);
    w.set_body_inertia(id, 10.0f);
    w.apply_impulse(id, c.impulse, {5, 0});
    EXPECT_NEAR(w.body_angular_velocity(id), c.spin, 1e-4f) << c.name;
    EXPECT_NEAR(w.body_linear_velocity(id).x, c.impulse.x / 2.0f, 1e-5f) << c.name;
    EXPECT_NEAR(w.body_linear_velocity(id).y, c.impulse.y / 2.0f, 1e-5f) << c.name;
  }
}

TEST(PhysicsWorld2D, ARestingBodySleepsAndItsContactsGoAFrameLater) {
  PhysicsWorld2D w;
  add(w, BodyKind2D::Static, rect(400, 20), {0, 10});
  const uint32_t box = add(w, BodyKind2D::Rigid, rect(20, 20), {0, -10});
  int frames_to_sleep = 0;
  for (; frames_to_sleep < 600 && !w.body_sleeping(box); ++frames_to_sleep) frame(w);
  ASSERT_TRUE(w.body_sleeping(box));
  // Below the thresholds from the first tick: asleep once 0.5 s have gathered.
  EXPECT_NEAR(frames_to_sleep * kTick, 0.5f, 2 * kTick);
  EXPECT_NEAR(w.body_position(box).y, -10.0f, 1.0f);
  frame(w);  // asleep: the pair records nothing, but the last frame's contacts still answer
  frame(w);
  EXPECT_TRUE(w.body_contacts(box).empty());
  // A pose change wakes it.
  w.set_body_transform(box, {0, -30}, 0.0f);
  EXPECT_FALSE(w.body_sleeping(box));
}

// A sleeping rigid body is woken by an awake rigid body that touches it,
// whichever of the two has the smaller id, and by any non-zero velocity.
TEST(PhysicsWorld2D, SleepersWakeWhenTouchedOrGivenAVelocity) {
  for (const bool sleeper_first : {true, false}) {
    PhysicsWorld2D w;
    uint32_t sleeper = 0;
    uint32_t waker = 0;
    if (sleeper_first) {
      sleeper = add(w, BodyKind2D::Rigid, circle(10), {0, 0});
      waker = add(w, BodyKind2D::Rigid, circle(10), {500, 0});
    } else {
      waker = add(w, BodyKind2D::Rigid, circle(10), {500, 0});
      sleeper = add(w, BodyKind2D::Rigid, circle(10), {0, 0});
    }
    for (int i = 0; i < 40; ++i) frame(w, {0, 0});
    ASSERT_TRUE(w.body_sleeping(sleeper));
    ASSERT_TRUE(w.body_sleeping(waker));
    w.set_body_transform(waker, {16, 0}, 0.0f);  // woken by its move, 4 deep into the sleeper
    frame(w, {0, 0});
    EXPECT_FALSE(w.body_sleeping(sleeper)) << (sleeper_first ? "sleeper first" : "sleeper second");
    EXPECT_NEAR(w.body_position(sleeper).x, -2.0f, 1e-3f) << (sleeper_first ? "sleeper first" : "sleeper second");
  }
  PhysicsWorld2D w;
  const uint32_t id = add(w, BodyKind2D::Rigid, circle(4), {0, 0});
  for (int i = 0; i < 40; ++i) frame(w, {0, 0});
  ASSERT_TRUE(w.body_sleeping(id));
  w.set_body_linear_velocity(id, {0.5f, 0});
  EXPECT_FALSE(w.body_sleeping(id));
}

// The sleep clock sleeps a body on the tick its time reaches the limit, and
// only a real pose change wakes a sleeper (tiny corrections do not).
TEST(PhysicsWorld2D, SleepAndPoseWakeThresholdsHoldAtTheirValues) {
  {
    PhysicsWorld2D w;
    const uint32_t id = add(w, BodyKind2D::Rigid, circle(4), {0, 0});
    w.begin_frame();
    w.step(0.25f, {0, 0});
    EXPECT_FALSE(w.body_sleeping(id)) << "0.25 s below the thresholds";
    w.step(0.25f, {0, 0});
    EXPECT_TRUE(w.body_sleeping(id)) << "0.5 s below the thresholds is enough";
  }
  struct Case {
    const char* name;
    Vec2 position;
    float rotation;
    bool wakes;
  };
  const std::vector<Case> cases = {
      {"the same pose", {0, 0}, 0.0f, false},
      {"moved 0.0005 (squared 2.5e-7)", {0.0005f, 0}, 0.0f, false},
      {"moved 0.01 (squared 1e-4)", {0.01f, 0}, 0.0f, true},
      {"turned 5e-5", {0, 0}, 5e-5f, false},
      {"turned 0.01", {0, 0}, 0.01f, true},
  };
  for (const Case& c : cases) {
    PhysicsWorld2D w;
    const uint32_t id = add(w, BodyKind2D::Rigid, circle(4), {0, 0});
    for (int i = 0; i < 40; ++i) frame(w, {0, 0});
    ASSERT_TRUE(w.body_sleeping(id)) << c.name;
    w.set_body_transform(id, c.position, c.rotation);
    EXPECT_EQ(!w.body_sleeping(id), c.wakes) << c.name;
    EXPECT_EQ(w.body_position(id), c.position) << c.name;  // stored either way
  }
}

TEST(PhysicsWorld2D, TheFirstPassPushesApartByTheWholeDepth) {
  struct Case {
    const char* name;
    BodyKind2D other;
    float mass_a;
    float moved_a;
    float moved_b;
  };
  const std::vector<Case> cases = {
      {"equal masses each move half", BodyKind2D::Rigid, 1.0f, 2.0f, -2.0f},
      {"against a static body the whole depth", BodyKind2D::Static, 1.0f, 4.0f, 0.0f},
      {"a heavier body moves less", BodyKind2D::Rigid, 3.0f, 1.0f, -3.0f},
  };
  for (const Case& c : cases) {
    PhysicsWorld2D w;
    w.set_solver_iterations(1);
    const uint32_t a = add(w, BodyKind2D::Rigid, circle(10), {16, 0});
    const uint32_t b = add(w, c.other, circle(10), {0, 0});
    w.set_body_mass(a, c.mass_a);
    frame(w, {0, 0});
    EXPECT_NEAR(w.body_position(a).x - 16.0f, c.moved_a, 1e-4f) << c.name;
    EXPECT_NEAR(w.body_position(b).x, c.moved_b, 1e-4f) << c.name;
    ASSERT_EQ(w.body_contacts(a).size(), 1u) << c.name;
    EXPECT_EQ(w.body_contacts(a)[0].other, b) << c.name;
    EXPECT_NEAR(w.body_contacts(a)[0].depth, 4.0f, 1e-4f) << c.name;
  }
}

TEST(PhysicsWorld2D, RestitutionAndFrictionTakeTheMaxAndTheMin) {
  struct Case {
    const char* name;
    float restitution;
    float friction_a;
    float friction_b;
    float vy_after;
    float vx_after;
  };
  // A rigid circle moving down-right at (30, 100) into a static floor it already touches.
  const std::vector<Case> cases = {
      {"restitution 0.5 with 0 bounces with 0.5", 0.5f, 0.0f, 0.0f, -50.0f, 30.0f},
      {"no restitution stops", 0.0f, 0.0f, 0.0f, 0.0f, 30.0f},
      {"friction 0.3 with 0 gives none", 0.0f, 0.3f, 0.0f, 0.0f, 30.0f},
      {"friction held to 0.1 of the normal impulse", 0.0f, 0.1f, 0.5f, 0.0f, 20.0f},
  };
  for (const Case& c : cases) {
    PhysicsWorld2D w;
    w.set_solver_iterations(1);
    const uint32_t floor = add(w, BodyKind2D::Static, rect(1000, 20), {0, 10});
    const uint32_t ball = add(w, BodyKind2D::Rigid, circle(5), {0, -4.9f});
    w.set_body_restitution(floor, c.restitution);
    w.set_body_friction(ball, c.friction_a);
    w.set_body_friction(floor, c.friction_b);
    w.set_body_inertia(ball, 1e9f);  // no spin, so the numbers are the linear ones
    w.set_body_linear_velocity(ball, {30, 100});
    frame(w, {0, 0});
    EXPECT_NEAR(w.body_linear_velocity(ball).y, c.vy_after, 1e-2f) << c.name;
    EXPECT_NEAR(w.body_linear_velocity(ball).x, c.vx_after, 1e-2f) << c.name;
  }
  // Friction on both sides slows the slide.
  PhysicsWorld2D w;
  w.set_solver_iterations(1);
  const uint32_t floor = add(w, BodyKind2D::Static, rect(1000, 20), {0, 10});
  const uint32_t ball = add(w, BodyKind2D::Rigid, circle(5), {0, -4.9f});
  w.set_body_friction(ball, 0.3f);
  w.set_body_friction(floor, 0.5f);
  w.set_body_inertia(ball, 1e9f);
  w.set_body_linear_velocity(ball, {30, 100});
  frame(w, {0, 0});
  EXPECT_NEAR(w.body_linear_velocity(ball).x, 0.0f, 1e-2f);  // |jt| = 30 <= 0.3 * 100
  // A ball that spins where it touches slides at the contact point: friction
  // turns part of the spin into a roll (inertia 12.5, lever 5, so the
  // tangential impulse is 50 / (1 + 5^2 / 12.5), below its cap of 50).
  PhysicsWorld2D spun;
  spun.set_solver_iterations(1);
  const uint32_t deck = add(spun, BodyKind2D::Static, rect(1000, 20), {0, 10});
  const uint32_t top = add(spun, BodyKind2D::Rigid, circle(5), {0, -4.9f});
  spun.set_body_friction(top, 0.5f);
  spun.set_body_friction(deck, 0.5f);
  spun.set_body_linear_velocity(top, {0, 100});
  spun.set_body_angular_velocity(top, 10.0f);
  frame(spun, {0, 0});
  const float jt = 50.0f / (1.0f + 5.0f * 5.0f / 12.5f);
  EXPECT_NEAR(spun.body_linear_velocity(top).x, jt, 0.05f);
  EXPECT_NEAR(spun.body_linear_velocity(top).y, 0.0f, 1e-3f);
  EXPECT_NEAR(spun.body_angular_velocity(top), 10.0f - jt * 5.0f / 12.5f, 0.05f);
  // A body already leaving the surface takes no impulse, however slowly it leaves.
  PhysicsWorld2D leaving;
  leaving.set_solver_iterations(1);
  const uint32_t ground = add(leaving, BodyKind2D::Static, rect(1000, 20), {0, 10});
  const uint32_t riser = add(leaving, BodyKind2D::Rigid, circle(5), {0, -4.9f});
  leaving.set_body_restitution(ground, 1.0f);
  leaving.set_body_friction(riser, 1.0f);
  leaving.set_body_friction(ground, 1.0f);
  leaving.set_body_linear_velocity(riser, {0.5f, -0.5f});
  frame(leaving, {0, 0});
  EXPECT_FLOAT_EQ(leaving.body_linear_velocity(riser).x, 0.5f);
  EXPECT_FLOAT_EQ(leaving.body_linear_velocity(riser).y, -0.5f);
}

// Pairs are solved once each per pass in ascending id order, whatever the
// order of the grid cells that hold them: a floor over two cells is met by
// the circle of its second cell before the circle of its first.
TEST(PhysicsWorld2D, PairsAreSolvedOnceEachInIdOrder) {
  PhysicsWorld2D w;
  w.set_solver_iterations(1);
  const uint32_t floor = add(w, BodyKind2D::Static, rect(120, 10), {64, 0});
  const uint32_t right = add(w, BodyKind2D::Rigid, circle(5), {100, -4});
  const uint32_t left = add(w, BodyKind2D::Rigid, circle(5), {20, -4});
  std::vector<std::pair<uint32_t, uint32_t>> heard;
  w.set_contact_listener([&](uint32_t a, uint32_t b, const ContactManifold2D&) { heard.emplace_back(a, b); });
  frame(w, {0, 0});
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {{floor, right}, {floor, left}};
  EXPECT_EQ(heard, expected);
}

TEST(PhysicsWorld2D, ContactsOfAFrameAnswerThroughTheNextFrame) {
  PhysicsWorld2D w;
  add(w, BodyKind2D::Static, circle(10), {0, 0});
  const uint32_t ball = add(w, BodyKind2D::Rigid, circle(10), {15, 0});
  frame(w, {0, 0});  // frame N: touching
  ASSERT_EQ(w.body_contacts(ball).size(), 1u);
  w.set_body_transform(ball, {100, 0}, 0.0f);
  frame(w, {0, 0});  // frame N + 1: nothing touches, the previous list answers
  EXPECT_EQ(w.body_contacts(ball).size(), 1u);
  frame(w, {0, 0});  // frame N + 2
  EXPECT_TRUE(w.body_contacts(ball).empty());
  // A frame of two ticks lists the pair once per tick.
  w.set_body_transform(ball, {15, 0}, 0.0f);
  w.set_solver_iterations(1);
  w.begin_frame();
  w.set_body_transform(ball, {15, 0}, 0.0f);
  w.step(kTick, {0, 0});
  w.set_body_transform(ball, {15, 0}, 0.0f);
  w.step(kTick, {0, 0});
  EXPECT_EQ(w.body_contacts(ball).size(), 2u);
}

TEST(PhysicsWorld2D, AreasListWhatOverlapsThemAndPushNothing) {
  PhysicsWorld2D w;
  const uint32_t area = add(w, BodyKind2D::Area, rect(100, 100), {0, 0});
  const uint32_t other_area = add(w, BodyKind2D::Area, rect(100, 100), {10, 0});
  const uint32_t ball = add(w, BodyKind2D::Rigid, circle(5), {0, 0});
  const uint32_t hidden = add(w, BodyKind2D::Rigid, circle(5), {20, 0});
  w.set_body_layers(hidden, 2, 2);  // the area's mask does not see layer 2
  frame(w, {0, 0});
  EXPECT_EQ(w.area_overlaps(area), std::vector<uint32_t>{ball});
  EXPECT_EQ(w.area_overlaps(other_area), std::vector<uint32_t>{ball});
  EXPECT_EQ(w.body_position(ball), Vec2{});
  EXPECT_TRUE(w.area_overlaps(ball).empty());  // only areas answer
  // Falling through an area is exactly free fall.
  PhysicsWorld2D free_fall;
  const uint32_t lone = add(free_fall, BodyKind2D::Rigid, circle(5), {0, 0});
  for (int i = 0; i < 30; ++i) {
    frame(w);
    frame(free_fall);
  }
  EXPECT_EQ(w.body_position(ball), free_fall.body_position(lone));
}

TEST(PhysicsWorld2D, AFastCircleStopsAtAThinWallOnlyWhenSwept) {
  for (const bool ccd : {true, false}) {
    PhysicsWorld2D w;
    add(w, BodyKind2D::Static, rect(4, 200), {100, 0});
    const uint32_t ball = add(w, BodyKind2D::Rigid, circle(2), {0, 0});
    w.set_body_ccd(ball, ccd);
    w.set_body_linear_velocity(ball, {12000, 0});  // 200 units a tick
    frame(w, {0, 0});
    if (ccd) {
      EXPECT_LT(w.body_position(ball).x, 98.0f + 1e-3f);
      EXPECT_GT(w.body_position(ball).x, 90.0f);
      EXPECT_LE(w.body_linear_velocity(ball).x, 0.0f) << "the velocity into the wall is gone";
      ASSERT_FALSE(w.body_contacts(ball).empty());
      EXPECT_EQ(w.body_contacts(ball)[0].depth, 0.0f);
    } else {
      EXPECT_GT(w.body_position(ball).x, 150.0f) << "tunnelled";
    }
  }
}

// The swept move only looks at static and character bodies: a thin rigid
// body in the way is passed through, as without the sweep.
TEST(PhysicsWorld2D, TheSweepStopsAtStaticAndCharacterBodiesOnly) {
  struct Case {
    const char* name;
    BodyKind2D wall;
    bool stops;
  };
  const std::vector<Case> cases = {
      {"static wall", BodyKind2D::Static, true},
      {"character wall", BodyKind2D::Character, true},
      {"rigid wall", BodyKind2D::Rigid, false},
  };
  for (const Case& c : cases) {
    PhysicsWorld2D w;
    const uint32_t wall = add(w, c.wall, rect(4, 200), {100, 0});
    const uint32_t ball = add(w, BodyKind2D::Rigid, circle(2), {0, 0});
    w.set_body_ccd(ball, true);
    w.set_body_linear_velocity(ball, {12000, 0});
    w.set_body_angular_velocity(ball, 3.0f);
    w.set_body_restitution(wall, 0.5f);
    frame(w, {0, 0});
    if (c.stops) {
      EXPECT_NEAR(w.body_linear_velocity(ball).x, -6000.0f, 1e-1f) << c.name << ": bounces with the larger restitution";
      // It rests 0.001 of the motion short of the wall face at 98 minus its radius.
      EXPECT_NEAR(w.body_position(ball).x, 95.8f, 1e-2f) << c.name;
      ASSERT_EQ(w.body_contacts(wall).size(), 1u) << c.name;
      EXPECT_EQ(w.body_contacts(wall)[0].other, ball) << c.name;
      EXPECT_NEAR(w.body_rotation(ball), 3.0f * kTick, 1e-5f) << c.name << ": the spin still turns it";
    } else {
      EXPECT_NEAR(w.body_position(ball).x, 200.0f, 1e-2f) << c.name;
      EXPECT_NEAR(w.body_linear_velocity(ball).x, 12000.0f, 1e-2f) << c.name;
      EXPECT_TRUE(w.body_contacts(wall).empty()) << c.name;
      EXPECT_EQ(w.body_position(wall), (Vec2{100, 0})) << c.name;
    }
  }
}

// Contacts and the listener come from the first solver pass only, whatever
// the count: a circle squeezed between two walls touches both on every pass.
TEST(PhysicsWorld2D, OnlyTheFirstSolverPassRecordsContacts) {
  for (const int32_t passes : {1, 4, 7}) {
    PhysicsWorld2D w;
    w.set_solver_iterations(passes);
    const uint32_t left = add(w, BodyKind2D::Static, rect(10, 100), {-14, 0});
    const uint32_t right = add(w, BodyKind2D::Static, rect(10, 100), {14, 0});
    const uint32_t ball = add(w, BodyKind2D::Rigid, circle(10), {0, 0});
    std::vector<std::pair<uint32_t, uint32_t>> heard;
    w.set_contact_listener([&](uint32_t a, uint32_t b, const ContactManifold2D&) { heard.emplace_back(a, b); });
    frame(w, {0, 0});
    ASSERT_EQ(w.body_contacts(ball).size(), 2u) << passes << " passes";
    EXPECT_EQ(w.body_contacts(left).size(), 1u) << passes << " passes";
    EXPECT_EQ(w.body_contacts(right).size(), 1u) << passes << " passes";
    EXPECT_EQ(heard.size(), 2u) << passes << " passes";
    frame(w, {0, 0});  // the next frame lists the pair once again, not once per pass
    EXPECT_EQ(w.body_contacts(ball).size(), 2u) << passes << " passes";
  }
}

TEST(PhysicsWorld2D, MoveAndCollideStopsAtTheFirstHit) {
  PhysicsWorld2D w;
  const uint32_t wall = add(w, BodyKind2D::Static, rect(10, 100), {50, 0});
  const uint32_t mover = add(w, BodyKind2D::Character, circle(5), {0, 0});
  const MoveCollision2D r = w.move_and_collide(mover, {100, 0});
  EXPECT_TRUE(r.collided);
  EXPECT_EQ(r.collider, wall);
  EXPECT_NEAR(r.travel.x, 40.0f, 1e-3f);
  EXPECT_NEAR(r.remainder.x, 60.0f, 1e-3f);
  EXPECT_NEAR(r.normal.x, -1.0f, 1e-5f);
  EXPECT_NEAR(w.body_position(mover).x, 100.0f * (0.4f - 0.001f), 1e-3f);
  // Both sides record the hit, each with the normal pointing towards itself.
  ASSERT_EQ(w.body_contacts(wall).size(), 1u);
  EXPECT_EQ(w.body_contacts(wall)[0].other, mover);
  EXPECT_NEAR(w.body_contacts(wall)[0].normal.x, 1.0f, 1e-5f);
  EXPECT_NEAR(w.body_contacts(mover)[0].normal.x, -1.0f, 1e-5f);
  // Every kind but an area stops the move, and only when both masks see the other.
  struct Case {
    const char* name;
    BodyKind2D kind;
    uint32_t layer, mask;
    bool stops;
  };
  const std::vector<Case> cases = {
      {"character", BodyKind2D::Character, 1, 1, true},
      {"rigid", BodyKind2D::Rigid, 1, 1, true},
      {"area", BodyKind2D::Area, 1, 1, false},
      {"its mask does not see the mover", BodyKind2D::Static, 1, 2, false},
      {"the mover's mask does not see it", BodyKind2D::Static, 2, 1, false},
  };
  for (const Case& c : cases) {
    PhysicsWorld2D k;
    const uint32_t block = add(k, c.kind, rect(10, 100), {50, 0});
    k.set_body_layers(block, c.layer, c.mask);
    const uint32_t m = add(k, BodyKind2D::Character, circle(5), {0, 0});
    EXPECT_EQ(k.move_and_collide(m, {100, 0}).collided, c.stops) << c.name;
  }
  // A body without shapes always moves the whole motion.
  const uint32_t ghost = w.create_body(BodyKind2D::Character);
  const MoveCollision2D g = w.move_and_collide(ghost, {100, 0});
  EXPECT_FALSE(g.collided);
  EXPECT_EQ(w.body_position(ghost), (Vec2{100, 0}));
}

// Two walls met at the same time of impact: the first one found (the
// earlier body of the shared cell) stops the move, for the swept step too.
TEST(PhysicsWorld2D, ATieBetweenTwoHitsKeepsTheFirstFound) {
  for (const bool swept : {false, true}) {
    PhysicsWorld2D w;
    const uint32_t upper = add(w, BodyKind2D::Static, rect(10, 10), {50, -8});
    const uint32_t lower = add(w, BodyKind2D::Static, rect(10, 10), {50, 8});
    if (!swept) {
      const uint32_t mover = add(w, BodyKind2D::Character, rect(10, 30), {0, 0});
      const MoveCollision2D r = w.move_and_collide(mover, {100, 0});
      ASSERT_TRUE(r.collided);
      EXPECT_EQ(r.collider, upper) << "move_and_collide";
      EXPECT_TRUE(w.body_contacts(lower).empty()) << "move_and_collide";
      continue;
    }
    const uint32_t ball = add(w, BodyKind2D::Rigid, rect(10, 30), {0, 0});
    w.set_body_ccd(ball, true);
    w.set_body_linear_velocity(ball, {6000, 0});
    frame(w, {0, 0});
    ASSERT_EQ(w.body_contacts(upper).size(), 1u) << "swept step";
    EXPECT_EQ(w.body_contacts(upper)[0].other, ball) << "swept step";
    EXPECT_TRUE(w.body_contacts(lower).empty()) << "swept step";
  }
}

TEST(PhysicsWorld2D, RaysFindTheClosestBodyTheirLayersSee) {
  PhysicsWorld2D w;
  const uint32_t near = add(w, BodyKind2D::Static, circle(5), {50, 0});
  const uint32_t far = add(w, BodyKind2D::Static, circle(5), {100, 0});
  w.set_body_layers(far, 1, 1);
  RayHit2D r = w.cast_ray({0, 0}, {200, 0}, 1, 0xFFFFFFFFu, 0);
  EXPECT_TRUE(r.hit);
  EXPECT_EQ(r.body, near);
  EXPECT_NEAR(r.distance, 45.0f, 1e-3f);
  r = w.cast_ray({0, 0}, {200, 0}, 1, 0xFFFFFFFFu, near);
  EXPECT_EQ(r.body, far);
  // From inside: distance 0, the start point, the reversed direction.
  r = w.cast_ray({50, 0}, {200, 0}, 1, 0xFFFFFFFFu, 0);
  EXPECT_EQ(r.body, near);
  EXPECT_EQ(r.distance, 0.0f);
  EXPECT_EQ(r.point, (Vec2{50, 0}));
  EXPECT_NEAR(r.normal.x, -1.0f, 1e-6f);
  EXPECT_FALSE(w.cast_ray({0, 0}, {0, 0}, 1, 1, 0).hit);
}

// Shapes and motions the keys and scripts can write but the world cannot use.
TEST(PhysicsWorld2D, UnusableShapesBoundsAndMotionsTakePartInNothing) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  PhysicsWorld2D w;
  const uint32_t floor = add(w, BodyKind2D::Static, rect(400, 20), {0, 10});
  const uint32_t lost = add(w, BodyKind2D::Rigid, circle(5), {inf, 0});
  const uint32_t nan_shape = add(w, BodyKind2D::Rigid, circle(nan), {0, -4});
  const uint32_t negative = add(w, BodyKind2D::Rigid, circle(-5), {100, -4});
  frame(w, {0, 0});
  EXPECT_TRUE(w.body_contacts(lost).empty());
  EXPECT_TRUE(w.body_contacts(nan_shape).empty());
  // A negative radius counts by its magnitude: it touches the floor and is pushed out.
  EXPECT_FALSE(w.body_contacts(negative).empty());
  EXPECT_NEAR(w.body_position(negative).y, -5.0f, 1e-3f);
  // Motions and rays that are not finite hit nothing and move nothing.
  const uint32_t mover = add(w, BodyKind2D::Character, circle(5), {0, -50});
  const MoveCollision2D m = w.move_and_collide(mover, {nan, 10});
  EXPECT_FALSE(m.collided);
  EXPECT_EQ(w.body_position(mover), (Vec2{0, -50}));
  EXPECT_FALSE(w.cast_ray({0, -100}, {0, inf}, 1, 1, 0).hit);
  EXPECT_FALSE(w.cast_ray({nan, -100}, {0, 100}, 1, 1, 0).hit);
  // A body far too large for the grid still collides.
  const uint32_t huge = add(w, BodyKind2D::Static, rect(1e7f, 1e7f), {0, 5e6f + 200});
  const uint32_t ball = add(w, BodyKind2D::Rigid, circle(5), {0, 196});
  frame(w, {0, 0});
  ASSERT_FALSE(w.body_contacts(ball).empty());
  EXPECT_EQ(w.body_contacts(ball)[0].other, huge);
  EXPECT_TRUE(w.cast_ray({0, 150}, {0, 300}, 1, 1, 0).hit);
  (void)floor;
}

}  // namespace
}  // namespace game
