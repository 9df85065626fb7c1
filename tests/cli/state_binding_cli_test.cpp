// Watchers as a game meets them: a fixture whose script writes UI.state and a
// save field in a burst; the watchers speak at the frame's dispatch, after
// the writing code, once each; a raising watcher is reported and the next one
// runs; a watcher that captured a node's `self` is gone once the node is freed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_helpers.h"

namespace {

size_t index_of(const std::vector<std::string>& lines, const std::string& line) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == line) return i;
  }
  return lines.size();
}

int count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

TEST(StateBindingCli, WatchersSpeakAtTheDispatchOncePerBurstAndLeaveWithTheirNode) {
  testkit::TempDir saves;
  testkit::ProcessOptions options;
  options.env["TAVRIC_SAVE_DIR"] = saves.path().string();
  const auto r = cli::run({"--project", cli::fixture("state_binding_game"), "--headless"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> lines = r.err_lines();
  // The protected call sees the path error as a plain message.
  EXPECT_TRUE(cli::has_line(lines, "[luau] sb: protected\tfalse\tUI.state.set: empty path")) << r.err;
  const size_t done = index_of(lines, "[luau] sb: writes done\t30");
  ASSERT_LT(done, lines.size()) << r.err;
  // Three writes to each: one call apiece, with the last value, after the code.
  const std::vector<std::string> after_writes = {
      "[luau] sb: section\tplayer\tcoins,name", "[luau] sb: coins\t3",
      "[luau] sb: listener heard\tListener\thud.score\t30", "[luau] sb: score\thud.score\t30"};
  size_t previous = done;
  for (const std::string& line : after_writes) {
    const size_t at = index_of(lines, line);
    EXPECT_LT(at, lines.size()) << line << "\n" << r.err;
    EXPECT_GT(at, previous) << line << "\n" << r.err;
    previous = at;
  }
  EXPECT_EQ(count_prefix(lines, "[luau] sb: coins"), 1) << r.err;
  EXPECT_EQ(count_prefix(lines, "[luau] sb: section"), 1) << r.err;
  // The raising watcher is reported each time, and the one after it runs.
  EXPECT_EQ(count_prefix(lines, "[StateBinding] callback errored: "), 2) << r.err;
  EXPECT_TRUE(cli::has_line(lines, "[StateBinding] callback errored: scripts/game.luau:14: listener broke")) << r.err;
  EXPECT_EQ(count_prefix(lines, "[luau] sb: any\thud.score"), 2) << r.err;
  // After the Listener was freed: its watcher neither runs nor fails.
  const size_t later = index_of(lines, "[luau] sb: set after free");
  ASSERT_LT(later, lines.size()) << r.err;
  EXPECT_LT(later, index_of(lines, "[luau] sb: score\thud.score\t99")) << r.err;
  EXPECT_EQ(count_prefix(lines, "[luau] sb: listener heard"), 1) << r.err;
  for (const std::string& l : lines) {
    EXPECT_EQ(l.find("freed"), std::string::npos) << l;
    EXPECT_EQ(l.rfind("Script ", 0), std::string::npos) << l;
    EXPECT_EQ(l.find("stack traceback"), std::string::npos) << l;
  }
}

}  // namespace
