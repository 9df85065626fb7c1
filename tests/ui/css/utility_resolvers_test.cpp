// The resolvers every utility group shares: colours with opacity modifiers,
// times, shade names, arbitrary values and the length helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "css_test_util.h"
#include "ui/css/utilities/tailwind_theme.h"
#include "ui/css/utilities/utility_resolvers.h"

namespace game {
namespace {

using css_test::length_json;
using css_test::pct;
using css_test::px;

// Calls the shared resolvers directly, without going through a whole class token, so a failure
// points at one helper. Colours, times and shade names come first, then bracket values, and last
// the conversion and negation of lengths. Refusal is expressed as an empty optional, or as -1 for
// a shade index, and the tables list refused input beside accepted input.
TEST(UtilityResolvers, ColoursAndOpacityModifiers) {
  TailwindTheme theme;
  TailwindPaletteColor brand;
  brand.has_shades = true;
  // Only index 0 is given a colour, and that is the index which the shade name 50 maps to.
  brand.shades[0] = Color{1, 0, 0, 1};
  theme.colors["brand"] = brand;
  theme.colors["brand-dark"] = brand;  // a palette name with a dash: the shade follows the last one
  const Color sky500{0x0e / 255.0f, 0xa5 / 255.0f, 0xe9 / 255.0f, 1};
  const struct {
    const char* token;
    // Empty when the token must be refused. A plain modifier is a percentage from 0 to 100, so 50
    // gives alpha 0.5 and 150 is refused. In brackets, 0.35 and 35% mean the same. A hue with
    // shades needs one named, so sky alone gives nothing while white resolves.
    std::optional<Color> color;
  } cases[] = {
      {"sky-500", sky500},
      {"brand-dark-50", Color{1, 0, 0, 1}},
      {"sky-500/50", Color{sky500.r, sky500.g, sky500.b, 0.5f}},
      {"sky-500/0", Color{sky500.r, sky500.g, sky500.b, 0}},
      {"sky-500/100", sky500},
      {"sky-500/150", std::nullopt},
      {"sky-500/x", std::nullopt},
      {"sky-500/", std::nullopt},
      {"sky-500/-5", std::nullopt},
      {"sky-500/99999999999999999999", std::nullopt},
      {"black/[0.35]", Color{0, 0, 0, 0.35f}},
      {"black/[35%]", Color{0, 0, 0, 0.35f}},
      {"black/[1.5]", std::nullopt},
      {"white", Color{1, 1, 1, 1}},
      {"transparent", Color{0, 0, 0, 0}},
      {"sky", std::nullopt},
      {"sky-550", std::nullopt},
      {"skyblue", std::nullopt},
      {"brand-50", Color{1, 0, 0, 1}},
      {"brand", std::nullopt},
      {"[#00ff00]", Color{0, 1, 0, 1}},
      {"[rgb(0_0_0/50%)]", std::nullopt},  // the modifier split finds the slash first
      {"[nonsense]", std::nullopt},
      {"-500", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    const auto got = resolve_utility_color(c.token, theme);
    // Stops on a mismatch, so that both sides hold a colour when they are dereferenced below.
    ASSERT_EQ(got.has_value(), c.color.has_value());
    if (!got) continue;
    EXPECT_FLOAT_EQ(got->r, c.color->r);
    EXPECT_FLOAT_EQ(got->g, c.color->g);
    EXPECT_FLOAT_EQ(got->b, c.color->b);
    EXPECT_FLOAT_EQ(got->a, c.color->a);
  }
  std::string_view token = "red-500/75";
  EXPECT_FLOAT_EQ(parse_opacity_modifier(token).value(), 0.75f);
  // The view is passed by reference and shortened: the modifier is cut off together with its
  // slash.
  EXPECT_EQ(token, "red-500");
}

TEST(UtilityResolvers, TimesShadesAndArbitraryValues) {
  const struct {
    const char* token;
    // A bare number counts as milliseconds, inside brackets too, so 300 is 0.3 and [1] is 0.001.
    // Units are read only within brackets, which is why 1s is refused.
    std::optional<float> seconds;
  } times[] = {{"300", 0.3f},    {"[2s]", 2.0f},   {"[250ms]", 0.25f}, {"[1]", 0.001f},
               {"1s", std::nullopt}, {"", std::nullopt}, {"[]", std::nullopt}, {"[ms]", std::nullopt},
               {"[1x]", std::nullopt}, {"nan", std::nullopt}};
  for (const auto& t : times) {
    SCOPED_TRACE(t.token);
    const auto got = parse_utility_time(t.token);
    ASSERT_EQ(got.has_value(), t.seconds.has_value());
    if (got) {
      EXPECT_FLOAT_EQ(*got, *t.seconds);
    }
  }
  EXPECT_EQ(palette_shade_index("50"), 0);
  EXPECT_EQ(palette_shade_index("500"), 5);
  EXPECT_EQ(palette_shade_index("950"), 10);
  EXPECT_EQ(palette_shade_index("55"), -1);
  EXPECT_EQ(palette_shade_index(""), -1);
  EXPECT_EQ(utility_arbitrary_value("[a_b]"), "a b");
  // Empty brackets are a present but empty value here, whereas the raw variant below reports no
  // value and also keeps underscores.
  EXPECT_EQ(utility_arbitrary_value("[]"), "");
  EXPECT_EQ(utility_arbitrary_value("[a"), std::nullopt);
  EXPECT_EQ(utility_arbitrary_raw("[a_b]"), "a_b");
  EXPECT_EQ(utility_arbitrary_raw("[]"), std::nullopt);
  EXPECT_EQ(format_utility_number(16), "16.000000");
}

TEST(UtilityResolvers, DimensionsAndNegation) {
  EXPECT_EQ(length_json(*css_length_from_dimension({12, flex::Unit::Point})), px(12));
  EXPECT_EQ(length_json(*css_length_from_dimension({30, flex::Unit::Percent})), pct(30));
  EXPECT_TRUE(css_length_from_dimension({5, flex::Unit::Auto})->is_auto());
  // The number that came with auto is dropped, 5 becoming 0.
  EXPECT_EQ(css_length_from_dimension({5, flex::Unit::Auto})->value, 0);
  // An undefined dimension holds NaN, which must not reach a length, so it turns into 0 px.
  EXPECT_EQ(length_json(*css_length_from_dimension({std::nanf(""), flex::Unit::Undefined})), px(0));
  std::optional<CssLength> l = CssLength(3, CssLengthUnit::Px);
  assign_optional_css_length(l, {50, flex::Unit::Percent});
  EXPECT_EQ(length_json(*l), pct(50));

  negate_utility_length(false, l);
  EXPECT_EQ(length_json(*l), pct(50));
  negate_utility_length(true, l);
  EXPECT_EQ(length_json(*l), pct(-50));
  std::optional<CssLength> sum = parse_css_length_text("calc(1px + 2px)");
  ASSERT_TRUE(sum);
  negate_utility_length(true, sum);
  // A sum has no single number to negate, so the optional is cleared. This is the behaviour behind
  // a negative calc margin setting nothing.
  EXPECT_FALSE(sum.has_value());
  std::optional<CssLength> none;
  negate_utility_length(true, none);
  EXPECT_FALSE(none.has_value());

  // Sizes "min" and "max" give nothing, even when the spacing scale names them.
  TailwindTheme theme;
  // Planting both names in the scale proves that sizes refuse the words themselves, and not just
  // for want of an entry.
  theme.spacing["min"] = 10;
  theme.spacing["max"] = 20;
  EXPECT_FALSE(resolve_size_length("min", theme, UtilityAxis::Width).has_value());
  EXPECT_FALSE(resolve_size_length("max", theme, UtilityAxis::Height).has_value());
  EXPECT_EQ(length_json(*resolve_spacing_length("min", theme)), px(10));  // spacing itself takes them
}

}  // namespace
}  // namespace game
