// Joint nodes and RayCast3D in a running scene tree: which paths make a
// joint, the lines for those that do not, and what a ray keeps.
#include "scene/bodies/joint_3d.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>

#include "physics_3d_fixture.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/nodes3d/ray_cast_3d.h"
#include "scene/scene_tree.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using test3d::body;
using test3d::World;

// Sets both paths before the node enters a tree, since the tests read joint_id() right after the
// add and expect the joint to be made or refused by then.
std::unique_ptr<HingeJoint3D> hinge(const char* name, const char* a, const char* b) {
  auto j = std::make_unique<HingeJoint3D>(name);
  j->node_a = a;
  j->node_b = b;
  return j;
}

// An empty node_a stands for the world, which the record stores as body 0. The test then watches
// the motion as well as the record, so a joint that is stored but holds nothing would still fail.
TEST(JointNodes3D, AHingeWithOnlyNodeBPinsItToTheWorld) {
  World s;
  // The door is 1 m out along +x from the hinge at the origin, turning about +z.
  auto* door = s.add(body<RigidBody3D>("Door", {1, 0, 0}, BodyShape3D::box({1, 0.2, 0.2})));
  // The path climbs from the hinge to its parent and down to Door, so Door has to be in the tree
  // before the hinge is added.
  auto* j = s.add(hinge("Hinge", "", "../Door"));
  ASSERT_NE(j->joint_id(), 0u);
  const PhysicsServer3D::JointRecord* r = s.w().find_joint(j->joint_id());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, PhysicsServer3D::Hinge);
  EXPECT_EQ(r->body_a, 0u);
  EXPECT_EQ(r->body_b, door->body_id());
  // Keeps the lowest height over the whole run, because the door may pass the bottom and be rising
  // again by the last frame.
  double lowest = 0.0;
  for (int i = 0; i < 60; ++i) {
    s.frames(1);
    lowest = std::min(lowest, door->get_position().y);
    // The pivot is the origin, so the length of the position is the swing radius. It starts at 1 m
    // and may drift by 3 cm.
    EXPECT_NEAR(door->get_position().length(), 1.0, 0.03) << "about the fixed hinge";
  }
  // At radius 1 the bottom of the swing is y = -1, so -0.9 means the door came within about 26
  // degrees of hanging straight down.
  EXPECT_LT(lowest, -0.9) << "swung down";
  // Leaving the tree removes the joint.
  const uint32_t id = j->joint_id();
  // remove_child hands back ownership and the result is dropped here, so the hinge is destroyed
  // with this statement. The id is copied first for that reason, and j must not be used
  // afterwards.
  s.tree.root()->remove_child(j);
  EXPECT_EQ(s.w().find_joint(id), nullptr);
}

TEST(JointNodes3D, ASliderBetweenTwoBodiesPassesItsLimits) {
  World s;
  auto* post = s.add(body<StaticBody3D>("Post", {0, 0, 0}));
  auto slider = std::make_unique<SliderJoint3D>("Rail");
  slider->node_a = "../Post";
  slider->node_b = "../Cart";
  // The order is lower limit, then upper limit, as the record checks below read them back.
  slider->params = {0.5f, 3.0f};
  auto* cart = s.add(body<RigidBody3D>("Cart", {0, 0, 0}, BodyShape3D::sphere(0.2f)));
  auto* rail = s.add(std::move(slider));
  const PhysicsServer3D::JointRecord* r = s.w().find_joint(rail->joint_id());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, PhysicsServer3D::Slider);
  EXPECT_EQ(r->body_a, post->body_id());
  EXPECT_FLOAT_EQ(r->slider_lower, 0.5f);
  EXPECT_FLOAT_EQ(r->slider_upper, 3.0f);
  EXPECT_TRUE(s.w().joined(post->body_id(), cart->body_id()));
}

// Covers the ways a joint can be refused. A refused joint keeps id 0, adds nothing to the world
// and logs a single error whose text is compared exactly.
TEST(JointNodes3D, PathsThatNameNoBodyGiveOneLineEach) {
  struct Case {
    const char* name;
    const char* node_a;
    const char* node_b;
    nlohmann::json line;
  };
  // An area, a plain node and a missing node share this text; the key and path fields tell the
  // cases apart.
  const char* kNotABody =
      "the path does not name a physics body (StaticBody3D / AnimatableBody3D / CharacterBody3D / RigidBody3D)";
  const char* kFix = "point it at a body, relative to the joint (\"../Door\")";
  // In the repeated-body case both paths do resolve, so its line has no path field and the blame
  // falls on node_b. An empty node_a is an error only when node_b is empty too.
  const Case cases[] = {
      {"an area", "", "../Zone",
       {{"code", "physics3d.joint.invalid_node"},
        {"node", "Joint"},
        {"key", "node_b"},
        {"path", "../Zone"},
        {"detail", kNotABody},
        {"fix", kFix}}},
      {"a plain Node3D", "../Marker", "../Door",
       {{"code", "physics3d.joint.invalid_node"},
        {"node", "Joint"},
        {"key", "node_a"},
        {"path", "../Marker"},
        {"detail", kNotABody},
        {"fix", kFix}}},
      {"nothing there", "", "../Missing",
       {{"code", "physics3d.joint.invalid_node"},
        {"node", "Joint"},
        {"key", "node_b"},
        {"path", "../Missing"},
        {"detail", kNotABody},
        {"fix", kFix}}},
      {"the same body twice", "../Door", "../Door",
       {{"code", "physics3d.joint.invalid_node"},
        {"node", "Joint"},
        {"key", "node_b"},
        {"detail", "node_a and node_b are the same body"},
        {"fix", "join two different bodies, or leave node_a empty (the world)"}}},
      {"both empty", "", "",
       {{"code", "physics3d.joint.no_body"},
        {"node", "Joint"},
        {"key", "node_b"},
        {"detail", "a joint needs node_a or node_b (an empty one is the world)"},
        {"fix", "set node_b to the body that moves (\"../Door\")"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh world per case keeps the joint count and sibling names independent of the cases
    // before it.
    World s;
    s.add(body<RigidBody3D>("Door", {}));
    s.add(body<Area3D>("Zone", {}));
    s.add(std::make_unique<Node3D>("Marker"));
    // Capture starts after the three siblings are added, so the count of one covers just what
    // adding the joint logs.
    testkit::LogCapture log;
    auto* j = s.add(hinge("Joint", c.node_a, c.node_b));
    EXPECT_EQ(j->joint_id(), 0u);
    EXPECT_EQ(s.w().joint_count(), 0u);
    const std::vector<platform::LogRecord> records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].priority, platform::LogPriority::Error);
    // Comparing parsed values ignores key order. The text comparison after it pins the order and
    // spacing as well, since nlohmann::json keeps object keys sorted and dump() writes them
    // compactly.
    EXPECT_EQ(nlohmann::json::parse(records[0].message), c.line);
    // Keys in alphabetical order on the line itself.
    EXPECT_EQ(records[0].message, c.line.dump());
  }
}

// Here the body is a child, so the path has no "../". It works because children become ready
// before their parent, which gives Door a body by the time the hinge looks for it.
TEST(JointNodes3D, AJointsOwnChildBodyIsReadyBeforeIt) {
  World s;
  auto joint = std::make_unique<HingeJoint3D>("Hinge");
  joint->node_b = "Door";
  joint->add_child(body<RigidBody3D>("Door", {}));
  EXPECT_NE(s.add(std::move(joint))->joint_id(), 0u);
}

// A zero target still casts a short ray. The two distances bracket its length: it reaches a face
// at 5 mm but not one at 2 cm.
TEST(RayCastNodes3D, ZeroTargetCastsAHairAlongLocalY) {
  struct Case {
    const char* name;
    double wall_face;  // distance of the wall's face along the ray's local +y
    bool hits;
  };
  const Case cases[] = {{"a face 5 mm away", 0.005, true}, {"a face 2 cm away", 0.02, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World s;
    // Turned so that local +y points along world -x.
    auto ray = std::make_unique<RayCast3D>("Ray");
    ray->target_position = {};
    ray->set_rotation({0, 0, 1.5707963267948966});
    auto* r = s.add(std::move(ray));
    // The wall's centre lies 0.5 beyond its face: for 0.005 the centre is at x = -0.505 and the
    // near face at x = -0.005, where the hit is expected.
    auto* wall = s.add(body<StaticBody3D>("Wall", {-c.wall_face - 0.5, 0, 0}));
    // No frame has run yet, so the cast is asked for directly.
    r->force_raycast_update();
    EXPECT_EQ(r->is_colliding(), c.hits);
    if (c.hits) {
      EXPECT_EQ(r->collider(), wall->node_id());
      EXPECT_NEAR(r->collision_point().x, -c.wall_face, 1e-4);
      EXPECT_NEAR(r->collision_normal().x, 1.0, 1e-4);
    }
  }
}

// The feet shape lies between the ray's start and the floor. With the parent included the ray
// stops at Hero; with it excluded the ray passes through to the floor at y = -3, within its reach
// of 5. The collider reported is the body's node, not the shape's.
TEST(RayCastNodes3D, ExcludeParentSkipsTheParentsBody) {
  for (const bool exclude : {true, false}) {
    SCOPED_TRACE(exclude ? "excluded" : "included");
    World s;
    auto* floor = s.add(body<StaticBody3D>("Floor", {0, -3, 0}));
    auto hero = std::make_unique<CharacterBody3D>("Hero");
    auto feet = std::make_unique<CollisionShape3D>("Feet");
    feet->shape = BodyShape3D::box({0.5, 0.5, 0.5});
    feet->set_position({0, -1, 0});
    hero->add_child(std::move(feet));
    auto ray = std::make_unique<RayCast3D>("Ray");
    ray->target_position = {0, -5, 0};
    ray->exclude_parent = exclude;
    hero->add_child(std::move(ray));
    auto* h = s.add(std::move(hero));
    // Index 1 relies on Feet having been added before Ray; the cast is unchecked, so a new child
    // put ahead of Ray would break it.
    auto* r = static_cast<RayCast3D*>(h->child(1));
    s.frames(1);
    ASSERT_TRUE(r->is_colliding());
    EXPECT_EQ(r->collider(), exclude ? floor->node_id() : h->node_id());
  }
}

TEST(RayCastNodes3D, ADisabledRayKeepsItsLastResult) {
  World s;
  auto* floor = s.add(body<StaticBody3D>("Floor", {0, -1, 0}));
  auto* r = s.add(std::make_unique<RayCast3D>("Ray"));
  s.frames(1);
  ASSERT_TRUE(r->is_colliding());
  const Vec3d point = r->collision_point();
  r->enabled = false;
  // Moves the floor out of reach, so a fresh cast would miss and the old hit can only come from
  // the kept result.
  floor->set_position({0, -50, 0});
  s.frames(2);
  EXPECT_TRUE(r->is_colliding());
  EXPECT_EQ(r->collider(), floor->node_id());
  EXPECT_EQ(r->collision_point(), point);
  // A forced update casts even while the ray is disabled.
  r->force_raycast_update();
  EXPECT_FALSE(r->is_colliding());
  EXPECT_EQ(r->collider(), 0u);
  EXPECT_EQ(r->collision_point(), (Vec3d{})) << "a miss clears the old hit";
  EXPECT_EQ(r->collision_normal(), (Vec3d{}));
  // Outside a tree: no collision.
  RayCast3D loose("Loose");
  loose.force_raycast_update();
  EXPECT_FALSE(loose.is_colliding());
}

TEST(RayCastNodes3D, TheMaskPicksWhatTheRaySees) {
  World s;
  auto floor = body<StaticBody3D>("Floor", {0, -1, 0});
  // The value is a bit mask: the ray starts with mask 1, and 1 & 2 is 0, so it misses. With mask 2
  // the result is 2 and it hits.
  floor->set_collision_layer(2);
  // The body's own mask also decides whether a ray hits, so it is opened fully to leave the ray's
  // mask as the one thing tested.
  floor->set_collision_mask(0xFFFFFFFFu);
  s.add(std::move(floor));
  auto* r = s.add(std::make_unique<RayCast3D>("Ray"));
  s.frames(1);
  EXPECT_FALSE(r->is_colliding()) << "mask 1 does not see layer 2";
  r->collision_mask = 2;
  s.frames(1);
  EXPECT_TRUE(r->is_colliding());
}

// The ray carries every layer bit: a body is hit whichever layer its own
// mask looks at, and missed when its mask looks at none.
TEST(RayCastNodes3D, ABodysOwnMaskSeesTheRayOnAnyLayer) {
  // Tries the lowest bits, the top bit and no bit at all; just the last should make the ray miss.
  for (const uint32_t body_mask : {1u, 2u, 0x80000000u, 0u}) {
    SCOPED_TRACE(body_mask);
    World s;
    auto floor = body<StaticBody3D>("Floor", {0, -1, 0});
    floor->set_collision_mask(body_mask);
    s.add(std::move(floor));
    auto* r = s.add(std::make_unique<RayCast3D>("Ray"));
    s.frames(1);
    EXPECT_EQ(r->is_colliding(), body_mask != 0u);
  }
}

}  // namespace
}  // namespace game
