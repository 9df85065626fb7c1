// The Application's start-up as the executable runs it: the order subsystems
// come up in, the boot errors of each step, the tool runs and their statuses,
// and the --validate report.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli_helpers.h"

namespace {

using nlohmann::json;

const std::string kHello = std::string(TAVRIC_SOURCE_DIR) + "/examples/hello";

// Index of the first line that starts with `prefix`; -1 when none.
long line_index(const std::vector<std::string>& lines, const std::string& prefix) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
  }
  return -1;
}

TEST(ApplicationCli, GameRunBringsSubsystemsUpInOrderAndEndsAtTheMissingSceneLoader) {
  const auto r = cli::run({kHello});
  ASSERT_EQ(r.exit_code, 1) << r.err;
  const auto lines = r.err_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "[boot] scene_load_failed: startup scene failed to load: scenes/main.json");
  // Window and GPU first, then the start-up scene, audio, the save bootstrap,
  // and the scene load last.
  const std::vector<std::string> order = {
      "[app] window: ",   "[game-engine] GPU driver: ", "startup scene: scenes/main.json",
      "[audio] ",         "save_init: ",                "startup scene scenes/main.json: not loaded",
      "[boot] scene_load_failed"};
  long previous = -1;
  for (const std::string& prefix : order) {
    const long at = line_index(lines, prefix);
    EXPECT_GT(at, previous) << prefix << "\n" << r.err;
    previous = at;
  }
  EXPECT_TRUE(r.out.empty()) << r.out;
}

TEST(ApplicationCli, SceneOptionNamesTheSceneOfTheBootError) {
  const auto r = cli::run({kHello, "--scene", "scenes/other.json"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err_lines().back(), "[boot] scene_load_failed: startup scene failed to load: scenes/other.json");
  EXPECT_TRUE(cli::has_line(r.err_lines(), "startup scene: scenes/other.json"));
}

TEST(ApplicationCli, WindowHostFailuresBecomeBootErrors) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string boot_line;
  };
  const std::vector<Case> cases = {
      {{{"SDL_VIDEODRIVER", "no-such-driver"}},
       "[boot] display_init_failed: Application::initialize failed (SDL video / window / swapchain)"},
      {{{"VK_ICD_FILENAMES", "/nonexistent/icd.json"}, {"VK_DRIVER_FILES", "/nonexistent/icd.json"}},
       "[boot] gpu_unsupported: no GPU device this build can use (SDL_CreateGPUDevice failed)"},
  };
  for (const Case& c : cases) {
    testkit::ProcessOptions options;
    options.env = c.env;
    const auto r = cli::run({kHello}, options);
    EXPECT_EQ(r.exit_code, 1) << c.boot_line;
    EXPECT_EQ(r.err_lines().back(), c.boot_line) << r.err;
    // Nothing after the window host is started.
    EXPECT_EQ(line_index(r.err_lines(), "startup scene:"), -1) << r.err;
  }
}

TEST(ApplicationCli, ValidatePrintsItsReportWithTheSkipWarnings) {
  struct Case {
    std::vector<std::string> args;
    bool all_scenes;
    std::vector<std::string> codes;
  };
  const std::vector<Case> cases = {
      {{kHello, "--validate"}, false, {"type.tool"}},
      {{kHello, "--validate", "--all-scenes"}, true, {"validate.all_scenes", "type.tool"}},
  };
  for (const Case& c : cases) {
    const auto r = cli::run(c.args);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const auto out = r.out_lines();
    ASSERT_EQ(out.size(), 1u) << r.out;
    const json report = json::parse(out[0]);
    EXPECT_EQ(report["project"], std::filesystem::canonical(kHello).string() + "/");
    EXPECT_EQ(report["scene"], "scenes/main.json");
    EXPECT_EQ(report["all_scenes"], c.all_scenes);
    EXPECT_EQ(report["loaded"], false);
    EXPECT_EQ(report["ok"], false);
    EXPECT_EQ(report["typechecked"], false);
    std::vector<std::string> codes;
    for (const json& d : report["diagnostics"]) {
      codes.push_back(d["code"]);
      EXPECT_EQ(d["severity"], "warning");
    }
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(report["diagnostics"].back()["message"],
              "type check did NOT run (gate skipped): the Luau type checker is not available in this build");
    // A tool run shows no boot error, and never opens gamepads or the loop.
    EXPECT_EQ(r.err.find("[boot]"), std::string::npos) << r.err;
  }
}

TEST(ApplicationCli, ToolRunsWhoseSubsystemIsMissingSaySoWithStatusOne) {
  testkit::TempDir dir;
  const std::string defs = (dir.path() / "defs.d.luau").string();
  const std::string globals = (dir.path() / "globals.d.luau").string();
  struct Case {
    std::vector<std::string> args;
    std::string last_line;
  };
  const std::vector<Case> cases = {
      {{kHello, "--dump-typed-defs", defs},
       "--dump-typed-defs: not available in this build (not built yet: the script binding registry)"},
      {{kHello, "--dump-script-globals", globals},
       "--dump-script-globals: not available in this build (not built yet: the script host and its type "
       "declarations)"},
      // Typed definitions are written first; their failure ends the run.
      {{kHello, "--dump-script-globals", globals, "--dump-typed-defs", defs},
       "--dump-typed-defs: not available in this build (not built yet: the script binding registry)"},
      {{kHello, "--bake-navmesh"}, "--bake-navmesh: not available in this build (not built yet: navigation mesh baking)"},
      {{kHello, "--bake-gi"}, "--bake-gi: not available in this build (not built yet: light probe baking)"},
      {{kHello, "--editor"}, "--editor: not available in this build (not built yet: the editor session)"},
  };
  for (const Case& c : cases) {
    const auto r = cli::run(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.last_line;
    ASSERT_FALSE(r.err_lines().empty());
    EXPECT_EQ(r.err_lines().back(), c.last_line) << r.err;
    EXPECT_FALSE(std::filesystem::exists(defs));
    EXPECT_FALSE(std::filesystem::exists(globals));
  }
}

TEST(ApplicationCli, SaveFixtureCheckRunsThroughTheApplication) {
  testkit::TempDir saves;
  const auto r = cli::run({cli::fixture("app_save"), "--save-check-fixtures", "--save-dir", saves.path().string()});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const auto out = r.out_lines();
  EXPECT_TRUE(cli::has_line(out, "PASS tests/save_fixtures/settings_v1.json (settings v1 -> v1)")) << r.out;
  EXPECT_TRUE(cli::has_line(out, "FAIL tests/save_fixtures/settings_wrong.json: result != expected")) << r.out;
  EXPECT_EQ(out.back(), "save-check-fixtures: 2 case(s), 1 failure(s)");
  // Nothing to check is a success.
  const auto none = cli::run({kHello, "--save-check-fixtures"});
  EXPECT_EQ(none.exit_code, 0) << none.err;
}

TEST(ApplicationCli, SaveBootstrapFailuresStopTheStartUp) {
  struct Case {
    std::string fixture;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      // The manifest does not parse.
      {"app_save_broken", "[boot] save_bootstrap_failed: save_init: bootstrap failed: "},
      // Migrators need the script host, which this build lacks.
      {"save_project",
       "[boot] save_bootstrap_failed: save_init: bootstrap failed: save_init: migrator load failed: "},
  };
  for (const Case& c : cases) {
    testkit::TempDir saves;
    const auto r = cli::run({cli::fixture(c.fixture), "--save-dir", saves.path().string()});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const std::string last = r.err_lines().back();
    EXPECT_EQ(last.rfind(c.prefix, 0), 0u) << last;
    EXPECT_NE(last.find(" — engine aborts (corrupted_error 規律)"), std::string::npos) << last;
    // Nothing was written into the save folder.
    EXPECT_TRUE(std::filesystem::is_empty(saves.path()));
  }
  // A project whose save manifest reads cleanly goes on to the scene.
  testkit::TempDir saves;
  const auto ok = cli::run({cli::fixture("app_save"), "--save-dir", saves.path().string()});
  EXPECT_EQ(ok.err_lines().back(), "[boot] scene_load_failed: startup scene failed to load: scenes/main.json");
}

}  // namespace
