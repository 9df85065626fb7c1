// Box, layout, flex and alignment declarations through parse_css_declarations.
#include <gtest/gtest.h>

#include "css_test_util.h"
#include "ui/css/apply/css_apply.h"

namespace game {
namespace {

using css_test::declared;
using nlohmann::json;

// Runs tables of box, layout, flex and alignment declarations through the parser and compares the
// whole dump of each resulting style. The tests hand their rows to one shared loop, and each row
// starts from a new style while its own declarations build on one another. A row expecting an
// empty object proves that every declaration in it was refused, which is why several bad values
// can share a row. Ratios that are not exact in binary, and the shorthand helper itself, are
// checked outside the tables.
struct Case {
  const char* declarations;
  const char* want;  // the whole dump
};

// Compares complete objects, so a field set by accident fails the row just like a missing one.
void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declarations);
    EXPECT_EQ(declared(c.declarations), json::parse(c.want));
  }
}

TEST(CssBoxDeclarations, SizesSpacingAndInsets) {
  // Shorthand and side fields replace each other: "padding: 4px; padding: 1px 2px" ends with four
  // side values and no common padding. With three values the left side copies the right, so "1px
  // 2px 3px" gives left 2px. A wrong count or one bad word refuses the whole shorthand. A unit the
  // parser does not know, as in "top: 5in", drops only that declaration and leaves its neighbours
  // in the row intact.
  run({
      {"width: 10px; height: auto; min-width: -5%; max-height: 2vh",
       R"({"width":{"unit":"Px","value":10.0},"height":{"unit":"Auto","value":0.0},
           "min_width":{"unit":"Percent","value":-5.0},"max_height":{"unit":"Vh","value":2.0}})"},
      {"left: calc(1px + 2px); flex-basis: 3em; font-size: 2rem; row-gap: 1px; top: 5in",
       R"({"left":{"kind":"Sum","ops":["+"],"args":[{"unit":"Px","value":1.0},{"unit":"Px","value":2.0}]},
           "flex_basis":{"unit":"Em","value":3.0},"font_size":{"unit":"Rem","value":2.0},
           "row_gap":{"unit":"Px","value":1.0}})"},
      {"padding: 4px", R"({"padding":{"unit":"Px","value":4.0}})"},
      {"padding: 4px; padding: 1px 2px",
       R"({"padding_top":{"unit":"Px","value":1.0},"padding_right":{"unit":"Px","value":2.0},
           "padding_bottom":{"unit":"Px","value":1.0},"padding_left":{"unit":"Px","value":2.0}})"},
      {"margin: 1px 2px 3px",
       R"({"margin_top":{"unit":"Px","value":1.0},"margin_right":{"unit":"Px","value":2.0},
           "margin_bottom":{"unit":"Px","value":3.0},"margin_left":{"unit":"Px","value":2.0}})"},
      {"margin: 1px 2px 3px 4px; margin-left: 9px",
       R"({"margin_top":{"unit":"Px","value":1.0},"margin_right":{"unit":"Px","value":2.0},
           "margin_bottom":{"unit":"Px","value":3.0},"margin_left":{"unit":"Px","value":9.0}})"},
      {"padding: 1px 2px 3px 4px 5px; padding: 1px foo; margin:", "{}"},
      {"gap: 8px", R"({"row_gap":{"unit":"Px","value":8.0},"column_gap":{"unit":"Px","value":8.0}})"},
      {"gap: 8px 4px", R"({"row_gap":{"unit":"Px","value":8.0},"column_gap":{"unit":"Px","value":4.0}})"},
      {"gap: 8px x; gap: 1px 2px 3px", "{}"},
  });
}

TEST(CssBoxDeclarations, IntegersAndKeywords) {
  // z-index takes whole numbers only: -999999 is accepted while 1000000 and 2.5 are refused, and
  // auto is stored as 0. Each accepted display value rewrites its group of fields together, and
  // none also removes the flex direction left by an earlier flex. Property names and keywords
  // match in any case.
  run({
      {"z-index: 3", R"({"z_index":3})"},
      {"z-index: -999999", R"({"z_index":-999999})"},
      {"z-index: auto", R"({"z_index":0})"},
      {"z-index: 2.5; z-index: 1000000; z-index: 1e9; z-index: 3px; z-index: nan", "{}"},
      {"visibility: hidden", R"({"visible":false})"},
      {"visibility: Collapse", R"({"visible":false})"},
      {"visibility: visible", R"({"visible":true})"},
      {"DISPLAY: FLEX", R"({"display_none":0,"display_grid":false,"display_flex_direction":2})"},
      {"display: inline-block", R"({"display_none":0,"display_grid":false,"display_flex_direction":0})"},
      {"display: grid", R"({"display_none":0,"display_grid":true,"display_flex_direction":0})"},
      {"display: none", R"({"display_none":1,"display_grid":false})"},
      {"display: none; display: flex", R"({"display_none":0,"display_grid":false,"display_flex_direction":2})"},
      {"display: flex; display: none", R"({"display_none":1,"display_grid":false})"},
      {"display: contents", "{}"},
      {"position: sticky; position: absolute", R"({"position":2,"position_sticky":true})"},
      {"position: static", R"({"position":1})"},
      {"position: fixed", R"({"position":2})"},
      {"position: center", "{}"},
  });
}

// The keyword codes belong to their property and cannot be compared across properties: start is 0
// for justify-content but 1 for justify-items. The accepted words differ too, as auto works for
// justify-self and not for justify-items. In place-items the first word is the align value and the
// second the justify value; a single word fills both, and one bad word refuses the pair.
TEST(CssBoxDeclarations, FlexAndAlignment) {
  // A lone number in flex is the grow factor and sets the basis to 0%, so "flex: 2" gives 2, 1,
  // 0%. A lone length is the basis and gives 1, 1, 10px. Negative factors are refused in the
  // shorthand although flex-grow alone takes -1. Opacity is stored without clamping, so 2 stays 2,
  // and a percentage is divided by 100.
  run({
      {"flex-direction: row-reverse; justify-content: space-evenly; align-items: baseline",
       R"({"flex_direction":3,"justify_content":5,"align_items":5})"},
      {"align-self: auto; align-content: normal; flex-wrap: wrap-reverse",
       R"({"align_self":0,"align_content":4,"flex_wrap":2})"},
      {"align-content: space-between; justify-items: flex-end; justify-self: auto",
       R"({"align_content":6,"justify_items":3,"justify_self":0})"},
      {"justify-content: start; align-items: end", R"({"justify_content":0,"align_items":3})"},
      {"align-self: baseline; justify-items: auto; flex-wrap: row", "{}"},
      {"grid-auto-flow: row", R"({"grid_auto_flow_row":true})"},
      {"grid-auto-flow: column", "{}"},
      {"place-items: center", R"({"align_items":2,"justify_items":2})"},
      {"place-items: end start", R"({"align_items":3,"justify_items":1})"},
      {"place-items: center baseline; place-items: a b c", "{}"},
      {"flex-grow: 2; flex-shrink: 0.5", R"({"flex_grow":2.0,"flex_shrink":0.5})"},
      {"flex-grow: -1", R"({"flex_grow":-1.0})"},
      {"flex-grow: x", "{}"},
      {"flex: none", R"({"flex_grow":0.0,"flex_shrink":0.0,"flex_basis":{"unit":"Auto","value":0.0}})"},
      {"flex: auto", R"({"flex_grow":1.0,"flex_shrink":1.0,"flex_basis":{"unit":"Auto","value":0.0}})"},
      {"flex: initial", R"({"flex_grow":0.0,"flex_shrink":1.0,"flex_basis":{"unit":"Auto","value":0.0}})"},
      {"flex: 2", R"({"flex_grow":2.0,"flex_shrink":1.0,"flex_basis":{"unit":"Percent","value":0.0}})"},
      {"flex: 10px", R"({"flex_grow":1.0,"flex_shrink":1.0,"flex_basis":{"unit":"Px","value":10.0}})"},
      {"flex: 2 3", R"({"flex_grow":2.0,"flex_shrink":3.0,"flex_basis":{"unit":"Percent","value":0.0}})"},
      {"flex: 2 3 4em", R"({"flex_grow":2.0,"flex_shrink":3.0,"flex_basis":{"unit":"Em","value":4.0}})"},
      {"flex: 10px 2; flex: -1; flex: 1 2 3 4; flex: 1 -2; flex: 1 2 x", "{}"},
      {"aspect-ratio: 2", R"({"aspect_ratio":2.0})"},
      {"aspect-ratio: 0; aspect-ratio: 4/0; aspect-ratio: auto; aspect-ratio: -1 / 2", "{}"},
      {"opacity: 0.25", R"({"opacity":0.25})"},
      {"opacity: 50%", R"({"opacity":0.5})"},
      {"opacity: 0.5px", R"({"opacity":0.5})"},
      {"opacity: 2", R"({"opacity":2.0})"},
      {"opacity: x", "{}"},
      {"pointer-events: none", R"({"pointer_events":false})"},
      {"pointer-events: auto", R"({"pointer_events":true})"},
      {"pointer-events: all", "{}"},
  });
  // 16/9 has no exact binary form, so this is compared as a float with a tolerance, not as text in
  // the table.
  EXPECT_FLOAT_EQ(declared("aspect-ratio: 16 / 9")["aspect_ratio"].get<float>(), 16.0f / 9.0f);
}

TEST(CssBoxDeclarations, BoxShorthandHelper) {
  // Only the common value starts out set; the four sides start without one.
  UiLen all = CssLength(9, CssLengthUnit::Px), l, t, r, b;
  // The output arguments run left, top, right, bottom, while the text runs top, right, bottom,
  // left. The distinct numbers 1 to 4 make any mix-up of the two orders visible.
  parse_box_shorthand("1px 2px 3px 4px", all, l, t, r, b);
  // Side values replace the common one, so it must be cleared or both would be set at once.
  EXPECT_FALSE(all);
  EXPECT_FLOAT_EQ(t->value, 1);
  EXPECT_FLOAT_EQ(r->value, 2);
  EXPECT_FLOAT_EQ(b->value, 3);
  EXPECT_FLOAT_EQ(l->value, 4);
  parse_box_shorthand("", all, l, t, r, b);  // nothing: the fields stay
  // Still holds the value from the first call, so this check depends on the order of the two
  // calls.
  EXPECT_TRUE(l);
  // The codes are those stored by white-space: the text table expects 2 for pre, which does not
  // wrap, and 3 for pre-wrap, which does.
  EXPECT_TRUE(white_space_wraps(0));
  EXPECT_FALSE(white_space_wraps(1));
  EXPECT_FALSE(white_space_wraps(2));
  EXPECT_TRUE(white_space_wraps(3));
}

}  // namespace
}  // namespace game
