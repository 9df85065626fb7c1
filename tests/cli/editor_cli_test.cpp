// Editor mode as an external editor starts it: scripts off, the tree paused,
// the editor camera in place, and the run going on until it is stopped.
#include <gtest/gtest.h>

#include <csignal>

#include "cli_helpers.h"

namespace {

const std::string kHello = cli::example("hello");
const std::string kEditorLine =
    "editor mode: scripts off, paused, editor camera (docs/hd2d.md\xE3\x80\x8CStudio \xE3\x81\xA8 editor mode\xE3\x80\x8D)";

TEST(EditorCli, EditorModeRunsTheProjectWithScriptsOffUntilStopped) {
  testkit::ProcessOptions options;
  options.signal_after = kEditorLine;
  options.signal_delay_ms = 1500;  // a good many frames of the main loop
  options.signal_number = SIGTERM;
  options.timeout_seconds = 30;
  const auto r = cli::run({"--project", kHello, "--editor"}, options);
  const std::vector<std::string> lines = r.err_lines();
  EXPECT_TRUE(cli::has_line(lines, kEditorLine)) << r.err;
  // Still running when the signal came: the loop, not start-up, ended it.
  EXPECT_TRUE(cli::has_line(lines, "SIGTERM received: shutting down")) << r.err;
  EXPECT_EQ(r.term_signal, 0) << r.err;
  // None of the example's scripts ran.
  for (const std::string& line : lines) EXPECT_EQ(line.find("[luau] hello"), std::string::npos) << line;
  EXPECT_EQ(r.err.find("not available in this build"), std::string::npos) << r.err;
}

}  // namespace
