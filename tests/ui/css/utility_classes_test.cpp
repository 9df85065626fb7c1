// The utility-class expansion as a table: a token, a state mask and a
// viewport width give exactly the fields set, compared through the record's
// JSON dump; declaration-text utilities compare with the dump of the exact
// declaration they stand for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "css_test_util.h"
#include "ui/css/utilities/tailwind_theme.h"
#include "ui/css/utilities/utility_classes.h"

namespace game {
namespace {

using css_test::declared;
using css_test::style_json;
using nlohmann::json;

// Expands one class token at a time and compares the whole resulting style, as JSON, with a table
// row. The expand helper builds the media context from the width, with a fixed height of 600, and
// check walks a table and calls it for each row. Because the complete dump is compared, a field
// set by mistake fails a row just as a missing one does. Utilities that stand for a declaration
// are compared with the dump of that declaration instead, and the last tests vary the state mask,
// the width and the theme.
json expand(const std::string& token, uint8_t state = 0, float width = 0, const TailwindTheme& theme = {}) {
  return style_json(expand_utility_class(token, theme, state, CssMediaContext{width, 600, false}));
}

// Rows may stop after the two texts, since the other members have initialisers. Such a row means
// no state and a viewport of zero width.
struct Case {
  const char* token;
  // An empty object means that the token sets nothing. That differs from a field set to zero, as
  // with flex-nowrap, which dumps flex_wrap as 0.
  const char* fields;  // the dump, as JSON text
  // One bit per state, as the variant table shows: 1 hover, 2 focus, 4 active, 8 disabled, 16
  // checked. The value 255 turns on all eight bits.
  uint8_t state = 0;
  // At the default of 0 no breakpoint holds, not even one declared at 0 px, so a row for a
  // breakpoint variant has to give a width.
  float width = 0;
};

// The end pointer is one past the last row. A default theme is built for the call when the caller
// passes none.
void check(const Case* begin, const Case* end, const TailwindTheme& theme = {}) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->token);
    // The expected text is parsed before the comparison, so the order of keys and the spacing in a
    // row do not matter.
    EXPECT_EQ(expand(c->token, c->state, c->width, theme), json::parse(c->fields));
  }
}

// The rows pin the raw enumeration numbers, so renumbering an enumerator fails here. Several
// tokens share a result: auto and scroll overflow are both 2, absolute and fixed are both position
// 2, and sticky is position 1 plus a flag of its own.
TEST(UtilityClasses, DisplayFlexAlignmentAndPosition) {
  // The two alignment scales are offset: justify_content counts from start at 0, while align
  // values keep 0 for auto and put start at 1. Centre is therefore 1 in one and 2 in the other,
  // and place-content-center sets both. The flex token writes display_flex_direction, not the
  // flex_direction that flex-row and flex-col write, so the two kinds do not overwrite each other.
  // Names with an unlisted ending, such as grow-2 or overflow-x-clip, set nothing.
  const Case cases[] = {
      {"flex", R"({"display_none":0,"display_flex_direction":2})"},
      {"inline-flex", R"({"display_none":0,"display_flex_direction":2})"},
      {"block", R"({"display_none":0,"display_flex_direction":0})"},
      {"inline", R"({"display_none":0,"display_flex_direction":0})"},
      {"hidden", R"({"display_none":1})"},
      {"invisible", R"({"visible":false})"},
      {"visible", R"({"visible":true})"},
      {"flex-row", R"({"flex_direction":2})"},
      {"flex-col", R"({"flex_direction":0})"},
      {"flex-row-reverse", R"({"flex_direction":3})"},
      {"flex-col-reverse", R"({"flex_direction":1})"},
      {"flex-wrap", R"({"flex_wrap":1})"},
      {"flex-nowrap", R"({"flex_wrap":0})"},
      {"flex-wrap-reverse", R"({"flex_wrap":2})"},
      {"flex-1", R"({"flex_grow":1.0,"flex_shrink":1.0,"flex_basis":{"unit":"Percent","value":0.0}})"},
      {"flex-auto", R"({"flex_grow":1.0,"flex_shrink":1.0,"flex_basis":{"unit":"Auto","value":0.0}})"},
      {"flex-none", R"({"flex_grow":0.0,"flex_shrink":0.0,"flex_basis":{"unit":"Auto","value":0.0}})"},
      {"grow", R"({"flex_grow":1.0})"},
      {"grow-0", R"({"flex_grow":0.0})"},
      {"shrink", R"({"flex_shrink":1.0})"},
      {"shrink-0", R"({"flex_shrink":0.0})"},
      {"grow-2", "{}"},
      {"flex-2", "{}"},
      {"justify-start", R"({"justify_content":0})"},
      {"justify-center", R"({"justify_content":1})"},
      {"justify-end", R"({"justify_content":2})"},
      {"justify-between", R"({"justify_content":3})"},
      {"justify-around", R"({"justify_content":4})"},
      {"justify-evenly", R"({"justify_content":5})"},
      {"items-start", R"({"align_items":1})"},
      {"items-center", R"({"align_items":2})"},
      {"items-end", R"({"align_items":3})"},
      {"items-stretch", R"({"align_items":4})"},
      {"items-baseline", R"({"align_items":5})"},
      {"self-auto", R"({"align_self":0})"},
      {"self-stretch", R"({"align_self":4})"},
      {"place-content-center", R"({"align_content":2,"justify_content":1})"},
      {"absolute", R"({"position":2})"},
      {"relative", R"({"position":1})"},
      {"fixed", R"({"position":2})"},
      {"static", R"({"position":0})"},
      {"sticky", R"({"position":1,"position_sticky":true})"},
      {"overflow-visible", R"({"overflow_x":0,"overflow_y":0})"},
      {"overflow-hidden", R"({"overflow_x":1,"overflow_y":1})"},
      {"overflow-auto", R"({"overflow_x":2,"overflow_y":2})"},
      {"overflow-scroll", R"({"overflow_x":2,"overflow_y":2})"},
      {"overflow-x-hidden", R"({"overflow_x":1})"},
      {"overflow-y-auto", R"({"overflow_y":2})"},
      {"overflow-x-clip", "{}"},
      {"pointer-events-none", R"({"pointer_events":false})"},
      {"pointer-events-auto", R"({"pointer_events":true})"},
  };
  check(std::begin(cases), std::end(cases));
}

// Spacing steps are four pixels, so p-13 is 52. Sizes accept more fractions than spacing does:
// w-1/5 is 20 percent while p-1/5 gives nothing. The word screen follows the axis, Vw for a width
// and Vh for a height, but dvw and svh carry their own unit, so h-dvw is 100 Vw. The name md in
// max-w-md comes from the maximum-width scale, 448 px, and not from the screen of the same name.
TEST(UtilityClasses, SpacingSizesAndInsets) {
  // A leading minus works on margins and insets, not on padding or flex. It turns 16 px into -16
  // and 50 percent into -50, leaves auto as it is, and gives nothing for a calc sum. Auto margins
  // exist for m and mx only, so my-auto and mt-auto set nothing. Gaps and space utilities take
  // plain pixels: a rem value, a fraction, full or a calc sum is refused. Underscores inside
  // brackets become spaces, which the calc rows depend on around their operators.
  const Case cases[] = {
      {"p-4", R"({"padding":{"unit":"Px","value":16.0}})"},
      {"p-13", R"({"padding":{"unit":"Px","value":52.0}})"},
      {"p-px", R"({"padding":{"unit":"Px","value":1.0}})"},
      {"p-0.5", R"({"padding":{"unit":"Px","value":2.0}})"},
      {"p-[1rem]", R"({"padding":{"unit":"Rem","value":1.0}})"},
      {"p-1/2", R"({"padding":{"unit":"Percent","value":50.0}})"},
      {"p-1/5", "{}"},
      {"p-full", R"({"padding":{"unit":"Percent","value":100.0}})"},
      {"p-4x", "{}"},
      {"p-inf", "{}"},
      {"p-", "{}"},
      {"px-4", R"({"padding_left":{"unit":"Px","value":16.0},"padding_right":{"unit":"Px","value":16.0}})"},
      {"py-1", R"({"padding_top":{"unit":"Px","value":4.0},"padding_bottom":{"unit":"Px","value":4.0}})"},
      {"pt-2", R"({"padding_top":{"unit":"Px","value":8.0}})"},
      {"pr-2", R"({"padding_right":{"unit":"Px","value":8.0}})"},
      {"pb-2", R"({"padding_bottom":{"unit":"Px","value":8.0}})"},
      {"pl-2", R"({"padding_left":{"unit":"Px","value":8.0}})"},
      {"m-auto", R"({"margin":{"unit":"Auto","value":0.0}})"},
      {"-m-auto", R"({"margin":{"unit":"Auto","value":0.0}})"},
      {"mx-auto", R"({"margin_left":{"unit":"Auto","value":0.0},"margin_right":{"unit":"Auto","value":0.0}})"},
      {"-mx-auto", R"({"margin_left":{"unit":"Auto","value":0.0},"margin_right":{"unit":"Auto","value":0.0}})"},
      {"my-auto", "{}"},
      {"mt-auto", "{}"},
      {"-m-4", R"({"margin":{"unit":"Px","value":-16.0}})"},
      {"-mt-2", R"({"margin_top":{"unit":"Px","value":-8.0}})"},
      {"-m-[calc(1px+2px)]", "{}"},
      {"m-[calc(1px_+_2px)]", R"({"margin":{"kind":"Sum","args":[{"unit":"Px","value":1.0},{"unit":"Px","value":2.0}],"ops":["+"]}})"},
      {"-p-4", "{}"},
      {"-flex", "{}"},
      {"-", "{}"},
      {"gap-2", R"({"column_gap":{"unit":"Px","value":8.0},"row_gap":{"unit":"Px","value":8.0}})"},
      {"gap-x-1", R"({"column_gap":{"unit":"Px","value":4.0}})"},
      {"gap-y-1", R"({"row_gap":{"unit":"Px","value":4.0}})"},
      {"gap-[6px]", R"({"column_gap":{"unit":"Px","value":6.0},"row_gap":{"unit":"Px","value":6.0}})"},
      {"gap-[1rem]", "{}"},
      {"gap-1/2", "{}"},
      {"gap-full", "{}"},
      {"gap-[calc(1px+2px)]", "{}"},
      {"space-x-2", R"({"column_gap":{"unit":"Px","value":8.0}})"},
      {"space-y-2", R"({"row_gap":{"unit":"Px","value":8.0}})"},
      {"space-x-[2rem]", "{}"},
      {"w-4", R"({"width":{"unit":"Px","value":16.0}})"},
      {"w-screen", R"({"width":{"unit":"Vw","value":100.0}})"},
      {"h-screen", R"({"height":{"unit":"Vh","value":100.0}})"},
      {"h-dvw", R"({"height":{"unit":"Vw","value":100.0}})"},
      {"w-svh", R"({"width":{"unit":"Vh","value":100.0}})"},
      {"w-1/5", R"({"width":{"unit":"Percent","value":20.0}})"},
      {"w-1/3", R"({"width":{"unit":"Percent","value":33.33330154418945}})"},  // 33.3333f, not 100/3
      {"w-2/3", R"({"width":{"unit":"Percent","value":66.66670227050781}})"},
      {"w-auto", R"({"width":{"unit":"Auto","value":0.0}})"},
      {"w-fit", R"({"width":{"unit":"Auto","value":0.0}})"},
      {"w-min", "{}"},
      {"w-max", "{}"},
      {"w-full", R"({"width":{"unit":"Percent","value":100.0}})"},
      {"min-w-0", R"({"min_width":{"unit":"Px","value":0.0}})"},
      {"min-h-screen", R"({"min_height":{"unit":"Vh","value":100.0}})"},
      {"max-h-[50%]", R"({"max_height":{"unit":"Percent","value":50.0}})"},
      {"max-w-md", R"({"max_width":{"unit":"Px","value":448.0}})"},
      {"max-w-1/2", R"({"max_width":{"unit":"Percent","value":50.0}})"},
      {"max-w-screen", R"({"max_width":{"unit":"Vw","value":100.0}})"},
      {"top-4", R"({"top":{"unit":"Px","value":16.0}})"},
      {"-top-1/2", R"({"top":{"unit":"Percent","value":-50.0}})"},
      {"right-0", R"({"right":{"unit":"Px","value":0.0}})"},
      {"bottom-full", R"({"bottom":{"unit":"Percent","value":100.0}})"},
      {"-left-px", R"({"left":{"unit":"Px","value":-1.0}})"},
      {"inset-x-4", R"({"left":{"unit":"Px","value":16.0},"right":{"unit":"Px","value":16.0}})"},
      {"inset-y-1", R"({"top":{"unit":"Px","value":4.0},"bottom":{"unit":"Px","value":4.0}})"},
      {"inset-0", R"({"left":{"unit":"Px","value":0.0},"top":{"unit":"Px","value":0.0},"right":{"unit":"Px","value":0.0},"bottom":{"unit":"Px","value":0.0}})"},
      {"-inset-[calc(100%_-_4px)]", "{}"},
      {"top-auto", "{}"},
  };
  // Decimals such as 33.33330154418945 are a float widened to double. The comparison is exact, so
  // a change in how the fraction is computed shows up here.
  check(std::begin(cases), std::end(cases));
}

// The expected side comes from the declaration parser itself, so this test fixes which text a
// token stands for and leaves the meaning of that text to the parser.
TEST(UtilityClasses, DeclarationTextUtilitiesSayTheirExactText) {
  const struct {
    const char* token;
    // A minus sign moves into the value, so -z-10 says z-index:-10. A track count n becomes
    // repeat(n,minmax(0,1fr)), and a bracketed value is used as written, apart from underscores
    // turning into spaces: [1fr_2fr] says 1fr 2fr.
    const char* text;
  } cases[] = {
      {"grid", "display:grid"},
      {"z-10", "z-index:10"},
      {"-z-10", "z-index:-10"},
      {"z-auto", "z-index:auto"},
      {"z-[5]", "z-index:5"},
      {"aspect-square", "aspect-ratio:1"},
      {"aspect-video", "aspect-ratio:16/9"},
      {"aspect-[4/3]", "aspect-ratio:4/3"},
      {"aspect-2", "aspect-ratio:2"},
      {"content-between", "align-content:space-between"},
      {"content-center", "align-content:center"},
      {"flex-initial", "flex: initial"},
      {"grid-cols-3", "grid-template-columns:repeat(3,minmax(0,1fr))"},
      {"grid-cols-none", "grid-template-columns:none"},
      {"grid-rows-2", "grid-template-rows:repeat(2,minmax(0,1fr))"},
      {"grid-cols-[1fr_2fr]", "grid-template-columns:1fr 2fr"},
      {"auto-cols-fr", "grid-auto-columns:minmax(0,1fr)"},
      {"auto-rows-auto", "grid-auto-rows:auto"},
      {"auto-rows-[40px]", "grid-auto-rows:40px"},
      {"col-span-2", "grid-column:span 2"},
      {"row-span-3", "grid-row:span 3"},
      {"col-auto", "grid-column:auto"},
      {"row-auto", "grid-row:auto"},
      {"grid-flow-row", "grid-auto-flow:row"},
      {"justify-items-center", "justify-items:center"},
      {"justify-self-end", "justify-self:end"},
      {"place-items-center", "place-items:center"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    const json want = declared(c.text);
    // Without this check, a declaration that the parser refuses would give an empty dump on both
    // sides and the row would pass while proving nothing.
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(expand(c.token), want);
  }
  // The track parser decides a zero repeat.
  EXPECT_EQ(expand("grid-cols-0"), declared("grid-template-columns:repeat(0,minmax(0,1fr))"));
  // What the declaration parser refuses, and what the grid groups do not read.
  for (const char* token : {"z-foo", "aspect-0", "justify-items-sideways", "grid-cols-x", "grid-cols-",
                            "auto-cols-2", "auto-rows-none"}) {
    SCOPED_TRACE(token);
    // An explicit empty object is needed, because a default-built json value is null and does not
    // equal an object without members.
    EXPECT_EQ(expand(token), json::object());
  }
  // 'aspect-auto' is the layout engine's undefined ratio, set.
  const UIStyle s = expand_utility_class("aspect-auto", TailwindTheme{}, 0, {});
  // Stops the test if the field is unset, since the next line dereferences it.
  ASSERT_TRUE(s.aspect_ratio.has_value());
  // NaN is unequal even to itself and JSON has no way to write it, so this token cannot be a row
  // in the table above.
  EXPECT_TRUE(std::isnan(*s.aspect_ratio));
}

// A single variant may precede the utility. State variants look at their bit in the mask, and
// other names are looked up among the theme's screens.
TEST(UtilityClasses, StateAndBreakpointVariants) {
  // The same fields as the plain flex token: a variant decides whether the utility applies, not
  // what it sets.
  const char* flex = R"({"display_none":0,"display_flex_direction":2})";
  // Rows with 255 and a width of 1000000 satisfy every state and breakpoint at once. An empty
  // result there means that the name itself is refused, not that a condition failed. The focus and
  // focus-visible variants share bit 2, and extra bits do no harm, as checked:flex with 255 shows.
  // Breakpoints are tested on both sides of the edge, for example 2xl at 1535 and 1536.
  const Case cases[] = {
      {"hover:flex", "{}", 0},
      {"hover:flex", flex, 1},
      {"hover:flex", "{}", 2},
      {"focus:flex", flex, 2},
      {"focus-visible:flex", flex, 2},
      {"active:flex", flex, 4},
      {"disabled:flex", flex, 8},
      {"checked:flex", flex, 16},
      {"checked:flex", flex, 255},
      {"md:flex", "{}", 0, 767.9f},
      {"md:flex", flex, 0, 768},
      {"md:flex", "{}", 0, 0},
      {"sm:flex", flex, 0, 640},
      {"2xl:flex", "{}", 0, 1535},
      {"2xl:flex", flex, 0, 1536},
      // One variant only: what follows is a plain name.
      {"md:hover:flex", "{}", 255, 1000000},
      {"hover:md:flex", "{}", 255, 1000000},
      {"dark:flex", "{}", 255, 1000000},
      {"group-hover:flex", "{}", 255, 1000000},
      {"peer-checked:block", "{}", 255, 1000000},
      {"first:flex", "{}", 255, 1000000},
      {":flex", "{}", 255, 1000000},
      {"hover:", "{}", 255, 1000000},
      // Only the first colon is examined: an arbitrary value with one needs a variant.
      {"p-[calc(1px:2px)]", "{}", 255, 1000000},
      {"hover:-mt-2", R"({"margin_top":{"unit":"Px","value":-8.0}})", 1},
      // The placeholder variant keeps only a text colour; layout gives nothing.
      {"placeholder:p-4", "{}", 255, 1000000},
      {"placeholder:flex", "{}", 255, 1000000},
      {"placeholder:placeholder:p-4", "{}", 255, 1000000},
  };
  check(std::begin(cases), std::end(cases));

  // A separate theme, so the added screens do not affect the table above. The lambda further down
  // refers to this same object.
  TailwindTheme theme;
  theme.screens["tablet"] = 600;
  // A breakpoint of 0 px still needs a viewport with some width.
  theme.screens["any"] = 0;
  // The tablet rows show that a screen added to the theme becomes a variant with no further
  // registration. The last three rows place the zero breakpoint on each side of its limit: half a
  // pixel is enough, while 0 and -1 are not.
  const Case custom[] = {
      {"tablet:flex", flex, 0, 600},
      {"tablet:flex", "{}", 0, 599},
      {"any:flex", flex, 0, 0.5f},
      {"any:flex", "{}", 0, 0},
      {"any:flex", "{}", 0, -1},
  };
  check(std::begin(custom), std::end(custom), theme);
  // The restyle's breakpoint bits follow the same rule: only "any" at 0.5 px.
  const auto on = [&](float width) {
    // Counts how many screens match at a width, which avoids spelling out the name order of the
    // seven entries.
    const std::vector<bool> bits = matching_screens(theme, width);
    return std::count(bits.begin(), bits.end(), true);
  };
  EXPECT_EQ(on(0), 0);
  // Of the seven screens the next smallest is tablet at 600 px, so the single match has to be the
  // one declared at 0.
  EXPECT_EQ(on(0.5f), 1);
}

// Theme values are read at expansion time, so edits made to the maps beforehand decide the result.
TEST(UtilityClasses, ClassesFollowTheTheme) {
  TailwindTheme theme;
  // Removing the entry leaves p-px with nothing to resolve to; there is no built-in fallback for
  // the name.
  theme.spacing.erase("px");
  // The entry wins over the usual arithmetic: step 4 gives 5 px here instead of 16, and padding
  // and gap both see it.
  theme.spacing["4"] = 5;
  theme.maxWidth["md"] = 500;
  const Case cases[] = {
      {"p-px", "{}"},
      {"p-4", R"({"padding":{"unit":"Px","value":5.0}})"},
      {"gap-4", R"({"column_gap":{"unit":"Px","value":5.0},"row_gap":{"unit":"Px","value":5.0}})"},
      {"max-w-md", R"({"max_width":{"unit":"Px","value":500.0}})"},
  };
  // The edited theme must be passed on explicitly, because check would otherwise expand against
  // the defaults.
  check(std::begin(cases), std::end(cases), theme);
}

}  // namespace
}  // namespace game
