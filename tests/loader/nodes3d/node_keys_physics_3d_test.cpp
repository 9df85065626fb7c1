// The 3D physics nodes as the scene keys leave them: each class's defaults,
// the values the readers store (converted, normalised, pushed through the
// setters), and the first bad value of a node as its one diagnostic.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "loader/nodes3d/node_keys_physics_3d.h"
#include "loader/nodes3d/node_types_3d.h"
#include "scene/bodies/joint_3d.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/nodes3d/ray_cast_3d.h"
#include "testkit/log_capture.h"

namespace {

using nlohmann::json;

// A sphere is the stand-by child because the body classes tried in this test accept it, while a
// trimesh is refused by some of them. With it in place a body raises no missing-shape warning, so
// a case sees only the effect of its own keys.
const json kShapeChild = json::parse(R"([{"type": "CollisionShape3D", "name": "S", "shape": {"kind": "sphere"}}])");

// The result keeps the node even when the read fails, so a test can look at what a refused
// descriptor had already changed. The node dies with this object, so references taken from it must
// not outlive it.
struct Read {
  std::unique_ptr<game::Node3D> node;
  bool ok = false;
  game::Scene3DDiag error;
  std::vector<game::Scene3DDiag> warnings;
};

// Builds the type and reads the descriptor; bodies get one shape child
// unless the descriptor declares its children.
Read read(const std::string& type, json d) {
  // An unknown type name leaves node null and ok false with an empty error, so a misspelt type in
  // a case shows up as a wrong error code and not as a crash here.
  Read r;
  r.node = game::make_physics_node_3d(type, "N");
  if (!r.node) return r;
  // The cast picks out the whole collision object family without listing type names. The
  // descriptor was taken by value, so the added child stays out of the caller's json, and a
  // declared "children" value is kept whatever its form.
  if (dynamic_cast<game::PhysicsCollisionObject3D*>(r.node.get()) && !d.contains("children")) d["children"] = kShapeChild;
  r.ok = game::read_physics_keys_3d(d, *r.node, r.error, r.warnings, nullptr);
  return r;
}

// Casting to a reference throws std::bad_cast on the wrong class, which fails the test at once.
// The node must not be null. The result is mutable although the Read is const, because unique_ptr
// does not pass its constness on to the object.
template <class T>
T& as(const Read& r) {
  return dynamic_cast<T&>(*r.node);
}

TEST(PhysicsNodes3D, TypeNamesAreExactAndBuildTheirClasses) {
  struct Case {
    const char* type;
    // The node is tested through its run-time type. A dynamic_cast also succeeds for a derived
    // class, so a pass means the node is at least the named class.
    std::function<bool(game::Node3D*)> is;
  };
  const Case cases[] = {
      {"CollisionShape3D", [](game::Node3D* n) { return dynamic_cast<game::CollisionShape3D*>(n) != nullptr; }},
      {"StaticBody3D", [](game::Node3D* n) { return dynamic_cast<game::StaticBody3D*>(n) != nullptr; }},
      {"CharacterBody3D", [](game::Node3D* n) { return dynamic_cast<game::CharacterBody3D*>(n) != nullptr; }},
      {"Area3D", [](game::Node3D* n) { return dynamic_cast<game::Area3D*>(n) != nullptr; }},
      {"RayCast3D", [](game::Node3D* n) { return dynamic_cast<game::RayCast3D*>(n) != nullptr; }},
      {"RigidBody3D", [](game::Node3D* n) { return dynamic_cast<game::RigidBody3D*>(n) != nullptr; }},
      {"AnimatableBody3D", [](game::Node3D* n) { return dynamic_cast<game::AnimatableBody3D*>(n) != nullptr; }},
      {"HingeJoint3D", [](game::Node3D* n) { return dynamic_cast<game::HingeJoint3D*>(n) != nullptr; }},
      {"SliderJoint3D", [](game::Node3D* n) { return dynamic_cast<game::SliderJoint3D*>(n) != nullptr; }},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(game::is_physics_node_3d_type(c.type)) << c.type;
    // A physics type must be known to the general 3D type check as well as to the physics one, so
    // a type added to only one of the two fails here.
    EXPECT_TRUE(game::is_node3d_type(c.type)) << c.type;
    std::unique_ptr<game::Node3D> node = game::make_physics_node_3d(c.type, "Named");
    ASSERT_NE(node, nullptr) << c.type;
    EXPECT_TRUE(c.is(node.get())) << c.type;
    EXPECT_EQ(node->name(), "Named");
  }
  // These names are near misses: wrong case, the 2D twin, a base class name, a joint without its
  // kind, and the empty string. The predicate and the factory must agree on them, since null is
  // how the factory says that it does not know a type.
  for (const char* other : {"staticbody3d", "StaticBody2D", "Joint3D", "PhysicsCollisionObject3D", ""}) {
    EXPECT_FALSE(game::is_physics_node_3d_type(other)) << other;
    EXPECT_EQ(game::make_physics_node_3d(other, "x"), nullptr) << other;
  }
  // This shape comes straight from the factory with no keys read, so the values are the class's
  // own defaults: a sphere of radius 0.5 and no mesh source.
  auto shape = game::make_physics_node_3d("CollisionShape3D", "S");
  const auto& s = dynamic_cast<game::CollisionShape3D&>(*shape);
  EXPECT_EQ(s.shape.kind, game::BodyShape3D::Sphere);
  EXPECT_FLOAT_EQ(s.shape.radius, 0.5f);
  EXPECT_FALSE(s.mesh_source.has_value());
}

TEST(PhysicsNodes3D, BodyKeysAsStored) {
  // An empty material object is valid and means the same as the defaults, friction 1 and bounce 0.
  // Each key inside it is optional.
  const Read empty = read("StaticBody3D", json::parse(R"({"physics_material": {}})"));
  ASSERT_TRUE(empty.ok) << empty.error.detail;
  EXPECT_FLOAT_EQ(as<game::StaticBody3D>(empty).friction(), 1.0f);
  EXPECT_FLOAT_EQ(as<game::StaticBody3D>(empty).bounce(), 0.0f);

  // Both ends of the mask range are legal: 0, and 4294967295, which has all 32 bits set and would
  // not fit a signed 32-bit integer. Bounce 1 is the inclusive top of its range and is written as
  // an integer, so whole numbers must pass where a float is stored.
  const Read set = read("RigidBody3D", json::parse(R"({"collision_layer": 0, "collision_mask": 4294967295,
      "physics_material": {"friction": 0.25, "bounce": 1}})"));
  ASSERT_TRUE(set.ok) << set.error.detail;
  const auto& body = as<game::RigidBody3D>(set);
  EXPECT_EQ(body.collision_layer(), 0u);
  EXPECT_EQ(body.collision_mask(), 4294967295u);
  EXPECT_FLOAT_EQ(body.friction(), 0.25f);
  EXPECT_FLOAT_EQ(body.bounce(), 1.0f);
}

TEST(PhysicsNodes3D, CharacterKeysAsStored) {
  // Several values sit on the edge of their range, such as 64 slides and a zero snap length, to
  // show that the limits are inclusive. The up direction has length 2 on purpose, and the floor
  // angle is given in degrees.
  const Read r = read("CharacterBody3D", json::parse(R"({"motion_mode": "floating", "up_direction": [0, 2, 0],
      "floor_max_angle": 90, "wall_min_slide_angle": 0, "floor_snap_length": 0, "safe_margin": 0.0001,
      "max_slides": 64, "floor_stop_on_slope": false, "platform_on_leave": "do_nothing",
      "platform_floor_layers": 6, "platform_wall_layers": 1})"));
  ASSERT_TRUE(r.ok) << r.error.detail;
  const auto& c = as<game::CharacterBody3D>(r);
  // Mode words are stored as integers: "floating" becomes 1 here, and "do_nothing" becomes 2 in
  // platform_on_leave below. Renumbering either mapping breaks these checks.
  EXPECT_EQ(c.motion_mode, 1);
  EXPECT_EQ(c.up_direction.x, 0.0);
  // The vector is normalised on the way in: [0, 2, 0] divided by its length 2 gives [0, 1, 0].
  // That is also why a zero vector has to be refused, as it has no direction.
  EXPECT_EQ(c.up_direction.y, 1.0);
  // Angles are written in degrees and kept in radians: 90 * pi / 180 = 1.5707963.
  EXPECT_FLOAT_EQ(c.floor_max_angle, 1.5707963f);
  EXPECT_FLOAT_EQ(c.wall_min_slide_angle, 0.0f);
  EXPECT_FLOAT_EQ(c.floor_snap_length, 0.0f);
  EXPECT_FLOAT_EQ(c.safe_margin, 0.0001f);
  EXPECT_EQ(c.max_slides, 64);
  EXPECT_FALSE(c.floor_stop_on_slope);
  // This key is not in the descriptor, so it keeps its default of true although the neighbouring
  // floor_stop_on_slope was switched off.
  EXPECT_TRUE(c.floor_block_on_wall);
  EXPECT_EQ(c.platform_on_leave, 2);
  EXPECT_EQ(c.platform_floor_layers, 6u);
  EXPECT_EQ(c.platform_wall_layers, 1u);

  // With no keys the floor angle is 45 degrees, stored as 0.7853982 radians. The default has to be
  // in the converted unit already, because no reader runs over an absent key.
  const Read defaults = read("CharacterBody3D", json::object());
  ASSERT_TRUE(defaults.ok);
  EXPECT_FLOAT_EQ(as<game::CharacterBody3D>(defaults).floor_max_angle, 0.7853982f);
  EXPECT_EQ(as<game::CharacterBody3D>(defaults).max_slides, 6);
}

TEST(PhysicsNodes3D, RayAndJointKeysAsStored) {
  // An empty descriptor is valid for a ray: it points one metre down, sees layer bit 1 and leaves
  // out its parent.
  const Read ray = read("RayCast3D", json::object());
  ASSERT_TRUE(ray.ok);
  const auto& rc = as<game::RayCast3D>(ray);
  EXPECT_EQ(rc.target_position.y, -1.0);
  EXPECT_EQ(rc.collision_mask, 1u);
  EXPECT_TRUE(rc.exclude_parent);
  EXPECT_TRUE(rc.enabled);

  const Read set_ray =
      read("RayCast3D", json::parse(R"({"target_position": [0, 0, -5], "collision_mask": 3, "enabled": false})"));
  ASSERT_TRUE(set_ray.ok);
  EXPECT_EQ(as<game::RayCast3D>(set_ray).target_position.z, -5.0);
  EXPECT_EQ(as<game::RayCast3D>(set_ray).collision_mask, 3u);
  EXPECT_FALSE(as<game::RayCast3D>(set_ray).enabled);

  // One named body is enough, and the empty node_a stands for the world. Giving only "enable"
  // turns the limit on with the default range of -90 to 90 degrees, which is about 1.5707964
  // radians either way.
  const Read enable = read("HingeJoint3D", json::parse(R"({"node_b": "../Door", "angular_limit": {"enable": true}})"));
  ASSERT_TRUE(enable.ok) << enable.error.detail;
  const auto& hinge = as<game::HingeJoint3D>(enable);
  EXPECT_TRUE(hinge.node_a.empty());
  EXPECT_EQ(hinge.node_b, "../Door");
  EXPECT_EQ(hinge.params.use_limit, 1);
  EXPECT_NEAR(hinge.params.lower, -1.5707964f, 1e-6);
  EXPECT_NEAR(hinge.params.upper, 1.5707964f, 1e-6);

  // Equal ends are allowed, because the rule is lower <= upper. Without "enable" the limit stays
  // off, yet the ends are still converted and stored: 30 degrees becomes 0.5235988 radians.
  const Read equal =
      read("HingeJoint3D", json::parse(R"({"node_a": "../A", "angular_limit": {"lower": 30, "upper": 30}})"));
  ASSERT_TRUE(equal.ok) << equal.error.detail;
  EXPECT_EQ(as<game::HingeJoint3D>(equal).params.use_limit, 0);
  EXPECT_NEAR(as<game::HingeJoint3D>(equal).params.lower, 0.5235988f, 1e-6);

  // A slider takes a lower distance above the upper one, unlike a hinge, which refuses such a
  // pair. The values 2 and 1 are stored as written, neither swapped nor converted, since they are
  // already metres.
  const Read slider = read("SliderJoint3D", json::parse(R"({"node_b": "B",
      "linear_limit": {"lower_distance": 2, "upper_distance": 1}})"));
  ASSERT_TRUE(slider.ok) << slider.error.detail;
  EXPECT_FLOAT_EQ(as<game::SliderJoint3D>(slider).params.lower, 2.0f);
  EXPECT_FLOAT_EQ(as<game::SliderJoint3D>(slider).params.upper, 1.0f);
}

TEST(PhysicsNodes3D, RigidKeysAsStored) {
  // The mass is tiny but above zero and the gravity scale is at the negative end of its range, so
  // both must be accepted. The locks mix lock_rotation with single axis keys to show how they
  // combine.
  const Read r = read("RigidBody3D", json::parse(R"({"mass": 0.000001, "gravity_scale": -1000, "linear_damp": 2,
      "can_sleep": false, "lock_rotation": true, "axis_lock_angular_x": false, "axis_lock_linear_y": true,
      "freeze": true, "freeze_mode": "kinematic", "linear_velocity": [1, 2, 3], "angular_velocity": [0, 4, 0]})"));
  ASSERT_TRUE(r.ok) << r.error.detail;
  const auto& body = as<game::RigidBody3D>(r);
  // The flags in this record are integers, not bools. The locks share one bit field: linear y
  // gives 2, and lock_rotation gives 8, 16 and 32, which makes 58 in total.
  const game::RigidBodyParams3D& p = body.dynamics();
  EXPECT_FLOAT_EQ(p.mass, 0.000001f);
  EXPECT_FLOAT_EQ(p.gravity_scale, -1000.0f);
  EXPECT_FLOAT_EQ(p.linear_damp, 2.0f);
  EXPECT_EQ(p.can_sleep, 0);
  // A false lock clears nothing: lock_rotation still locks angular x.
  EXPECT_EQ(p.lock_bits, 2 | 8 | 16 | 32);
  EXPECT_EQ(p.freeze, 1);
  EXPECT_EQ(p.freeze_mode, 1);
  // The start velocities belong to the body and not to the dynamics record, so they are set in a
  // step of their own.
  EXPECT_EQ(body.linear_velocity().z, 3.0);
  EXPECT_EQ(body.angular_velocity().y, 4.0);
}

TEST(PhysicsNodes3D, RigidRecordStaysUntouchedOnAnEarlyErrorAndIsPushedBeforeAVelocityError) {
  // Mass is valid here, but the gravity scale is just over 1000. The mass must still read 1, its
  // default, which shows that the record is filled completely before it is handed to the body.
  const Read early = read("RigidBody3D", json::parse(R"({"mass": 5, "gravity_scale": 1001})"));
  EXPECT_FALSE(early.ok);
  EXPECT_FLOAT_EQ(as<game::RigidBody3D>(early).dynamics().mass, 1.0f);

  // A velocity with two components fails after the record has been pushed, so mass is 5 although
  // the read returned false. A caller must therefore not take a refused body to be unchanged.
  const Read late = read("RigidBody3D", json::parse(R"({"mass": 5, "linear_velocity": [1, 2]})"));
  EXPECT_FALSE(late.ok);
  EXPECT_EQ(late.error.code, "scene3d.linear_velocity.invalid");
  EXPECT_FLOAT_EQ(as<game::RigidBody3D>(late).dynamics().mass, 5.0f);
}

// One row pairs a descriptor with the diagnostic it must give. A row matches a single error, as
// reading stops at the first bad value.
struct Refusal {
  const char* type;
  const char* descriptor;
  const char* code;
  // The key is the top-level name for a bad value and a dotted path for an unknown entry, such as
  // "physics_material.rough". It may name a key that is absent: a joint with no bodies is reported
  // on node_b.
  const char* key;
  const char* detail;  // a part of it
};

TEST(PhysicsNodes3D, FirstBadValueRefusesTheNode) {
  // Rows with two faults pin the reading order, so moving a check in a reader can change which
  // error wins. Others sit one step past a limit, such as 65 slides or a 4294967296 mask. Locking
  // rotation and all three linear axes leaves no freedom, so it is refused although each lock is
  // valid alone.
  const Refusal cases[] = {
      {"StaticBody3D", R"({"physics_material": {"friction": -1}})", "scene3d.physics_material.invalid",
       "physics_material", "got {\"friction\":-1}"},
      {"StaticBody3D", R"({"physics_material": {"bounce": 1.5}})", "scene3d.physics_material.invalid",
       "physics_material", "bounce a number in [0, 1]"},
      {"StaticBody3D", R"({"physics_material": {"friction": 2000000}})", "scene3d.physics_material.invalid",
       "physics_material", "friction must be"},
      {"StaticBody3D", R"({"physics_material": {"rough": 1, "spin": 2}})", "scene3d.physics_material.invalid",
       "physics_material.rough", "'rough' is not a physics_material key (friction / bounce)"},
      {"StaticBody3D", R"({"physics_material": 0.5})", "scene3d.physics_material.invalid", "physics_material",
       "'physics_material' must be an object, got 0.5"},
      {"Area3D", R"({"physics_material": {}})", "scene3d.physics_material.invalid", "physics_material",
       "an Area3D has no contacts, so no physics material"},
      // The layer is read before the friction key; the friction key before the material.
      {"StaticBody3D", R"({"collision_layer": -1, "friction": 0.5})", "scene3d.collision_layer.invalid",
       "collision_layer", "got -1"},
      {"StaticBody3D", R"({"friction": 0.5, "physics_material": {}})", "physics3d.body.friction_key", "friction",
       "(godot PhysicsMaterial)"},
      {"StaticBody3D", R"({"collision_layer": 4294967296})", "scene3d.collision_layer.invalid", "collision_layer",
       "an integer bit mask in [0, 4294967295]"},
      {"StaticBody3D", R"({"collision_mask": 1.5})", "scene3d.collision_mask.invalid", "collision_mask", "got 1.5"},
      {"CharacterBody3D", R"({"floor_max_angle": 181})", "scene3d.floor_max_angle.invalid", "floor_max_angle",
       "degrees in [0, 180] (default 45)"},
      {"CharacterBody3D", R"({"safe_margin": 0})", "scene3d.safe_margin.invalid", "safe_margin", "0.0001"},
      {"CharacterBody3D", R"({"max_slides": 0})", "scene3d.max_slides.invalid", "max_slides", "[1, 64]"},
      {"CharacterBody3D", R"({"max_slides": 65})", "scene3d.max_slides.invalid", "max_slides", "got 65"},
      {"CharacterBody3D", R"({"up_direction": [0, 0, 0]})", "scene3d.up_direction.invalid", "up_direction",
       "(a floating body has no up: use motion_mode floating), got [0,0,0]"},
      {"CharacterBody3D", R"({"up_direction": "up"})", "scene3d.up_direction.invalid", "up_direction",
       "must be [x, y, z] non-zero, got"},
      {"CharacterBody3D", R"({"motion_mode": "Floating"})", "scene3d.motion_mode.invalid", "motion_mode",
       "\"grounded\" | \"floating\""},
      {"HingeJoint3D", R"({})", "physics3d.joint.no_body", "node_b", "the one left out is the world"},
      {"HingeJoint3D", R"({"node_a": "", "node_b": ""})", "physics3d.joint.no_body", "node_b", "a joint needs"},
      {"HingeJoint3D", R"({"node_a": 3})", "scene3d.node_a.invalid", "node_a", "a NodePath string from the joint"},
      {"HingeJoint3D", R"({"node_b": "B", "angular_limit": {"lower": 45, "upper": -45}})",
       "scene3d.angular_limit.invalid", "angular_limit", "with lower <= upper, got {\"lower\":45,\"upper\":-45}"},
      {"HingeJoint3D", R"({"node_b": "B", "angular_limit": {"lower": -181}})", "scene3d.angular_limit.invalid",
       "angular_limit", "lower / upper degrees in [-180, 180]"},
      {"HingeJoint3D", R"({"node_b": "B", "angular_limit": {"enable": 1}})", "scene3d.angular_limit.invalid",
       "angular_limit", "enable must be a bool"},
      {"HingeJoint3D", R"({"node_b": "B", "angular_limit": {"max": 1}})", "scene3d.angular_limit.invalid",
       "angular_limit.max", "not an angular_limit key"},
      {"HingeJoint3D", R"({"node_b": "B", "linear_limit": {}})", "scene3d.linear_limit.invalid", "linear_limit",
       "a HingeJoint3D turns: its limit is angular_limit"},
      {"SliderJoint3D", R"({"node_b": "B", "angular_limit": {}})", "scene3d.angular_limit.invalid", "angular_limit",
       "a SliderJoint3D slides"},
      {"SliderJoint3D", R"({"node_b": "B", "linear_limit": {"max": 1}})", "scene3d.linear_limit.invalid",
       "linear_limit.max", "'max' is not a linear_limit key (lower_distance / upper_distance)"},
      {"SliderJoint3D", R"({"node_b": "B", "linear_limit": {"lower_distance": "far"}})",
       "scene3d.linear_limit.invalid", "linear_limit", "must be numbers (metres)"},
      {"SliderJoint3D", R"({"node_b": "B", "linear_limit": [1, 2]})", "scene3d.linear_limit.invalid", "linear_limit",
       "'linear_limit' must be an object, got [1,2]"},
      {"RayCast3D", R"({"target_position": [0, 1]})", "scene3d.target_position.invalid", "target_position",
       "(default [0, -1, 0])"},
      {"RayCast3D", R"({"exclude_parent": "yes"})", "scene3d.exclude_parent.invalid", "exclude_parent",
       "true or false"},
      {"RigidBody3D", R"({"mass": 0})", "scene3d.mass.invalid", "mass", "kilograms > 0 (default 1)"},
      {"RigidBody3D", R"({"gravity_scale": 1001})", "scene3d.gravity_scale.invalid", "gravity_scale", "got 1001"},
      {"RigidBody3D", R"({"lock_rotation": true, "axis_lock_linear_x": true, "axis_lock_linear_y": true,
        "axis_lock_linear_z": true})",
       "physics3d.rigid.all_axes_locked", "axis_lock_linear_x", "the body could not move at all"},
      {"RigidBody3D", R"({"freeze_mode": "Kinematic"})", "scene3d.freeze_mode.invalid", "freeze_mode",
       "(default static)"},
      {"RigidBody3D", R"({"angular_velocity": 3})", "scene3d.angular_velocity.invalid", "angular_velocity",
       "rad/s (the initial spin)"},
      {"CollisionShape3D", R"({})", "scene3d.shape.missing", "shape", "a CollisionShape3D needs a `shape`"},
  };
  for (const Refusal& c : cases) {
    // Many rows share the checks below, so the trace adds the type and descriptor to a failure to
    // tell which row it came from.
    SCOPED_TRACE(std::string(c.type) + " " + c.descriptor);
    const Read r = read(c.type, json::parse(c.descriptor));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.code, c.code);
    EXPECT_EQ(r.error.key, c.key);
    // Only a fragment is compared, so the rest of the wording may change. Fragments that quote the
    // input use compact json without spaces, for example {"friction":-1}.
    EXPECT_NE(r.error.detail.find(c.detail), std::string::npos) << r.error.detail;
    // The advice text is not pinned, but a diagnostic without any is a failure.
    EXPECT_FALSE(r.error.fix.empty());
  }
}

TEST(PhysicsNodes3D, DeclaredShapeChildren) {
  struct Case {
    const char* type;
    const char* children;  // the "children" value, or null for none
    bool ok;
    const char* error_key;
    // The warning is independent of ok: a body with no shape still loads and is only reported.
    bool warned;
  };
  // A trimesh separates the body types: the rows below accept it on static and animatable bodies
  // and refuse it on rigid bodies, characters and areas.
  const char* kTrimesh = R"([{"type": "CollisionShape3D", "name": "Ground", "shape": {"kind": "trimesh"}}])";
  // A child counts as a shape by its type alone, so one with an unusable "shape" value still
  // silences the warning. When a refused child has a name that is not a string, the error key
  // falls back to its type, giving "children.CollisionShape3D.shape".
  const Case cases[] = {
      {"StaticBody3D", nullptr, true, "", true},
      {"StaticBody3D", R"([{"type": "Node3D", "name": "Mesh"}])", true, "", true},
      {"StaticBody3D", R"({"not": "an array"})", true, "", true},
      // A non-string type or kind counts as absent, and never stops the load.
      {"StaticBody3D", R"([{"type": 7}, 3, "x"])", true, "", true},
      {"RigidBody3D", R"([{"type": "CollisionShape3D", "shape": {"kind": 4}}])", true, "", false},
      {"RigidBody3D", R"([{"type": "CollisionShape3D", "shape": "box"}])", true, "", false},
      {"StaticBody3D", kTrimesh, true, "", false},
      {"AnimatableBody3D", kTrimesh, true, "", false},
      {"RigidBody3D", kTrimesh, false, "children.Ground.shape", false},
      {"CharacterBody3D", kTrimesh, false, "children.Ground.shape", false},
      {"Area3D", kTrimesh, false, "children.Ground.shape", false},
      {"RigidBody3D", R"([{"type": "CollisionShape3D", "name": 5, "shape": {"kind": "trimesh"}}])", false,
       "children.CollisionShape3D.shape", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + (c.children ? c.children : "(none)"));
    json d = json::object();
    d["children"] = c.children ? json::parse(c.children) : json(nullptr);
    // The key has to be absent, not null, for the no-children row. The null above exists only to
    // give both arms of the conditional the same type.
    if (!c.children) d.erase("children");
    // The read() helper is not used here, because it would add a sphere to the row without
    // children and hide the warning that row expects.
    Read r;
    r.node = game::make_physics_node_3d(c.type, "B");
    r.ok = game::read_physics_keys_3d(d, *r.node, r.error, r.warnings, nullptr);
    EXPECT_EQ(r.ok, c.ok);
    if (!c.ok) {
      EXPECT_EQ(r.error.code, "physics3d.shape.unsupported_for_body");
      EXPECT_EQ(r.error.key, c.error_key);
    }
    // This has to be an ASSERT, since the lines after it index the first warning and would run
    // past the end of an empty list.
    ASSERT_EQ(r.warnings.size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_EQ(r.warnings[0].code, "physics3d.body.no_shape");
      EXPECT_EQ(r.warnings[0].key, "children");
    }
  }
}

TEST(PhysicsNodes3D, WarningLineNamesTheNodeAndTheSceneAndEvenAFailedNodeLogsIt) {
  // The capture must exist before the read, or the line logged during it would be missed.
  testkit::LogCapture log;
  game::Scene3DDiag error;
  // The body has two problems at once: no shape child, which is a warning, and a zero mass, which
  // is an error. The warning must reach the log although the read returns false.
  auto body = game::make_physics_node_3d("RigidBody3D", "Crate");
  EXPECT_FALSE(game::read_physics_node_3d(json::parse(R"({"mass": 0})"), *body, "scenes/a.json", "Crate", error,
                                          nullptr));
  const std::vector<game::platform::LogRecord> records = log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].priority, game::platform::LogPriority::Warning);
  EXPECT_EQ(records[0].category, game::platform::LogCategory::Application);
  // Each warning is one json object on one line, so a log reader can split on newlines and parse
  // every record by itself.
  EXPECT_EQ(records[0].message.find('\n'), std::string::npos);
  const json line = json::parse(records[0].message);
  // Comparing parsed json ignores key order and spacing, but an extra, missing or reworded field
  // fails the test.
  EXPECT_EQ(line, json::parse(R"({"code": "physics3d.body.no_shape", "key": "children", "node": "Crate",
      "path": "scenes/a.json", "detail": "the body has no direct CollisionShape3D child: it collides with nothing",
      "fix": "add a CollisionShape3D child with a `shape`"})"));
}

}  // namespace
