// SIGTERM and SIGINT end a run even while a script never returns: the script
// is interrupted and the engine shuts down as on a window close, or, when
// the loop is beyond reach, the process exits with status 1 after 3 s.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>
#include <utility>

#include "cli_helpers.h"

namespace {

testkit::ProcessResult run_and_signal(const std::string& root, const std::string& wait_for, int signal_number,
                                      int delay_ms = 0, std::map<std::string, std::string> env = {}) {
  testkit::ProcessOptions options;
  options.env = std::move(env);
  options.signal_after = wait_for;
  options.signal_delay_ms = delay_ms;
  options.signal_number = signal_number;
  options.timeout_seconds = 30;
  return cli::run({"--project", root}, options);
}

TEST(TerminationCli, ASignalInterruptsAScriptThatNeverReturnsAndTheRunEnds) {
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    cli::ProjectCopy project(cli::fixture("runaway_script"));
    const auto r = run_and_signal(project.root(), "runaway: looping", signal_number);
    EXPECT_EQ(r.term_signal, 0) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("script interrupted: the engine is shutting down"), std::string::npos) << r.err;
    EXPECT_GE(r.seconds_after_signal, 0.0);
    EXPECT_LT(r.seconds_after_signal, 3.0) << r.err;
  }
}

// The interrupted hook returns, and the frames after it call no hook again:
// a Process that loops would otherwise loop again on the next frame and
// only the three-second fallback would end the run.
TEST(TerminationCli, ASignalDuringAProcessHookThatLoopsEndsTheRunCleanly) {
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    cli::ProjectCopy project(cli::fixture("runaway_script"));
    project.write("scripts/hello.luau", "print(\"runaway: start-up done\")\n");
    project.write("scripts/spinner.luau",
                  "--@layer nodes\nlocal M = {}\nM.class = \"Spinner\"\n"
                  "function M.Process(self, dt)\n"
                  "\tprint(\"runaway: looping\")\n"
                  "\twhile true do\n\t\tlocal _ = Engine.get_physics_solver_iterations()\n\tend\n"
                  "end\nreturn M\n");
    project.write("scenes/main.json",
                  R"({"nodes": [{"type": "Node2D", "name": "Root"},)"
                  R"( {"type": "Node", "name": "Spin", "script": "scripts/spinner.luau"}]})");
    const auto r = run_and_signal(project.root(), "runaway: looping", signal_number);
    EXPECT_EQ(r.term_signal, 0) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("script interrupted: the engine is shutting down"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("still running"), std::string::npos) << r.err;
    EXPECT_GE(r.seconds_after_signal, 0.0);
    EXPECT_LT(r.seconds_after_signal, 2.0) << r.err;
    // The hook ran once: the frames after the interrupt called it no more.
    size_t loops = 0;
    for (size_t at = r.err.find("runaway: looping"); at != std::string::npos; at = r.err.find("runaway: looping", at + 1)) {
      ++loops;
    }
    EXPECT_EQ(loops, 1u) << r.err;
  }
}

TEST(TerminationCli, ALoopNoInterruptReachesEndsTheProcessAfterThreeSeconds) {
  cli::ProjectCopy project(cli::fixture("runaway_script"));
  // an empty loop runs as compiled code, which no interrupt reaches
  project.write("scripts/hello.luau", "print(\"runaway: looping\")\nwhile true do end\n");
  // the delay lets the loop be compiled even on a loaded machine
  const auto r = run_and_signal(project.root(), "runaway: looping", SIGTERM, 500);
  EXPECT_EQ(r.term_signal, 0) << r.err;
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("still running 3000 ms after SIGTERM"), std::string::npos) << r.err;
  EXPECT_GE(r.seconds_after_signal, 2.9);
  EXPECT_LT(r.seconds_after_signal, 10.0);
}

TEST(TerminationCli, ASignalDuringTheMainLoopEndsTheRunAsAWindowClose) {
  cli::ProjectCopy project(cli::fixture("runaway_script"));
  project.write("scripts/hello.luau", "print(\"runaway: calm\")\n");
  const auto r = run_and_signal(project.root(), "runaway: calm", SIGTERM);
  EXPECT_EQ(r.term_signal, 0) << r.err;
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_LT(r.seconds_after_signal, 3.0) << r.err;
  EXPECT_EQ(r.err.find("still running"), std::string::npos) << r.err;
}

// A frame whose GPU work takes seconds (the slow-device hook: every
// submission finishes 2.5 s after the one before): the main thread waits for
// the GPU when the signal comes, and the wait gives way to the quit instead
// of outlasting the grace time.
TEST(TerminationCli, ASignalWhileTheMainThreadWaitsForASlowFrameEndsTheRunCleanly) {
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    cli::ProjectCopy project(cli::fixture("runaway_script"));
    project.write("scripts/hello.luau", "print(\"runaway: calm\")\n");
    const auto r = run_and_signal(project.root(), "runaway: calm", signal_number, 1500,
                                  {{"TAVRIC_DEBUG_GPU_SLOW_SUBMISSION_MS", "2500"}});
    EXPECT_EQ(r.term_signal, 0) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("still running"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("GPU lost"), std::string::npos) << r.err;
    EXPECT_GE(r.seconds_after_signal, 0.0);
    EXPECT_LT(r.seconds_after_signal, 3.0) << r.err;
  }
}

}  // namespace
