// The 3D physics body nodes in a running scene tree: bodies built from their
// shape children, commands before ready, who moves whom, area signals, the
// diagnostics and the debug wireframes.
#include "scene/bodies/physics_body_3d.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <tuple>

#include "physics_3d_fixture.h"
#include "scene/scene_tree.h"
#include "testkit/log_capture.h"
#include "testkit/recording_renderer.h"

namespace game {
namespace {

using test3d::body;
using test3d::shape_node;
using test3d::World;

// Returns the first captured message that contains the code as a substring, parsed as JSON.
// Without a match the result is a null value, so a caller comparing its fields fails instead of
// passing on an empty line.
nlohmann::json line_with(const testkit::LogCapture& log, const std::string& code) {
  for (const std::string& m : log.messages()) {
    if (m.find(code) != std::string::npos) return nlohmann::json::parse(m);
  }
  return {};
}

TEST(PhysicsBodies3D, TheBodyHoldsItsDirectShapeChildrenOnly) {
  World s;
  auto b = std::make_unique<StaticBody3D>("Floor");
  // The 4 m box hangs under Holder, one level too deep, so it must not be counted: of the three
  // shapes built here only Default and the capsule reach the body.
  auto holder = std::make_unique<Node3D>("Holder");
  holder->add_child(shape_node(BodyShape3D::box({4, 4, 4})));
  b->add_child(std::move(holder));
  b->add_child(std::make_unique<CollisionShape3D>("Default"));
  b->add_child(shape_node(BodyShape3D::capsule(0.5f, 2.0f), {0, 2, 0}));
  auto* floor = s.add(std::move(b));
  const uint32_t id = floor->body_id();
  // An assertion rather than an expectation, because the lines below dereference shapes 0 and 1.
  ASSERT_EQ(s.w().body_shape_count(id), 2);
  // Shape indices follow child order and skip children that are no shapes: Holder comes first
  // among the children, yet Default has index 0 and the capsule index 1.
  EXPECT_EQ(s.w().body_shape(id, 0)->shape.kind, BodyShape3D::Sphere) << "a new shape node holds a sphere";
  EXPECT_FLOAT_EQ(s.w().body_shape(id, 0)->shape.radius, 0.5f);
  EXPECT_EQ(s.w().body_shape(id, 1)->transform.origin, (Vec3d{0, 2, 0}));
  EXPECT_EQ(s.w().body_node(id), floor);
  EXPECT_EQ(s.w().find_body(id)->kind, PhysicsServer3D::Static);
  // A shape added at run time joins the body; leaving the tree removes it.
  floor->add_child(shape_node(BodyShape3D::box({1, 1, 1})));
  EXPECT_EQ(s.w().body_shape_count(id), 3);
  // The returned owner keeps the node alive outside the tree, so floor may still be read on the
  // next lines and added again later.
  auto kept = s.tree.root()->remove_child(floor);
  EXPECT_FALSE(s.w().has_body(id));
  EXPECT_EQ(floor->body_id(), 0u);
  // Back in a tree it gets a new body with its shapes again.
  floor = static_cast<StaticBody3D*>(s.tree.root()->add_child(std::move(kept)));
  // Default, the capsule and the box added at run time: the children stayed with the node, and the
  // new body is built from them.
  EXPECT_EQ(s.w().body_shape_count(floor->body_id()), 3);
}

TEST(PhysicsBodies3D, SettersStoreAndForward) {
  World s;
  auto b = std::make_unique<AnimatableBody3D>("Lift");
  // Set before there is a body, so the node has to hold the values and hand them over on entering
  // the tree. Both are out of range and get clamped: friction -2 becomes 0, bounce 3 becomes 1.
  b->set_friction(-2.0f);
  b->set_bounce(3.0f);
  b->set_collision_layer(4);
  EXPECT_EQ(b->friction(), 0.0f);
  EXPECT_EQ(b->bounce(), 1.0f);
  auto* lift = s.add(std::move(b));
  // The record pointer is kept across the setters below, so the later checks show that they write
  // into the existing body's record.
  const PhysicsServer3D::BodyRecord* r = s.w().find_body(lift->body_id());
  EXPECT_EQ(r->kind, PhysicsServer3D::Kinematic);
  EXPECT_EQ(r->collision_layer, 4u);
  EXPECT_EQ(r->bounce, 1.0f);
  lift->set_collision_mask(6);
  lift->set_friction(0.25f);
  // The lower end of the clamp, this time through the path that forwards to a live body: -1
  // arrives as 0.
  lift->set_bounce(-1.0f);
  EXPECT_EQ(r->collision_mask, 6u);
  EXPECT_EQ(r->friction, 0.25f);
  EXPECT_EQ(r->bounce, 0.0f);
}

TEST(PhysicsBodies3D, ScaleWarningsComeOncePerNode) {
  World s;
  testkit::LogCapture log;
  auto parent = std::make_unique<Node3D>("Scaled");
  // Only the parent is scaled. Crate keeps its own scale of 1 and must still be reported, so the
  // body's check has to take in the scale it inherits.
  parent->set_scale({2, 2, 2});
  auto b = body<StaticBody3D>("Crate", {});
  b->add_child(shape_node(BodyShape3D::sphere(1.0f), {}, "Stretched"));
  // Child 0 is the box that body() adds, so child 1 is the sphere named Stretched.
  static_cast<Node3D*>(b->child(1))->set_scale({1, 3, 1});
  auto* p = s.add(std::move(parent));
  auto* crate = s.add(std::move(b), p);
  // Each refresh goes over the shapes again; the counts below must stay at 1 even so.
  crate->refresh_shape();
  crate->refresh_shape();
  EXPECT_EQ(log.count("physics3d.body.scale_ignored"), 1);
  // The plain box sits under the same doubled parent and gives no notice, so a shape is judged by
  // its own scale and not by the inherited one.
  EXPECT_EQ(log.count("physics3d.shape.scale_ignored"), 1);
  const nlohmann::json body_line = line_with(log, "physics3d.body.scale_ignored");
  EXPECT_EQ(body_line["node"], "Crate");
  EXPECT_EQ(body_line["fix"], "keep bodies at scale [1, 1, 1] and size the CollisionShape3D's shape instead");
  EXPECT_EQ(line_with(log, "physics3d.shape.scale_ignored")["node"], "Stretched");
  // The shapes keep their declared size: the world gets the unscaled sphere.
  EXPECT_FLOAT_EQ(s.w().body_shape(crate->body_id(), 1)->shape.radius, 1.0f);
}

// The scale notice starts at a difference of 1e-4 from 1 on any axis.
TEST(PhysicsBodies3D, ScaleWarningThreshold) {
  struct Case {
    Vec3d scale;
    int warnings;
  };
  // The steps around the limit: 1.00005 is off by 0.00005 and stays silent, 1.0002 is off by
  // 0.0002 and warns, and 0.9998 shows that shrinking counts like growing. The three scaled cases
  // each use a different axis.
  for (const Case c : {Case{{1.0, 1.0, 1.0}, 0}, Case{{1.00005, 1.0, 1.0}, 0}, Case{{1.0, 1.0002, 1.0}, 1},
                       Case{{1.0, 1.0, 0.9998}, 1}}) {
    // Folds the three axes into one number to tell the cases apart in a failure message: {1,
    // 1.0002, 1} gives 1 + 10.002 + 100 = 111.002.
    SCOPED_TRACE(c.scale.x + c.scale.y * 10 + c.scale.z * 100);
    World s;
    testkit::LogCapture log;
    auto b = body<StaticBody3D>("Crate", {});
    b->set_scale(c.scale);
    // The shape gets the same scale as its body, so one case tests both notices against the same
    // limit.
    static_cast<Node3D*>(b->child(0))->set_scale(c.scale);
    s.add(std::move(b));
    EXPECT_EQ(log.count("physics3d.body.scale_ignored"), c.warnings);
    EXPECT_EQ(log.count("physics3d.shape.scale_ignored"), c.warnings);
  }
}

TEST(PhysicsBodies3D, AConcaveShapeOnARigidBodyIsLeftOutWithAnError) {
  World s;
  testkit::LogCapture log;
  const auto mesh = make_trimesh_shape_3d({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2});
  auto b = body<RigidBody3D>("Boulder", {});
  b->add_child(shape_node(BodyShape3D::triangle_mesh(mesh), {}, "Rocks"));
  auto* boulder = s.add(std::move(b));
  // Only the box from body() is left; the trimesh is dropped without taking the body or its other
  // shape with it.
  EXPECT_EQ(s.w().body_shape_count(boulder->body_id()), 1) << "goes on with its box";
  const nlohmann::json line = line_with(log, "physics3d.shape.unsupported_for_body");
  const nlohmann::json expected = {
      {"code", "physics3d.shape.unsupported_for_body"},
      {"node", "Rocks"},
      {"body", "Boulder"},
      {"detail",
       "a trimesh is concave: a RigidBody3D / Area3D takes convex shapes only (box / sphere / capsule / cylinder / "
       "convex)"},
      {"fix", "use a convex shape, or put the trimesh on a StaticBody3D / AnimatableBody3D"}};
  // Compares the whole object, so an extra or missing key fails as well as a changed text.
  EXPECT_EQ(line, expected);
  ASSERT_FALSE(log.records().empty());
  EXPECT_EQ(log.records().back().priority, platform::LogPriority::Error);
  // The same mesh on a static body is fine.
  auto ground = body<StaticBody3D>("Ground", {});
  ground->add_child(shape_node(BodyShape3D::triangle_mesh(mesh)));
  // The box from body() plus the trimesh, which a static body accepts.
  EXPECT_EQ(s.w().body_shape_count(s.add(std::move(ground))->body_id()), 2);
}

// Runs `fn` in its ready hook: before its parent's ready, as a child
// script's would.
class ReadyProbe : public Node3D {
 public:
  explicit ReadyProbe(std::function<void()> fn) : Node3D("Probe"), fn_(std::move(fn)) {}
  // Children become ready before their parent, so code run here finds the parent body in the tree
  // but not yet ready.
  void ready() override { fn_(); }

 private:
  std::function<void()> fn_;
};

// Order shows in the result because setting a velocity replaces what came before while an impulse
// adds to it. Velocity then impulse gives {0, 0, 3} + {2, 0, 0} = {2, 0, 3}; impulse then velocity
// leaves {0, 0, 3}. A queue that reordered or merged commands by kind would fail one of each pair.
TEST(PhysicsBodies3D, CommandsBeforeReadyArriveInOrder) {
  const Vec3d v{0, 0, 3};
  const Vec3d impulse{2, 0, 0};  // on a 1 kg body: +2 m/s
  struct Case {
    const char* name;
    bool in_child_ready;  // between entering the tree and ready, else before the tree
    bool velocity_first;
    Vec3d expected;
  };
  const Case cases[] = {
      {"before the tree: velocity, impulse", false, true, v + impulse},
      {"before the tree: impulse, velocity", false, false, v},
      {"in the tree before ready: velocity, impulse", true, true, v + impulse},
      {"in the tree before ready: impulse, velocity", true, false, v},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World s;
    auto b = body<RigidBody3D>("Ball", {}, BodyShape3D::sphere(0.5f));
    // Taken before the owner is moved into the tree, since the commands and the checks after the
    // move both need the body.
    RigidBody3D* ball = b.get();
    auto commands = [ball, &c, &v, &impulse] {
      // Guards the premise of the case: if the body were ready already, the commands would not go
      // through the queue at all.
      EXPECT_FALSE(ball->body_ready());
      if (c.velocity_first) ball->set_linear_velocity(v);
      ball->apply_impulse(impulse);
      if (!c.velocity_first) ball->set_linear_velocity(v);
    };
    if (c.in_child_ready) {
      b->add_child(std::make_unique<ReadyProbe>(commands));
    } else {
      commands();
    }
    s.add(std::move(b));
    EXPECT_TRUE(ball->body_ready());
    // Getting ready must empty the queue; entries left in it could be applied a second time.
    EXPECT_TRUE(ball->pending_commands().empty());
    const Vec3d got = ball->linear_velocity();
    EXPECT_NEAR(got.x, c.expected.x, 1e-6);
    EXPECT_NEAR(got.z, c.expected.z, 1e-6);
  }
}

TEST(PhysicsBodies3D, CommandsAfterReadyWithoutABodyAreDropped) {
  RigidBody3D ball("Ball");
  // Marks the body ready although it has no tree and so no body in a physics world. From here on
  // commands are no longer queued.
  ball.refresh_shape();  // ready outside a tree
  ball.apply_impulse({1, 0, 0});
  ball.apply_torque({0, 1, 0});
  ball.set_linear_velocity({0, 2, 0});
  EXPECT_TRUE(ball.pending_commands().empty());
  // The velocity is still stored in the node and can be read back. Its x stays 0, so the impulse
  // given before it left no trace.
  EXPECT_EQ(ball.linear_velocity(), (Vec3d{0, 2, 0}));
}

TEST(PhysicsBodies3D, AFrozenRigidBodyFollowsItsNodeAnUnfrozenOneMovesItKeepingItsScale) {
  World s;
  testkit::LogCapture log;
  auto frozen_node = body<RigidBody3D>("Frozen", {0, 5, 0});
  RigidBodyParams3D frozen_params;
  frozen_params.freeze = 1;
  frozen_node->set_dynamics(frozen_params);
  auto* frozen = s.add(std::move(frozen_node));
  auto falling_node = body<RigidBody3D>("Falling", {10, 5, 0});
  falling_node->set_scale({2, 2, 2});
  auto* falling = s.add(std::move(falling_node));

  // Moved only after entering the tree, so the body can reach the new place only by following its
  // node.
  frozen->set_position({1, 6, 0});
  s.frames(10);
  EXPECT_EQ(s.w().body_transform(frozen->body_id()).origin, (Vec3d{1, 6, 0}));
  EXPECT_EQ(frozen->get_position(), (Vec3d{1, 6, 0}));
  EXPECT_LT(falling->get_position().y, 4.9);
  // Falling is driven the other way round: the step moves the body and the result is written to
  // the node, so both heights have to agree.
  EXPECT_NEAR(falling->get_position().y, s.w().body_transform(falling->body_id()).origin.y, 1e-9);
  // The body carries no scale, so copying its transform straight into the node would reset the
  // scale to 1. The node's 2 must survive ten frames of being moved.
  const Vec3d scale = falling->get_scale();
  EXPECT_NEAR(scale.x, 2.0, 1e-9);
  EXPECT_NEAR(scale.y, 2.0, 1e-9);
  EXPECT_NEAR(scale.z, 2.0, 1e-9);
  // Only Falling is scaled, and being moved every frame must not repeat its notice.
  EXPECT_EQ(log.count("physics3d.body.scale_ignored"), 1);
}

TEST(PhysicsBodies3D, ForcesOutsideATickUseTheFramesTime) {
  World s;
  auto* ball = s.add(body<RigidBody3D>("Ball", {}, BodyShape3D::sphere(0.5f)));
  // Without gravity the force is the only thing that changes the velocity between the two
  // readings.
  s.tree.set_gravity_3d({});
  s.frames(1);
  const float h = s.tree.scaled_frame_time();
  // With a frame time of 0 both sides of the last check would be 0 and it would pass without
  // testing anything.
  ASSERT_GT(h, 0.0f);
  const Vec3d before = ball->linear_velocity();
  ball->apply_force({60, 0, 0});
  EXPECT_NEAR(ball->linear_velocity().x - before.x, 60.0 * h, 1e-4);
}

// The force step is the tick length inside a tick and the frame's own time
// outside one; a frame of 0.05 s at 60 ticks tells the two apart.
TEST(PhysicsBodies3D, ForcesScaleByTheTickInsideATickAndByTheFrameOutside) {
  struct Case {
    bool in_tick;
    double expected_h;
  };
  // With 60 N on 1 kg the two cases lie far apart: outside a tick the gain is 60 * 0.05 = 3 m/s,
  // inside one it is 60 / 60 = 1 m/s.
  for (const Case c : {Case{false, 0.05}, Case{true, 1.0 / 60.0}}) {
    SCOPED_TRACE(c.in_tick ? "inside a tick" : "outside a tick");
    World s;
    auto* ball = s.add(body<RigidBody3D>("Ball", {}, BodyShape3D::sphere(0.5f)));
    s.tree.set_gravity_3d({});
    s.frames(1);
    // Neither expected gain is negative, so the case fails if the step callback is never called.
    double gained = -1.0;
    // A frame of 0.05 s covers about three ticks of 1/60 s, so the callback can run several times;
    // only the first run pushes and measures.
    bool pushed = false;
    if (c.in_tick) {
      // Replaces the callback World installed, which is why it has to step the server itself at
      // its end. It is set after the first frame so that it sees only the long one.
      s.tree.services().physics_3d_step = [&](float h, Vec3d g) {
        if (!pushed) {
          pushed = true;
          const double before = ball->linear_velocity().x;
          ball->apply_force({60, 0, 0});
          gained = ball->linear_velocity().x - before;
        }
        s.w().step(h, g);
      };
    }
    s.tree.update(0.05f);
    if (!c.in_tick) {
      // Makes sure the frame really counted as 0.05 s, as the expected gain relies on it.
      ASSERT_NEAR(s.tree.scaled_frame_time(), 0.05f, 1e-6);
      const double before = ball->linear_velocity().x;
      ball->apply_force({60, 0, 0});
      gained = ball->linear_velocity().x - before;
    }
    EXPECT_NEAR(gained, 60.0 * c.expected_h, 1e-4);
  }
}

// A script moving an unfrozen body's node does not move the body: the body
// drives the node and takes it back at the next frame.
TEST(PhysicsBodies3D, AnUnfrozenBodyIsNotTeleportedByItsNode) {
  World s;
  s.tree.set_gravity_3d({});
  auto* ball = s.add(body<RigidBody3D>("Ball", {0, 0, 0}, BodyShape3D::sphere(0.5f)));
  s.frames(1);
  // A jump far larger than the tolerance. Had the body followed its node, both checks below would
  // read about 50 instead of 0.
  ball->set_position({50, 0, 0});
  s.frames(1);
  EXPECT_NEAR(s.w().body_transform(ball->body_id()).origin.x, 0.0, 1e-6);
  EXPECT_NEAR(ball->get_position().x, 0.0, 1e-6);
}

// Area signals as the hook receives them.
std::vector<std::tuple<uint64_t, int, uint64_t>> g_signals;
// Keeps node ids and no pointers, so entries can still be compared after the node they name has
// been freed.
void record_signal(SceneTree&, uint64_t area, int signal, uint64_t other) { g_signals.emplace_back(area, signal, other); }

// The hook and the list are global to the process, so each test installs the recorder on an empty
// list and removes it at the end. A World local to the test body is destroyed before TearDown, so
// signals sent during its destruction would still be recorded.
struct AreaSignals : ::testing::Test {
  void SetUp() override {
    g_signals.clear();
    set_area_signal_hook(record_signal);
  }
  void TearDown() override { set_area_signal_hook(nullptr); }
};

TEST_F(AreaSignals, BodiesEnteringInOneTickArriveInNodeIdOrderAndAFreedBodyExits) {
  World s;
  // The box is 4 m wide in full, so the zone reaches from -2 to 2 on each axis; bodies parked at
  // 20 and 30 are well outside.
  auto* area = s.add(body<Area3D>("Zone", {}, BodyShape3D::box({4, 4, 4})));
  auto* first = s.add(body<AnimatableBody3D>("First", {20, 0, 0}));
  auto* second = s.add(body<AnimatableBody3D>("Second", {30, 0, 0}));
  // Back into the tree: a newer body id than Second's, the same node id.
  first = static_cast<AnimatableBody3D*>(s.tree.root()->add_child(s.tree.root()->remove_child(first)));
  // Guards the premise: node ids and body ids now run in opposite directions, so reporting by body
  // id would give the wrong order below.
  ASSERT_LT(first->node_id(), second->node_id());
  ASSERT_GT(first->body_id(), second->body_id());
  s.frames(2);
  EXPECT_TRUE(g_signals.empty());

  // Second is moved before First, so the order of the moves cannot produce the expected order
  // either.
  second->set_position({0.5, 0, 0});
  first->set_position({-0.5, 0, 0});
  s.frames(2);
  using Signal = std::tuple<uint64_t, int, uint64_t>;
  const uint64_t a = area->node_id();
  EXPECT_EQ(g_signals, (std::vector<Signal>{{a, Area3D::BodyEntered, first->node_id()},
                                            {a, Area3D::BodyEntered, second->node_id()}}));
  EXPECT_EQ(area->overlapping_body_nodes(), (std::vector<uint64_t>{first->node_id(), second->node_id()}));
  EXPECT_EQ(area->get_overlapping_bodies().size(), 2u);

  g_signals.clear();
  // Read now, because the pointer must not be used once the queued free has been carried out.
  const uint64_t freed = second->node_id();
  s.tree.queue_free(second);
  s.frames(1);
  // The exit names a node that no longer exists; its id is all the area has left to report.
  EXPECT_EQ(g_signals, (std::vector<Signal>{{a, Area3D::BodyExited, freed}}));
  g_signals.clear();
  s.frames(2);
  EXPECT_TRUE(g_signals.empty()) << "exited once";

  first->set_position({20, 0, 0});
  s.frames(2);
  EXPECT_EQ(g_signals, (std::vector<Signal>{{a, Area3D::BodyExited, first->node_id()}}));
}

TEST_F(AreaSignals, AreasSeeEachOtherAndALeavingAreaReportsWhatItHeld) {
  World s;
  auto* zone = s.add(body<Area3D>("Zone", {}, BodyShape3D::box({4, 4, 4})));
  auto* probe = s.add(body<Area3D>("Probe", {20, 0, 0}));
  auto* crate = s.add(body<StaticBody3D>("Crate", {1, 0, 0}));
  // Probe covers x from -1.5 to -0.5 and Crate from 0.5 to 1.5. Both lie inside Zone but do not
  // touch each other, so Probe has only Zone to report.
  probe->set_position({-1, 0, 0});
  s.frames(2);
  using Signal = std::tuple<uint64_t, int, uint64_t>;
  const uint64_t z = zone->node_id();
  const uint64_t p = probe->node_id();
  // In ascending area id order: Zone's bodies, then its area, then Probe's.
  EXPECT_EQ(g_signals, (std::vector<Signal>{{z, Area3D::BodyEntered, crate->node_id()},
                                            {z, Area3D::AreaEntered, p},
                                            {p, Area3D::AreaEntered, z}}));
  g_signals.clear();
  // The exits are delivered during the removal itself, with no frame in between, and also to
  // Probe, which stays in the tree and loses Zone. Holding the owner keeps Zone alive.
  auto gone = s.tree.root()->remove_child(zone);
  EXPECT_EQ(g_signals, (std::vector<Signal>{{z, Area3D::BodyExited, crate->node_id()},
                                            {z, Area3D::AreaExited, p},
                                            {p, Area3D::AreaExited, z}}));
}

// Areas report in ascending node id, whatever order they entered the tree in.
TEST_F(AreaSignals, AreasRegisteredOutOfIdOrderReportInIdOrder) {
  World s;
  Area3D* areas[3];
  const char* names[] = {"Zone0", "Zone1", "Zone2"};
  // Zones stand 100 m apart, so a crate placed at one centre can enter only that zone.
  for (int i = 0; i < 3; ++i) areas[i] = s.add(body<Area3D>(names[i], {100.0 * i, 0, 0}, BodyShape3D::box({4, 4, 4})));
  // Back in as 2, 0, 1: the registration order no longer follows the ids.
  for (int i : {2, 0, 1}) {
    areas[i] = static_cast<Area3D*>(s.tree.root()->add_child(s.tree.root()->remove_child(areas[i])));
  }
  ASSERT_LT(areas[0]->node_id(), areas[1]->node_id());
  ASSERT_LT(areas[1]->node_id(), areas[2]->node_id());
  std::vector<uint64_t> crates;
  // The crates are made in the order 1, 2, 0, so crates[0] lies in zone 1, crates[1] in zone 2 and
  // crates[2] in zone 0. The expected list below pairs them that way, and neither crate order nor
  // registration order matches it.
  for (int i : {1, 2, 0}) crates.push_back(s.add(body<StaticBody3D>("Crate", {100.0 * i, 0, 0}))->node_id());
  s.frames(2);
  using Signal = std::tuple<uint64_t, int, uint64_t>;
  EXPECT_EQ(g_signals, (std::vector<Signal>{{areas[0]->node_id(), Area3D::BodyEntered, crates[2]},
                                            {areas[1]->node_id(), Area3D::BodyEntered, crates[0]},
                                            {areas[2]->node_id(), Area3D::BodyEntered, crates[1]}}));
}

// One tick that changes all four lists delivers bodies before areas and,
// within each, the entered before the exited.
TEST_F(AreaSignals, MixedChangesInOneTickComeInTheirFixedOrder) {
  using Signal = std::tuple<uint64_t, int, uint64_t>;
  {
    // Lives in its own block so that the tree is destroyed while the hook is still installed and
    // the check after the block can see what that delivers.
    World s;
    auto* zone = s.add(body<Area3D>("Zone", {}, BodyShape3D::box({4, 4, 4})));
    auto* leaving_crate = s.add(body<AnimatableBody3D>("LeavingCrate", {1, 0, 0}));
    auto* leaving_probe = s.add(body<Area3D>("LeavingProbe", {-1, 0, 0}));
    auto* coming_crate = s.add(body<AnimatableBody3D>("ComingCrate", {20, 0, 0}));
    auto* coming_probe = s.add(body<Area3D>("ComingProbe", {30, 0, 0}));
    s.frames(2);
    g_signals.clear();
    // All four moves are made between two frames so that they show up together. The newcomers
    // stand at y = 1 and y = -1, inside the zone but clear of each other.
    leaving_crate->set_position({40, 0, 0});
    leaving_probe->set_position({50, 0, 0});
    coming_crate->set_position({0, 1, 0});
    coming_probe->set_position({0, -1, 0});
    s.frames(2);
    std::vector<Signal> zone_signals;
    // The two probes are areas too and report Zone on their own account, so only the entries sent
    // by Zone are compared.
    for (const Signal& sig : g_signals) {
      if (std::get<0>(sig) == zone->node_id()) zone_signals.push_back(sig);
    }
    const uint64_t z = zone->node_id();
    EXPECT_EQ(zone_signals, (std::vector<Signal>{{z, Area3D::BodyEntered, coming_crate->node_id()},
                                                 {z, Area3D::BodyExited, leaving_crate->node_id()},
                                                 {z, Area3D::AreaEntered, coming_probe->node_id()},
                                                 {z, Area3D::AreaExited, leaving_probe->node_id()}}));
    // Leaves the list empty just before the block ends; whatever is found in it afterwards came
    // from the teardown.
    g_signals.clear();
  }
  // Tearing the tree down with bodies still inside delivers no exits.
  EXPECT_TRUE(g_signals.empty());
}

TEST_F(AreaSignals, WithoutAHookNothingIsDeliveredButTheListsFollow) {
  // Takes out the recorder that SetUp installed; TearDown sets the hook to null once more.
  set_area_signal_hook(nullptr);
  World s;
  auto* zone = s.add(body<Area3D>("Zone", {}, BodyShape3D::box({4, 4, 4})));
  auto* crate = s.add(body<StaticBody3D>("Crate", {1, 0, 0}));
  s.frames(2);
  EXPECT_TRUE(g_signals.empty());
  EXPECT_EQ(zone->overlapping_body_nodes(), (std::vector<uint64_t>{crate->node_id()}));
  EXPECT_STREQ(area_signal_name(Area3D::AreaExited), "area_exited");
  // A number outside the known signals falls back to the first name instead of returning null.
  EXPECT_STREQ(area_signal_name(7), "body_entered");
  EXPECT_TRUE(is_area_signal_name("body_exited"));
  // Names must match exactly; a trailing space is enough to be refused.
  EXPECT_FALSE(is_area_signal_name("body_entered "));
}

// Counts the lines submitted to the renderer.
class LineRecorder : public testkit::RecordingRenderer {
 public:
  struct Batch {
    std::vector<Vec3d> points;
    Color color;
    int depth_tested;
  };
  std::vector<Batch> batches;
  void draw_lines_3d(const Vec3d* segments, int count, const Color& color, int depth_tested) override {
    // A segment is two points, so count segments are 2 * count points. They are copied, as the
    // caller's buffer need not outlive the call.
    batches.push_back({std::vector<Vec3d>(segments, segments + 2 * count), color, depth_tested});
  }
};

TEST(PhysicsDebugLines3D, WireframesPerShapeKind) {
  const auto cloud = make_convex_shape_3d({{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}});
  const struct {
    const char* name;
    BodyShape3D shape;
    // Circles have 24 segments and half circles 12. Sphere: 3 * 24 = 72. Capsule: 2 * 24 + 4 + 4 *
    // 12 = 100. Cylinder: 2 * 24 + 4 = 52.
    size_t segments;
  } cases[] = {
      {"sphere: three circles", BodyShape3D::sphere(1.0f), 72},
      {"capsule: two circles, four lines, four half circles", BodyShape3D::capsule(0.5f, 3.0f), 100},
      {"cylinder: two circles, four lines", BodyShape3D::cylinder(0.5f, 2.0f), 52},
      {"box: twelve edges", BodyShape3D::box({2, 4, 6}), 12},
      {"convex: its bounding box", BodyShape3D::convex_hull(cloud), 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Vec3d> out;
    CollisionShape3D::append_debug_lines(c.shape, Transform3D{}, out);
    EXPECT_EQ(out.size(), 2 * c.segments);
    // Every point lies on the shape's box.
    const AABB box = c.shape.local_aabb();
    // Widens the box by 1e-9 on every side, against rounding in the circle points: the corner
    // moves down by 1e-9, so the size has to grow by twice that.
    const AABB slack{box.position - Vec3d{1e-9, 1e-9, 1e-9}, box.size + Vec3d{2e-9, 2e-9, 2e-9}};
    for (const Vec3d& p : out) {
      EXPECT_TRUE(slack.has_point(p)) << p.x << " " << p.y << " " << p.z;
    }
  }
  // The capsule's caps reach its full height.
  std::vector<Vec3d> capsule;
  // The box test above only stops points from lying too far out. This one makes sure the caps are
  // drawn to the end: height 3 includes the caps, so the top is at 1.5.
  CollisionShape3D::append_debug_lines(BodyShape3D::capsule(0.5f, 3.0f), Transform3D{}, capsule);
  double top = 0.0;
  for (const Vec3d& p : capsule) top = std::max(top, p.y);
  EXPECT_NEAR(top, 1.5, 1e-9);
}

TEST(PhysicsDebugLines3D, OnlyWhileDebugDrawIsOn) {
  World s;
  testkit::LogCapture log;  // the scaled body's warning
  auto b = body<StaticBody3D>("Crate", {3, 0, 0}, BodyShape3D::box({2, 2, 2}));
  b->set_scale({2, 2, 2});
  auto* crate = s.add(std::move(b));
  auto* shape = static_cast<CollisionShape3D*>(crate->child(0));
  auto* hero = s.add(std::make_unique<CharacterBody3D>("Hero"));
  // Filled in by hand as a point and a normal, since no frame runs here that could produce a
  // contact.
  hero->contacts.push_back({{0, 0, 0}, {0, 1, 0}});
  LineRecorder r;
  shape->render_3d(r);
  hero->render_3d(r);
  EXPECT_TRUE(r.batches.empty());

  s.tree.set_physics_debug_draw(true);
  shape->render_3d(r);
  hero->render_3d(r);
  ASSERT_EQ(r.batches.size(), 2u);
  // Twelve edges of two points each.
  EXPECT_EQ(r.batches[0].points.size(), 24u);
  EXPECT_EQ(r.batches[0].depth_tested, 0);
  EXPECT_EQ(r.batches[0].color, (Color{0.0f, 0.6f, 0.7f, 1.0f}));
  // Drawn at the node's place without its scale: corners at 3 +- 1.
  double max_x = -1e9;
  for (const Vec3d& p : r.batches[0].points) max_x = std::max(max_x, p.x);
  // The 2 m box reaches 1 m past its node at x = 3. If the body's scale of 2 were applied, the
  // corner would be at 5.
  EXPECT_NEAR(max_x, 4.0, 1e-9);
  // A contact is drawn as one segment from its point, 0.3 long along its normal.
  EXPECT_EQ(r.batches[1].points, (std::vector<Vec3d>{{0, 0, 0}, {0, 0.3, 0}}));
  EXPECT_EQ(r.batches[1].color, (Color{1.0f, 0.2f, 0.1f, 1.0f}));
}

TEST(PhysicsBodies3D, SyncAfterAMove) {
  World s;
  auto* crate = s.add(body<StaticBody3D>("Crate", {}));
  auto* shape = static_cast<CollisionShape3D*>(crate->child(0));
  crate->set_position({4, 0, 0});
  // Moving the node alone does not reach the physics world; the body stays at the origin until the
  // node is synced.
  EXPECT_EQ(s.w().body_transform(crate->body_id()).origin, (Vec3d{})) << "nothing before the sync";
  sync_node_physics(*crate);
  EXPECT_EQ(s.w().body_transform(crate->body_id()).origin, (Vec3d{4, 0, 0}));
  shape->set_position({0, 1, 0});
  // Syncing a shape node updates its place within the parent body, so the offset arrives relative
  // to the body and not to the world.
  sync_node_physics(*shape);
  EXPECT_EQ(s.w().body_shape(crate->body_id(), 0)->transform.origin, (Vec3d{0, 1, 0}));
  // The shape is a plain public member, so assigning it runs no code in the node. The rebuild call
  // below is what carries the new shape to the body.
  shape->shape = BodyShape3D::sphere(2.0f);
  rebuild_parent_body_shapes(*shape);
  EXPECT_EQ(s.w().body_shape(crate->body_id(), 0)->shape.kind, BodyShape3D::Sphere);
}

}  // namespace
}  // namespace game
