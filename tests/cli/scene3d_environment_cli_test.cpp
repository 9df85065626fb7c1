// A 3D scene's environment block and its scene checks as an author meets
// them headless: the lines a good or a broken block prints (parsed), the
// start-up scene's verdict, and which scenes get the 3D checks at all.
#include <gtest/gtest.h>

#include "cli_helpers.h"

namespace {

using nlohmann::json;

const char* kHdrFix = "name the .hdr by its project-root-relative path (assets/sky/x.hdr)";
const char* kNoCameraFix =
    "add a Camera3D with \"current\": true (or call camera:make_current() from a script): the 3D nodes of this scene "
    "are not drawn without one";

json scene_line(const std::string& scene, const std::string& code, const std::string& key, const std::string& detail,
                const std::string& fix) {
  return json{{"code", code}, {"detail", detail}, {"file", scene}, {"fix", fix}, {"key", key}};
}

TEST(Scene3DEnvironmentCli, EnvironmentBlocksAndSkyFiles) {
  cli::ProjectCopy project(cli::fixture("scene3d_environment"));
  struct Case {
    const char* scene;
    bool loads;
    std::vector<std::string> found;  // "code key" of each JSON line, in order
    json first;                      // the first line in full (null: not compared)
  };
  const std::string missing_fix =
      "check the path (project-root relative, e.g. assets/sky/x.hdr) and that the file is committed; python3 "
      "tools/fixtures/ibl/make_ibl_fixtures.py writes a test HDRI";
  const Case cases[] = {
      {"scenes/no_environment.json", true, {}, nullptr},
      // The fixture panorama is a header without pixels: the scene loads, and
      // the renderer says once that it cannot decode it.
      {"scenes/sky_dotted.json", true, {"render3d.sky.load_failed environment.sky.path"},
       json{{"code", "render3d.sky.load_failed"},
            {"detail", "'assets/sky/x.hdr': the .hdr pixels could not be decoded (the pixel data is cut off in row 0)"},
            {"fix", "use a readable equirect Radiance .hdr (2:1, at most 4096 wide) at a project-relative path"},
            {"key", "environment.sky.path"},
            {"message", "the panorama is not drawn and the world keeps the ambient colour"}}},
      // An atmosphere without a DirectionalLight3D is a night sky: said once,
      // then baked (black) and drawn.
      {"scenes/clouds_procedural.json", true,
       {"render3d.sky.atmosphere_no_sun environment.sky.type"},
       nullptr},
      // A cloud map whose pixels are cut off passes the scene's header check;
      // the renderer says once that it cannot decode it and draws no clouds.
      {"scenes/clouds_map_cut.json", true,
       {"render3d.sky.cloud_map_failed environment.sky.cloud_layer.texture"},
       nullptr},
      {"scenes/sky_outside.json", false, {"scene3d.environment.sky.missing environment.sky.path"},
       scene_line("scenes/sky_outside.json", "scene3d.environment.sky.missing", "environment.sky.path",
                  "'../x.hdr' is not a path inside the project", kHdrFix)},
      {"scenes/sky_unreadable.json", false, {"scene3d.environment.sky.missing environment.sky.path"},
       scene_line("scenes/sky_unreadable.json", "scene3d.environment.sky.missing", "environment.sky.path",
                  "'assets/sky/missing.hdr' could not be read", missing_fix)},
      // The sky lights the ambient and is drawn behind the world: the scene's
      // load builds the prefilter and background pipelines in its first
      // frame, and no later frame waits for them.
      {"scenes/ambient_under_sky.json", true,
       {"scene3d.environment.ambient_color.unused environment.ambient_color"},
       nullptr},
      // Two findings in the block, in the order found; the missing panorama
      // is never looked at.
      {"scenes/two_problems.json", false, {"scene3d.environment.unknown_key environment.fog_colour", "scene3d.environment.invalid environment.wetness"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    const auto r = cli::run({"--project", project.root(), "--headless", "--scene", c.scene});
    EXPECT_EQ(r.exit_code, c.loads ? 0 : 1) << r.err;
    const std::vector<json> lines = cli::json_lines(r.err_lines());
    std::vector<std::string> found;
    for (const json& line : lines) {
      // The first frame's own builds are its waits, said at info with the
      // load's fix; any other wait is a finding.
      if (line.value("code", "") == "render3d.pipeline.created" &&
          line.value("fix", "") == "the scene's first frame builds what it shows (its load)") {
        continue;
      }
      found.push_back(line.value("code", "") + " " + line.value("key", ""));
    }
    EXPECT_EQ(found, c.found) << r.err;
    if (!c.first.is_null() && !lines.empty()) {
      EXPECT_EQ(lines[0], c.first);
    }
    for (const json& line : lines) {
      if (line.value("code", "").rfind("scene3d.", 0) == 0) {
        EXPECT_EQ(line.size(), 5u) << line.dump();
      }
    }
    // A bad block fails the start-up scene but never stops its nodes.
    EXPECT_EQ(cli::has_line(r.err_lines(), "[luau] environment: first frame"), c.loads) << r.err;
  }
}

TEST(Scene3DEnvironmentCli, ACutCloudMapNamesTheFileAndTheDecodeFailure) {
  cli::ProjectCopy project(cli::fixture("scene3d_environment"));
  const auto r = cli::run({"--project", project.root(), "--headless", "--scene", "scenes/clouds_map_cut.json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<json> lines = cli::json_lines(r.err_lines());
  ASSERT_FALSE(lines.empty()) << r.err;
  const json& line = lines[0];
  EXPECT_EQ(line.value("code", ""), "render3d.sky.cloud_map_failed");
  EXPECT_EQ(line.value("detail", "").rfind("'assets/sky/cut_clouds.png': the PNG could not be decoded (", 0), 0u)
      << line.dump();
  EXPECT_EQ(line.value("message", ""), "the cloud layer is not drawn");
  EXPECT_EQ(line.value("fix", ""),
            "a readable PNG (latlong of the upper hemisphere, at most 8192 wide) at a project-relative path, or leave "
            "texture out for procedural clouds");
}

// A panorama or cloud map cut after its header passes the scene's header
// check in --validate as in a game run (where the renderer then says once
// that it draws no sky or clouds): the report has no sky finding.
TEST(Scene3DEnvironmentCli, ValidateChecksOnlyTheHeadersOfTheSkyFiles) {
  cli::ProjectCopy project(cli::fixture("scene3d_environment"));
  for (const char* scene : {"scenes/sky_dotted.json", "scenes/clouds_map_cut.json"}) {
    SCOPED_TRACE(scene);
    const auto r = cli::run({"--project", project.root(), "--validate", "--scene", scene});
    const std::vector<std::string> out = r.out_lines();
    ASSERT_EQ(out.size(), 1u) << r.out << r.err;
    const json report = json::parse(out[0]);
    for (const json& d : report["diagnostics"]) {
      EXPECT_NE(d.value("code", ""), "scene3d.environment.sky.invalid") << d.dump();
    }
    EXPECT_EQ(report["ok"], true) << out[0];
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  }
}

TEST(Scene3DEnvironmentCli, SceneChecksRunOnlyForThreeDScenes) {
  cli::ProjectCopy project(cli::fixture("scene3d_environment"));
  {
    const auto r = cli::run({"--project", project.root(), "--headless", "--scene", "scenes/lonely_node3d.json"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const json warning{{"code", "scene3d.camera.none_current"}, {"file", "scenes/lonely_node3d.json"}, {"fix", kNoCameraFix}};
    EXPECT_EQ(cli::json_lines(r.err_lines()), std::vector<json>{warning}) << r.err;
  }
  {
    const auto r = cli::run({"--project", project.root(), "--headless", "--scene", "scenes/flat_2d.json"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(cli::json_lines(r.err_lines()).empty()) << r.err;
  }
  {
    const auto r = cli::run({"--project", project.root(), "--headless", "--scene", "scenes/follow_nobody.json"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const std::vector<json> lines = cli::json_lines(r.err_lines());
    EXPECT_EQ(cli::codes(lines), std::vector<std::string>{"scene3d.camera.follow.target.invalid"}) << r.err;
  }
}

// The pre-commit sweep over every scene: each finding under its scene, the
// warnings marked as such, and exactly the scenes with a refused block, sky
// file (a cut panorama or cloud map included: the sweep decodes them) or
// follow target counted as failed.
TEST(Scene3DEnvironmentCli, ValidateSweepReportsEachSceneOnce) {
  cli::ProjectCopy project(cli::fixture("scene3d_environment"));
  const auto r = cli::run({"--project", project.root(), "--validate", "--all-scenes"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const std::vector<std::string> out = r.out_lines();
  ASSERT_EQ(out.size(), 1u) << r.out << r.err;
  const json report = json::parse(out[0]);
  EXPECT_EQ(report["ok"], false);
  std::vector<std::string> found;
  for (const json& d : report["diagnostics"]) {
    found.push_back(d.value("scene", "") + " " + d.value("code", "") + " " + d.value("key", "") + " " +
                    d.value("severity", ""));
  }
  // The cut sky files pass: a sweep checks their headers only.
  const std::vector<std::string> expected = {
      "scenes/ambient_under_sky.json scene3d.environment.ambient_color.unused environment.ambient_color warning",
      "scenes/follow_nobody.json scene3d.camera.follow.target.invalid follow.target ",
      "scenes/lonely_node3d.json scene3d.camera.none_current  warning",
      "scenes/sky_outside.json scene3d.environment.sky.missing environment.sky.path ",
      "scenes/sky_unreadable.json scene3d.environment.sky.missing environment.sky.path ",
      "scenes/two_problems.json scene3d.environment.unknown_key environment.fog_colour ",
      "scenes/two_problems.json scene3d.environment.invalid environment.wetness ",
      "scenes/follow_nobody.json scene.load_failed  error",
      "scenes/sky_outside.json scene.load_failed  error",
      "scenes/sky_unreadable.json scene.load_failed  error",
      "scenes/two_problems.json scene.load_failed  error",
  };
  EXPECT_EQ(found, expected) << out[0];
}

}  // namespace
