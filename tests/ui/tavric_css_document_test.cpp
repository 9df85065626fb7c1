// build/tavric-css --document as a game author meets it: a document with
// linked sheets, <style> texts and a tree, styled and laid out.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "testkit/run_process.h"

namespace {

using nlohmann::json;

const std::string kDoc = std::string(TAVRIC_SOURCE_DIR) + "/tests/fixtures/ui_cascade/doc.json";

testkit::ProcessResult run_css(const std::vector<std::string>& args) {
  return testkit::run_process(std::string(TAVRIC_BINARY_DIR) + "/tavric-css", args);
}

// Keeps the order of the output, one entry per node, so the tests address nodes by position. A
// line that is not JSON throws and fails the test.
std::vector<json> lines(const testkit::ProcessResult& r) {
  std::vector<json> out;
  for (const auto& l : r.out_lines()) out.push_back(json::parse(l));
  return out;
}

TEST(TavricCssDocument, FirstCascadeAtTheZeroContext) {
  const auto r = run_css({"--document", kDoc});
  EXPECT_EQ(r.exit_code, 0);
  const auto out = lines(r);
  // Fatal, because the lines below index up to out[3].
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0]["tag"], "body");
  EXPECT_EQ(out[1]["id"], "menu");
  EXPECT_EQ(out[2]["id"], "first");
  // Boxes appear only when a viewport is given, since layout needs a size to work in.
  EXPECT_FALSE(out[2].contains("box"));
  // Without a viewport the width rules under @media do not apply, either way.
  EXPECT_EQ(out[2]["style"]["width"], json::parse(R"({"unit":"Px","value":120.0})"));
  EXPECT_FALSE(out[3]["style"].contains("width"));
  EXPECT_FALSE(out[1]["style"].contains("flex_direction"));
  // var() from :root, overridden by the node's own style attribute; :hover state.
  EXPECT_EQ(out[3]["style"]["padding"], json::parse(R"({"unit":"Px","value":10.0})"));
  EXPECT_EQ(out[3]["style"]["color"], json::parse("[0.0,0.0,1.0,1.0]"));
  EXPECT_EQ(out[2]["style"]["color"], json::parse("[1.0,0.0,0.0,1.0]"));
  // url() is rewritten against the sheet's folder.
  EXPECT_EQ(out[3]["style"]["background_image_url"], "css/img/a.png");
  // Compares all of stderr, so an extra message fails as well. A selector that can't match and a
  // sheet that can't be read are both reported, yet the exit code stays 0.
  EXPECT_EQ(r.err_lines(), (std::vector<std::string>{
      "UI [menu.html]: 1 unsupported or invalid selector(s) never match: li + li  [main.css] -- docs/ui-css-support.md §3",
      "UI [menu.html]: stylesheet load failed: stylesheet not readable [css/missing.css]"}));
}

TEST(TavricCssDocument, AViewportRestylesAndLaysOut) {
  auto r = run_css({"--document", kDoc, "--viewport", "800x600"});
  EXPECT_EQ(r.exit_code, 0);
  auto out = lines(r);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0]["box"], json::parse("[0.0,0.0,800.0,600.0]"));
  // The height adds up from the taller child and the padding: 5 + 30 + 5 = 40.
  EXPECT_EQ(out[1]["box"], json::parse("[0.0,0.0,800.0,40.0]"));
  EXPECT_EQ(out[2]["box"], json::parse("[5.0,5.0,120.0,24.0]"));
  // The x is the first child's left edge, its width and the distance between the two: 5 + 120 + 10
  // = 135. The percentage is taken of the inner width, 800 - 2 * 5 = 790, which gives 395.
  EXPECT_EQ(out[3]["box"], json::parse("[135.0,5.0,395.0,30.0]"));  // 50% of 790
  r = run_css({"--document", kDoc, "--viewport", "400x300"});
  out = lines(r);
  ASSERT_EQ(out.size(), 4u);
  // At 400 wide the media rule applies and sets the direction, a key that is absent without a
  // viewport.
  EXPECT_EQ(out[1]["style"]["flex_direction"], 0);
  EXPECT_EQ(out[3]["box"][1], 39.0);  // stacked: 5 + 24 + 10
}

TEST(TavricCssDocument, BadDocumentsAndArguments) {
  const std::string dir = testing::TempDir();
  // Each text breaks one rule, and the message has to name that one. The text is a std::string
  // because the nesting case is put together at run time; its 300 brackets are balanced, so depth
  // is the only thing wrong with it.
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"[", "the document is not a JSON object"},
      // nested deeper than any project file may be
      {R"({"path": "a", "tree": {}, "x": )" + std::string(300, '[') + std::string(300, ']') + "}",
       "the document is not a JSON object"},
      {R"({"path": "a.html"})", "\"tree\" is missing"},
      {R"({"path": 1, "tree": {}})", "\"path\" must be a string"},
      {R"({"path": "a", "tree": {"tag": 3}})", "\"tag\" must be a string"},
      {R"({"path": "a", "tree": {"state": ["wobble"]}})", "unknown state 'wobble'"},
      {R"({"path": "a", "tree": {"kids": []}})", "unknown key 'kids' in a tree node"},
      {R"({"path": "a", "sheets": "x.css", "tree": {}})", "\"sheets\" must be a list of paths"},
  };
  for (const Case& c : cases) {
    // In this build's own folder: /tmp is shared with other builds' runs.
    const std::string file = std::string(TAVRIC_BINARY_DIR) + "/ui_document_bad_doc.json";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool starts. Opening it truncates it, which lets all cases share one name.
    std::ofstream(file) << c.text;
    const auto r = run_css({"--document", file});
    EXPECT_EQ(r.exit_code, 1) << c.text;
    const auto err = r.err_lines();
    ASSERT_EQ(err.size(), 1u) << c.text;
    const json line = json::parse(err[0]);
    EXPECT_EQ(line["code"], "css.bad_document");
    EXPECT_EQ(line["message"], c.message);
    // A refused document prints no nodes at all, not even those before the error.
    EXPECT_EQ(r.out, "");
  }
  // A document that can't be read counts as a document error, not as an argument error.
  EXPECT_EQ(run_css({"--document", dir + "/none.json"}).exit_code, 1);
  EXPECT_EQ(run_css({"--document", kDoc, "--viewport", "wide"}).exit_code, 2);
  // The two inputs exclude each other, so giving both is an argument error.
  EXPECT_EQ(run_css({"--document", kDoc, "--declarations", "a:b"}).exit_code, 2);
}

}  // namespace
