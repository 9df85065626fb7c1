// The Application's start-up as the executable runs it: the order subsystems
// come up in, the boot errors of each step, the tool runs and their statuses,
// and the --validate report.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "cli_helpers.h"

namespace {

using nlohmann::json;

const std::string kHello = cli::example("hello");

// Index of the first line that starts with `prefix`; -1 when none.
long line_index(const std::vector<std::string>& lines, const std::string& prefix) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
  }
  return -1;
}

TEST(ApplicationCli, StartUpBringsSubsystemsUpInOrderAndAMissingSceneIsABootError) {
  // A project without a save manifest, so that the save bootstrap says so.
  const auto r = cli::run(cli::with_no_scene({cli::fixture("l10n_script")}));
  ASSERT_TRUE(cli::reached_application(r)) << r.err;
  const auto lines = r.err_lines();
  // Window and GPU first, then the start-up scene, audio, Master data, the
  // save bootstrap, and the scene load last.
  const std::vector<std::string> order = {
      "[app] window: ", "[game-engine] GPU driver: ", "startup scene: " + cli::kNoScene, "AudioServer: ",
      "[master-data] ", "save_init: ",                "SceneLoader: cannot open scene file",
      "[boot] scene_load_failed"};
  long previous = -1;
  for (const std::string& prefix : order) {
    const long at = line_index(lines, prefix);
    EXPECT_GT(at, previous) << prefix << "\n" << r.err;
    previous = at;
  }
  EXPECT_TRUE(r.out.empty()) << r.out;
}

// The lost-device switch of the renderer ends the main loop after a few
// frames, so a game run goes all the way through the loop and the exit
// callable: status 1 for the lost device.
testkit::ProcessOptions lose_device_after_frames() {
  testkit::ProcessOptions options;
  options.env["TAVRIC_DEBUG_GPU_FAIL_AFTER_FRAMES"] = "3";
  return options;
}

TEST(ApplicationCli, GameRunEntersTheMainLoopAndEndsThroughTheExitCallable) {
  testkit::TempDir saves;
  const std::vector<std::string> args = {cli::fixture("app_game"), "--save-dir", saves.path().string()};
  const auto r = cli::run(args, lose_device_after_frames());
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const auto lines = r.err_lines();
  EXPECT_EQ(r.err.find("[boot]"), std::string::npos) << r.err;
  // scripts/hello.luau ran before the scene loaded, with Save attached.
  const long hello = line_index(lines, "[luau] hello from the start-up script");
  EXPECT_GE(hello, 0) << r.err;
  EXPECT_TRUE(cli::has_line(lines, "[luau] save load: new_user")) << r.err;
  EXPECT_GT(line_index(lines, "[SDL] SDL_AcquireGPUCommandBuffer"), hello) << r.err;
  bool device_lost = false;
  for (const json& j : cli::json_lines(lines)) device_lost = device_lost || j.value("code", "") == "gpu.device_lost";
  EXPECT_TRUE(device_lost) << r.err;
  // The exit callable wrote the save the script started, and the next run
  // loads it.
  EXPECT_TRUE(std::filesystem::exists(saves.path() / "main.save")) << r.err;
  const auto again = cli::run(args, lose_device_after_frames());
  EXPECT_TRUE(cli::has_line(again.err_lines(), "[luau] save load: success")) << again.err;
}

TEST(ApplicationCli, RenderCommandTraceSwitchReachesTheRenderer) {
  // The switch is a plain game run's option: accepted anywhere among the
  // arguments, never reported as unknown. What it changes in the frames is
  // seen in process (ApplicationStartTest), where the statistics are read.
  const auto r = cli::run({"--enable-render-command-trace", cli::fixture("app_game")}, lose_device_after_frames());
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err.find("--enable-render-command-trace"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("command trace"), std::string::npos) << r.err;
  EXPECT_GE(line_index(r.err_lines(), "[SDL] SDL_AcquireGPUCommandBuffer"), 0) << r.err;
}

TEST(ApplicationCli, PortsAfterTheSceneLoad) {
  // A studio-link port (the next argument or after "=") listens on its
  // socket, then the main loop runs.
  testkit::TempDir runtime;
  testkit::ProcessOptions listen_options = lose_device_after_frames();
  listen_options.env["XDG_RUNTIME_DIR"] = runtime.path().string();
  for (const std::vector<std::string>& port : {std::vector<std::string>{"--studio-link", "1"},
                                               std::vector<std::string>{"--studio-link=1"}}) {
    std::vector<std::string> args = {cli::fixture("app_game")};
    args.insert(args.end(), port.begin(), port.end());
    const auto link = cli::run(args, listen_options);
    EXPECT_EQ(link.exit_code, 1) << link.err;
    const long listening =
        line_index(link.err_lines(), "studio-link: listening on " + runtime.path().string() + "/tavric/studio-link-1.sock");
    EXPECT_GE(listening, 0) << link.err;
    EXPECT_GT(line_index(link.err_lines(), "[SDL] SDL_AcquireGPUCommandBuffer"), listening) << link.err;
  }
  // Port 0 is no port, and an agent port (1 is the smallest) only says it is disabled: both runs
  // reach the main loop.
  const auto r = cli::run({cli::fixture("app_game"), "--studio-link", "0", "--agent-port", "1"},
                          lose_device_after_frames());
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_TRUE(cli::has_line(r.err_lines(), "agent-attach: disabled in this build")) << r.err;
  EXPECT_EQ(r.err.find("studio-link:"), std::string::npos);
  EXPECT_GE(line_index(r.err_lines(), "[SDL] SDL_AcquireGPUCommandBuffer"), 0) << r.err;
}

TEST(ApplicationCli, SceneOptionNamesTheSceneOfTheBootError) {
  const auto r = cli::run({kHello, "--scene", "scenes/other.json"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err_lines().back(), "[boot] scene_load_failed: startup scene failed to load: scenes/other.json");
  EXPECT_TRUE(cli::has_line(r.err_lines(), "startup scene: scenes/other.json"));
}

// A machine whose display or GPU cannot start stops every run with the
// window host's boot error, tool runs that open no window included (they
// check both before they start without them), and nothing is printed or
// written. Without a display and with no driver asked for, the offscreen
// driver starts and the tool run goes on.
TEST(ApplicationCli, WindowHostFailuresBecomeBootErrors) {
  const std::string display_failed =
      "[boot] display_init_failed: Application::initialize failed (SDL video / window / swapchain)";
  const std::string gpu_failed =
      "[boot] gpu_unsupported: no GPU device this build can use (SDL_CreateGPUDevice failed)";
  struct Machine {
    const char* what;
    std::map<std::string, std::string> env;
    std::vector<std::string> unset_env;
    std::string boot_line;  // empty: the run starts
  };
  const std::vector<Machine> machines = {
      {"an unknown video driver", {{"SDL_VIDEODRIVER", "no-such-driver"}}, {}, display_failed},
      {"no display, the X11 driver asked for", {{"SDL_VIDEODRIVER", "x11"}}, {"DISPLAY", "WAYLAND_DISPLAY"},
       display_failed},
      {"no Vulkan driver", {{"VK_ICD_FILENAMES", "/nonexistent/icd.json"}, {"VK_DRIVER_FILES", "/nonexistent/icd.json"}},
       {}, gpu_failed},
      {"no display, no Vulkan driver",
       {{"VK_ICD_FILENAMES", "/nonexistent/icd.json"}, {"VK_DRIVER_FILES", "/nonexistent/icd.json"}},
       {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, gpu_failed},
      {"no display, no driver asked for", {}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, ""},
  };
  for (const Machine& m : machines) {
    const cli::ProjectCopy hello(kHello);
    const std::string defs = hello.root() + "/out/defs.d.luau";
    const std::vector<std::vector<std::string>> runs = {
        {hello.root()},
        {hello.root(), "--validate"},
        {hello.root(), "--validate", "--all-scenes"},
        {hello.root(), "--dump-typed-defs", defs},
        {hello.root(), "--save-check-fixtures"},
    };
    for (const std::vector<std::string>& args : runs) {
      if (m.boot_line.empty() && args.size() == 1) continue;  // a game run would not end
      SCOPED_TRACE(std::string(m.what) + ": " + (args.size() > 1 ? args[1] : "a game run"));
      testkit::ProcessOptions options;
      options.env = m.env;
      options.unset_env = m.unset_env;
      const auto r = cli::run(args, options);
      if (m.boot_line.empty()) {
        EXPECT_EQ(r.err.find("[boot]"), std::string::npos) << r.err;
        EXPECT_GE(line_index(r.err_lines(), "startup scene:"), 0) << r.err;
        continue;
      }
      EXPECT_EQ(r.exit_code, 1) << r.err;
      ASSERT_FALSE(r.err_lines().empty());
      EXPECT_EQ(r.err_lines().back(), m.boot_line) << r.err;
      // Nothing after the window host is started.
      EXPECT_EQ(line_index(r.err_lines(), "startup scene:"), -1) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_FALSE(std::filesystem::exists(defs));
    }
  }
}

TEST(ApplicationCli, ValidatePrintsItsReport) {
  struct Case {
    std::vector<std::string> args;
    std::string scene;
    bool all_scenes;
    bool loaded;
  };
  const std::vector<Case> cases = {
      {{kHello, "--validate"}, "scenes/main.json", false, true},
      {{kHello, "--validate", "--scene", "scenes/missing.json"}, "scenes/missing.json", false, false},
      {{kHello, "--validate", "--all-scenes"}, "scenes/main.json", true, true},
  };
  for (const Case& c : cases) {
    const cli::ProjectCopy hello(kHello);
    std::vector<std::string> args = c.args;
    args[0] = hello.root();
    const auto r = cli::run(args);
    // The example type-checks clean: the verdict follows the scene.
    EXPECT_EQ(r.exit_code, c.loaded ? 0 : 1) << r.err;
    const auto out = r.out_lines();
    ASSERT_EQ(out.size(), 1u) << r.out;
    const json report = json::parse(out[0]);
    EXPECT_EQ(report["project"], std::filesystem::canonical(hello.root()).string() + "/");
    EXPECT_EQ(report["scene"], c.scene);
    EXPECT_EQ(report["all_scenes"], c.all_scenes);
    EXPECT_EQ(report["loaded"], c.loaded);
    EXPECT_EQ(report["ok"], c.loaded);
    EXPECT_EQ(report["typechecked"], true);
    // A missing scene is the report's one finding, with its path.
    if (c.loaded) {
      EXPECT_EQ(report["diagnostics"], json::array()) << r.out;
    } else {
      ASSERT_EQ(report["diagnostics"].size(), 1u) << r.out;
      EXPECT_EQ(report["diagnostics"][0]["code"], "scene.unreadable");
      EXPECT_EQ(report["diagnostics"][0]["scene"], c.scene);
    }
    // A missing scene in a validate run is reported, not a boot error.
    EXPECT_EQ(r.err.find("[boot]"), std::string::npos) << r.err;
  }
}

TEST(ApplicationCli, SaveFixtureCheckRunsThroughTheApplication) {
  struct Case {
    std::string project;
    int status;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {cli::fixture("app_save"),
       1,
       {"PASS tests/save_fixtures/settings_v1.json (settings v1 -> v1)",
        "FAIL tests/save_fixtures/settings_wrong.json: result != expected",
        "save-check-fixtures: 2 case(s), 1 failure(s)"}},
      // Migrator scripts run on the script host's VM.
      {cli::fixture("save_project"),
       0,
       {"PASS tests/save_fixtures/player_v1.json (player v1 -> v3)", "save-check-fixtures: 4 case(s), 0 failure(s)"}},
      // Nothing to check is a success.
      {cli::fixture("l10n_script"), 0, {"save-check-fixtures: no generated/save_manifest.json — nothing to check"}},
      {kHello, 0, {"save-check-fixtures: no tests/save_fixtures/ — nothing to check"}},
  };
  for (const Case& c : cases) {
    testkit::TempDir saves;
    const auto r = cli::run({c.project, "--save-check-fixtures", "--save-dir", saves.path().string()});
    EXPECT_EQ(r.exit_code, c.status) << c.project << "\n" << r.err;
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(cli::has_line(r.out_lines(), line) || cli::has_line(r.err_lines(), line)) << line << "\n" << r.out;
    }
    EXPECT_TRUE(std::filesystem::is_empty(saves.path()));
  }
}

TEST(ApplicationCli, SaveBootstrapFailuresStopTheStartUp) {
  testkit::TempDir saves;
  const auto r = cli::run({cli::fixture("app_save_broken"), "--save-dir", saves.path().string()});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const std::string last = r.err_lines().back();
  EXPECT_EQ(last.rfind("[boot] save_bootstrap_failed: save_init: bootstrap failed: ", 0), 0u) << last;
  EXPECT_NE(last.find(" — engine aborts (corrupted_error 規律)"), std::string::npos) << last;
  EXPECT_TRUE(std::filesystem::is_empty(saves.path()));
  // Projects whose save manifest reads cleanly go on to the scene.
  for (const char* fixture : {"app_save", "save_project"}) {
    testkit::TempDir dir;
    const auto ok = cli::run({cli::fixture(fixture), "--save-dir", dir.path().string()});
    EXPECT_EQ(ok.err_lines().back(), "[boot] scene_load_failed: startup scene failed to load: scenes/main.json")
        << ok.err;
  }
}

}  // namespace
