// WaterSurface3D as an author meets it: --validate names each refused
// surface with its key and detail, a lambert project refuses every one with
// the way out, and a good pond scene runs headless saying nothing but its pipelines.
#include <gtest/gtest.h>

#include "cli_helpers.h"

namespace {

using nlohmann::json;

// Runs the water_surfaces fixture and compares what is said about its water nodes: three tests
// read the --validate report on stdout, the last one reads stderr of a headless run. The helper
// picks the water findings out of the report in their order, and the tests compare them by index
// or count. It returns an empty list when stdout is not one line holding a JSON object, so a
// broken report shows up as a wrong count in the caller, which prints the output.
std::vector<json> water_findings(const testkit::ProcessResult& r) {
  std::vector<json> found;
  const std::vector<std::string> out = r.out_lines();
  if (out.size() != 1u) return found;
  const json report = json::parse(out[0], nullptr, false);
  if (!report.is_object()) return found;
  for (const json& d : report["diagnostics"]) {
    // rfind with start 0 can match only at the front, so this is a prefix test:
    // scene3d.water.needs_pbr passes, a code with that text further in does not.
    if (d.value("code", "").rfind("scene3d.water", 0) == 0) found.push_back(d);
  }
  return found;
}

TEST(WaterSurfaceCli, ValidateNamesEachRefusedSurface) {
  cli::ProjectCopy project(cli::fixture("water_surfaces"));
  const testkit::ProcessResult r = cli::run({"--project", project.root(), "--validate", "--all-scenes"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  const std::vector<std::string> out = r.out_lines();
  ASSERT_EQ(out.size(), 1u) << r.out << r.err;
  EXPECT_EQ(json::parse(out[0])["ok"], false);
  struct Expected {
    const char* node;
    const char* code;
    const char* key;
    const char* detail;
  };
  // The rows stand in the order of the report. An empty detail means the text is not compared.
  // Tiny falls just under its range: 0.005 is less than 0.01.
  const Expected expected[] = {
      {"Tilted", "scene3d.water.rotation.invalid", "rotation",
       "a WaterSurface3D is level (its waves rise along +Y): it turns about Y only, got [5,0,0]"},
      {"Both", "scene3d.water.waves.conflict", "waves", ""},
      {"Tiny", "scene3d.water.waves.invalid", "waves[0].wavelength",
       "'waves[0].wavelength' must be a number in [0.01, 4096] m, got 0.005"},
      {"Lost", "scene3d.water.ripple_normal_texture.missing", "ripple_normal_texture", ""},
  };
  const std::vector<json> found = water_findings(r);
  // The count covers the water findings of every validated scene, so pond.json may add none. It
  // also keeps the loop below inside both arrays.
  ASSERT_EQ(found.size(), std::size(expected)) << r.out;
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].value("node", ""), expected[i].node) << found[i].dump();
    EXPECT_EQ(found[i].value("code", ""), expected[i].code) << found[i].dump();
    EXPECT_EQ(found[i].value("key", ""), expected[i].key) << found[i].dump();
    EXPECT_TRUE(found[i].value("path", "").ends_with("scenes/refused.json")) << found[i].dump();
    if (*expected[i].detail != 0) {
      EXPECT_EQ(found[i].value("detail", ""), expected[i].detail) << found[i].dump();
    }
  }
}

TEST(WaterSurfaceCli, ARippleMapThatDoesNotLoadNamesItsPath) {
  cli::ProjectCopy project(cli::fixture("water_surfaces"));
  // The path as normalised; one that leaves the project is refused unread
  // and named as written.
  struct Case {
    const char* node;
    const char* written;
    const char* named;
  };
  // Dotted shows the normalising: the leading ./ goes, assets/.. cancels out, and assets/none.png
  // is left.
  const Case cases[] = {
      {"Missing", "assets/no_such_ripples.png", "assets/no_such_ripples.png"},
      {"Dotted", "./assets/../assets/none.png", "assets/none.png"},
      {"Outside", "../ripples.png", "../ripples.png"},
      {"Absolute", "/tmp/ripples.png", "/tmp/ripples.png"},
  };
  json nodes = json::array();
  for (const Case& c : cases) {
    // One node for each case and in the same order, which is what lets found[i] be checked against
    // cases[i] below.
    nodes.push_back({{"type", "WaterSurface3D"}, {"name", c.node}, {"ripple_normal_texture", c.written}});
  }
  project.write("scenes/ripples.json", json{{"nodes", nodes}}.dump());
  const testkit::ProcessResult r = cli::run({"--project", project.root(), "--validate", "--all-scenes"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  std::vector<json> found;
  for (const json& d : water_findings(r)) {
    // refused.json is validated as well and its Lost surface gives the same code, so only findings
    // from the scene written here are kept.
    if (d.value("path", "").ends_with("scenes/ripples.json")) found.push_back(d);
  }
  ASSERT_EQ(found.size(), std::size(cases)) << r.out;
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].value("node", ""), cases[i].node) << found[i].dump();
    EXPECT_EQ(found[i].value("code", ""), "scene3d.water.ripple_normal_texture.missing") << found[i].dump();
    EXPECT_EQ(found[i].value("key", ""), "ripple_normal_texture") << found[i].dump();
    EXPECT_EQ(found[i].value("detail", ""), std::string("'") + cases[i].named + "' could not be loaded")
        << found[i].dump();
    EXPECT_EQ(found[i].value("fix", ""),
              "check the path (a project-root-relative PNG: a tiling tangent-space normal map, OpenGL +Y)")
        << found[i].dump();
  }
}

TEST(WaterSurfaceCli, ALambertProjectRefusesEverySurfaceWithTheWayOut) {
  cli::ProjectCopy project(cli::fixture("water_surfaces"));
  // This replaces the fixture's project.json with one that names no shading_model, and the pond's
  // surface is then refused for needing pbr.
  project.write("project.json", R"({"main_scene": "scenes/pond.json", "application": {"name": "lambert water"}})");
  const testkit::ProcessResult r = cli::run({"--project", project.root(), "--validate", "--all-scenes"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  size_t pbr = 0;
  for (const json& d : water_findings(r)) {
    // The surfaces in refused.json are validated in this run too; only the pond, which is good in
    // a pbr project, is looked at.
    if (!d.value("path", "").ends_with("scenes/pond.json")) continue;
    EXPECT_EQ(d.value("code", ""), "scene3d.water.needs_pbr") << d.dump();
    EXPECT_EQ(d.value("key", ""), "type") << d.dump();
    EXPECT_NE(d.value("fix", "").find("\"shading_model\": \"pbr\""), std::string::npos) << d.dump();
    ++pbr;
  }
  // The loop checks nothing when there are no findings, so this count is what proves that the pond
  // was refused, and once only.
  EXPECT_EQ(pbr, 1u) << r.out;
}

TEST(WaterSurfaceCli, APondSceneRunsHeadlessAndRefusesNothing) {
  cli::ProjectCopy project(cli::fixture("water_surfaces"));
  const testkit::ProcessResult r = cli::run({"--project", project.root(), "--headless", "--scene", "scenes/pond.json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> err = r.err_lines();
  // The script's own line shows that the scene got as far as drawing; a run that stopped early
  // could be just as silent.
  EXPECT_TRUE(cli::has_line(err, "[luau] water: frames drawn")) << r.err;
  // Nothing refused, nothing unavailable: the pipelines built are all it says.
  for (const json& line : cli::json_lines(err)) {
    // A JSON line without a code reads as an empty string and fails here as well.
    EXPECT_EQ(line.value("code", ""), "render3d.pipeline.created") << line.dump();
  }
}

}  // namespace
