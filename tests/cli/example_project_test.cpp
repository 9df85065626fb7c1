// The bundled example project (examples/hello) runs as a player would run
// it: it validates clean, starts, its script prints while the game loop
// turns, and a SIGTERM (what a desktop sends on log-out) ends it with 0.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli_helpers.h"

extern char** environ;

namespace {

const std::string kExample = std::string(TAVRIC_SOURCE_DIR) + "/examples/hello";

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

// Starts build/tavric, waits until stderr carries a line containing `wait_for`
// (the game loop is running), then sends SIGTERM and collects the rest. A run
// that never prints it is killed at the deadline so the test cannot hang; no
// fixed sleep decides the outcome.
LiveRun run_until(const std::vector<std::string>& args, const std::string& wait_for) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) env[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  for (const char* name : {"TAVRIC_PROJECT", "TAVRIC_SAVE_DIR", "TAVRIC_RENDER_HDR", "TAVRIC_RENDER_HDR_OUTPUT",
                           "GAME_ENGINE_ASSET_OVERRIDE_DIR"}) {
    env.erase(name);
  }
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

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool terminated = false;
  bool killed = false;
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
    if (!terminated && run.err.find(wait_for) != std::string::npos) {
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
  EXPECT_TRUE(cli::has_line(lines, "[luau] hello: orbiting\t30\ttrue")) << r.err;
}

TEST(ExampleProject, ValidatesWithoutErrors) {
  testkit::TempDir runtime_dir;
  testkit::ProcessOptions options;
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) options.env["XDG_RUNTIME_DIR"] = runtime_dir.path().string();
  const testkit::ProcessResult r = cli::run({"--project", kExample, "--validate"}, options);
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
  // A build without the type checker reports ok=false (the gate did not
  // run) and exits 1; the exit status always follows "ok".
  EXPECT_EQ(r.exit_code, report.value("ok", false) ? 0 : 1) << r.out;
}

TEST(ExampleProject, HeadlessRunPrintsAndStopsCleanly) {
  expect_clean_run(run_until({"--project", kExample, "--headless"}, "hello: orbiting"));
}

TEST(ExampleProject, WindowedRunPrintsAndStopsCleanly) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY: the windowed run needs an X server";
  expect_clean_run(run_until({"--project", kExample}, "hello: orbiting"));
}

}  // namespace
