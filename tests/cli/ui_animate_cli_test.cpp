// UI.animate as a game runs it: a scene script starts two animations on its
// HUD, one ends and reaches the document's animationend handler, the paused
// one never ends and is still paused when the game quits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_helpers.h"

namespace {

TEST(UiAnimateCli, AnAnimationEndsThroughTheHandlerAndAPausedOneWaits) {
  const auto r = cli::run({"--project", cli::fixture("ui_animate_game"), "--headless"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> lines = r.err_lines();
  EXPECT_TRUE(cli::has_line(
      lines, "[luau] animate: started\tuserdata\ttrue\tUI.animate: keyframes table needs at least 2 entries"))
      << r.err;
  EXPECT_TRUE(cli::has_line(lines, "[luau] animate: animationend fade")) << r.err;
  EXPECT_TRUE(cli::has_line(lines, "[luau] animate: exit\ttrue")) << r.err;
  for (const std::string& l : lines) {
    EXPECT_NE(l, "[luau] animate: animationend hold") << r.err;
    EXPECT_NE(l, "[luau] animate: timeout") << r.err;
  }
}

}  // namespace
