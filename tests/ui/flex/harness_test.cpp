// build/tavric-flex on a layout document: the boxes as JSON lines, and one
// error line with status 1 for a bad file.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "testkit/run_process.h"
#include "testkit/temp_dir.h"

namespace {

using nlohmann::json;

std::string harness() { return std::string(TAVRIC_BINARY_DIR) + "/tavric-flex"; }

std::string write(const testkit::TempDir& dir, const std::string& name, const std::string& text) {
  std::string path = (dir.path() / name).string();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before a process is started on the path.
  std::ofstream(path) << text;
  return path;
}

// Positions are relative to the parent, so box 7 stands at 0, 0 although "a" is at 10, 10. The
// content width is 300 - 20 = 280. With two gaps of 10, "a" held at its min of 50 and "b" at 100,
// the text "c" shrinks from 250 to 110. That fits 11 characters a line, so 25 take three lines of
// 20: 60 high, and 80 with the root's padding.
TEST(FlexHarness, PrintsEveryBoxInPreOrder) {
  testkit::TempDir dir;
  const std::string file = write(dir, "doc.json", R"({
    "available": [300, null],
    "root": {"id": "root", "style": {"flex_direction": 2, "padding": [10, 10, 10, 10], "gap": [10, 0]},
      "children": [
        {"id": "a", "style": {"flex_grow": 1, "min_width": 50}, "children": [{"id": 7, "style": {"height": 5}}]},
        {"id": "b", "style": {"width": 100}},
        {"id": "c", "style": {"flex_shrink": 1}, "measure": {"text": 25, "char": 10, "line": 20}}]}})");
  testkit::ProcessResult r = testkit::run_process(harness(), {file});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto lines = r.out_lines();
  // Must stop the test on a mismatch, because the loop below indexes the five entries of want by
  // line number.
  ASSERT_EQ(lines.size(), 5u) << r.out;
  const json want[] = {
      json::parse(R"({"id": "root", "left": 0, "top": 0, "width": 300, "height": 80})"),
      json::parse(R"({"id": "a", "left": 10, "top": 10, "width": 50, "height": 60})"),
      json::parse(R"({"id": 7, "left": 0, "top": 0, "width": 50, "height": 5})"),
      json::parse(R"({"id": "b", "left": 70, "top": 10, "width": 100, "height": 60})"),
      json::parse(R"({"id": "c", "left": 180, "top": 10, "width": 110, "height": 60})"),
  };
  // Comparing parsed values leaves key order and number spelling free, while the id 7 must still
  // come back as a number.
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(json::parse(lines[i]), want[i]) << lines[i];
}

TEST(FlexHarness, ABadFileGivesOneErrorLine) {
  testkit::TempDir dir;
  struct Bad {
    const char* name;
    std::string text;
    // Text that must occur somewhere in the error message, not the whole message.
    const char* says;
  };
  const Bad cases[] = {
      {"not_json.json", "{", "parse"},
      {"too_deep.json", R"({"root": {}, "x": )" + std::string(300, '[') + std::string(300, ']') + "}", "nesting deeper"},
      {"no_root.json", R"({"available": [1, 2]})", "no \"root\""},
      {"bad_key.json", R"({"root": {"style": {"widht": 3}}})", "widht"},
      {"bad_code.json", R"({"root": {"style": {"align_items": 9}}})", "align_items"},
      {"bad_length.json", R"({"root": {"style": {"width": "wide"}}})", "width"},
      {"measured_parent.json", R"({"root": {"measure": {"width": 1, "height": 1}, "children": [{}]}})", "measure"},
  };
  for (const Bad& b : cases) {
    testkit::ProcessResult r = testkit::run_process(harness(), {write(dir, b.name, b.text)});
    EXPECT_EQ(r.exit_code, 1) << b.name;
    EXPECT_TRUE(r.out.empty()) << b.name;
    auto lines = r.err_lines();
    // Guards lines[0]; a failure here ends the whole test, so later cases don't run.
    ASSERT_EQ(lines.size(), 1u) << b.name << ": " << r.err;
    json j = json::parse(lines[0]);
    EXPECT_EQ(j["code"], "flex.bad_document") << b.name;
    EXPECT_NE(j["message"].get<std::string>().find(b.says), std::string::npos) << b.name << ": " << lines[0];
  }
  // This path is never written, so opening it has to fail; only the status and the single line are
  // checked, not the code.
  testkit::ProcessResult missing = testkit::run_process(harness(), {(dir.path() / "absent.json").string()});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err_lines().size(), 1u);
}

}  // namespace
