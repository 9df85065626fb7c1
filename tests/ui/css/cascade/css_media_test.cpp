// Media queries: preludes, features, lengths and ratios, evaluation, and
// @media blocks in a sheet.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/css/cascade/css_media.h"
#include "ui/css/cascade/css_stylesheet.h"
#include "ui/css/reports/ui_diagnostics.h"

namespace game {
namespace {

// Follows a media query from its text to its effect: the prelude is parsed into a list of queries,
// each a list of features that must all hold, and these are evaluated against a viewport or copied
// onto the rules of a sheet. Queries the parser refuses drop out of the list and leave a note in
// the shared UI diagnostics. take_ui_diagnostics empties that store, so tests that check notes
// call it once before parsing and once after.
TEST(CssMedia, PreludesAndFeatures) {
  take_ui_diagnostics();
  struct Case {
    const char* prelude;
    size_t queries;
    size_t first_features;
  } cases[] = {
      {"(min-width: 640px) and (max-width: 1024px)", 1, 2},
      {"(min-width: 640px), (max-width: 1024px)", 2, 1},
      {"(ORIENTATION: LANDSCAPE)", 1, 1},
      {"and", 1, 0},
      {"(min-width: 1px)(max-width: 2px)", 1, 2},
      {"(min-width: 1px) AND (max-width: 2px) and", 1, 2},
      {"screen", 0, 0},
      {"screen and (min-width: 1px)", 0, 0},
      {"(orientation)", 0, 0},
      {"(min-width: none)", 0, 0},
      {"not (min-width: 1px)", 0, 0},
      {"(min-width: 1px", 0, 0},
      {"(color: red), (prefers-reduced-motion: reduce)", 1, 1},
  };
  // A refused query takes only itself out: "(color: red), (prefers-reduced-motion: reduce)" keeps
  // one of two. A bare "and" is not refused but gives a query with no features.
  for (const Case& c : cases) {
    auto qs = parse_media_query_list(c.prelude);
    ASSERT_EQ(qs.size(), c.queries) << c.prelude;
    // Where no query is expected there is no qs[0] to look at.
    if (c.queries) {
      EXPECT_EQ(qs[0].size(), c.first_features) << c.prelude;
    }
  }
  std::vector<std::string> noted;
  for (const auto& e : take_ui_diagnostics().unknown_media_features) noted.push_back(e.name);
  EXPECT_EQ(noted, (std::vector<std::string>{"screen", "screen and (min-width: 1px)", "(orientation)",
                                             "(min-width: none)", "not (min-width: 1px)", "(min-width: 1px",
                                             "(color: red)"}));
}

TEST(CssMedia, LengthsAndRatios) {
  // An optional compares directly with a float and an empty one is unequal to any number, so a
  // failed parse shows up as a plain mismatch here.
  EXPECT_EQ(parse_media_length("640px"), 640.0f);
  EXPECT_EQ(parse_media_length(" 40Px "), 40.0f);
  EXPECT_EQ(parse_media_length("40PX"), 40.0f);
  EXPECT_EQ(parse_media_length("40"), 40.0f);
  // Only the number is read: any other unit counts as pixels.
  EXPECT_EQ(parse_media_length("40em"), 40.0f);
  EXPECT_EQ(parse_media_length("2.5REM"), 2.5f);
  EXPECT_EQ(parse_media_length("40vw"), 40.0f);
  EXPECT_EQ(parse_media_length("none"), std::nullopt);
  EXPECT_EQ(parse_media_length(""), std::nullopt);
  EXPECT_NEAR(*parse_media_ratio("16/9"), 16.0f / 9.0f, 1e-6);
  EXPECT_NEAR(*parse_media_ratio(" 16 / 9 "), 16.0f / 9.0f, 1e-6);
  EXPECT_EQ(parse_media_ratio("1.5"), 1.5f);
  // A zero divisor gives no value instead of an infinite ratio.
  EXPECT_EQ(parse_media_ratio("16/0"), std::nullopt);
  EXPECT_EQ(parse_media_ratio("/9"), std::nullopt);
}

TEST(CssMedia, Evaluation) {
  // at(0) throws when the prelude was refused, so a typo in a query fails the test instead of
  // reading past an empty list.
  auto q = [](const char* prelude) { return parse_media_query_list(prelude).at(0); };
  // The values are width, height and the reduced-motion flag.
  const CssMediaContext zero{0, 0, false}, square{500, 500, false}, wide{1024, 600, true};
  const CssMediaContext nan{std::nanf(""), 100, false};
  // 0 >= 0 would hold, but a size feature needs a viewport with both sides above zero. The motion
  // features below do not depend on size and still answer.
  EXPECT_FALSE(media_query_matches(q("(min-width: 0px)"), zero));
  EXPECT_FALSE(media_query_matches(q("(orientation: portrait)"), zero));
  EXPECT_FALSE(media_query_matches(q("(max-aspect-ratio: 100)"), zero));
  EXPECT_TRUE(media_query_matches(q("(prefers-reduced-motion: no-preference)"), zero));
  EXPECT_FALSE(media_query_matches(q("(prefers-reduced-motion: reduce)"), zero));
  EXPECT_TRUE(media_query_matches(q("(prefers-reduced-motion: reduce)"), wide));
  // Equal sides count as portrait, so a square matches exactly one of the two orientations.
  EXPECT_TRUE(media_query_matches(q("(orientation: portrait)"), square));
  EXPECT_FALSE(media_query_matches(q("(orientation: landscape)"), square));
  EXPECT_TRUE(media_query_matches(q("(min-width: 1024px)"), wide));
  EXPECT_TRUE(media_query_matches(q("(max-width: 1024px)"), wide));
  EXPECT_FALSE(media_query_matches(q("(min-width: 1025px)"), wide));
  // 1024 / 600 is about 1.71, above 16 / 10 = 1.6.
  EXPECT_TRUE(media_query_matches(q("(min-aspect-ratio: 16/10)"), wide));
  EXPECT_TRUE(media_query_matches(q("(min-aspect-ratio: 1)"), square));  // a bound holds at its value
  EXPECT_TRUE(media_query_matches(q("(max-aspect-ratio: 1)"), square));
  const CssMediaContext no_height{800, 0, false};  // a width alone is no viewport yet
  EXPECT_FALSE(media_query_matches(q("(min-width: 100px)"), no_height));
  EXPECT_FALSE(media_query_matches(q("(orientation: landscape)"), no_height));
  EXPECT_FALSE(media_query_matches(q("(min-width: 1px)"), nan));
  // With no feature to fail, the query holds even without a viewport.
  EXPECT_TRUE(media_query_matches(q("and"), zero));
  // Built by hand from a raw number and tried on a real viewport, so the false answer comes from
  // the unhandled kind and not from a missing size.
  CssMediaQuery bad{CssMediaFeature{static_cast<CssMediaFeatureKind>(9), 0}};
  EXPECT_FALSE(media_query_matches(bad, wide));
}

TEST(CssMedia, BlocksInASheet) {
  take_ui_diagnostics();
  auto s = parse_stylesheet(
      ".z{} @media (min-width: 640px), (max-width: 100px) { .a { color: red } @keyframes k { to { opacity: 1 } } .b {} }"
      "@media print { .c { color: red } }",
      "a.css");
  // The block is expanded once per query of its list: .z, then .a and .b under min-width, then .a
  // and .b again under max-width, 1 + 2 * 2 = 5. The print block has no usable query and adds no
  // rule.
  ASSERT_EQ(s.rules.size(), 5u);
  EXPECT_TRUE(s.rules[0].media.empty());
  EXPECT_EQ(s.rules[1].selectors[0].compounds[0].classes[0], "a");
  EXPECT_EQ(s.rules[1].media.at(0).kind, CssMediaFeatureKind::MinWidth);
  EXPECT_EQ(s.rules[2].selectors[0].compounds[0].classes[0], "b");
  EXPECT_EQ(s.rules[3].media.at(0).kind, CssMediaFeatureKind::MaxWidth);
  EXPECT_TRUE(s.keyframes.empty());
  auto d = take_ui_diagnostics();
  ASSERT_EQ(d.skipped_at_rules.size(), 1u);  // noted once per query, de-duplicated by name
  EXPECT_EQ(d.skipped_at_rules[0].name, "keyframes (nested in @media)");
  ASSERT_EQ(d.unknown_media_features.size(), 1u);
  EXPECT_EQ(d.unknown_media_features[0].name, "print");
}

}  // namespace
}  // namespace game
