// 3D scenes as an author runs them headless: a good scene takes every
// node's transform and keys; a broken one prints one line per failed node
// (the node and its children dropped, the rest loaded) and the start-up
// scene counts as failed.
#include <gtest/gtest.h>

#include "cli_helpers.h"
#include "scene3d_lines.h"

namespace {

using nlohmann::json;

const char* kCanvasFix = "remove it (a 3D node has no canvas / sorting layer / opacity; hide it with \"visible\": false)";
const char* kFollowFix =
    "write \"follow\": {\"target\": \"../Player\", \"offset\": [0, 6, 9], \"smoothing_speed\": 5, \"look_at\": true}";

using cli::invalid;
using cli::node_line;

testkit::ProcessResult run_scene(const cli::ProjectCopy& project, const std::string& scene) {
  return cli::run({"--project", project.root(), "--headless", "--scene", scene});
}

TEST(Scene3DCli, GoodSceneTakesTransformsAndKeys) {
  cli::ProjectCopy project(cli::fixture("scene3d_nodes"));
  const auto r = run_scene(project, "scenes/main.json");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> err = r.err_lines();
  EXPECT_TRUE(cli::json_lines(err).empty()) << r.err;  // no diagnostic, no missing-camera warning
  EXPECT_EQ(r.err.find("is not loaded"), std::string::npos) << r.err;
  EXPECT_TRUE(cli::has_line(err, "[luau] scene3d: turned position 1.000 2.000 3.000")) << r.err;
  EXPECT_TRUE(cli::has_line(err, "[luau] scene3d: turned rotation 0.000 90.000 0.000")) << r.err;
  // Turned 90 degrees about Y: -Z now points along -X.
  EXPECT_TRUE(cli::has_line(err, "[luau] scene3d: turned forward -1.000 0.000 0.000")) << r.err;
  // The child one metre ahead, scaled by 2 and turned with its parent.
  EXPECT_TRUE(cli::has_line(err, "[luau] scene3d: kid global -1.000 2.000 3.000")) << r.err;
  EXPECT_TRUE(cli::has_line(err, "[luau] scene3d: speaker Sfx 0.50 true 40.0")) << r.err;
  EXPECT_TRUE(cli::has_line(err, "[luau] scene3d: first frame")) << r.err;
}

TEST(Scene3DCli, FailedNodesPrintOneLineEachAndTheLoadFails) {
  cli::ProjectCopy project(cli::fixture("scene3d_nodes"));
  const std::string scene = "scenes/broken.json";
  const auto r = run_scene(project, scene);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const std::vector<std::string> err = r.err_lines();
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back(), "[boot] scene_load_failed: startup scene failed to load: " + scene);
  const std::vector<json> expected = {
      node_line(scene, "Faded", "scene3d.opacity.unsupported", "opacity",
                "'opacity' is a 2D canvas property; Node3D draws in the 3D pass", kCanvasFix),
      // The canvas keys are asked in their own order, not the descriptor's.
      node_line(scene, "Layered", "scene3d.sorting_layer.unsupported", "sorting_layer",
                "'sorting_layer' is a 2D canvas property; Node3D draws in the 3D pass", kCanvasFix),
      // The first bad key only: "rotation" is never looked at.
      invalid(scene, "Stringy", "position", "[x, y, z] numbers (metres)", "\"1, 2, 3\""),
      invalid(scene, "Flag", "visible", "true or false", "1"),
      // Its child "Orphan" would fail too, but is never built.
      invalid(scene, "Broken", "scale", "[x, y, z] numbers", "[1,2]"),
      invalid(scene, "Loud", "volume", "a linear gain >= 0 (1 = as recorded; not decibels)", "\"loud\""),
  };
  EXPECT_EQ(cli::json_lines(err), expected) << r.err;
}

TEST(Scene3DCli, CameraKeysAndFollowBlock) {
  cli::ProjectCopy project(cli::fixture("scene3d_nodes"));
  const std::string scene = "scenes/cameras.json";
  const auto r = run_scene(project, scene);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const char* fov = "a number in [1, 179] (vertical field of view, degrees)";
  const char* far_fix = "raise far or lower near (defaults near 0.05, far 200)";
  const std::vector<json> expected = {
      invalid(scene, "FovSmall", "fov", fov, "0.5"),
      invalid(scene, "FovLarge", "fov", fov, "180"),
      invalid(scene, "NearZero", "near", "a number > 0 (metres)", "0"),
      node_line(scene, "FarShort", "scene3d.far.invalid", "far",
                "'far' (0.050000) must be greater than 'near' (0.050000)", far_fix),
      // The default far meets a given near.
      node_line(scene, "NearFar", "scene3d.far.invalid", "far",
                "'far' (200.000000) must be greater than 'near' (300.000000)", far_fix),
      invalid(scene, "Capital", "projection", "\"perspective\" | \"orthographic\"", "\"Orthographic\""),
      node_line(scene, "FollowString", "scene3d.follow.invalid", "follow",
                "'follow' must be an object, got \"../Player\"", kFollowFix),
      // The unknown key is found before the target is looked at.
      node_line(scene, "FollowSpeed", "scene3d.follow.invalid", "follow.speed", "'speed' is not a follow key",
                kFollowFix),
      node_line(scene, "FollowEmpty", "scene3d.follow.invalid", "follow.target",
                "`target` must be a NodePath string (from the camera)", kFollowFix),
      node_line(scene, "FollowNegative", "scene3d.follow.invalid", "follow.smoothing_speed",
                "`smoothing_speed` must be a number >= 0 (1/s, 0 = no smoothing)", kFollowFix),
  };
  EXPECT_EQ(cli::json_lines(r.err_lines()), expected) << r.err;
}

}  // namespace
