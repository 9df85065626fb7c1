// UI documents in a scene, run headless: a UIRoot whose document links,
// imports and holds style sheets (and a WorldUI panel) loads with no line
// of complaint; a missing document, an unknown kind and an unreadable sheet
// are each reported once, and the run goes on.
#include <gtest/gtest.h>

#include "cli_helpers.h"

namespace {

int count_lines_with(const std::vector<std::string>& lines, const std::string& needle) {
  int n = 0;
  for (const std::string& l : lines) n += l.find(needle) != std::string::npos;
  return n;
}

TEST(UiSceneCli, ADocumentWithLinkedImportedAndInlineSheetsLoadsQuietly) {
  // The first frame's layout line shows the document was laid out.
  const auto r = cli::run({"--project", cli::fixture("ui_scene"), "--headless"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> lines = r.err_lines();
  EXPECT_TRUE(cli::has_line(lines, "[luau] ui: first frame")) << r.err;
  EXPECT_TRUE(cli::has_line(lines, "[luau] ui: find missing\ttrue")) << r.err;
  EXPECT_TRUE(cli::has_line(lines, "[luau] ui: find on another node\tfalse\tfind: not a WorldUI")) << r.err;
  for (const char* prefix : {"HtmlLoader:", "SceneLoader", "UI [", "[texture]"})
    EXPECT_EQ(count_lines_with(lines, prefix), 0) << prefix << "\n" << r.err;
  // The first frame's layout line is the only UI line.
  EXPECT_EQ(count_lines_with(lines, "UI:"), 1) << r.err;
  EXPECT_EQ(count_lines_with(lines, "UI: viewport "), 1) << r.err;
  EXPECT_TRUE(cli::json_lines(lines).empty()) << r.err;
}

TEST(UiSceneCli, ProblemsAreReportedOnceAndTheRunGoesOn) {
  const auto r = cli::run({"--project", cli::fixture("ui_scene"), "--scene", "scenes/problems.json", "--headless"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> lines = r.err_lines();
  EXPECT_TRUE(cli::has_line(lines, "[luau] ui: first frame")) << r.err;
  EXPECT_EQ(count_lines_with(lines, "SceneLoader: failed to load UI 'ui/none.html' for node '/Missing'"), 1) << r.err;
  EXPECT_EQ(count_lines_with(lines, "SceneLoader: UIRoot kind must be hud/screen/modal/toast (got 'popup') at '/Odd'"),
            1)
      << r.err;
  // Linked twice and imported once: one error line and one diagnostic.
  EXPECT_EQ(count_lines_with(lines, "HtmlLoader: failed to read CSS '"), 1) << r.err;
  EXPECT_EQ(count_lines_with(lines, "ui/gone.css'"), 1) << r.err;
  EXPECT_EQ(count_lines_with(lines, "stylesheet not readable"), 1) << r.err;
}

}  // namespace
