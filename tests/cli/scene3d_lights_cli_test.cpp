// Lights in a 3D scene as an author runs them: a scene with two suns runs
// and says once that only the first lights it; a scene of badly written
// lights prints one line per dropped light, and --validate fails it.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_helpers.h"
#include "scene3d_lines.h"

namespace {

using nlohmann::json;

using cli::invalid;
using cli::node_line;

const char* kFalloffFix = "remove it (use an OmniLight3D / SpotLight3D for a local light)";
const char* kFalloffWhy = "a directional light reaches everywhere with no falloff";
const char* kSplitFix = "write increasing fractions in (0, 1), e.g. godot's 0.1 / 0.2 / 0.5";
// Follows the three measured fractions in the message. Both split cases below break the same rule,
// split 1 below split 2 (0.3 against 0.2, and 0.1 against 0.05), yet one line names split 1 and
// the other split 2. The key therefore cannot be worked out from the failed pair alone.
const char* kOrder =
    "parallel_4_splits needs increasing splits: 0 < directional_shadow_split_1 < directional_shadow_split_2 < "
    "directional_shadow_split_3 < 1";

// The lines for the broken scene, shared by the headless run and --validate so that both are held
// to one list. Order matters: the headless test compares the whole vector, so a new broken light
// in the scene needs its entry at the matching position. The scene name is a parameter because it
// becomes part of each line. The texts must match to the character, including the six decimals of
// printed numbers such as 90.000000.
std::vector<json> expected_broken_lines(const std::string& scene) {
  return {
      node_line(scene, "SunRange", "scene3d.range.unsupported", "range",
                std::string("'range' is not a DirectionalLight3D property: ") + kFalloffWhy, kFalloffFix),
      node_line(scene, "SunFade", "scene3d.attenuation.unsupported", "attenuation",
                std::string("'attenuation' is not a DirectionalLight3D property: ") + kFalloffWhy, kFalloffFix),
      node_line(scene, "OmniCone", "scene3d.spot_angle.unsupported", "spot_angle",
                "'spot_angle' is not a OmniLight3D property: an omni light shines in every direction",
                "use a SpotLight3D for a cone of light"),
      node_line(scene, "SpotCascades", "scene3d.directional_shadow_mode.unsupported", "directional_shadow_mode",
                "'directional_shadow_mode' is not a SpotLight3D property: only the DirectionalLight3D splits its "
                "shadow map into cascades (an omni light's shadow is its six cube faces, a spot's one map of its "
                "cone)",
                "remove it; project.json rendering.shadow.positional_atlas_size sizes the omni / spot maps"),
      invalid(scene, "Bright", "energy", "a number >= 0 (multiplier, 1 = as authored)", "10000.5"),
      invalid(scene, "NoRange", "range", "a number > 0 (metres)", "0"),
      // Its child is never built.
      node_line(scene, "WideShadow", "scene3d.shadow.spot_angle", "shadow",
                "a SpotLight3D with shadow: true needs spot_angle below 90 degrees (one perspective shadow map "
                "cannot see a 180-degree cone), got 90.000000",
                "narrow spot_angle below 90, turn shadow off, or use an OmniLight3D (its shadow covers every "
                "direction)"),
      invalid(scene, "SeeThrough", "shadow_color",
              "[r, g, b, 1] (sRGB, rgb in [0, 1]: the colour the blocked light keeps; alpha must be 1 \xE2\x80\x94 "
              "the strength is shadow_opacity)",
              "[0.2,0.2,0.2,0.5]"),
      node_line(scene, "Unordered", "scene3d.directional_shadow_split_1.order", "directional_shadow_split_1",
                std::string("the directional shadow splits are 0.300000 / 0.200000 / 0.500000: ") + kOrder, kSplitFix),
      node_line(scene, "Split2", "scene3d.directional_shadow_split_2.order", "directional_shadow_split_2",
                std::string("the directional shadow splits are 0.100000 / 0.050000 / 0.500000: ") + kOrder,
                kSplitFix),
  };
}

TEST(Scene3DLightsCli, TwoSunsLightWithTheFirstAndSayItOnce) {
  cli::ProjectCopy project(cli::fixture("scene3d_lights"));
  testkit::ProcessOptions options;
  options.timeout_seconds = 60;
  const auto r = cli::run({"--project", project.root(), "--headless", "--scene", "scenes/main.json"}, options);
  // Too many suns is only a notice: the scene still loads, its script runs to the end and the exit
  // code stays 0.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> err = r.err_lines();
  EXPECT_TRUE(cli::has_line(err, "[luau] lights: lamp dims")) << r.err;
  EXPECT_TRUE(cli::has_line(err, "[luau] lights: done")) << r.err;
  // Compared as a whole object, so an added or missing key fails the test, while the order of the
  // keys does not matter.
  const json limit = {{"code", "render3d.lights.limit"},
                      {"kind", "directional"},
                      {"max", 1},
                      {"visible", 2},
                      {"fix", "keep one visible DirectionalLight3D (the first in tree order is used)"}};
  std::vector<json> limits;
  for (const json& line : cli::json_lines(err)) {
    // Two checks work together here. This one reports any JSON line of another kind and lets the
    // loop go on; the filter after it keeps such a line out of the list. The comparison after the
    // loop then needs exactly one entry, so it fails both when the notice is absent and when it is
    // printed twice, for example once per frame.
    EXPECT_EQ(line.value("code", ""), "render3d.lights.limit") << line.dump();
    if (line.value("code", "") == "render3d.lights.limit") limits.push_back(line);
  }
  EXPECT_EQ(limits, std::vector<json>{limit}) << r.err;
}

TEST(Scene3DLightsCli, BadlyWrittenLightsAreDroppedOneLineEach) {
  cli::ProjectCopy project(cli::fixture("scene3d_lights"));
  const std::string scene = "scenes/broken.json";
  const auto r = cli::run({"--project", project.root(), "--headless", "--scene", scene});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  // Equality of the full list also proves what is not printed: a second line for the same light,
  // or one for the child of WideShadow, would make the vectors differ.
  EXPECT_EQ(cli::json_lines(r.err_lines()), expected_broken_lines(scene)) << r.err;
}

TEST(Scene3DLightsCli, ValidateReportsTheSameLinesAndFails) {
  cli::ProjectCopy project(cli::fixture("scene3d_lights"));
  // No --scene is passed below, so the broken scene is reached by making it the project's main
  // scene.
  project.write("project.json", R"({"main_scene": "scenes/broken.json", "application": {"name": "3D lights"}})");
  const auto r = cli::run({"--project", project.root(), "--validate"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  const std::vector<std::string> out = r.out_lines();
  // The report is a single line on standard output; stopping here keeps out[0] from being read
  // when nothing was printed.
  ASSERT_EQ(out.size(), 1u) << r.out << r.err;
  const json report = json::parse(out[0], nullptr, false);
  EXPECT_EQ(report["ok"], false) << r.out;
  std::vector<std::string> codes;
  for (const json& d : report["diagnostics"]) codes.push_back(d.value("code", ""));
  std::vector<std::string> want;
  for (const json& line : expected_broken_lines("scenes/broken.json")) want.push_back(line["code"]);
  // Looser than the headless comparison: each expected code must appear somewhere in the report,
  // but order, further diagnostics and the detail and fix texts are not compared. A missing code
  // does not end the loop, so one run names them all.
  for (const std::string& code : want) {
    EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code << "\n" << r.out;
  }
}

}  // namespace
