// A UI document on screen as a player sees it: build/tavric runs a fixture
// project in a window on the test X server; its HUD card (a red box with a
// blue border and a line of white text) shows where the document puts it,
// and a WorldUI plate (green) stays over a moving yellow square. The window
// is read back through libX11, loaded at run time so the suite needs no X
// development files.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli_helpers.h"
#include "x11_window.h"

extern char** environ;

namespace {

using x11_test::Grab;
using WindowReader = x11_test::Window;

// The mean x of the pixels of row y close to a colour; -1 when none.
double mean_x_of(const Grab& g, unsigned y, int rr, int gg, int bb) {
  double sum = 0;
  int n = 0;
  for (unsigned x = 0; x < g.width; ++x) {
    if (g.is(x, y, rr, gg, bb)) {
      sum += x;
      ++n;
    }
  }
  return n > 0 ? sum / n : -1;
}

struct LiveRun {
  int exit_code = -1;
  bool saw_line = false;
  std::string err;
};

// Runs build/tavric with `args`; once stderr holds `wait_for`, `then` runs
// with the process id, and the run is ended with SIGTERM. Killed at a 60 s
// deadline so a stalled run cannot hang the suite.
LiveRun run_until(const std::vector<std::string>& args, const std::string& wait_for,
                  const std::function<void(pid_t)>& then) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) env[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  for (const char* name : {"TAVRIC_PROJECT", "TAVRIC_SAVE_DIR", "TAVRIC_RENDER_HDR", "TAVRIC_RENDER_HDR_OUTPUT"})
    env.erase(name);
  env["TAVRIC_NO_BOOT_DIALOG"] = "1";
  testkit::TempDir dir;
  env["TAVRIC_SAVE_DIR"] = dir.path().string();
  if (env.count("XDG_RUNTIME_DIR") == 0) env["XDG_RUNTIME_DIR"] = dir.path().string();
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);

  LiveRun run;
  const std::string program = testkit::tavric_executable();
  int err_pipe[2];
  if (pipe(err_pipe) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
    }
    dup2(err_pipe[1], 2);
    close(err_pipe[0]);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(err_pipe[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool killed = false, terminated = false;
  pollfd fd{err_pipe[0], POLLIN, 0};
  for (;;) {
    if (!killed && std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      killed = true;
    }
    if (poll(&fd, 1, 100) < 0) break;
    if ((fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buf[4096];
      const ssize_t n = read(fd.fd, buf, sizeof buf);
      if (n <= 0) break;
      run.err.append(buf, static_cast<size_t>(n));
    }
    if (!terminated && run.err.find(wait_for) != std::string::npos) {
      run.saw_line = true;
      if (then) then(pid);
      kill(pid, SIGTERM);
      terminated = true;
    }
  }
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

TEST(UiDrawCli, TheHudCardAndAWorldPlateShowInTheWindow) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY: the windowed run needs an X server";
  Grab first, second;
  const LiveRun r = run_until({"--project", cli::fixture("ui_draw")}, "ui_draw: frame 30", [&](pid_t pid) {
    WindowReader reader(pid);
    if (!reader.usable()) return;
    // Until a frame is presented into the redirected window, a part another
    // window covered may be stale; a loaded machine can take a while to draw
    // one. A frame has come once the window is its size and the card's
    // middle is drawn (checked again, with the rest, below).
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      first = reader.grab();
      if (first.width == 320 && first.height == 180 && first.is(80, 64, 255, 0, 0)) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    second = reader.grab();
  });
  ASSERT_TRUE(r.saw_line) << r.err;
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find("UI clip nesting"), std::string::npos) << r.err;
  if (first.pixels.empty() || second.pixels.empty())
    GTEST_SKIP() << "the window could not be read back (no Composite or window)";
  ASSERT_EQ(first.width, 320u);
  ASSERT_EQ(first.height, 180u);

  // The card: 120 x 50 at (20, 20), a 2-pixel blue border, red inside, and
  // outside it the cleared (dark) screen.
  EXPECT_TRUE(first.is(80, 64, 255, 0, 0)) << std::hex << first.at(80, 64);
  EXPECT_TRUE(first.is(135, 40, 255, 0, 0)) << std::hex << first.at(135, 40);
  EXPECT_TRUE(first.is(21, 45, 0, 0, 255)) << std::hex << first.at(21, 45);
  EXPECT_TRUE(first.is(138, 45, 0, 0, 255)) << std::hex << first.at(138, 45);
  EXPECT_FALSE(first.is(150, 45, 255, 0, 0)) << std::hex << first.at(150, 45);
  EXPECT_FALSE(first.is(80, 75, 255, 0, 0)) << std::hex << first.at(80, 75);
  // The text: white glyph pixels in its line box (30..130 x 30..54), none
  // below it.
  int text = 0, below = 0;
  for (unsigned y = 30; y < 54; ++y)
    for (unsigned x = 30; x < 130; ++x) text += first.is(x, y, 255, 255, 255, 40);
  for (unsigned y = 58; y < 66; ++y)
    for (unsigned x = 30; x < 130; ++x) below += first.is(x, y, 255, 255, 255, 40);
  EXPECT_GT(text, 40);
  EXPECT_EQ(below, 0);

  // The gradient bar runs from red to blue; the veil is white at half
  // opacity over the cleared screen.
  EXPECT_GT(first.r(22, 95), 220) << std::hex << first.at(22, 95);
  EXPECT_LT(first.b(22, 95), 40) << std::hex << first.at(22, 95);
  EXPECT_GT(first.b(137, 95), 220) << std::hex << first.at(137, 95);
  EXPECT_LT(first.r(137, 95), 40) << std::hex << first.at(137, 95);
  EXPECT_GT(first.r(80, 95), 60) << std::hex << first.at(80, 95);
  EXPECT_GT(first.b(80, 95), 60) << std::hex << first.at(80, 95);
  const int veil = first.g(30, 120), clear = first.g(60, 120);
  EXPECT_GT(veil, clear + 60) << std::hex << first.at(30, 120) << " over " << first.at(60, 120);
  EXPECT_LT(veil, 235) << std::hex << first.at(30, 120);

  // The plate (rows 94..108) is centred over the square (rows 112..128) in
  // both pictures, and both moved right between them.
  for (const Grab* g : {&first, &second}) {
    const double plate = mean_x_of(*g, 100, 0, 255, 0);
    const double square = mean_x_of(*g, 120, 255, 255, 0);
    ASSERT_GE(plate, 0);
    ASSERT_GE(square, 0);
    EXPECT_NEAR(plate, square, 1.5);
  }
  EXPECT_GT(mean_x_of(second, 100, 0, 255, 0), mean_x_of(first, 100, 0, 255, 0) + 5);
}

}  // namespace

namespace {

// A HUD built from components: the status panel's script prints its props;
// a scene script spawns a card, keeps a list of three chips (the second
// update spawns nothing), rewrites the panel's text, marks it hot (green)
// and colours the card yellow through a custom property.
TEST(UiDrawCli, ComponentsAndScriptChangesShowInTheWindow) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY: the windowed run needs an X server";
  Grab grab;
  const auto read_window = [&](pid_t pid) {
    WindowReader reader(pid);
    if (!reader.usable()) return;
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      grab = reader.grab();
      if (grab.width == 320 && grab.height == 180 && grab.is(230, 30, 255, 255, 0)) break;
    }
  };
  const LiveRun r = run_until({"--project", cli::fixture("ui_components_game")}, "components: frame 30", read_window);
  ASSERT_TRUE(r.saw_line) << r.err;
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("[luau] status-panel props\tHP\t7\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[luau] components: text\tHP 9\ttrue\n"), std::string::npos) << r.err;
  size_t chips = 0;
  for (size_t at = r.err.find("[luau] list-chip ready"); at != std::string::npos;
       at = r.err.find("[luau] list-chip ready", at + 1))
    ++chips;
  EXPECT_EQ(chips, 3u) << r.err;
  if (grab.pixels.empty()) GTEST_SKIP() << "the window could not be read back (no Composite or window)";
  ASSERT_EQ(grab.width, 320u);
  ASSERT_EQ(grab.height, 180u);
  // The panel turned green; the spawned card is yellow; three blue chips.
  EXPECT_TRUE(grab.is(100, 35, 0, 255, 0)) << std::hex << grab.at(100, 35);
  EXPECT_TRUE(grab.is(230, 30, 255, 255, 0)) << std::hex << grab.at(230, 30);
  for (unsigned x : {20u, 44u, 68u}) EXPECT_TRUE(grab.is(x, 70, 0, 0, 255)) << x << " " << std::hex << grab.at(x, 70);
  EXPECT_FALSE(grab.is(92, 70, 0, 0, 255)) << std::hex << grab.at(92, 70);
}

}  // namespace
