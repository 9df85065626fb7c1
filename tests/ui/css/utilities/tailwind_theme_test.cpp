// The utility theme: its defaults, the member-by-member merge of a
// configuration file, and what a broken file leaves.
#include <gtest/gtest.h>

#include <random>

#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"
#include "ui/css/utilities/tailwind_theme.h"

namespace game {
namespace {

// Exercises the theme loader and the breakpoint queries from outside. The load helper writes a
// JSON text to a temporary file, runs it through load_tailwind_theme and hands back the merged
// theme, which the tests compare with the numbers that a default-built TailwindTheme holds. Tests
// that care about logging create the LogCapture before the load, since the messages arise during
// it. The entry counts 25, 35 and 5 for colours, spacing and screens recur as the sign that a load
// changed nothing there.
bool same_color(const Color& a, const Color& b) { return a == b; }

// Opaque black, alpha 1, which keeps it distinct from the transparent entry, whose four components
// are 0.
const Color kBlack{0, 0, 0, 1};
const Color kWhite{1, 1, 1, 1};

// The directory object lives until the return value has been built, so the file is there for the
// whole read.
TailwindTheme load(const std::string& text) {
  testkit::TempDir dir;
  return load_tailwind_theme(dir.write("tailwind.config.json", text).string());
}

TEST(TailwindTheme, Defaults) {
  const TailwindTheme t;
  EXPECT_EQ(t.colors.size(), 25u);
  EXPECT_EQ(t.spacing.size(), 35u);
  // Numbered steps are four pixels each: 0.5 gives 2, 3.5 gives 14 and 96 gives 384. The "px"
  // entry is a plain 1.
  EXPECT_EQ(t.spacing.at("0.5"), 2);
  EXPECT_EQ(t.spacing.at("3.5"), 14);
  EXPECT_EQ(t.spacing.at("96"), 384);
  EXPECT_EQ(t.spacing.at("px"), 1);
  EXPECT_EQ(t.borderRadius.at("full"), 9999);
  EXPECT_EQ(t.borderRadius.at("DEFAULT"), 4);
  EXPECT_EQ(t.screens.at("2xl"), 1536);
  EXPECT_EQ(t.screens.size(), 5u);
  EXPECT_EQ(t.fontSizes.at("9xl"), 128);
  // Line heights sit in a map of their own, apart from the sizes, so a merge can drop one and keep
  // the other.
  EXPECT_EQ(t.fontSizeLineHeights.at("base"), 24);
  EXPECT_EQ(t.maxWidth.at("7xl"), 1280);
  EXPECT_EQ(t.fontWeights.at("semibold"), 600);
  EXPECT_EQ(t.fontFamily.at("mono"), "monospace");
  const TailwindPaletteColor& rose = t.colors.at("rose");
  EXPECT_TRUE(rose.has_shades);
  // Index 10 is the last of the eleven shades. The next check shows that a hue with shades leaves
  // its base at opaque black.
  EXPECT_TRUE(same_color(rose.shades[10], Color{0x4c / 255.0f, 0x05 / 255.0f, 0x19 / 255.0f, 1}));
  EXPECT_TRUE(same_color(rose.base, kBlack));
  EXPECT_FALSE(t.colors.at("white").has_shades);
  EXPECT_TRUE(same_color(t.colors.at("transparent").base, Color{0, 0, 0, 0}));
  // No file: the defaults, quietly.
  testkit::LogCapture log;
  const TailwindTheme missing = load_tailwind_theme("/nonexistent/tailwind.config.json");
  EXPECT_EQ(missing.spacing.size(), 35u);
  EXPECT_EQ(missing.screens.size(), 5u);
  EXPECT_TRUE(log.messages().empty());
}

TEST(TailwindTheme, ColoursMergeEntryByEntry) {
  // One member per accepted or refused shape: a string makes a flat colour, a list makes shades,
  // and an object, an empty list or a number makes no entry.
  const TailwindTheme t = load(R"({"colors": {
      "brand": "#ff0000", "duo": ["#ffffff", "#000000"], "red": "#00ff00",
      "obj": {"DEFAULT": "#123456"}, "empty": [], "num": 3, "bad": "not-a-colour",
      "mixed": ["#ffffff", 5, "#0000ff"],
      "long": ["#000001","#000002","#000003","#000004","#000005","#000006","#000007","#000008","#000009",
               "#00000a","#00000b","#00000c"]}})");
  const TailwindPaletteColor& brand = t.colors.at("brand");
  EXPECT_FALSE(brand.has_shades);
  EXPECT_TRUE(same_color(brand.base, Color{1, 0, 0, 1}));
  const TailwindPaletteColor& duo = t.colors.at("duo");
  EXPECT_TRUE(duo.has_shades);
  EXPECT_TRUE(same_color(duo.shades[0], kWhite));
  // A short list is padded with its last element: two colours fill index 0 with the first and
  // indexes 1 to 10 with the second.
  for (int i = 1; i < 11; ++i) EXPECT_TRUE(same_color(duo.shades[i], kBlack)) << i;
  EXPECT_FALSE(t.colors.at("red").has_shades);  // a string replaces the hue
  EXPECT_TRUE(same_color(t.colors.at("red").base, Color{0, 1, 0, 1}));
  EXPECT_EQ(t.colors.count("obj"), 0u);
  EXPECT_EQ(t.colors.count("empty"), 0u);
  EXPECT_EQ(t.colors.count("num"), 0u);
  // A string that does not parse as a colour still creates an entry, with a black base, unlike the
  // refused shapes above.
  EXPECT_TRUE(same_color(t.colors.at("bad").base, kBlack));
  const TailwindPaletteColor& mixed = t.colors.at("mixed");
  // The number 5 keeps its place in the list as black, so the blue after it lands at index 2 and
  // then pads up to index 10.
  EXPECT_TRUE(same_color(mixed.shades[1], kBlack));  // a non-string element
  EXPECT_TRUE(same_color(mixed.shades[2], Color{0, 0, 1, 1}));
  EXPECT_TRUE(same_color(mixed.shades[10], Color{0, 0, 1, 1}));
  // Twelve colours are given and eleven fit: index 10 holds the eleventh, #00000b, and the twelfth
  // is dropped.
  EXPECT_TRUE(same_color(t.colors.at("long").shades[10], Color{0, 0, 11 / 255.0f, 1}));
  EXPECT_TRUE(t.colors.at("sky").has_shades);  // untouched hues stay
}

TEST(TailwindTheme, ScalesMergeMemberByMember) {
  // Each group mixes a replaced default, a new name and values of the wrong type or range, to show
  // that one refused member does not stop its neighbours from merging.
  const TailwindTheme t = load(R"({
      "spacing": {"4": 20, "huge": 1.5e3, "bad": "3"},
      "fontSizes": {"base": 18, "lg": "big"},
      "fontWeights": {"bold": 650, "normal": 400.0, "light": 3e2, "medium": -5, "huge": 4294967296,
                      "big": 2147483647, "neg": -2147483648, "over": -2147483649, "text": "600"},
      "screens": {"md": 800, "tablet": 600},
      "fontFamily": {"display": ["Fancy", "serif"], "body": "Body Sans", "none": [1, "x"], "empty": []},
      "borderRadius": {"DEFAULT": 5}, "maxWidth": {"prose": 650}, "ignored": {"x": 1}})");
  EXPECT_EQ(t.spacing.at("4"), 20);
  // Spacing takes a number with a fraction and an exponent: 1.5e3 is 1500.
  EXPECT_EQ(t.spacing.at("huge"), 1500);
  EXPECT_EQ(t.spacing.count("bad"), 0u);
  EXPECT_EQ(t.spacing.at("2"), 8);
  EXPECT_EQ(t.fontSizes.at("base"), 18);
  // Giving a size removes the default line height of that name, here 24, while sm, which the file
  // does not mention, keeps both values.
  EXPECT_EQ(t.fontSizeLineHeights.count("base"), 0u);
  EXPECT_EQ(t.fontSizes.at("lg"), 18);  // the string is ignored, its line height dropped all the same
  EXPECT_EQ(t.fontSizeLineHeights.count("lg"), 0u);
  EXPECT_EQ(t.fontSizes.at("sm"), 14);
  EXPECT_EQ(t.fontSizeLineHeights.at("sm"), 20);
  EXPECT_EQ(t.fontWeights.at("bold"), 650);
  EXPECT_EQ(t.fontWeights.at("normal"), 400);  // 400.0 is ignored; the default stays
  // The exponent form 3e2 is accepted as 300, although a weight written with a decimal point is
  // not.
  EXPECT_EQ(t.fontWeights.at("light"), 300);
  EXPECT_EQ(t.fontWeights.at("medium"), -5);
  EXPECT_EQ(t.fontWeights.count("huge"), 0u);  // past 32 bits: ignored, not wrapped
  EXPECT_EQ(t.fontWeights.at("big"), 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, so its negated literal would
  // have a wider type.
  EXPECT_EQ(t.fontWeights.at("neg"), -2147483647 - 1);
  EXPECT_EQ(t.fontWeights.count("over"), 0u);
  EXPECT_EQ(t.fontWeights.count("text"), 0u);
  EXPECT_EQ(t.screens.at("md"), 800);
  EXPECT_EQ(t.screens.at("tablet"), 600);
  EXPECT_EQ(t.screens.at("sm"), 640);
  EXPECT_EQ(t.screens.at("2xl"), 1536);
  // A list yields its first element. When that element is not a string, as in "none", the later
  // ones are not tried and no entry appears.
  EXPECT_EQ(t.fontFamily.at("display"), "Fancy");
  EXPECT_EQ(t.fontFamily.at("body"), "Body Sans");
  EXPECT_EQ(t.fontFamily.count("none"), 0u);
  EXPECT_EQ(t.fontFamily.count("empty"), 0u);
  EXPECT_EQ(t.borderRadius.at("DEFAULT"), 5);
  EXPECT_EQ(t.maxWidth.at("prose"), 650);

  // The 400.0 case above cannot tell ignored from accepted, as the default is 400 too. Here 650.0
  // would show, yet bold keeps its default 700.
  EXPECT_EQ(load(R"({"fontWeights": {"bold": 650.0}})").fontWeights.at("bold"), 700);
}

TEST(TailwindTheme, FilesThatGiveTheDefaults) {
  // These are all valid JSON, but the top level or a group has the wrong shape. They are passed
  // over without a message, unlike the parse errors in the second loop.
  const char* quiet[] = {
      R"({"theme": {"colors": {"brand": "#ff0000"}}})",  // no nesting level
      R"([1, 2])",
      R"({"colors": "red", "spacing": [1], "screens": null})",
      R"("text")",
  };
  for (const char* text : quiet) {
    SCOPED_TRACE(text);
    testkit::LogCapture log;
    const TailwindTheme t = load(text);
    EXPECT_EQ(t.colors.count("brand"), 0u);
    EXPECT_EQ(t.colors.size(), 25u);
    EXPECT_EQ(t.spacing.size(), 35u);
    EXPECT_EQ(t.screens.size(), 5u);
    EXPECT_TRUE(log.messages().empty());
  }
  // Kept in a named string because the loop below holds only a pointer to its characters.
  const std::string too_deep(300, '[');
  // the last: a number too large for any type the reader holds
  for (const char* text : {R"({"spacing": {"4": 20},})", "", "{", too_deep.c_str(), R"({"spacing": {"4": 1e999}})"}) {
    SCOPED_TRACE(text);
    testkit::LogCapture log;
    testkit::TempDir dir;
    // The path is kept, instead of using the load helper, because the expected message quotes it.
    const std::string path = dir.write("tailwind.config.json", text).string();
    const TailwindTheme t = load_tailwind_theme(path);
    // The first text sets this step to 20 before its stray comma. The default 16 shows that
    // nothing read before the error is merged.
    EXPECT_EQ(t.spacing.at("4"), 16);
    EXPECT_EQ(t.screens.size(), 5u);
    // An assertion that stops the test, since the next line indexes the first message.
    ASSERT_EQ(log.messages().size(), 1u);
    // A search with rfind from position 0 matches only at the start, so the parser's own wording
    // after the colon is left open.
    EXPECT_EQ(log.messages()[0].rfind("Tailwind: parse error in '" + path + "': ", 0), 0u) << log.messages()[0];
  }
}

TEST(TailwindTheme, MatchingScreens) {
  TailwindTheme t;
  EXPECT_TRUE(theme_screen_matches(t, "md", 768));
  // The width is compared as a float, with no rounding up to 768, and the lower bound is
  // inclusive.
  EXPECT_FALSE(theme_screen_matches(t, "md", 767.9f));
  EXPECT_FALSE(theme_screen_matches(t, "md", 0));
  EXPECT_FALSE(theme_screen_matches(t, "dark", 5000));
  // Name order: 2xl, lg, md, sm, xl.
  EXPECT_EQ(matching_screens(t, 0), (std::vector<bool>{false, false, false, false, false}));
  // One pixel short of md, only sm with its 640 px is reached, which is the fourth place in name
  // order.
  EXPECT_EQ(matching_screens(t, 767), (std::vector<bool>{false, false, false, true, false}));
  EXPECT_EQ(matching_screens(t, 768), (std::vector<bool>{false, false, true, true, false}));
  EXPECT_EQ(matching_screens(t, 5000), (std::vector<bool>{true, true, true, true, true}));
  // The new name sorts between sm and xl, so it takes index 4 and moves xl to index 5. At 600 px
  // sm is still off, because it needs 640.
  t.screens["tablet"] = 600;
  EXPECT_EQ(matching_screens(t, 600), (std::vector<bool>{false, false, false, false, true, false}));
}

TEST(TailwindTheme, MutatedConfigurationsLoadSafely) {
  const std::string seed = R"({"colors": {"brand": ["#fff", "#000"], "x": "red"}, "spacing": {"4": 20},
      "fontSizes": {"base": 18}, "fontWeights": {"bold": 650}, "screens": {"md": 800},
      "fontFamily": {"d": ["A", "B"]}, "maxWidth": {"m": 1e3}, "borderRadius": {"DEFAULT": 5}})";
  // JSON punctuation, digits and a few letters, so that edits often hit the structure. The array
  // also holds a terminating zero, which the pick below leaves out by subtracting one from its
  // size.
  const char alphabet[] = "{}[]\",:0123456789.-e#ftnul ";
  // A fixed seed repeats the same 300 texts on each run, so the traced text of a failure can be
  // reproduced.
  std::mt19937 rng(20261219);
  testkit::TempDir dir;
  testkit::LogCapture log;
  for (int round = 0; round < 300; ++round) {
    std::string text = seed;
    for (int e = 0, n = 1 + static_cast<int>(rng() % 4); e < n; ++e) {
      // The position may equal the length, which means an insertion at the end. The erase branch
      // checks for that case and falls through to the insertion.
      const size_t at = rng() % (text.size() + 1);
      if (rng() % 2 && at < text.size()) text.erase(at, 1 + rng() % 3);
      else text.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]);
    }
    SCOPED_TRACE(text);
    const TailwindTheme t = load_tailwind_theme(dir.write("c.json", text).string());
    // At least, not exactly: an edit inside a name, such as "md" turned into "m1", adds a sixth
    // screen beside the defaults.
    EXPECT_GE(t.screens.size(), 5u);  // the defaults always stay
    EXPECT_GE(t.colors.size(), 25u);
  }
}

}  // namespace
}  // namespace game
