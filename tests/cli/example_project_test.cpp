// The bundled example project (examples/hello) runs as a player would run
// it: it validates clean, starts, its script prints while the game loop
// turns, and a SIGTERM (what a desktop sends on log-out) ends it with 0.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_server.h"
#include "cli_helpers.h"
#include "own_x_server.h"
#include "x11_window.h"

extern char** environ;

namespace {

const std::string kExample = cli::example("hello");

struct LiveRun {
  int exit_code = -1;
  int term_signal = 0;
  bool saw_line = false;  // the awaited line came before the deadline
  std::string out;
  std::string err;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// One step of a live run: once stderr holds `wait_for`, `then` runs; when it
// returns false the run is stopped there.
struct Step {
  std::string wait_for;
  std::function<bool(pid_t)> then;
};

// Starts build/tavric and walks `steps` as their texts appear on stderr; after
// the last one it sends SIGTERM and collects the rest. A run that stalls is
// killed at the deadline so the test cannot hang; no fixed sleep decides the
// outcome.
LiveRun run_steps(const std::vector<std::string>& args, const std::vector<Step>& steps,
                  const std::map<std::string, std::string>& extra_env = {}) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) env[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  for (const char* name : {"TAVRIC_PROJECT", "TAVRIC_SAVE_DIR", "TAVRIC_RENDER_HDR", "TAVRIC_RENDER_HDR_OUTPUT",
                           "GAME_ENGINE_ASSET_OVERRIDE_DIR"}) {
    env.erase(name);
  }
  for (const auto& [k, v] : extra_env) env[k] = v;
  env["TAVRIC_NO_BOOT_DIALOG"] = "1";
  testkit::TempDir save_dir;  // the run's saves and logs stay out of the user's folders
  env["TAVRIC_SAVE_DIR"] = save_dir.path().string();
  // A desktop session always has one; without it SDL's Wayland probe prints
  // "error: XDG_RUNTIME_DIR ..." lines that say nothing about the game.
  if (env.count("XDG_RUNTIME_DIR") == 0) env["XDG_RUNTIME_DIR"] = save_dir.path().string();
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);

  const std::string program = testkit::tavric_executable();
  LiveRun run;
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0) return run;
  if (pipe(err_pipe) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return run;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (chdir(save_dir.path().c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);

  // The 3D scene's two seconds of frames (PBR with the reflection) take half
  // a minute on software Vulkan alone; a loaded machine needs the margin.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
  bool terminated = false;
  bool killed = false;
  size_t next = 0;
  size_t searched_from = 0;
  bool stopped_early = false;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_fds = 2;
  while (open_fds > 0) {
    if (!killed && std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      killed = true;
    }
    if (poll(fds, 2, 100) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
    while (!stopped_early && next < steps.size() && run.err.find(steps[next].wait_for, searched_from) != std::string::npos) {
      searched_from = run.err.find(steps[next].wait_for, searched_from) + steps[next].wait_for.size();
      const bool go_on = !steps[next].then || steps[next].then(pid);
      ++next;
      if (!go_on) stopped_early = true;
    }
    if (!terminated && (next == steps.size() || stopped_early)) {
      run.saw_line = true;
      kill(pid, SIGTERM);
      terminated = true;
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.term_signal = WTERMSIG(status);
  return run;
}

LiveRun run_until(const std::vector<std::string>& args, const std::string& wait_for,
                  const std::map<std::string, std::string>& extra_env = {}) {
  return run_steps(args, {{wait_for, nullptr}}, extra_env);
}

// Presses and releases a key (Space unless named) in the window of process
// `pid` on the X server of DISPLAY through XTest. False when the libraries,
// the server or the window are not there.
bool press_key_in_window_of(pid_t pid, const char* key = "space") {
  x11_test::Window window(pid);
  return window.press_key(key);
}

// Every diagnostic line that is not a warning: a JSON line with a "code" and
// no "severity":"warning".
std::vector<std::string> error_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.empty() || line[0] != '{') continue;
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded()) {
      out.push_back("unparsable: " + line);
      continue;
    }
    if (!j.is_object() || !j.contains("code")) continue;
    if (j.value("severity", std::string()) == "warning") continue;
    out.push_back(line);
  }
  return out;
}

// Plain-text failures of the script host and the loader.
std::vector<std::string> script_failures(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.rfind("Script ", 0) == 0 || line.rfind("error", 0) == 0 || line.find("[luau] error") != std::string::npos ||
        line.find("stack traceback") != std::string::npos || line.find("failed to load") != std::string::npos) {
      out.push_back(line);
    }
  }
  return out;
}

void expect_clean_run(const LiveRun& r) {
  const std::vector<std::string> lines = lines_of(r.err);
  EXPECT_TRUE(r.saw_line) << r.err;
  EXPECT_EQ(r.term_signal, 0) << r.err;
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(error_lines(lines), std::vector<std::string>{}) << r.err;
  EXPECT_EQ(script_failures(lines), std::vector<std::string>{}) << r.err;
  // Ready found its sibling by path; Process moved it frame after frame.
  EXPECT_TRUE(cli::has_line(lines, "[luau] hello: ready\tHero\tOrbiter")) << r.err;
  // BigInteger is there in every game run: 1.5e21 * 2 in the short English form.
  EXPECT_TRUE(cli::has_line(lines, "[luau] hello: coins\t3Sx")) << r.err;
  EXPECT_TRUE(cli::has_line(lines, "[luau] hello: orbiting\t30\ttrue")) << r.err;
  // The project's bloom (the coin's glow) is drawn, not reported as missing.
  EXPECT_EQ(r.err.find("bloom is switched on but not built"), std::string::npos) << r.err;
}

// The crate drops onto the ground (a static body whose top is at y = 150)
// and comes to rest on it, half its 16-unit height above.
TEST(ExampleProject, TheCrateFallsAndRestsOnTheGround) {
  const LiveRun r = run_until({"--project", kExample, "--headless"}, "hello: crate resting");
  EXPECT_TRUE(r.saw_line) << r.err;
  EXPECT_TRUE(cli::has_line(lines_of(r.err), "[luau] hello: crate resting\t142")) << r.err;
  EXPECT_EQ(error_lines(lines_of(r.err)), std::vector<std::string>{}) << r.err;
}

// The hero patrols the ground as a character body and walks through both
// pickups, which are areas: each says so once, shows a toast and frees
// itself. The first toast has gone when the second comes, so both are the
// only toast of their time.
TEST(ExampleProject, TheHeroCollectsBothPickups) {
  const LiveRun r = run_until({"--project", kExample, "--headless"}, "hello: hud score\t20");
  EXPECT_TRUE(r.saw_line) << r.err;
  const std::vector<std::string> lines = lines_of(r.err);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[luau] hello: picked\tGem"), 1) << r.err;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[luau] hello: picked\tCoin"), 1) << r.err;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[luau] hello: toast\ttoast_1"), 2) << r.err;
  EXPECT_EQ(script_failures(lines), std::vector<std::string>{}) << r.err;
}

// Each pickup banks a coin in the saved wallet; the hero watches that save
// section and publishes the score in UI.state, which the HUD follows: one
// line of each per pickup, in that order, and the wallet is saved at exit.
TEST(ExampleProject, TheHudScoreFollowsTheSavedWallet) {
  const LiveRun r = run_until({"--project", kExample, "--headless"}, "hello: hud score\t20");
  EXPECT_TRUE(r.saw_line) << r.err;
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r.err);
  const std::vector<std::string> expected = {
      "[luau] hello: hud score\t0",   "[luau] hello: picked\tGem", "[luau] hello: wallet\t1",
      "[luau] hello: hud score\t10", "[luau] hello: picked\tCoin", "[luau] hello: wallet\t2",
      "[luau] hello: hud score\t20"};
  std::vector<std::string> seen;
  for (const std::string& l : lines) {
    if (std::find(expected.begin(), expected.end(), l) != expected.end()) seen.push_back(l);
  }
  EXPECT_EQ(seen, expected) << r.err;
  // The hero also writes the HUD's score text and keeps one coin chip per
  // banked coin (UI.update_list of a component).
  for (const char* l :
       {"[luau] hello: hud text\t0\t0", "[luau] hello: hud text\t10\t1", "[luau] hello: hud text\t20\t2"})
    EXPECT_EQ(std::count(lines.begin(), lines.end(), l), 1) << l << "\n" << r.err;
  EXPECT_EQ(script_failures(lines), std::vector<std::string>{}) << r.err;
  EXPECT_EQ(r.err.find("[StateBinding]"), std::string::npos) << r.err;
  // Its first frame dumps the laid-out HUD once, the panel at its insets;
  // each toast (one per pickup) dumps its own document once after it.
  const std::string header = "UI: viewport 320x180, first frame layout:";
  EXPECT_EQ(std::count(lines.begin(), lines.end(), header),
            1 + std::count(lines.begin(), lines.end(), "[luau] hello: toast\ttoast_1"))
      << r.err;
  const auto at = std::find(lines.begin(), lines.end(), header);
  ASSERT_GE(lines.end() - at, 4) << r.err;
  EXPECT_EQ(at[1], "<UIRoot> [0,0 320x180]");
  EXPECT_EQ(at[2].rfind("  <UIPanel id=\"score-panel\" class=\"panel\"> [6,6 ", 0), 0u) << at[2];
  EXPECT_EQ(at[3], "    <UIImage class=\"icon\"> [6,3 10x10]");
  EXPECT_EQ(at[4].rfind("    <UIText id=\"score-label\">Score [", 0), 0u) << at[4];
}

// The HUD's label takes its text from the locale: French with --locale fr.
TEST(ExampleProject, TheHudLabelFollowsTheLocale) {
  const LiveRun r = run_until({"--project", kExample, "--headless", "--locale", "fr"}, "id=\"score\">");
  EXPECT_TRUE(r.saw_line) << r.err;
  EXPECT_NE(r.err.find("\n    <UIText id=\"score-label\">Points ["), std::string::npos) << r.err;
}

// The emitters run: each pickup bursts the sparkle where it was and the
// resting crate kicks up dust; the scripts read back the live counts.
TEST(ExampleProject, ItsEmittersBurstWhereThingsHappen) {
  const LiveRun r = run_until({"--project", kExample, "--headless"}, "hello: sparkle\tCoin");
  EXPECT_TRUE(r.saw_line) << r.err;
  const std::vector<std::string> lines = lines_of(r.err);
  EXPECT_TRUE(cli::has_line(lines, "[luau] hello: dust\t10")) << r.err;
  for (const char* pickup : {"Coin", "Gem"}) {
    const std::string prefix = std::string("[luau] hello: sparkle\t") + pickup + "\t";
    const auto it = std::find_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    ASSERT_NE(it, lines.end()) << pickup << "\n" << r.err;
    // 16 of its own, plus what is left of the other pickup's sparkle (a pool of 32).
    const int count = std::stoi(it->substr(prefix.size()));
    EXPECT_GE(count, 16) << *it;
    EXPECT_LE(count, 32) << *it;
  }
  EXPECT_EQ(script_failures(lines), std::vector<std::string>{}) << r.err;
}

// The rope's script rewrites its points every frame and the camera eases its
// zoom in: both say so once, after half a second.
TEST(ExampleProject, TheRopeSwaysAndTheCameraEasesIn) {
  const LiveRun r = run_until({"--project", kExample, "--headless"}, "hello: camera easing in");
  EXPECT_TRUE(r.saw_line) << r.err;
  const std::vector<std::string> lines = lines_of(r.err);
  EXPECT_TRUE(cli::has_line(lines, "[luau] hello: rope swaying\ttrue")) << r.err;
  EXPECT_TRUE(cli::has_line(lines, "[luau] hello: camera easing in\ttrue")) << r.err;
  EXPECT_EQ(script_failures(lines), std::vector<std::string>{}) << r.err;
}

// The error lines of a 3D scene's run. The first frame may report the
// pipelines it waited for while loading; that is timing, not a fault in the
// scene.
std::vector<std::string> scene_errors(const std::vector<std::string>& lines) {
  std::vector<std::string> errors = error_lines(lines);
  std::erase_if(errors, [](const std::string& l) { return l.find("\"render3d.pipeline.created\"") != std::string::npos; });
  return errors;
}

// The first 3D scene: a current camera, a textured primitive box and a
// glTF plant that sways, all built without a diagnostic.
TEST(ExampleProject, TheHello3DSceneBuildsItsMeshes) {
  const LiveRun r = run_until({"--project", kExample, "--headless", "--scene", "scenes/hello3d.json"},
                              "hello3d: first frame");
  EXPECT_TRUE(r.saw_line) << r.err;
  const std::vector<std::string> lines = lines_of(r.err);
  EXPECT_EQ(scene_errors(lines), std::vector<std::string>{}) << r.err;
  EXPECT_EQ(script_failures(lines), std::vector<std::string>{}) << r.err;
  EXPECT_EQ(r.err.find("is not built in yet"), std::string::npos) << r.err;
}

// A plain run of the 2D example shows the HUD's laid-out tree on its first
// frame, once: the HUD is drawn every frame of the run, past both pickups.
TEST(ExampleProject, APlainRunDumpsTheHudLayoutOnce) {
  const LiveRun r = run_until({"--project", kExample, "--headless"}, "hello: hud score\t20");
  EXPECT_TRUE(r.saw_line) << r.err;
  int hud_dumps = 0;
  for (const std::string& l : lines_of(r.err)) hud_dumps += l.rfind("    <UIText id=\"score-label\">", 0) == 0;
  EXPECT_EQ(hud_dumps, 1) << r.err;
  EXPECT_NE(r.err.find("UI: viewport 320x180, first frame layout:"), std::string::npos) << r.err;
}

// The meadow is a streamed world: its cells stand around the flying camera
// (collision read to 48 m, visual to 96 m over 32 m cells, two rows deep).
TEST(ExampleProject, TheMeadowStreamsItsCellsAroundTheCamera) {
  const LiveRun r = run_until({"--project", kExample, "--headless", "--scene", "scenes/meadow.json"},
                              "hello: meadow at");
  EXPECT_TRUE(r.saw_line) << r.err;
  const std::vector<std::string> lines = lines_of(r.err);
  EXPECT_EQ(scene_errors(lines), std::vector<std::string>{}) << r.err;
  EXPECT_EQ(script_failures(lines), std::vector<std::string>{}) << r.err;
  int collision = 0;
  int visual = 0;
  for (const std::string& line : lines) {
    if (std::sscanf(line.c_str(), "[luau] hello: meadow at %*d: %d collision and %d visual cells", &collision,
                    &visual) == 2)
      break;
  }
  // Never the whole strip of 32, never nothing under the camera.
  EXPECT_GE(collision, 2) << r.err;
  EXPECT_GT(visual, collision) << r.err;
  EXPECT_LT(visual, 32) << r.err;
}

// The crate is a rigid body over a static floor: two seconds in, it has
// fallen from 2.5 m and rests on the floor, half its size above it.
TEST(ExampleProject, TheHello3DCrateFallsAndRests) {
  const LiveRun r = run_until({"--project", kExample, "--headless", "--scene", "scenes/hello3d.json"},
                              "hello3d: crate y ");
  ASSERT_TRUE(r.saw_line) << r.err;
  double y = -1, speed = -1;
  for (const std::string& l : lines_of(r.err)) {
    const size_t at = l.find("hello3d: crate y ");
    if (at != std::string::npos) std::sscanf(l.c_str() + at, "hello3d: crate y %lf speed %lf", &y, &speed);
  }
  EXPECT_NEAR(y, 0.5, 0.05) << r.err;
  EXPECT_LT(speed, 0.05) << r.err;
  EXPECT_EQ(script_failures(lines_of(r.err)), std::vector<std::string>{}) << r.err;
}

// The skinned walker on the sloped box: its leg IK puts both ankles on the
// targets on the slope while its script blends idle, walk and run by a
// changing speed and counts the footstep markers of the blend.
TEST(ExampleProject, TheHello3DWalkerPlantsBothFeetOnTheSlopeAndStepsToItsGait) {
  const LiveRun r = run_until({"--project", kExample, "--headless", "--scene", "scenes/hello3d.json"},
                              "hello3d: walker gait ");
  ASSERT_TRUE(r.saw_line) << r.err;
  double left = -1, right = -1, speed = -1;
  int steps = -1;
  for (const std::string& l : lines_of(r.err)) {
    const size_t at = l.find("hello3d: walker ankles ");
    if (at != std::string::npos) std::sscanf(l.c_str() + at, "hello3d: walker ankles %lf %lf", &left, &right);
    const size_t gait = l.find("hello3d: walker gait ");
    if (gait != std::string::npos) std::sscanf(l.c_str() + gait, "hello3d: walker gait steps %d at %lf", &steps, &speed);
  }
  // Three seconds of a speed rising from 0 toward 4 m/s: a few steps, none
  // while standing at the start.
  EXPECT_GE(steps, 2) << r.err;
  EXPECT_LE(steps, 12) << r.err;
  EXPECT_GT(speed, 1.0) << r.err;
  EXPECT_EQ(r.err.find("\"anim."), std::string::npos) << r.err;
  EXPECT_GE(left, 0.0) << r.err;
  EXPECT_LT(left, 0.005) << r.err;
  EXPECT_GE(right, 0.0) << r.err;
  EXPECT_LT(right, 0.005) << r.err;
  EXPECT_EQ(r.err.find("\"ik."), std::string::npos) << r.err;
  EXPECT_EQ(script_failures(lines_of(r.err)), std::vector<std::string>{}) << r.err;
}

// The walker's cloak chain swings against its spine while the gait speeds
// up, every chain and collider resolving.
TEST(ExampleProject, TheHello3DWalkersCloakSwings) {
  const LiveRun r = run_until({"--project", kExample, "--headless", "--scene", "scenes/hello3d.json"},
                              "hello3d: cloak swing ");
  ASSERT_TRUE(r.saw_line) << r.err;
  double swing = -1;
  for (const std::string& l : lines_of(r.err)) {
    const size_t at = l.find("hello3d: cloak swing ");
    if (at != std::string::npos) std::sscanf(l.c_str() + at, "hello3d: cloak swing %lf", &swing);
  }
  EXPECT_GT(swing, 0.05) << r.err;  // a stiff cloak moves about 0.02 with the spine
  EXPECT_LT(swing, 0.6) << r.err;  // hanging from the shoulders, never flung off
  EXPECT_EQ(r.err.find("\"spring."), std::string::npos) << r.err;
  EXPECT_EQ(script_failures(lines_of(r.err)), std::vector<std::string>{}) << r.err;
}

TEST(ExampleProject, ValidatesWithoutErrors) {
  testkit::TempDir runtime_dir;
  testkit::ProcessOptions options;
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) options.env["XDG_RUNTIME_DIR"] = runtime_dir.path().string();
  const cli::ProjectCopy example(kExample);
  const testkit::ProcessResult r = cli::run({"--project", example.root(), "--validate", "--all-scenes"}, options);
  EXPECT_EQ(error_lines(r.err_lines()), std::vector<std::string>{}) << r.err;
  EXPECT_EQ(script_failures(r.err_lines()), std::vector<std::string>{}) << r.err;
  // The report is the one JSON line on stdout; only warnings may be in it.
  const std::vector<nlohmann::json> reports = cli::json_lines(r.out_lines());
  ASSERT_EQ(reports.size(), 1u) << r.out;
  const nlohmann::json& report = reports[0];
  EXPECT_EQ(report.value("loaded", false), true) << r.out;
  ASSERT_TRUE(report.contains("diagnostics") && report["diagnostics"].is_array()) << r.out;
  for (const auto& d : report["diagnostics"]) {
    EXPECT_EQ(d.value("severity", std::string()), "warning") << d.dump();
  }
  EXPECT_EQ(report.value("ok", false), true) << r.out;
  EXPECT_EQ(r.exit_code, 0) << r.out;
}

TEST(ExampleProject, HeadlessRunPrintsAndStopsCleanly) {
  const LiveRun r = run_until({"--project", kExample, "--headless"}, "hello: orbiting");
  expect_clean_run(r);
  // The ground is a tile map of 20 x 2 cells over the example's own tile set.
  EXPECT_NE(r.err.find("[tilemap] node='Look' chunks=1 cells=40 build_ms="), std::string::npos) << r.err;
}

// The sky's fade-in is a tween sequence: its closing callback prints (on a
// slow machine before the orbit's frame 30, so that line is not awaited).
TEST(ExampleProject, TheSkyFadesInThroughASequence) {
  const LiveRun r = run_until({"--project", kExample, "--headless"}, "hello: sky in");
  const std::vector<std::string> lines = lines_of(r.err);
  EXPECT_TRUE(r.saw_line) << r.err;
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(error_lines(lines), std::vector<std::string>{}) << r.err;
  EXPECT_EQ(script_failures(lines), std::vector<std::string>{}) << r.err;
  EXPECT_TRUE(cli::has_line(lines, "[luau] hello: sky in")) << r.err;
}

TEST(ExampleProject, ItsMixerHasMusicWithReverbSfxAndVoiceDuckingMusic) {
  const LiveRun r = run_until({"--project", kExample, "--headless", "--offline-audio"}, "hello: orbiting");
  expect_clean_run(r);
  EXPECT_TRUE(cli::has_line(
      lines_of(r.err),
      "AudioServer: initialised (sample_rate=48000, channels=2, buses=3, ducks=1, max_voices=0, offline)"))
      << r.err;
}

// The hop's sound (assets/sfx/jump.wav, made by make_jump.py beside it) is a
// short sound the mixer plays on Sfx, as the hero script asks with Audio.play.
TEST(ExampleProject, ItsJumpSoundPlaysOnSfx) {
  game::AudioConfig config;
  game::AudioBusConfig sfx;
  sfx.name = "Sfx";
  config.buses.push_back(sfx);
  game::AudioServer server;
  ASSERT_TRUE(server.initialize(config, {}, 0, true));
  ASSERT_TRUE(server.play_oneshot(kExample + "/assets/sfx/jump.wav", 0.5f, "Sfx"));
  std::vector<float> mix(4800 * 2);
  double peak = 0;
  for (int block = 0; block < 20; ++block) {
    server.render_offline(mix.data(), 4800);
    for (float v : mix) peak = std::max(peak, static_cast<double>(std::abs(v)));
  }
  EXPECT_GT(peak, 0.05);
  server.update(0.001f);
  EXPECT_EQ(server.live_voice_count(), 0) << "2 s later the hop has ended and was reaped";
  std::ifstream hero(kExample + "/scripts/hero.luau");
  std::stringstream text;
  text << hero.rdbuf();
  EXPECT_NE(text.str().find("Audio.play(\"assets/sfx/jump.wav\", { bus = \"Sfx\" })"), std::string::npos);
}

// In a window the project's "jump" action takes Space: the hero hops and
// lands again.
TEST(ExampleProject, WindowedRunPrintsJumpsAndStopsCleanly) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY: the windowed run needs an X server";
  x11_test::OwnXServer own_display;  // XTest input must reach this test's window alone
  bool pressed = false;
  const LiveRun r = run_steps({"--project", kExample}, {{"hello: orbiting",
                                                         [&](pid_t pid) {
                                                           pressed = press_key_in_window_of(pid);
                                                           return pressed;
                                                         }},
                                                        {"hello: landed", nullptr}});
  expect_clean_run(r);
  if (!pressed) GTEST_SKIP() << "XTest or the window's _NET_WM_PID is not available: Space was not pressed";
  const std::vector<std::string> lines = lines_of(r.err);
  EXPECT_TRUE(cli::has_line(lines, "[luau] hello: jump")) << r.err;
  EXPECT_TRUE(cli::has_line(lines, "[luau] hello: landed")) << r.err;
}

// The menu's texts come through the project's catalogues; a missing key is
// asked every frame but reported once.
TEST(ExampleProject, ItsMenuTextsResolveInEnglishAndAMissingKeyIsReportedOnce) {
  const LiveRun r = run_until({"--project", kExample, "--headless"}, "hello: orbiting");
  expect_clean_run(r);
  const std::vector<std::string> lines = lines_of(r.err);
  EXPECT_TRUE(cli::has_line(lines, "[luau] hello: texts\tStart\t1,000 items\t\u27E6menu.nope\u27E7")) << r.err;
  int missing = 0;
  for (const std::string& l : lines) missing += l == "[l10n] missing key=menu.nope locale=en (no catalog entry)";
  EXPECT_EQ(missing, 1) << r.err;
}

// In a window L switches the locale to French: the callback hears it on the
// frame after the switch, with the French text.
TEST(ExampleProject, TheLKeySwitchesTheLocaleToFrench) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY: the windowed run needs an X server";
  x11_test::OwnXServer own_display;  // XTest input must reach this test's window alone
  bool pressed = false;
  const LiveRun r = run_steps({"--project", kExample}, {{"hello: orbiting",
                                                         [&](pid_t pid) {
                                                           pressed = press_key_in_window_of(pid, "l");
                                                           return pressed;
                                                         }},
                                                        {"hello: locale", nullptr}});
  expect_clean_run(r);
  if (!pressed) GTEST_SKIP() << "XTest or the window's _NET_WM_PID is not available: L was not pressed";
  const std::vector<std::string> lines = lines_of(r.err);
  EXPECT_TRUE(cli::has_line(lines, "[luau] hello: switching to\tfr")) << r.err;
  EXPECT_TRUE(cli::has_line(lines, "[l10n] locale change en -> fr")) << r.err;
  EXPECT_TRUE(cli::has_line(lines, "[luau] hello: locale\tfr\tD\u00e9marrer")) << r.err;
}

// B turns the 3D hero's board fully toward the camera: the script's write
// reads back through the member.
TEST(ExampleProject, TheBKeyTurnsTheHello3DHeroTowardTheCamera) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY: the windowed run needs an X server";
  x11_test::OwnXServer own_display;  // XTest input must reach this test's window alone
  bool pressed = false;
  const LiveRun r = run_steps({"--project", kExample, "--scene", "scenes/hello3d.json"},
                              {{"hello3d: first frame",
                                [&](pid_t pid) {
                                  pressed = press_key_in_window_of(pid, "b");
                                  return pressed;
                                }},
                               {"hello3d: hero billboard", nullptr}});
  if (!pressed) GTEST_SKIP() << "XTest or the window's _NET_WM_PID is not available: B was not pressed";
  const std::vector<std::string> lines = lines_of(r.err);
  EXPECT_TRUE(cli::has_line(lines, "[luau] hello3d: hero billboard enabled")) << r.err;
  EXPECT_EQ(script_failures(lines), std::vector<std::string>{}) << r.err;
}

// F2 shows the physics shapes over the game: the window gains pixels of the
// overlay's bright green that were not there before the key.
TEST(ExampleProject, TheF2KeyShowsTheColliders) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY: the windowed run needs an X server";
  x11_test::OwnXServer own_display;  // XTest input must reach this test's window alone
  const auto overlay = [](int r, int g, int b) { return g > 225 && r < 170 && b > 80 && b < 210; };
  int before = -1, after = -1;
  bool pressed = false;
  const LiveRun r = run_steps({"--project", kExample}, {{"hello: orbiting", [&](pid_t pid) {
                                                           x11_test::Window reader(pid);
                                                           if (!reader.usable()) return false;
                                                           std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                                           const x11_test::Grab a = reader.grab();
                                                           if (a.empty()) return false;
                                                           before = a.count(0, 0, a.width, a.height, overlay);
                                                           pressed = reader.press_key("F2");
                                                           // A loaded machine may take a few frames to show it.
                                                           const auto deadline =
                                                               std::chrono::steady_clock::now() + std::chrono::seconds(10);
                                                           do {
                                                             std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                                             const x11_test::Grab b = reader.grab();
                                                             if (b.empty()) return false;
                                                             after = b.count(0, 0, b.width, b.height, overlay);
                                                           } while (after <= before + 40 && std::chrono::steady_clock::now() < deadline);
                                                           return true;
                                                         }}});
  expect_clean_run(r);
  if (!pressed || before < 0) GTEST_SKIP() << "XTest, Composite or the window is not available";
  EXPECT_GT(after, before + 40) << "overlay pixels before F2: " << before << ", after: " << after;
}

// In editor mode the editor takes Escape: the run goes on (it is stopped
// by the signal a second later) and no script of the example runs.
TEST(ExampleProject, EditorModeKeepsRunningAfterEscape) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY: the windowed run needs an X server";
  x11_test::OwnXServer own_display;  // XTest input must reach this test's window alone
  bool pressed = false;
  const LiveRun r = run_steps({"--project", kExample, "--editor"},
                              {{"editor mode: scripts off, paused", [&](pid_t pid) {
                                  pressed = press_key_in_window_of(pid, "Escape");
                                  std::this_thread::sleep_for(std::chrono::seconds(1));
                                  return true;
                                }}});
  if (!pressed) GTEST_SKIP() << "XTest or the window's _NET_WM_PID is not available: Escape was not pressed";
  const std::vector<std::string> lines = lines_of(r.err);
  EXPECT_TRUE(cli::has_line(lines, "SIGTERM received: shutting down")) << r.err;
  EXPECT_EQ(r.term_signal, 0) << r.err;
  EXPECT_EQ(r.err.find("[luau] hello"), std::string::npos) << r.err;
}

// In editor mode the tree is paused: what the window shows does not change
// from one second to the next.
TEST(ExampleProject, EditorModeShowsAStillPicture) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY: the windowed run needs an X server";
  std::vector<unsigned long> first, second;
  const LiveRun r = run_steps({"--project", kExample, "--editor"},
                              {{"editor mode: scripts off, paused", [&](pid_t pid) {
                                  // the first frames are presented by then
                                  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                                  x11_test::Window reader(pid);
                                  if (!reader.usable()) return true;
                                  // Frames presented into the redirected window: until
                                  // one is, the window may be blank or a part another
                                  // window covered stale, and a loaded machine can take
                                  // a while to draw one. The picture must settle (two
                                  // grabs half a second apart agree, and it is not one
                                  // flat colour) within a few tries.
                                  auto flat = [](const std::vector<unsigned long>& p) {
                                    return std::all_of(p.begin(), p.end(),
                                                       [&](unsigned long v) { return v == p.front(); });
                                  };
                                  std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                  first = reader.grab().pixels;
                                  for (int i = 0; i < 12; ++i) {
                                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                    std::vector<unsigned long> next = reader.grab().pixels;
                                    const bool settled = next == first && !flat(next);
                                    first = std::move(next);
                                    if (settled) break;
                                  }
                                  std::this_thread::sleep_for(std::chrono::seconds(1));
                                  second = reader.grab().pixels;
                                  return true;
                                }}});
  if (first.empty()) GTEST_SKIP() << "the window could not be read back (no X server, Composite or window)";
  EXPECT_EQ(r.term_signal, 0) << r.err;
  ASSERT_EQ(first.size(), second.size());
  size_t differing = 0;
  for (size_t i = 0; i < first.size(); ++i) differing += first[i] != second[i] ? 1 : 0;
  EXPECT_EQ(differing, 0u) << "of " << first.size() << " pixels";
}

// In a window P opens the pause screen above the scene.
TEST(ExampleProject, ThePKeyOpensThePauseScreen) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY: the windowed run needs an X server";
  x11_test::OwnXServer own_display;  // XTest input must reach this test's window alone
  bool pressed = false;
  const LiveRun r = run_steps({"--project", kExample}, {{"hello: orbiting",
                                                         [&](pid_t pid) {
                                                           pressed = press_key_in_window_of(pid, "p");
                                                           return pressed;
                                                         }},
                                                        {"hello: paused", nullptr}});
  expect_clean_run(r);
  if (!pressed) GTEST_SKIP() << "XTest or the window's _NET_WM_PID is not available: P was not pressed";
  EXPECT_TRUE(cli::has_line(lines_of(r.err), "[luau] hello: paused")) << r.err;
}

// In a real window Escape sent with XTest closes the open modal with the
// reason "escape" and the run goes on; the next Escape, with no layer left
// to close, ends the run by itself with status 0.
TEST(UiLayersWindow, EscapeClosesTheModalThenTheNextEscapeEndsTheRun) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY: the windowed run needs an X server";
  x11_test::OwnXServer own_display;  // XTest input must reach this test's window alone
  bool pressed = false;
  bool exited_alone = false;
  int own_status = -1;
  const LiveRun r = run_steps({"--project", cli::fixture("ui_layers_window")},
                              {{"pause: modal open\ttrue",
                                [&](pid_t pid) {
                                  pressed = press_key_in_window_of(pid, "Escape");
                                  return pressed;
                                }},
                               {"pause: still running\ttrue", [&](pid_t pid) {
                                  // Looks without reaping: run_steps collects the status.
                                  // Now and then the X server loses a fake key's release
                                  // and SDL takes the next press for a repeat (which the
                                  // rule swallows, as it must): press again then.
                                  for (int i = 0; i < 100 && !exited_alone; ++i) {
                                    siginfo_t info{};
                                    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                                        info.si_pid == pid) {
                                      exited_alone = true;
                                      own_status = info.si_code == CLD_EXITED ? info.si_status : -1;
                                      break;
                                    }
                                    if (i % 30 == 0 && !press_key_in_window_of(pid, "Escape") && i == 0) return false;
                                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                  }
                                  return true;
                                }}});
  if (!pressed) GTEST_SKIP() << "XTest or the window's _NET_WM_PID is not available: Escape was not pressed";
  const std::vector<std::string> lines = lines_of(r.err);
  EXPECT_TRUE(cli::has_line(lines, "[luau] pause: on_close\tescape")) << r.err;
  EXPECT_TRUE(cli::has_line(lines, "[luau] pause: still running\ttrue")) << r.err;
  EXPECT_TRUE(exited_alone) << "the second Escape did not end the run\n" << r.err;
  EXPECT_EQ(own_status, 0) << r.err;
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
