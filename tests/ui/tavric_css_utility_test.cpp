// build/tavric-css --document with utility classes, as a game author meets
// them: a theme file beside the document, @apply in a <style> text, variants
// against the viewport, and the load's report of classes that mean nothing.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "testkit/run_process.h"
#include "testkit/source_copies.h"
#include "testkit/temp_dir.h"

namespace {

using nlohmann::json;

const std::string kDoc = std::string(TAVRIC_SOURCE_DIR) + "/tests/fixtures/ui_utility/doc.json";
// What the unchanged fixture reports at any viewport tested here. The comparison is exact, so the
// count and the order of the names matter.
const std::string kReport =
    "UI: 2 class(es) resolved to neither a Tailwind utility nor a CSS rule (silently dropped): md:hover:flex, "
    "dark:bg-black";

testkit::ProcessResult run_css(const std::vector<std::string>& args) {
  return testkit::run_process(std::string(TAVRIC_BINARY_DIR) + "/tavric-css", args);
}

std::vector<json> lines(const testkit::ProcessResult& r) {
  std::vector<json> out;
  for (const auto& l : r.out_lines()) out.push_back(json::parse(l));
  return out;
}

// A braced list of pairs that each start with a string becomes a JSON object. The whole numbers
// used here are exact as float and as double, so EXPECT_EQ needs no tolerance.
json px(float v) { return {{"unit", "Px"}, {"value", v}}; }

TEST(TavricCssUtilities, ThemeApplyAndTheReport) {
  const auto r = run_css({"--document", kDoc});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err_lines(), std::vector<std::string>{kReport});
  const auto out = lines(r);
  ASSERT_EQ(out.size(), 4u);
  // A reference into out, so out has to stay unchanged while it is used.
  const json& card = out[1]["style"];
  EXPECT_EQ(card["padding"], px(16));        // from @apply
  EXPECT_EQ(card["padding_left"], px(3));    // the rule's own declaration
  EXPECT_EQ(card["margin_top"], px(-8));
  EXPECT_FALSE(card.contains("display_flex_direction"));  // no md: at the zero context, no hover: in @apply
  const json& title = out[2]["style"];
  // max-w-brand gets its 300 from the theme file beside the document; the default theme does not
  // know the name.
  EXPECT_EQ(title["max_width"], px(300));   // the configured scale
  EXPECT_EQ(title["padding_bottom"], px(8));  // hovered
  // The tablet: class is valid but its breakpoint is not reached, so it is neither applied nor
  // reported.
  EXPECT_FALSE(title.contains("padding_top"));
  EXPECT_EQ(out[3]["style"]["padding"], px(10));
  EXPECT_EQ(out[3]["style"]["z_index"], 10);
}

TEST(TavricCssUtilities, BreakpointsFollowTheViewport) {
  // A breakpoint includes its own width: 768 switches md: on and 767, the next run, switches it
  // off. The same pair is tried for the theme's tablet at 600, with 767 above it and 599 just
  // below.
  auto r = run_css({"--document", kDoc, "--viewport", "768x600"});
  // The report does not depend on the viewport: md:hover:flex stays unresolved even where md:
  // applies.
  EXPECT_EQ(r.err_lines(), std::vector<std::string>{kReport});
  auto out = lines(r);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0]["style"]["padding"], px(16));
  EXPECT_EQ(out[1]["style"]["display_flex_direction"], 2);
  // An explicit 0 differs from an absent key: md:flex writes it here, and at 767 the key is gone.
  EXPECT_EQ(out[1]["style"]["display_none"], 0);
  EXPECT_EQ(out[2]["style"]["padding_top"], px(4));  // tablet at 600

  r = run_css({"--document", kDoc, "--viewport", "767x600"});
  out = lines(r);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_FALSE(out[0]["style"].contains("padding"));
  EXPECT_FALSE(out[1]["style"].contains("display_none"));
  EXPECT_FALSE(out[1]["style"].contains("display_flex_direction"));
  EXPECT_EQ(out[2]["style"]["padding_top"], px(4));

  r = run_css({"--document", kDoc, "--viewport", "599x600"});
  out = lines(r);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_FALSE(out[2]["style"].contains("padding_top"));
}

TEST(TavricCssUtilities, DefaultAndBrokenThemes) {
  testkit::TempDir dir;
  // Shared by the three documents, which differ only in their theme. p-brand needs a theme that
  // defines it, while md:flex resolves in the default one and so never shows up in the report.
  const std::string tree = R"("tree": {"class": "p-brand md:flex md:hover:flex dark:bg-black"})";
  // The comma before the last brace makes this invalid JSON. The theme is dropped whole: the brand
  // value in front of the error is not used either.
  dir.write("broken.json", R"({"spacing": {"brand": 10},})");
  // The theme's path is relative to the document's folder, as the full path in the error below
  // shows.
  const std::string with_broken = dir.write("a.json", R"({"path": "a.html", "tailwind": "broken.json", )" + tree + "}").string();
  const std::string without = dir.write("b.json", R"({"path": "b.html", )" + tree + "}").string();
  // Names a theme that does not exist. That is no error and prints nothing of its own, just like a
  // document without the key.
  const std::string missing = dir.write("c.json", R"({"path": "c.html", "tailwind": "none.json", )" + tree + "}").string();
  const std::string report =
      "UI: 3 class(es) resolved to neither a Tailwind utility nor a CSS rule (silently dropped): p-brand, "
      "md:hover:flex, dark:bg-black";

  auto r = run_css({"--document", with_broken});
  EXPECT_EQ(r.exit_code, 0);
  auto err = r.err_lines();
  ASSERT_EQ(err.size(), 2u);
  // rfind with position 0 tests for a prefix. What follows is the JSON library's own wording,
  // which this test leaves open.
  EXPECT_EQ(err[0].rfind("Tailwind: parse error in '" + (dir.path() / "broken.json").string() + "': ", 0), 0u)
      << err[0];
  EXPECT_EQ(err[1], report);
  for (const std::string& doc : {without, missing}) {
    r = run_css({"--document", doc});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err_lines(), std::vector<std::string>{report});
  }
  // A theme of the wrong type is a fault of the document itself, so the run is refused with exit
  // code 1, whereas a theme file that can't be parsed lets it go on.
  const std::string bad = dir.write("d.json", R"({"path": "d.html", "tailwind": 3, "tree": {}})").string();
  r = run_css({"--document", bad});
  EXPECT_EQ(r.exit_code, 1);
  ASSERT_EQ(r.err_lines().size(), 1u);
  EXPECT_EQ(json::parse(r.err_lines()[0])["message"], "\"tailwind\" must be a path");
}

// A number too large for the JSON reader is the theme file's parse error like
// any other: the run goes on with the default theme.
TEST(TavricCssUtilities, ANumberTooLargeInTheThemeIsItsParseError) {
  // The theme is overwritten below, so this works on a copy and leaves the fixture the other tests
  // read as it is.
  testkit::OwnFixtureCopy copy("ui_utility");
  const std::string config = copy.root() + "/ui/tailwind.config.json";
  // 1e999 is beyond the range of a double. The temporary stream closes with the statement, before
  // the tool runs.
  std::ofstream(config) << R"({"spacing": {"huge": 1e999}})";
  const auto r = run_css({"--document", copy.root() + "/doc.json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const auto err = r.err_lines();
  ASSERT_EQ(err.size(), 2u) << r.err;
  // Column 26 is the last character of 1e999, counted from 1 in the text written above.
  EXPECT_EQ(err[0], "Tailwind: parse error in '" + config +
                        "': [json.exception.parse_error.406] parse error at line 1, column 26: number overflow "
                        "parsing '1e999'");
  // The two classes of kReport come first, then the three that only the configured theme defines.
  EXPECT_EQ(err[1],
            "UI: 5 class(es) resolved to neither a Tailwind utility nor a CSS rule (silently dropped): "
            "md:hover:flex, dark:bg-black, tablet:pt-1, max-w-brand, p-brand");
  // All four nodes are still styled and printed.
  EXPECT_EQ(lines(r).size(), 4u);
}

TEST(TavricCssUtilities, VisualClassesThroughTheCascade) {
  testkit::TempDir dir;
  const std::string doc =
      dir.write("v.json", R"({"path": "v.html", "tree": {"tag": "body", "children": [
        {"tag": "div", "class": "shadow-lg shadow-red-500 bg-sky-500/50 rounded-lg"},
        {"tag": "p", "class": "text-lg font-bold hover:text-black/50 bg-nothing text-[nope]", "state": ["hover"]}
      ]}})")
          .string();
  const auto r = run_css({"--document", doc});
  // Classes that don't resolve are only reported; they don't fail the run.
  EXPECT_EQ(r.exit_code, 0);
  // A visual class whose value does not resolve is named like any other.
  EXPECT_EQ(r.err_lines(), std::vector<std::string>{
                               "UI: 2 class(es) resolved to neither a Tailwind utility nor a CSS rule (silently "
                               "dropped): bg-nothing, text-[nope]"});
  const auto out = lines(r);
  ASSERT_EQ(out.size(), 3u);
  const json& box = out[1]["style"];
  // shadow-lg consists of two layers, and shadow-red-500 recolours both, which is why each must be
  // tintable.
  ASSERT_EQ(box["box_shadows"].size(), 2u);
  for (const json& s : box["box_shadows"]) EXPECT_TRUE(s["tintable"].get<bool>());
  // Divided as float and then widened, because the style holds floats: a division in double would
  // differ in the last digits and fail the exact comparison.
  EXPECT_EQ(box["box_shadow_color"][0], static_cast<double>(239 / 255.0f));
  EXPECT_EQ(box["background_color"][3], 0.5);  // the palette alpha halved
  EXPECT_EQ(box["border_radius"], px(8));
  const json& text = out[2]["style"];
  // text-lg sets two properties, the font size and the line height below.
  EXPECT_EQ(text["font_size"], px(18));
  EXPECT_EQ(text["line_height"], px(28));
  EXPECT_EQ(text["font_weight"], 700);
  // hover:text-black/50 applies because the node carries the hover state, and the unresolved
  // text-[nope] leaves the colour alone.
  EXPECT_EQ(text["color"], json::parse("[0.0,0.0,0.0,0.5]"));
}

}  // namespace
