// The 3D world as its callers meet it: the Bullet world's lifetime, bodies
// that fall, rest, sleep and collide by layer and mask, the lazy build,
// kinematic moves, freezing, impulses, damping and the area overlap lists.
#include "physics/physics_server_3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "testkit/log_capture.h"

namespace game {
namespace {

constexpr float kTick = 1.0f / 60.0f;
// The float -9.8f widened to double, about -9.8000002, which is not the same number as the double
// literal -9.8.
const Vec3d kGravity{0.0, static_cast<double>(-9.8f), 0.0};
using Kind = PhysicsServer3D::BodyKind;
using Motion = PhysicsBodyBackend3D::Motion;

Transform3D at(const Vec3d& origin) { return {Basis{}, origin}; }

// Only fills in the server's record: the Bullet body is made by the next flush or step, so tests
// can still set layers, velocity or dynamics before it exists. A refused shape fails the test here
// but the id is returned all the same.
uint32_t add_body(PhysicsServer3D& w, Kind kind, const BodyShape3D& shape, const Vec3d& origin,
                  const Transform3D& local = {}) {
  const uint32_t id = w.create_body(kind);
  EXPECT_TRUE(w.add_body_shape(id, shape, local));
  w.set_body_transform(id, at(origin));
  return id;
}

// A 20 m slab whose top face is y = 0.
uint32_t add_floor(PhysicsServer3D& w, Kind kind = Kind::Static) {
  // Box sizes are full edge lengths, so a height of 1 centred at y = -0.5 reaches from -1 to 0,
  // and a 1 m box resting on it has its centre at 0.5.
  return add_body(w, kind, BodyShape3D::box({20, 1, 20}), {0, -0.5, 0});
}

void run(PhysicsServer3D& w, int ticks, const Vec3d& gravity = kGravity) {
  for (int i = 0; i < ticks; ++i) w.step(kTick, gravity);
}

// Starts from the defaults and lets the caller change single fields. set_body_dynamics takes the
// whole struct, so what an edit leaves out goes back to its default rather than keeping the body's
// earlier value.
RigidBodyParams3D params(auto&& edit) {
  RigidBodyParams3D p;
  edit(p);
  return p;
}

TEST(PhysicsServer3D, BulletWorldLivesFromTheFirstBodyToTheLast) {
  PhysicsServer3D w;
  EXPECT_FALSE(w.has_system());
  const uint32_t a = w.create_body(Kind::Static);
  const uint32_t b = w.create_body(Kind::Area);
  EXPECT_TRUE(w.has_system());
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  w.remove_body(a);
  EXPECT_TRUE(w.has_system()) << "one body is left";
  w.remove_body(b);
  EXPECT_FALSE(w.has_system());
  // Ids start at 1, which leaves 0 free to mean the world in joints. The counter must outlive the
  // Bullet world, or an id kept from before the release would name a new body.
  EXPECT_EQ(w.create_body(Kind::Rigid), 3u) << "ids are never reused, across releases too";
  w.step(kTick, kGravity);
  EXPECT_EQ(w.step_count(), 1u);
}

TEST(PhysicsServer3D, AJointLeftWithoutBodiesKeepsTheBulletWorld) {
  PhysicsServer3D w;
  const uint32_t door = add_body(w, Kind::Rigid, BodyShape3D::box({1, 0.2, 0.2}), {1, 0, 0});
  const uint32_t hinge = w.create_hinge_joint(0, door, at({0, 0, 0}), {});
  ASSERT_NE(hinge, 0u);
  w.remove_body(door);
  ASSERT_NE(w.find_joint(hinge), nullptr) << "the record stays, both sides the world";
  EXPECT_TRUE(w.has_system()) << "a joint is left";
  w.step(kTick, kGravity);
  EXPECT_EQ(w.step_count(), 1u) << "the world still steps";
  w.remove_joint(hinge);
  EXPECT_FALSE(w.has_system()) << "no body and no joint left";
}

TEST(PhysicsServer3D, RemovedAndUnknownBodiesAnswerDefaults) {
  PhysicsServer3D w;
  const uint32_t id = add_body(w, Kind::Area, BodyShape3D::sphere(1), {1, 2, 3});
  int owner_tag = 0;
  // The test only compares the pointer, so the address of a local int will do for a Node. It must
  // not be followed.
  w.set_body_node(id, reinterpret_cast<Node*>(&owner_tag));
  EXPECT_EQ(w.body_node(id), reinterpret_cast<Node*>(&owner_tag));
  w.remove_body(id);
  // The same answers are due for an id that was valid once, for 0 and for one never given out, so
  // callers need not check has_body before they ask.
  for (uint32_t gone : {id, 0u, 999u}) {
    EXPECT_FALSE(w.has_body(gone));
    EXPECT_EQ(w.body_node(gone), nullptr);
    EXPECT_EQ(w.body_transform(gone), Transform3D{});
    EXPECT_EQ(w.body_layers(gone), (std::pair{1u, 1u}));
    EXPECT_EQ(w.body_shape_count(gone), 0);
    EXPECT_TRUE(w.area_overlapping_bodies(gone).empty());
    EXPECT_FALSE(w.add_body_shape(gone, BodyShape3D::sphere(1), {}));
  }
}

TEST(PhysicsServer3D, RefusedShapesAndClampedMaterials) {
  PhysicsServer3D w;
  const uint32_t rigid = w.create_body(Kind::Rigid);
  const uint32_t still = w.create_body(Kind::Static);
  BodyShape3D mesh;
  mesh.kind = BodyShape3D::Trimesh;
  EXPECT_FALSE(w.add_body_shape(rigid, mesh, {}));
  EXPECT_FALSE(w.add_body_shape(still, mesh, {})) << "no mesh payload";
  EXPECT_FALSE(w.add_body_shape(still, BodyShape3D::convex_hull(nullptr), {}));
  EXPECT_EQ(w.body_shape_count(rigid), 0);
  EXPECT_EQ(w.body_shape(rigid, 0), nullptr);
  // The local basis is stored orthonormal (scale dropped), the origin kept.
  ASSERT_TRUE(w.add_body_shape(rigid, BodyShape3D::sphere(1), {Basis::from_scale({2, 2, 2}), {1, 0, 0}}));
  // The scale of 2 is divided out of the basis, while the origin stays at x = 1 and is not scaled
  // either.
  EXPECT_EQ(w.body_shape(rigid, 0)->transform, (Transform3D{Basis{}, {1, 0, 0}}));
  EXPECT_EQ(w.body_shape(rigid, -1), nullptr);

  // A triangle mesh with its payload goes on still and kinematic bodies only.
  const std::vector<Vec3d> square = {{-1, 0, -1}, {1, 0, -1}, {-1, 0, 1}, {1, 0, 1}};
  const BodyShape3D real_mesh = BodyShape3D::triangle_mesh(make_trimesh_shape_3d(square, {0, 1, 2, 1, 3, 2}));
  const struct {
    Kind kind;
    bool taken;
  } kinds[] = {{Kind::Static, true}, {Kind::Kinematic, true}, {Kind::Rigid, false}, {Kind::Area, false}};
  for (const auto& k : kinds) {
    const uint32_t id = w.create_body(k.kind);
    EXPECT_EQ(w.add_body_shape(id, real_mesh, {}), k.taken) << static_cast<int>(k.kind);
    EXPECT_EQ(w.body_shape_count(id), k.taken ? 1 : 0);
  }

  struct MaterialCase {
    float given, friction, bounce;
  };
  // Friction is bounded below only, so 1.7 stays, while bounce is held to 0..1 and becomes 1. NaN
  // has to end as 0 in both: it compares false with any bound, so a clamp made of plain
  // comparisons can pass it through.
  const MaterialCase cases[] = {{-0.5f, 0.0f, 0.0f}, {1.7f, 1.7f, 1.0f}, {0.4f, 0.4f, 0.4f},
                                {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f}};
  for (const MaterialCase& c : cases) {
    w.set_body_friction(rigid, c.given);
    w.set_body_bounce(rigid, c.given);
    EXPECT_EQ(w.find_body(rigid)->friction, c.friction) << c.given;
    EXPECT_EQ(w.find_body(rigid)->bounce, c.bounce) << c.given;
  }
}

TEST(PhysicsServer3D, ShapeListBecomesOneBulletShape) {
  PhysicsServer3D w;
  const uint32_t plain = add_body(w, Kind::Static, BodyShape3D::box({1, 1, 1}), {});
  const uint32_t offset = add_body(w, Kind::Static, BodyShape3D::box({1, 1, 1}), {}, at({0, 1, 0}));
  const uint32_t pair = add_body(w, Kind::Rigid, BodyShape3D::box({1, 1, 1}), {5, 0, 0});
  w.add_body_shape(pair, BodyShape3D::sphere(0.5f), at({0, 2, 0}));
  const uint32_t none = w.create_body(Kind::Rigid);
  w.set_body_transform(none, at({3, 4, 5}));
  w.flush();
  // A single shape at the body's origin is used directly, with no compound around it. An offset of
  // its own or a second shape needs a compound, with one child for each shape.
  EXPECT_EQ(w.body_backend(plain).compound_children, 0);
  EXPECT_EQ(w.body_backend(offset).compound_children, 1);
  EXPECT_EQ(w.body_backend(pair).compound_children, 2);
  EXPECT_EQ(w.find_body(pair)->compound_entries, (std::vector<int>{0, 1}));
  // A body without shapes has no Bullet body and keeps what was set.
  EXPECT_EQ(w.body_backend(none).motion, Motion::None);
  run(w, 10);
  EXPECT_EQ(w.body_transform(none), at({3, 4, 5}));
  // Clearing the shapes takes the Bullet body away at the next flush.
  w.clear_body_shapes(plain);
  w.flush();
  EXPECT_EQ(w.body_backend(plain).motion, Motion::None);
}

TEST(PhysicsServer3D, DroppedBoxRestsOnTheFloorAndSleeps) {
  PhysicsServer3D w;
  add_floor(w);
  const uint32_t box = add_body(w, Kind::Rigid, BodyShape3D::box({1, 1, 1}), {0, 2, 0});
  run(w, 1);
  const double after_one = w.body_transform(box).origin.y;
  EXPECT_LT(after_one, 2.0) << "it falls under gravity";
  // Falling 1.5 m takes about 0.55 s, so the 300 ticks (5 s) leave more than four seconds for the
  // box to settle and be put to sleep.
  run(w, 300);
  const Transform3D rest = w.body_transform(box);
  EXPECT_NEAR(rest.origin.y, 0.5, 0.03);
  EXPECT_TRUE(w.is_body_sleeping(box));
  // The basis stays a rotation.
  const Basis& b = rest.basis;
  EXPECT_NEAR(b.determinant(), 1.0, 1e-9);
  EXPECT_NEAR(b.x_axis.dot(b.y_axis), 0.0, 1e-9);
}

TEST(PhysicsServer3D, LayersAndMasksDecideWhatTheFloorHolds) {
  struct Case {
    const char* what;
    Kind floor_kind;
    uint32_t floor_layer, floor_mask, box_layer, box_mask;
    bool rests;
  };
  // Both directions must match. In the crossed case the floor's mask 1 holds the box's layer 1 and
  // the box's mask 2 holds the floor's layer 2, so it rests; with one direction missing it falls
  // through.
  const Case cases[] = {
      {"defaults", Kind::Static, 1, 1, 1, 1, true},
      {"box mask lacks the floor's layer", Kind::Static, 2, 1, 1, 1, false},
      {"floor mask lacks the box's layer", Kind::Static, 1, 2, 1, 1, false},
      {"crossed layers", Kind::Static, 2, 1, 1, 2, true},
      {"box mask 0", Kind::Static, 1, 1, 1, 0, false},
      {"kinematic floor", Kind::Kinematic, 1, 1, 1, 1, true},
  };
  for (const Case& c : cases) {
    PhysicsServer3D w;
    const uint32_t floor = add_floor(w, c.floor_kind);
    w.set_body_layers(floor, c.floor_layer, c.floor_mask);
    const uint32_t box = add_body(w, Kind::Rigid, BodyShape3D::box({1, 1, 1}), {0, 1, 0});
    w.set_body_layers(box, c.box_layer, c.box_mask);
    EXPECT_EQ(w.body_layers(box), (std::pair{c.box_layer, c.box_mask}));
    // The box starts 0.5 m above its resting height. In 90 ticks (1.5 s) a free fall covers about
    // 11 m, so a box that is not held ends far below the -1 limit.
    run(w, 90);
    const double y = w.body_transform(box).origin.y;
    if (c.rests) {
      EXPECT_NEAR(y, 0.5, 0.03) << c.what;
    } else {
      EXPECT_LT(y, -1.0) << c.what;
    }
  }
}

TEST(PhysicsServer3D, LayerChangeOfARestingBodyTakesEffect) {
  PhysicsServer3D w;
  add_floor(w);
  const uint32_t box = add_body(w, Kind::Rigid, BodyShape3D::box({1, 1, 1}), {0, 0.6, 0});
  // Sleep is switched off so that the box is surely awake when its mask changes. The second fall
  // then depends only on the old floor contact being dropped, not on the body being woken.
  w.set_body_dynamics(box, params([](RigidBodyParams3D& p) { p.can_sleep = 0; }));
  run(w, 60);
  EXPECT_NEAR(w.body_transform(box).origin.y, 0.5, 0.03);
  w.set_body_layers(box, 1, 0);
  run(w, 60);
  EXPECT_LT(w.body_transform(box).origin.y, -1.0) << "the cached floor contact went with the change";
}

TEST(PhysicsServer3D, DefaultDampingAddsToTheBodysOwn) {
  // Zero gravity: the speed decays by e^(-(default + own) t).
  for (bool set_before : {true, false}) {
    PhysicsServer3D w;
    if (set_before) w.set_default_damping(0.5f, 0.2f);
    const uint32_t ball = add_body(w, Kind::Rigid, BodyShape3D::sphere(0.5f), {});
    w.set_body_dynamics(ball, params([](RigidBodyParams3D& p) {
                          p.linear_damp = 0.1f;
                          p.angular_damp = 0.3f;
                        }));
    w.set_body_linear_velocity(ball, {1, 0, 0});
    w.set_body_angular_velocity(ball, {0, 1, 0});
    if (!set_before) {
      w.flush();
      w.set_default_damping(0.5f, 0.2f);  // re-applied to the body that exists
    }
    run(w, 60, {});
    // Over 60 ticks (1 s) the linear rates add up to 0.5 + 0.1 = 0.6 and the angular ones to 0.2 +
    // 0.3 = 0.5. The tolerance asks for true exponential decay: a factor of 1 - 0.6 / 60 per tick
    // would give 0.5472 instead of 0.5488 and fail.
    EXPECT_NEAR(w.body_linear_velocity(ball).x, std::exp(-0.6f), 1e-4) << set_before;
    EXPECT_NEAR(w.body_angular_velocity(ball).y, std::exp(-0.5f), 1e-4) << set_before;
  }
}

TEST(PhysicsServer3D, VelocitySetBeforeTheFirstFlushIsKept) {
  PhysicsServer3D w;
  const uint32_t ball = add_body(w, Kind::Rigid, BodyShape3D::sphere(0.5f), {});
  // Without damping the speed stays 2 m/s, so each run of 30 ticks (0.5 s) covers 1 m. The second
  // metre shows that the rebuild neither reset the pose nor lost the velocity.
  w.set_default_damping(0, 0);
  w.set_body_linear_velocity(ball, {2, 0, 0});
  EXPECT_EQ(w.body_linear_velocity(ball), (Vec3d{2, 0, 0})) << "the record answers before the build";
  EXPECT_EQ(w.body_backend(ball).motion, Motion::None);
  run(w, 30, {});
  EXPECT_NEAR(w.body_transform(ball).origin.x, 1.0, 1e-6);
  // A rebuild (new shapes) keeps pose and velocity.
  w.add_body_shape(ball, BodyShape3D::box({1, 1, 1}), {});
  run(w, 30, {});
  EXPECT_NEAR(w.body_transform(ball).origin.x, 2.0, 1e-6);
}

TEST(PhysicsServer3D, SameTransformTwiceReachesBulletOnce) {
  PhysicsServer3D w;
  add_floor(w);
  const uint32_t box = add_body(w, Kind::Rigid, BodyShape3D::box({1, 1, 1}), {0, 0.5, 0});
  run(w, 1);
  // Sleep serves as the probe: a pose handed to Bullet wakes the body, so a body still asleep
  // after set_body_transform shows that the equal pose was filtered out.
  w.set_body_sleeping(box, true);
  ASSERT_TRUE(w.is_body_sleeping(box));
  const Transform3D pose = w.body_transform(box);
  w.set_body_transform(box, pose);
  EXPECT_TRUE(w.is_body_sleeping(box)) << "the unchanged pose never reached Bullet";
  w.set_body_transform(box, at(pose.origin + Vec3d{0, 2, 0}));
  EXPECT_FALSE(w.is_body_sleeping(box)) << "a new pose teleports and wakes it";
}

TEST(PhysicsServer3D, SleepImpulsesAndLocks) {
  PhysicsServer3D w;
  w.set_default_damping(0, 0);
  const uint32_t ball = add_body(w, Kind::Rigid, BodyShape3D::sphere(0.5f), {});
  w.set_body_sleeping(ball, true);  // flushes first, so the body exists
  EXPECT_TRUE(w.is_body_sleeping(ball));
  run(w, 10);
  EXPECT_EQ(w.body_transform(ball).origin, Vec3d{}) << "asleep in mid-air";
  // The second vector is the point of attack as an offset from the body's origin. Zero is the
  // ball's centre, so 2 N s on 1 kg gives 2 m/s and no turn.
  w.apply_body_impulse(ball, {2, 0, 0}, {});
  EXPECT_FALSE(w.is_body_sleeping(ball));
  EXPECT_NEAR(w.body_linear_velocity(ball).x, 2.0, 1e-12) << "1 kg";
  EXPECT_EQ(w.body_angular_velocity(ball), Vec3d{}) << "through the centre: no spin";
  w.apply_body_torque_impulse(ball, {0, 0, 1});
  EXPECT_GT(w.body_angular_velocity(ball).z, 0.0);

  // Locks: y held; all six locked is all six free.
  struct LockCase {
    uint8_t bits;
    bool falls;
  };
  // The mask 0b000010 holds y. 0b111000 leaves the y movement free, so that body falls as well,
  // and the full mask counts as no lock at all. Ten ticks of free fall are about 0.15 m, well past
  // the 0.01 threshold.
  for (const LockCase& c : {LockCase{0b000010, false}, LockCase{0b111111, true}, LockCase{0b111000, true}}) {
    PhysicsServer3D v;
    const uint32_t id = add_body(v, Kind::Rigid, BodyShape3D::sphere(0.5f), {});
    v.set_body_dynamics(id, params([&](RigidBodyParams3D& p) { p.lock_bits = c.bits; }));
    run(v, 10);
    EXPECT_EQ(v.body_transform(id).origin.y < -0.01, c.falls) << int(c.bits);
  }
}

TEST(PhysicsServer3D, OffsetShapesKeepTheRecordOrigin) {
  PhysicsServer3D w;
  w.set_default_damping(0, 0);
  // One box 2 m to the side: Bullet's body sits at the box, the record at the origin.
  const uint32_t id = add_body(w, Kind::Rigid, BodyShape3D::box({1, 1, 1}), {10, 0, 0}, at({2, 0, 0}));
  run(w, 30);
  const Transform3D t = w.body_transform(id);
  EXPECT_NEAR(t.origin.x, 10.0, 1e-9);
  EXPECT_LT(t.origin.y, -1.0);
  EXPECT_NEAR(t.basis.at(0, 0), 1.0, 1e-9) << "falling straight, it does not turn";
  // An impulse through the box's centre does not spin the body.
  w.apply_body_impulse(id, {0, 0, 1}, {2, 0, 0});
  EXPECT_NEAR(w.body_angular_velocity(id).length(), 0.0, 1e-9);
  // Off the centre it does, and the point velocity adds the turn.
  w.apply_body_impulse(id, {0, 0, 1}, {});
  EXPECT_GT(w.body_angular_velocity(id).length(), 0.1);
  // No step has run since the impulses, so the body is not turned yet and a plain {2, 0, 0} still
  // reaches the box's centre. The difference of zero there shows that body_linear_velocity is the
  // speed of the centre of mass, not of the record's origin.
  const Vec3d centre = w.body_transform(id).origin + Vec3d{2, 0, 0};
  EXPECT_NEAR((w.body_point_velocity(id, centre) - w.body_linear_velocity(id)).length(), 0.0, 1e-9);
}

TEST(PhysicsServer3D, FreezeModesActStaticAndKinematic) {
  PhysicsServer3D w;
  const uint32_t id = add_body(w, Kind::Rigid, BodyShape3D::box({1, 1, 1}), {0, 5, 0});
  w.set_body_dynamics(id, params([](RigidBodyParams3D& p) { p.freeze = 1; }));
  w.flush();
  // Freeze with the default mode makes the body static; freeze_mode 1 makes it kinematic. Once the
  // body is built, later changes of the dynamics switch the Bullet motion at once, with no flush
  // in between.
  EXPECT_EQ(w.body_backend(id).motion, Motion::Static);
  w.set_body_linear_velocity(id, {1, 0, 0});  // stored, not given to Bullet
  run(w, 10);
  EXPECT_EQ(w.body_transform(id), at({0, 5, 0}));
  w.set_body_transform(id, at({1, 5, 0}));
  run(w, 1);
  EXPECT_EQ(w.body_transform(id), at({1, 5, 0})) << "keeps the pose that was set";

  w.set_body_dynamics(id, params([](RigidBodyParams3D& p) {
                        p.freeze = 1;
                        p.freeze_mode = 1;
                      }));
  EXPECT_EQ(w.body_backend(id).motion, Motion::Kinematic);
  w.set_body_transform(id, at({2, 5, 0}));
  run(w, 1);
  EXPECT_EQ(w.body_transform(id), at({2, 5, 0}));
  // A kinematic body gets its velocity from the way it has to go: 1 m in one tick of 1/60 s is 60
  // m/s.
  EXPECT_NEAR(w.body_linear_velocity(id).x, 1.0 / kTick, 1e-3) << "moved like a kinematic body";

  // The default params clear both freeze and freeze_mode. The body must wake here, or it would
  // hang asleep in the air at y = 5 instead of falling in the five ticks that follow.
  w.set_body_dynamics(id, RigidBodyParams3D{});
  EXPECT_EQ(w.body_backend(id).motion, Motion::Dynamic);
  EXPECT_FALSE(w.is_body_sleeping(id)) << "unfreezing wakes it";
  run(w, 5);
  EXPECT_LT(w.body_transform(id).origin.y, 5.0);
}

TEST(PhysicsServer3D, KinematicPlatformEndsExactlyAtItsTargetAndCarriesABox) {
  PhysicsServer3D w;
  // Half a metre high and centred at -0.25, the platform has its top at y = 0. Its 4 m width keeps
  // the box on it when it jumps 1 m in a single tick and leaves the box nearly where it was.
  const uint32_t platform = add_body(w, Kind::Kinematic, BodyShape3D::box({4, 0.5, 4}), {0, -0.25, 0});
  const uint32_t box = add_body(w, Kind::Rigid, BodyShape3D::box({1, 1, 1}), {0, 0.5, 0});
  run(w, 30);
  EXPECT_EQ(w.body_linear_velocity(platform), Vec3d{}) << "an unmoved platform has no velocity";

  const Transform3D target = at({1, -0.25, 0});
  w.set_body_transform(platform, target);
  run(w, 1);
  EXPECT_EQ(w.body_transform(platform), target);
  EXPECT_NEAR(w.body_linear_velocity(platform).x, 1.0 / kTick, 1e-6) << "1 m per tick during the tick";
  // With no new target the platform has nowhere to go, so its speed must drop to 0 in the next
  // tick. A velocity left over from the jump would carry it past the target.
  run(w, 1);
  EXPECT_EQ(w.body_linear_velocity(platform), Vec3d{}) << "standing again";
  EXPECT_EQ(w.body_transform(platform), target);

  // 1 cm a tick for a second: the box rides along.
  const double box_x = w.body_transform(box).origin.x;
  for (int i = 1; i <= 60; ++i) {
    // Each target is computed from i, not added to the last one, so rounding does not pile up and
    // the final pose can be compared exactly with 1 + 0.01 * 60.
    w.set_body_transform(platform, at({1 + 0.01 * i, -0.25, 0}));
    w.step(kTick, kGravity);
  }
  EXPECT_EQ(w.body_transform(platform).origin.x, 1 + 0.01 * 60);
  EXPECT_NEAR(w.body_transform(box).origin.x - box_x, 0.6, 0.05);
  EXPECT_NEAR(w.body_transform(box).origin.y, 0.5, 0.03);

  // On a platform that stands still the box falls asleep; a move wakes it.
  run(w, 300);
  EXPECT_TRUE(w.is_body_sleeping(box));
  // Moving the platform must wake what sleeps on it, or the box would stay put in the air while
  // its support slides away.
  w.set_body_transform(platform, at({2, -0.25, 0}));
  run(w, 1);
  EXPECT_FALSE(w.is_body_sleeping(box));
}

TEST(PhysicsServer3D, ZeroStepOnlyRefreshesTheOverlapLists) {
  PhysicsServer3D w;
  const uint32_t ball = add_body(w, Kind::Rigid, BodyShape3D::sphere(0.5f), {0, 10, 0});
  const uint32_t area = add_body(w, Kind::Area, BodyShape3D::box({1, 1, 1}), {5, 10, 0});
  run(w, 1);
  const Transform3D pose = w.body_transform(ball);
  EXPECT_TRUE(w.area_overlapping_bodies(area).empty());
  w.set_body_transform(area, pose);
  // The area was moved onto the ball after the last step, so the list is out of date until this
  // call. A step of 0 hands over the new pose and finds the overlaps again without moving the ball
  // or counting a step.
  w.step(0.0f, kGravity);
  EXPECT_EQ(w.area_overlapping_bodies(area), (std::vector<uint32_t>{ball}));
  EXPECT_EQ(w.body_transform(ball), pose) << "nothing moved";
  EXPECT_EQ(w.step_count(), 1u) << "the zero step is not counted";
}

// Every step that advanced Bullet is timed: its time is the last one, adds to
// the total and raises the longest. A first step that builds many bodies is
// the longest here; a zero step and a step of an empty world time nothing.
TEST(PhysicsServer3D, StepStatisticsCountSumAndKeepTheLongestStep) {
  PhysicsServer3D w;
  w.step(kTick, kGravity);  // no Bullet world yet
  std::vector<uint32_t> many;
  for (int i = 0; i < 400; ++i) {
    // At 3 m apart the half-metre boxes never touch, so the cost of the first step lies in
    // building and moving 400 bodies, not in contacts.
    many.push_back(add_body(w, Kind::Rigid, BodyShape3D::box({0.5, 0.5, 0.5}), {i * 3.0, 10, 0}));
  }
  std::vector<double> times;
  run(w, 1);
  times.push_back(w.last_step_ms());
  // All but the first body go before the next steps. That makes these steps cheap, so the first
  // one stays the longest, and keeps one body so that the Bullet world lives on.
  for (size_t i = 1; i < many.size(); ++i) w.remove_body(many[i]);
  for (int i = 0; i < 3; ++i) {
    run(w, 1);
    times.push_back(w.last_step_ms());
    // Mixed in after each timed step, the zero steps would show up in the count, the total or
    // last_step_ms if they were timed: the last call in the loop is one, yet last_step_ms must
    // still equal times.back().
    w.step(0.0f, kGravity);
  }
  double total = 0.0;
  for (double t : times) {
    EXPECT_GT(t, 0.0);
    total += t;
  }
  EXPECT_EQ(w.step_count(), times.size());
  EXPECT_EQ(w.timed_steps(), times.size());
  EXPECT_DOUBLE_EQ(w.total_step_ms(), total);
  EXPECT_EQ(w.max_step_ms(), *std::max_element(times.begin(), times.end()));
  EXPECT_EQ(w.max_step_ms(), times.front());
  EXPECT_EQ(w.last_step_ms(), times.back());
}

TEST(PhysicsServer3D, AreaListsEachBodyOnceByLayer) {
  PhysicsServer3D w;
  const uint32_t area = add_body(w, Kind::Area, BodyShape3D::box({6, 2, 2}), {});
  // One static body with two shapes, both inside the area.
  const uint32_t twin = add_body(w, Kind::Static, BodyShape3D::box({0.5, 0.5, 0.5}), {}, at({-1, 0, 0}));
  w.add_body_shape(twin, BodyShape3D::sphere(0.25f), at({1, 0, 0}));
  const uint32_t hidden = add_body(w, Kind::Static, BodyShape3D::sphere(0.3f), {2.5, 0, 0});
  w.set_body_layers(hidden, 2, 1);  // its layer is not in the area's mask
  const uint32_t blind = add_body(w, Kind::Static, BodyShape3D::sphere(0.3f), {-2.5, 0, 0});
  w.set_body_layers(blind, 1, 2);  // its mask does not see the area
  add_body(w, Kind::Static, BodyShape3D::sphere(0.3f), {0, 5, 0});  // far away
  run(w, 1);
  // The area reaches from x = -3 to 3, so hidden and blind lie inside it and are left out by layer
  // and mask alone. The twin touches it with two shapes but is listed once.
  EXPECT_EQ(w.area_overlapping_bodies(area), (std::vector<uint32_t>{twin}));
  EXPECT_TRUE(w.area_overlapping_bodies(twin).empty()) << "not an area";
}

// A static mesh is one-sided for nothing an area asks: a small area just
// above or just below the square's two triangles touches it either way.
TEST(PhysicsServer3D, AnAreaTouchingEitherSideOfAMeshTriangleListsTheMesh) {
  const std::vector<Vec3d> square = {{-1, 0, -1}, {1, 0, -1}, {-1, 0, 1}, {1, 0, 1}};
  for (const double y : {0.1, -0.1}) {
    SCOPED_TRACE(y);
    PhysicsServer3D w;
    const uint32_t ground =
        add_body(w, Kind::Static, BodyShape3D::triangle_mesh(make_trimesh_shape_3d(square, {0, 1, 2, 1, 3, 2})), {});
    const uint32_t area = add_body(w, Kind::Area, BodyShape3D::sphere(0.2f), {0.3, y, 0.2});
    // The spheres have a radius of 0.2: at 0.1 from the plane the first one cuts the mesh, at 0.3
    // the second leaves a gap of 0.1 on the same side.
    const uint32_t clear = add_body(w, Kind::Area, BodyShape3D::sphere(0.2f), {0.3, 3 * y, 0.2});
    run(w, 1);
    EXPECT_EQ(w.area_overlapping_bodies(area), (std::vector<uint32_t>{ground}));
    EXPECT_TRUE(w.area_overlapping_bodies(clear).empty()) << "a gap to the mesh is no touch";
  }
}

TEST(PhysicsServer3D, AreasMatchingOneWayNeverListEachOther) {
  struct Case {
    uint32_t layer_a, mask_a, layer_b, mask_b;
    bool listed;
  };
  // In the second case only a sees b (mask 2, layer 2), in the third only b sees a (mask 1, layer
  // 1); neither is enough. In the last each mask holds the other's layer. The shapes overlap in
  // every case, as the box starts at x = 0.7 inside the sphere of radius 1.
  const Case cases[] = {{1, 1, 1, 1, true}, {1, 2, 2, 2, false}, {1, 1, 2, 1, false}, {1, 2, 2, 1, true}};
  for (const Case& c : cases) {
    PhysicsServer3D w;
    const uint32_t a = add_body(w, Kind::Area, BodyShape3D::sphere(1), {});
    const uint32_t b = add_body(w, Kind::Area, BodyShape3D::box({1, 1, 1}), {1.2, 0, 0});
    const uint32_t far = add_body(w, Kind::Area, BodyShape3D::sphere(1), {10, 0, 0});
    w.set_body_layers(a, c.layer_a, c.mask_a);
    w.set_body_layers(b, c.layer_b, c.mask_b);
    run(w, 1);
    const std::vector<uint32_t> none;
    EXPECT_EQ(w.area_overlapping_areas(a), c.listed ? std::vector<uint32_t>{b} : none) << c.mask_a << c.mask_b;
    EXPECT_EQ(w.area_overlapping_areas(b), c.listed ? std::vector<uint32_t>{a} : none);
    EXPECT_TRUE(w.area_overlapping_areas(far).empty());
    EXPECT_TRUE(w.area_overlapping_bodies(a).empty()) << "areas are never bodies of each other";
  }
}

// Boxes that meet are not enough: two spheres whose bounds overlap while
// the spheres stay apart do not list each other. A body list comes out
// ascending whatever the order the world finds them in.
TEST(PhysicsServer3D, AreasListOnlyWhatTheirShapesTouchInAscendingOrder) {
  PhysicsServer3D w;
  const uint32_t a = add_body(w, Kind::Area, BodyShape3D::sphere(1), {});
  // Each axis is 1.8 apart, less than the two radii, so the bounds overlap. The centres are about
  // 2.55 apart, more than 2, so the spheres do not touch.
  const uint32_t corner = add_body(w, Kind::Area, BodyShape3D::sphere(1), {1.8, 1.8, 0});
  std::vector<uint32_t> bodies;
  for (int i = 0; i < 8; ++i) {
    // The sides alternate and the distance shrinks from 0.8 to 0.1, so the order of the ids
    // matches no order in space. All eight still touch the area.
    const double x = (i % 2 == 0 ? 1.0 : -1.0) * (0.1 * (8 - i));
    bodies.push_back(add_body(w, Kind::Static, BodyShape3D::sphere(0.2f), {x, 0, 0.05 * i}));
  }
  run(w, 1);
  EXPECT_TRUE(w.area_overlapping_areas(a).empty());
  EXPECT_TRUE(w.area_overlapping_areas(corner).empty());
  EXPECT_EQ(w.area_overlapping_bodies(a), bodies);
}

TEST(PhysicsServer3D, BodyLimitPrintsOneLinePerRefusal) {
  testkit::LogCapture log;
  PhysicsServer3D w;
  // Spread out so that the broad phase pairs nothing.
  for (uint32_t i = 0; i < PhysicsServer3D::kMaxBodies; ++i) {
    // A grid of 100 columns, 1 m apart, with the integer division giving the row. At a radius of
    // 0.1 no two spheres come near each other.
    add_body(w, Kind::Static, BodyShape3D::sphere(0.1f), {static_cast<double>(i % 100), 0, static_cast<double>(i / 100)});
  }
  const uint32_t area = add_body(w, Kind::Area, BodyShape3D::sphere(0.1f), {-5, 0, 0});
  w.flush();
  EXPECT_EQ(log.count("physics3d.body.limit"), 0) << "areas do not count";
  const uint32_t extra = add_body(w, Kind::Rigid, BodyShape3D::sphere(0.1f), {-10, 0, 0});
  w.flush();
  EXPECT_EQ(w.body_backend(extra).motion, Motion::None);
  ASSERT_EQ(log.count("physics3d.body.limit"), 1);
  // This frees a place, yet the refused body stays out: a flush does not try it again by itself.
  w.remove_body(1);
  w.flush();
  EXPECT_EQ(w.body_backend(extra).motion, Motion::None) << "not retried until its shapes change";
  (void)area;
  const auto line = nlohmann::json::parse(log.messages().front());
  EXPECT_EQ(line["detail"], "Jolt refused a body: the world holds 8192 bodies at most");
  EXPECT_EQ(line["fix"], "remove bodies or raise kMaxBodies (physics_server_3d)");
}

TEST(PhysicsServer3D, DiagnosticLinesStayJsonWhateverTheDetail) {
  // Quotes, backslashes and line breaks must be escaped for JSON. Parsing the line back to the
  // same text shows that nothing was lost or escaped twice.
  const std::string line = physics3d_diagnostic_line("physics3d.jolt.trace", "say \"hi\" \\ C:\\path\n", "fix");
  const auto json = nlohmann::json::parse(line);
  EXPECT_EQ(json["detail"], "say \"hi\" \\ C:\\path\n");
  EXPECT_EQ(line.find("{\"code\":"), 0u) << "keys in alphabetical order";
  EXPECT_LT(line.find("\"detail\""), line.find("\"fix\""));
}

TEST(PhysicsServer3D, AngleBetweenUnitVectors) {
  struct Case {
    Vec3d a, b;
    float angle;
  };
  const double pi = 3.14159265358979323846;
  const Vec3d tilted = Vec3d{1, 1, 0}.normalized();
  const Case cases[] = {{{0, 1, 0}, {0, 1, 0}, 0.0f},
                        {{0, 1, 0}, {0, -1, 0}, static_cast<float>(pi)},
                        {{0, 1, 0}, {1, 0, 0}, static_cast<float>(pi / 2)},
                        {{0, 1, 0}, tilted, static_cast<float>(pi / 4)},
                        {{0, 1.0000001, 0}, {0, 1, 0}, 0.0f}};  // a dot just above 1
  // The last case has a dot product of 1.0000001, where acos gives NaN, and EXPECT_FLOAT_EQ never
  // matches NaN. The dot product has to be brought back into -1..1 first.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(angle_between(c.a, c.b), c.angle);
}

}  // namespace
}  // namespace game
