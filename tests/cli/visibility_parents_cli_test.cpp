// Visibility parents and drawable keys as an author meets them: a badly
// written node is dropped with one line, every unresolvable visibility
// parent gets one line with the scene, and --validate fails the project.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_helpers.h"
#include "scene3d_lines.h"

namespace {

using nlohmann::json;

// Runs the visibility_parents fixture twice, once headless on its broken scene and once through
// --validate, and expects both runs to exit with 1. The headless test sorts the JSON lines on
// stderr into two groups, those about a badly written node and those about a visibility parent,
// and compares each group with a full expected list. The --validate test reads the one-line report
// on stdout and only looks for codes in it.
const char* kScene = "scenes/broken.json";

// These are compared as whole JSON objects and in this order, so an added field, a changed word or
// a swapped line fails the test. Never has 50 at both ends of its range: an equal end is refused
// too, since the end must be greater than the beginning, while an end of 0 means no end.
std::vector<json> expected_node_lines() {
  return {
      cli::node_line(kScene, "Layered", "scene3d.layers.unsupported", "layers",
                     "'layers' is not a Camera3D property: only the lit 3D drawables are in render layers "
                     "(MeshInstance3D, MultiMeshInstance3D, Sprite3D, AnimatedSprite3D, GridMap, Terrain3D, "
                     "WaterSurface3D, Particles3D)",
                     "remove it (a light's light_cull_mask picks the drawables it lights by their layers; a Trail3D "
                     "is unshaded and a Decal is not lit)"),
      cli::node_line(kScene, "Flat", "scene3d.shading.unsupported", "shading",
                     "'shading' is not a MeshInstance3D property: a mesh is lit per pixel (flat is the Sprite3D "
                     "board's mode)",
                     "remove it; \"material\": {\"unshaded\": true} turns lighting off"),
      cli::node_line(kScene, "Never", "scene3d.visibility_range_end.invalid", "visibility_range_end",
                     "'visibility_range_end' (50.000000) must be greater than 'visibility_range_begin' (50.000000): "
                     "the node would never show",
                     "set visibility_range_end above visibility_range_begin, or 0 (no end)"),
  };
}

// node, code and detail of each visibility-parent line, in any order.
std::vector<std::string> expected_parent_lines() {
  // Ping and Pong each get a line of their own for the cycle; Mirror, which names itself, is
  // reported as self and not as a cycle. Each string is node, code and detail joined by single
  // spaces, just as the test joins them.
  std::vector<std::string> v = {
      "Mirror scene3d.visibility_parent.self 'Mirror' names itself as its visibility_parent",
      "Ping scene3d.visibility_parent.cycle 'Ping' depends on itself through visibility_parent",
      "Pong scene3d.visibility_parent.cycle 'Pong' depends on itself through visibility_parent",
      "Watcher scene3d.visibility_parent.not_geometry visibility_parent '../Eye' (on 'Watcher') is 'Eye', not a 3D "
      "drawable with a visibility range",
      "Stray scene3d.visibility_parent.not_found visibility_parent '../Gone' (on 'Stray') does not resolve",
  };
  std::sort(v.begin(), v.end());
  return v;
}

TEST(VisibilityParentsCli, EveryProblemIsOneLineAndTheLoadFails) {
  cli::ProjectCopy project(cli::fixture("visibility_parents"));
  const auto r = cli::run({"--project", project.root(), "--headless", "--scene", kScene});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  std::vector<json> node_lines;
  std::vector<std::string> parent_lines;
  for (const json& line : cli::json_lines(r.err_lines())) {
    // A line with neither path nor scene goes in no group and is not checked here; a line with
    // both would go in both.
    if (line.contains("path")) node_lines.push_back(line);
    if (line.contains("scene")) {
      EXPECT_EQ(line["scene"], kScene) << line.dump();
      EXPECT_EQ(line["key"], "visibility_parent") << line.dump();
      parent_lines.push_back(line["node"].get<std::string>() + " " + line["code"].get<std::string>() + " " +
                             line["detail"].get<std::string>());
    }
  }
  EXPECT_EQ(node_lines, expected_node_lines()) << r.err;
  // Both sides are sorted, so the order is free but the count is not: a parent reported twice
  // still fails.
  std::sort(parent_lines.begin(), parent_lines.end());
  EXPECT_EQ(parent_lines, expected_parent_lines()) << r.err;
}

TEST(VisibilityParentsCli, ValidateFails) {
  cli::ProjectCopy project(cli::fixture("visibility_parents"));
  const auto r = cli::run({"--project", project.root(), "--validate"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  const std::vector<std::string> out = r.out_lines();
  ASSERT_EQ(out.size(), 1u) << r.out << r.err;
  const json report = json::parse(out[0], nullptr, false);
  EXPECT_EQ(report["ok"], false) << r.out;
  std::vector<std::string> codes;
  for (const json& d : report["diagnostics"]) codes.push_back(d.value("code", ""));
  // Presence is enough here: the order, repeats and further codes in the report do not matter.
  for (const char* code : {"scene3d.visibility_parent.self", "scene3d.visibility_parent.cycle",
                           "scene3d.visibility_parent.not_geometry", "scene3d.visibility_parent.not_found",
                           "scene3d.layers.unsupported", "scene3d.shading.unsupported"}) {
    EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code << "\n" << r.out;
  }
}

}  // namespace
