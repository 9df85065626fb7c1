// 3D physics scenes as an author runs them headless: every refused body,
// shape, joint and ray prints its one line and the scene counts as failed;
// a body without a shape child warns and loads; the values the loader
// stored read back from a script; and a crate dropped onto a floor rests.
#include <gtest/gtest.h>

#include <cstdio>

#include "cli_helpers.h"
#include "scene3d_lines.h"

namespace {

using nlohmann::json;

using cli::invalid;
using cli::node_line;

// The fix text `shape` expects. Diagnostics are compared as whole JSON values, so this and the
// constants below must match the engine's wording to the character.
const char* const kShapeFix =
    "write {\"kind\": \"box\", \"size\": [x, y, z]} | {\"kind\": \"sphere\", \"radius\": r} | {\"kind\": \"capsule\", "
    "\"radius\": r, \"height\": h} | {\"kind\": \"cylinder\", \"radius\": r, \"height\": h} | {\"kind\": \"convex\", "
    "\"points\": [[x, y, z], ...]} | {\"kind\": \"convex\", \"mesh\": ...} | {\"kind\": \"trimesh\", \"mesh\": "
    "{\"primitive\": ...} | \"assets/x.glb\"}";
const char* const kMaterialFix =
    "write \"physics_material\": {\"friction\": 1.0, \"bounce\": 0.0} (friction >= 0, bounce in [0, 1])";
const char* const kBitMask = "an integer bit mask in [0, 4294967295]";

// `scene` is relative to the project root. The tests pass the same string to the expected
// diagnostics and to `expect_failed_load`, so it must be spelled the way the engine prints it.
testkit::ProcessResult run_scene(const cli::ProjectCopy& project, const std::string& scene) {
  return cli::run({"--project", project.root(), "--headless", "--scene", scene});
}

// This is the warning for a body that still loads. In a scene that also has refused nodes it
// appears in the same list as the refusals.
json no_shape(const std::string& scene, const std::string& node) {
  return node_line(scene, node, "physics3d.body.no_shape", "children",
                   "the body has no direct CollisionShape3D child: it collides with nothing",
                   "add a CollisionShape3D child with a `shape`");
}

// `got` is the value as compact JSON, without spaces, such as {"friction":-1}.
json material(const std::string& scene, const std::string& node, const std::string& got) {
  return node_line(scene, node, "scene3d.physics_material.invalid", "physics_material",
                   "friction must be a number >= 0 and bounce a number in [0, 1], got " + got, kMaterialFix);
}

// Covers the refusals that share the general fix text. Those with advice of their own, such as the
// short capsule, are written out with `node_line`.
json shape(const std::string& scene, const std::string& node, const std::string& detail) {
  return node_line(scene, node, "scene3d.shape.invalid", "shape", detail, kShapeFix);
}

// The diagnostics of a run that loads, without the first frame's report of
// the pipelines it waited for (timing, not a fault of the scene).
std::vector<json> load_diagnostics(const testkit::ProcessResult& r) {
  std::vector<json> lines = cli::json_lines(r.err_lines());
  // A line without a `code` falls back to the empty string and is kept, so it still shows up as an
  // unexpected diagnostic. The refused scenes below are compared without this filter.
  std::erase_if(lines, [](const json& l) { return l.value("code", "") == "render3d.pipeline.created"; });
  return lines;
}

// The boot failure has to be the very last line on stderr, after the diagnostics. ASSERT_FALSE
// protects `back()` from an empty list, but it leaves only this helper: the calling test goes on
// to its own checks.
void expect_failed_load(const testkit::ProcessResult& r, const std::string& scene) {
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const std::vector<std::string> err = r.err_lines();
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back(), "[boot] scene_load_failed: startup scene failed to load: " + scene);
}

TEST(Physics3DCli, BodiesWarnWithoutShapesAndRefuseBadKeys) {
  cli::ProjectCopy project(cli::fixture("physics_3d_scene"));
  const std::string scene = "scenes/bodies.json";
  const auto r = run_scene(project, scene);
  expect_failed_load(r, scene);
  // The vectors are compared in order, warnings and refusals together, so a node added to the
  // scene needs its entry at the matching place here. The numeric cases sit just outside their
  // range: 4294967296 is one above the largest 32-bit mask, 181 is one degree past the limit, and
  // 0 and 65 enclose the allowed 1 to 64 slides.
  const std::vector<json> expected = {
      no_shape(scene, "Bare"),
      no_shape(scene, "OnlyMesh"),
      no_shape(scene, "OddChildren"),
      // The material is refused before the shape children are looked at.
      material(scene, "NegativeFriction", "{\"friction\":-1}"),
      material(scene, "HighBounce", "{\"bounce\":1.5}"),
      material(scene, "HugeFriction", "{\"friction\":2000000}"),
      node_line(scene, "Zone", "scene3d.physics_material.invalid", "physics_material",
                "an Area3D has no contacts, so no physics material", "remove it"),
      node_line(scene, "Slippery", "physics3d.body.friction_key", "friction",
                "a 3D body takes its friction in `physics_material` (godot PhysicsMaterial)",
                "write \"physics_material\": {\"friction\": 0.5, \"bounce\": 0}"),
      invalid(scene, "WideLayer", "collision_layer", kBitMask, "4294967296"),
      invalid(scene, "NegativeLayer", "collision_layer", kBitMask, "-1"),
      invalid(scene, "HalfLayer", "collision_layer", kBitMask, "1.5"),
      invalid(scene, "Steep", "floor_max_angle", "degrees in [0, 180] (default 45)", "181"),
      invalid(scene, "NoMargin", "safe_margin", "metres >= 0.0001 (default 0.001)", "0"),
      invalid(scene, "NoSlides", "max_slides", "an integer in [1, 64] (default 6)", "0"),
      invalid(scene, "ManySlides", "max_slides", "an integer in [1, 64] (default 6)", "65"),
      invalid(scene, "NoUp", "up_direction",
              "[x, y, z] non-zero (a floating body has no up: use motion_mode floating)", "[0,0,0]"),
      invalid(scene, "Capital", "motion_mode", "\"grounded\" | \"floating\"", "\"Floating\""),
      node_line(scene, "Boulder", "physics3d.shape.unsupported_for_body", "children.Ground.shape",
                "a trimesh is concave: a RigidBody3D / CharacterBody3D / Area3D takes convex shapes only",
                "use box / sphere / capsule / cylinder, or {\"kind\": \"convex\", \"mesh\": ...} (the mesh's hull); "
                "trimeshes go on a StaticBody3D / AnimatableBody3D"),
  };
  std::vector<json> lines = cli::json_lines(r.err_lines());
  // One more line than `expected`, for the unknown type that is checked apart. It must be an
  // ASSERT, because `back()` and `pop_back()` below need a line to work on.
  ASSERT_EQ(lines.size(), expected.size() + 1) << r.err;
  // A lower-case type name is no physics type, nor any other.
  const json lower = lines.back();
  // Taken off so that the rest can be compared with `expected` as a whole.
  lines.pop_back();
  EXPECT_EQ(lines, expected) << r.err;
  // Only the code and the node are checked, so the wording of this general scene diagnostic can
  // change without breaking a physics test.
  EXPECT_EQ(lower.value("code", ""), "scene.node_type.unknown") << lower.dump();
  EXPECT_EQ(lower.value("node", ""), "Lower") << lower.dump();
}

// Each refused shape prints one line, and the load goes on to the next node, so a single run
// covers them all.
TEST(Physics3DCli, ShapesRefuseBadSizesKindsAndMeshes) {
  cli::ProjectCopy project(cli::fixture("physics_3d_scene"));
  const std::string scene = "scenes/shapes.json";
  const auto r = run_scene(project, scene);
  expect_failed_load(r, scene);
  // Giving both sources and giving neither break the same rule, so the two nodes share this text.
  const char* kOne =
      "a convex shape takes exactly one of `points` ([[x, y, z], ...]) or `mesh` (the hull of a mesh declaration's "
      "vertices)";
  // Three nodes expect this one text, which names every way a point set can fail to enclose a
  // volume.
  const char* kSpan = "the convex points span no volume (fewer than 4, or all on a plane / line, or not finite)";
  // In order, as in the bodies test. The short capsule shows the height rule: 0.9 in total is less
  // than the 1.0 that the two end caps take up by themselves. A bad mesh reports the key
  // `shape.mesh` and the mesh code, not the general shape code.
  const std::vector<json> expected = {
      node_line(scene, "NoShape", "scene3d.shape.missing", "shape", "a CollisionShape3D needs a `shape`",
                "add \"shape\": {\"kind\": \"box\", \"size\": [1, 1, 1]} (box / sphere / capsule / cylinder / convex "
                "/ trimesh)"),
      node_line(scene, "ShortCapsule", "scene3d.shape.invalid", "shape",
                "capsule `height` (0.900000) is the TOTAL height, caps included: it must be >= 2 x radius (1.000000)",
                "raise height or lower radius (a character: radius 0.3, height 1.2)"),
      shape(scene, "FlatBox", "box `size` must be [x, y, z] numbers > 0 (full size, metres)"),
      shape(scene, "Dot", "sphere `radius` must be a number > 0 (metres)"),
      shape(scene, "Circle", "a 3D shape is written with `kind`; {\"type\": ...Shape2D} is the CollisionShape2D form"),
      shape(scene, "Kindless", "'shape' needs a `kind`"),
      shape(scene, "Capital", "unknown shape kind 'Box'"),
      shape(scene, "SizedSphere", "'size' is not a key of a sphere shape"),
      shape(scene, "Both", kOne),
      shape(scene, "Neither", kOne),
      shape(scene, "Three", kSpan),
      shape(scene, "Coplanar", kSpan),
      shape(scene, "Empty", kSpan),
      node_line(scene, "Picture", "scene3d.mesh.invalid", "shape.mesh",
                "'mesh' \"assets/ground.png\" is not a .glb / .gltf path",
                "name a glTF 2.0 file (\"mesh\": \"assets/lantern.glb\") or write an inline primitive {\"primitive\": "
                "\"box\", \"size\": [1, 1, 1]}"),
  };
  std::vector<json> lines = cli::json_lines(r.err_lines());
  // As in the bodies test, the extra line is the one checked separately, and the assert keeps
  // `back()` valid.
  ASSERT_EQ(lines.size(), expected.size() + 1) << r.err;
  // The missing glTF is the scene loader's own diagnostic, under the shape's mesh key.
  const json gone = lines.back();
  lines.pop_back();
  EXPECT_EQ(lines, expected) << r.err;
  // `value` with a default turns an absent key into a plain mismatch instead of an exception, and
  // `dump` then shows the line received.
  EXPECT_EQ(gone.value("code", ""), "mesh.file.missing") << gone.dump();
  EXPECT_EQ(gone.value("key", ""), "shape.mesh") << gone.dump();
  EXPECT_EQ(gone.value("node", ""), "Gone") << gone.dump();
}

TEST(Physics3DCli, JointsRaysAndRigidBodiesRefuseBadKeys) {
  cli::ProjectCopy project(cli::fixture("physics_3d_scene"));
  const std::string scene = "scenes/joints.json";
  const auto r = run_scene(project, scene);
  expect_failed_load(r, scene);
  // Each inner pair starts with a string, so nlohmann::json builds an object from this list, and
  // the lambda below can look both texts up by name.
  const json no_body = {{"detail", "a joint needs node_a or node_b (the one left out is the world)"},
                        {"fix", "add \"node_b\": \"../Door\" (the body that moves; node_a = its anchor, left out = the "
                                "world)"}};
  // The diagnostic is filed under `node_b`, although either end would satisfy the joint.
  auto joint_line = [&](const std::string& node) {
    return node_line(scene, node, "physics3d.joint.no_body", "node_b", no_body["detail"], no_body["fix"]);
  };
  // The two limits treat reversed bounds differently. An angular limit of 45 to -45 is refused,
  // while for a linear limit the fix text gives lower > upper the meaning of no limit. Each joint
  // type also refuses the other's limit key and names its own.
  const std::vector<json> expected = {
      joint_line("Loose"),
      joint_line("Blank"),
      invalid(scene, "Numbered", "node_a", "a NodePath string from the joint (\"../Door\")", "3"),
      node_line(scene, "Crossed", "scene3d.angular_limit.invalid", "angular_limit",
                "enable must be a bool, lower / upper degrees in [-180, 180] with lower <= upper, got "
                "{\"lower\":45,\"upper\":-45}",
                "write \"angular_limit\": {\"enable\": true, \"lower\": -90, \"upper\": 90} (degrees, lower <= upper, "
                "within [-180, 180])"),
      node_line(scene, "Sliding", "scene3d.linear_limit.invalid", "linear_limit",
                "a HingeJoint3D turns: its limit is angular_limit", "use \"angular_limit\""),
      node_line(scene, "Turning", "scene3d.angular_limit.invalid", "angular_limit",
                "a SliderJoint3D slides: its limit is linear_limit", "use \"linear_limit\""),
      node_line(scene, "Capped", "scene3d.linear_limit.invalid", "linear_limit.max",
                "'max' is not a linear_limit key (lower_distance / upper_distance)",
                "write \"linear_limit\": {\"lower_distance\": -1, \"upper_distance\": 1} (metres along the joint's X; "
                "lower > upper = no limit)"),
      invalid(scene, "Flat", "target_position", "[x, y, z] metres, local (default [0, -1, 0])", "[0,-1]"),
      invalid(scene, "Weightless", "mass", "kilograms > 0 (default 1)", "0"),
      invalid(scene, "Heavy", "gravity_scale", "a number (default 1; 0 = floats)", "1001"),
      node_line(scene, "Stuck", "physics3d.rigid.all_axes_locked", "axis_lock_linear_x",
                "every linear and angular axis is locked: the body could not move at all",
                "use \"freeze\": true for a body that should not move"),
      invalid(scene, "Pushed", "linear_velocity", "[x, y, z] m/s (the initial velocity)", "[1,2]"),
      invalid(scene, "Frozen", "freeze_mode", "\"static\" | \"kinematic\" (default static)", "\"Kinematic\""),
  };
  // Here the whole output is compared at once, with no line set apart, so any additional
  // diagnostic fails the test.
  EXPECT_EQ(cli::json_lines(r.err_lines()), expected) << r.err;
}

// The counterpart of the refusals: values near the edge of what the loader takes must come back
// from a script unchanged, apart from unit conversion. The script prints with a fixed number of
// decimals, so the lines can be matched as text.
TEST(Physics3DCli, AcceptedValuesReadBackAsStored) {
  cli::ProjectCopy project(cli::fixture("physics_3d_scene"));
  const auto r = run_scene(project, "scenes/accepted.json");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> err = r.err_lines();
  // No diagnostic at all: not at load, and not from the joints and bodies in the world.
  EXPECT_EQ(load_diagnostics(r), std::vector<json>{}) << r.err;
  EXPECT_TRUE(cli::has_line(err, "[luau] physics3d: floor layer 0 friction 1.000 bounce 0.000")) << r.err;
  // Scenes give this angle in degrees but it is stored in radians: 1.570796 is 90 degrees.
  EXPECT_TRUE(cli::has_line(err, "[luau] physics3d: walker floor_max_angle 1.570796 up 0.000 1.000 0.000")) << r.err;
  // A tiny mass is still above zero and so allowed. The scale of -1000 is accepted, where the
  // joints scene has 1001 refused.
  EXPECT_TRUE(cli::has_line(err, "[luau] physics3d: door mass 0.000001 gravity_scale -1000")) << r.err;
  EXPECT_TRUE(cli::has_line(err, "[luau] physics3d: ray target 0.000 -1.000 0.000 mask 1 exclude_parent true enabled true"))
      << r.err;
}

// Read off the script's line after two seconds of simulation.
void expect_resting_crate(const std::vector<std::string>& lines, const std::string& prefix, const std::string& err) {
  // The starting -1 would pass the speed check below, so `seen` has to prove that both numbers
  // were really read.
  double y = -1, speed = -1;
  bool seen = false;
  for (const std::string& l : lines) {
    // `rfind` from position 0 can match only at the start of the line, which makes this a prefix
    // test.
    if (l.rfind(prefix, 0) != 0) continue;
    // `sscanf` returns 2 only when both numbers and the word between them match. `seen` is
    // overwritten at each matching line, so the last one decides: a malformed last line fails the
    // test even after a good one.
    seen = std::sscanf(l.c_str() + prefix.size(), "%lf speed %lf", &y, &speed) == 2;
  }
  ASSERT_TRUE(seen) << err;
  // The height is that of the crate's centre, so a crate of size 1 on a floor at 0 rests at 0.5.
  // From 0.45 to 0.55 is accepted.
  EXPECT_NEAR(y, 0.5, 0.05) << "half its size above the floor";
  EXPECT_LT(speed, 0.05) << "at rest";
}

TEST(Physics3DCli, ACrateFallsOntoTheFloorAndRests) {
  cli::ProjectCopy project(cli::fixture("physics_3d_scene"));
  const auto r = run_scene(project, "scenes/crate.json");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(load_diagnostics(r), std::vector<json>{}) << r.err;
  // The prefix ends right before the height, space included, because the helper starts parsing at
  // the first character after it.
  expect_resting_crate(r.err_lines(), "[luau] physics3d: crate y ", r.err);
}

}  // namespace
