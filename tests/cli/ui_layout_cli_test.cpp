// A UI document's first frame, run headless: the viewport line of its canvas
// layer once, then the laid-out tree, one line per node with two spaces per
// level and each box as " [x,y wxh]"; a plain run prints it, once per root.
#include <gtest/gtest.h>

#include <regex>

#include "cli_helpers.h"

namespace {

TEST(UiLayoutCli, TheFirstFrameLogsTheViewportAndTheLaidOutTreeOnce) {
  const auto r = cli::run({"--project", cli::fixture("ui_layout"), "--headless"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> lines = r.err_lines();
  ASSERT_TRUE(cli::has_line(lines, "[luau] ui_layout: third frame")) << r.err;
  const std::string header = "UI: viewport 640x360, first frame layout:";
  EXPECT_EQ(std::count(lines.begin(), lines.end(), header), 1) << r.err;
  const auto at = std::find(lines.begin(), lines.end(), header);
  ASSERT_NE(at, lines.end()) << r.err;
  ASSERT_GE(lines.end() - at, 10) << r.err;
  const std::vector<std::string> dump(at + 1, at + 10);
  // Boxes of elements without text follow from the lengths alone: 50vw,
  // 2rem and 0.5em of a 10 px root, 1rem, 10vh.
  EXPECT_EQ(dump[0], "<UIRoot> [0,0 640x360]");
  EXPECT_EQ(dump[1], "  <UIPanel id=\"bar\" class=\"bar\"> [0,0 320x20]");
  EXPECT_EQ(dump[2], "    <UIPanel class=\"heart\"> [5,5 10x10]");
  EXPECT_EQ(dump[4], "  <UIPanel class=\"spacer\"> [0,20 640x36]");
  // Text boxes depend on the default face: their form only.
  EXPECT_TRUE(std::regex_match(dump[3], std::regex("    <UIText id=\"lives\">3" + std::string(" \\[15,5 \\d+x\\d+\\]") +
                                                   "</UIText>")))
      << dump[3];
  EXPECT_TRUE(std::regex_match(dump[5], std::regex("  <UIText id=\"msg\"> \\[0,56 640x\\d+\\]"))) << dump[5];
  EXPECT_TRUE(std::regex_match(dump[6], std::regex("    <UIText>Hello \\[0,0 \\d+x\\d+\\]</UIText>"))) << dump[6];
  // The paragraph flows inline: the line break ends the first line and has
  // no box of its own; the second word starts the next line.
  EXPECT_EQ(dump[7], "    <UIText> [0,0 0x0]") << dump[7];
  EXPECT_TRUE(std::regex_match(dump[8], std::regex("    <UIText>world \\[0,[1-9]\\d* \\d+x\\d+\\]</UIText>")))
      << dump[8];
}

TEST(UiLayoutCli, EachRootDumpsItsTreeOnceOnItsFirstDraw) {
  const auto r = cli::run({"--project", cli::fixture("ui_layout"), "--headless", "--scene", "scenes/two_roots.json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> lines = r.err_lines();
  ASSERT_TRUE(cli::has_line(lines, "[luau] ui_layout: third frame")) << r.err;
  const std::string header = "UI: viewport 640x360, first frame layout:";
  // Two roots drawn for three frames: two headers, each followed by its
  // root's tree, and no other root line.
  std::vector<size_t> headers;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == header) headers.push_back(i);
  ASSERT_EQ(headers.size(), 2u) << r.err;
  for (size_t at : headers) {
    ASSERT_LT(at + 1, lines.size());
    EXPECT_EQ(lines[at + 1], "<UIRoot> [0,0 640x360]") << r.err;
  }
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("<UIRoot> [0,0 640x360]")), 2) << r.err;
}

}  // namespace
