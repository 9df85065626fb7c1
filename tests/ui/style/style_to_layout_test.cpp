// Style to layout through the flex node's getters, and text transforms.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/css/cascade/css_declarations.h"
#include "ui/style/style_to_layout.h"
#include "ui/ui_node.h"

namespace game {
namespace {

using flex::Edge;
using flex::Unit;

// A flex node that received the record of `css` (em size `em`).
struct Applied {
  // Only em_size is taken from the caller; the viewport fields keep their defaults, so a case that
  // needs vw or vh has to build its own context. The css is applied once, here, so a test of two
  // copies in a row needs a bare flex::Node instead.
  explicit Applied(const char* css, float em = 16) : node(ui_flex_config()) {
    CssLengthContext ctx;
    ctx.em_size = em;
    apply_style_to_flex(node, parse_css_declarations(css), ctx);
  }
  // The pointer is good only as long as this Applied lives. In applied("...")->width() the
  // temporary lasts to the end of the full expression, so a result kept for later has to be a
  // copy, as auto w makes it.
  const flex::Node* operator->() const { return &node; }
  flex::Node node;
};

// Returned as a prvalue, so since C++17 the node is built directly in the caller's place and is
// neither copied nor moved.
Applied applied(const char* css, float em = 16) { return Applied(css, em); }

// Either sign is enough: the unit, or a NaN number. NaN is unequal even to itself, so this can't
// be written as an equality test.
bool undefined(const flex::Value& v) { return v.unit == Unit::Undefined || std::isnan(v.value); }

TEST(StyleToLayout, AnEmptyRecordGivesTheDefaults) {
  Applied fresh("");
  const flex::Node& n = fresh.node;
  EXPECT_EQ(n.width().unit, Unit::Auto);
  EXPECT_EQ(n.height().unit, Unit::Auto);
  EXPECT_TRUE(undefined(n.min_width()) && undefined(n.max_width()) && undefined(n.min_height()) &&
              undefined(n.max_height()));
  // The cast relies on 0 to 3 being the values of four edges that these getters accept.
  for (int e = 0; e < 4; ++e) {
    const Edge edge = static_cast<Edge>(e);
    EXPECT_EQ(n.border(edge), 0);
    EXPECT_EQ(n.padding(edge).value, 0);
    EXPECT_EQ(n.margin(edge).value, 0);
    EXPECT_TRUE(undefined(n.position(edge)));
  }
  EXPECT_EQ(n.gap(flex::Gutter::Row).value, 0);
  EXPECT_EQ(n.gap(flex::Gutter::Column).value, 0);
  EXPECT_EQ(n.display(), flex::Display::Flex);
  // Without any display declaration the node stacks its children in a column, as blocks do. Only
  // display: flex turns this into a row, see EdgeCases.
  EXPECT_EQ(n.flex_direction(), flex::FlexDirection::Column);
  EXPECT_EQ(n.justify_content(), flex::Justify::FlexStart);
  EXPECT_EQ(n.align_items(), flex::Align::Stretch);
  EXPECT_EQ(n.align_content(), flex::Align::FlexStart);
  EXPECT_EQ(n.align_self(), flex::Align::Auto);
  EXPECT_EQ(n.flex_wrap(), flex::Wrap::NoWrap);
  EXPECT_EQ(n.position_type(), flex::PositionType::Relative);
  EXPECT_EQ(n.flex_grow(), 0);
  EXPECT_EQ(n.flex_shrink(), 1);
  EXPECT_EQ(n.flex_basis().unit, Unit::Auto);
  EXPECT_TRUE(std::isnan(n.aspect_ratio()));
  EXPECT_EQ(n.overflow(), flex::Overflow::Visible);
}

TEST(StyleToLayout, EdgeCases) {
  EXPECT_EQ(applied("display: flex")->flex_direction(), flex::FlexDirection::Row);
  EXPECT_EQ(applied("display: block")->flex_direction(), flex::FlexDirection::Column);
  // An explicit flex-direction wins over the row that display: flex brings along.
  EXPECT_EQ(applied("display: flex; flex-direction: column-reverse")->flex_direction(),
            flex::FlexDirection::ColumnReverse);
  EXPECT_EQ(applied("display: none")->display(), flex::Display::None);
  auto w = applied("width: 50%")->width();
  EXPECT_EQ(w.unit, Unit::Percent);
  EXPECT_EQ(w.value, 50);
  // A sum of percent and pixels does not fit in one value with one unit: the 50% is dropped and
  // the 10px stay as points.
  w = applied("width: calc(50% + 10px)")->width();
  EXPECT_EQ(w.unit, Unit::Point);
  EXPECT_EQ(w.value, 10);
  // Ems are resolved during the copy: 2 * 16 = 32 with the default size, and 2 * 10 = 20 on the
  // next line.
  EXPECT_EQ(applied("width: 2em")->width().value, 32);
  EXPECT_EQ(applied("width: 2em", 10)->width().value, 20);
  // The longhand comes after the shorthand and replaces one edge, so left reads 8 while the other
  // three keep 4.
  Applied p("padding: 4px; padding-left: 8px");
  EXPECT_EQ(p->padding(Edge::Left).value, 8);
  EXPECT_EQ(p->padding(Edge::Top).value, 4);
  EXPECT_EQ(p->padding(Edge::Right).value, 4);
  EXPECT_EQ(p->padding(Edge::Bottom).value, 4);
  // A style of none takes the width away although 2px was declared; the same border without it
  // reads 2 below.
  Applied b("border: 2px solid red; border-style: none");
  for (int e = 0; e < 4; ++e) EXPECT_EQ(b->border(static_cast<Edge>(e)), 0);
  EXPECT_EQ(applied("border: 2px solid red")->border(Edge::Top), 2);
  // A negative width never shows on the node, it reads 0.
  EXPECT_EQ(applied("border-width: -3px")->border(Edge::Left), 0);
  Applied m("margin: auto");
  for (int e = 0; e < 4; ++e) EXPECT_EQ(m->margin(static_cast<Edge>(e)).unit, Unit::Auto);
  // A later call with left: auto leaves the inset undefined again.
  flex::Node n(ui_flex_config());
  apply_style_to_flex(n, parse_css_declarations("left: 10px"), CssLengthContext{});
  EXPECT_EQ(n.position(Edge::Left).value, 10);
  apply_style_to_flex(n, parse_css_declarations("left: auto"), CssLengthContext{});
  EXPECT_TRUE(undefined(n.position(Edge::Left)));
  // The node has one overflow for both axes. In CSS, visible beside a non-visible axis computes to
  // auto, and auto maps to Scroll, so this pair gives Scroll and not Hidden.
  EXPECT_EQ(applied("overflow-x: hidden; overflow-y: visible")->overflow(), flex::Overflow::Scroll);
  EXPECT_EQ(applied("overflow: hidden")->overflow(), flex::Overflow::Hidden);
  // When the axes differ between hidden and scroll, the scrolling one decides.
  EXPECT_EQ(applied("overflow-x: hidden; overflow-y: scroll")->overflow(), flex::Overflow::Scroll);
  EXPECT_EQ(applied("overflow: auto")->overflow(), flex::Overflow::Scroll);
  EXPECT_EQ(applied("gap: 10%")->gap(flex::Gutter::Row).unit, Unit::Percent);
  EXPECT_EQ(applied("row-gap: 3px; column-gap: 5px")->gap(flex::Gutter::Column).value, 5);
  // For a minimum, auto means unset and reads Undefined, while an auto width reads Unit::Auto.
  EXPECT_EQ(applied("min-width: auto")->min_width().unit, Unit::Undefined);
  // The shorthand's order is grow, shrink, basis: 2, 3 and 40px.
  EXPECT_EQ(applied("flex: 2 3 40px")->flex_basis().value, 40);
  EXPECT_EQ(applied("flex: 2 3 40px")->flex_shrink(), 3);
  EXPECT_EQ(applied("position: absolute")->position_type(), flex::PositionType::Absolute);
  EXPECT_EQ(applied("aspect-ratio: 2")->aspect_ratio(), 2);
}

// The copy writes only the fields that differ: over any earlier record it
// leaves exactly what a fresh node gets, and copying the same record again
// changes nothing (the subtree stamp stays).
TEST(StyleToLayout, ACopyOverAnyRecordEqualsAFreshCopyAndARepeatChangesNothing) {
  // Every record is copied over every other, itself and the empty one included: 13 * 13 = 169
  // pairs. With the empty record second, each field the first one set has to return to its
  // default. A property added to the copy needs a record here that sets it, or these pairs don't
  // cover it.
  const char* records[] = {
      "",
      "width: 50%; height: 20px; min-width: 10px; max-width: 80%; min-height: 5%; max-height: 300px",
      "width: auto; height: calc(10px - 30px); min-width: auto; max-height: auto; flex-basis: 25%",
      "width: 2em; height: 10vw; flex-basis: calc(1em + 2px); aspect-ratio: 1.5",
      "padding: 4px; padding-left: -3px; padding-top: 10%; margin: auto; margin-right: -6px",
      "padding: calc(5px - 20px); margin: 12%; margin-bottom: 0; left: 10px; top: 25%; right: auto",
      "border: 2px solid red; border-left-width: -1px; border-top-width: 3em",
      "border: 4px solid red; border-style: none; gap: 10%; column-gap: -4px",
      "row-gap: 3px; column-gap: 2vw; display: flex; justify-content: center; align-items: baseline",
      "display: none; flex-direction: row-reverse; align-content: space-between; align-self: flex-end",
      "flex-wrap: wrap; position: absolute; bottom: 0; flex: 2 3 40px; overflow: hidden",
      "flex-grow: -2; flex-shrink: 0; aspect-ratio: 0; overflow-x: scroll; overflow-y: visible",
      // The numbers of the percentages above as pixels: only the unit differs.
      "width: 50px; max-width: 80px; min-height: 5px; flex-basis: 25px; padding-top: 10px; margin: 12px; "
      "top: 25px; gap: 10px",
  };
  // With these sizes the relative lengths become plain points: 10vw is 80, 2vw is 16, 2em is 20
  // and calc(1em + 2px) is 12.
  CssLengthContext ctx;
  ctx.viewport_width = 800;
  ctx.viewport_height = 600;
  ctx.em_size = 10;
  for (const char* first : records) {
    for (const char* second : records) {
      flex::Node fresh(ui_flex_config());
      apply_style_to_flex(fresh, parse_css_declarations(second), ctx);
      flex::Node reused(ui_flex_config());
      apply_style_to_flex(reused, parse_css_declarations(first), ctx);
      apply_style_to_flex(reused, parse_css_declarations(second), ctx);
      // Comparing the whole style catches a field left over from the first record, which single
      // getters could miss.
      EXPECT_TRUE(reused.style() == fresh.style()) << "'" << first << "' then '" << second << "'";
      // Neither setting may touch the stamp, because any minimum on the node now came from this
      // same record.
      for (bool keep : {false, true}) {
        // Read anew in each pass and before the copy, so a change is pinned to that one call.
        const uint64_t stamp = reused.subtree_stamp();
        apply_style_to_flex(reused, parse_css_declarations(second), ctx, keep);
        EXPECT_EQ(reused.subtree_stamp(), stamp) << "'" << second << "' again, keep " << keep;
      }
    }
  }
}

// A minimum the layout's passes set on the node (the record leaves it
// unset) survives a copy that keeps automatic minimums, also when the rest
// of the node already matches the record; any other copy replaces it.
TEST(StyleToLayout, AnAutomaticMinimumSurvivesOnlyAKeepingCopyOfARecordWithoutOne) {
  // The node holds the minimums 30 and 40 before the copy under test. A keeping copy lets a
  // declared 10px replace the 30 and leaves the 40 alone. A declared min-height: auto counts as
  // set by the record, so it clears the 40 even when keeping. Without keep, a minimum the record
  // lacks becomes undefined.
  struct Case {
    const char* css;
    bool keep;
    float min_width;  // NaN: undefined
    float min_height;
  } cases[] = {
      {"padding: 4px", true, 30, 40},
      {"padding: 4px", false, NAN, NAN},
      {"padding: 4px; min-width: 10px", true, 10, 40},
      {"padding: 4px; min-height: auto", true, 30, NAN},
      {"padding: 4px; min-width: auto; min-height: 5px", false, NAN, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    // In the second pass the padding already matches, so the minimums are the only possible
    // difference when the last copy runs.
    for (bool copied_before : {false, true}) {
      flex::Node n(ui_flex_config());
      if (copied_before) apply_style_to_flex(n, parse_css_declarations(c.css), CssLengthContext{}, c.keep);
      // Set after the optional first copy, since a copy without keep would wipe them and the last
      // copy would have nothing to decide on.
      n.set_min_width(30);
      n.set_min_height(40);
      apply_style_to_flex(n, parse_css_declarations(c.css), CssLengthContext{}, c.keep);
      // Shows that the rest of the record is written whatever happens to the minimums.
      EXPECT_EQ(n.padding(Edge::Top).value, 4);
      // An undefined minimum is NaN in the table, and EXPECT_EQ on NaN fails even when both sides
      // are NaN.
      if (std::isnan(c.min_width)) EXPECT_TRUE(undefined(n.min_width()));
      else EXPECT_EQ(n.min_width().value, c.min_width);
      if (std::isnan(c.min_height)) EXPECT_TRUE(undefined(n.min_height()));
      else EXPECT_EQ(n.min_height().value, c.min_height);
    }
  }
}

// Values equal to the node's in number but not in bits (a negative zero)
// change nothing: the node keeps its own and its stamp stays.
TEST(StyleToLayout, ANegativeZeroEqualsZero) {
  flex::Node n(ui_flex_config());
  apply_style_to_flex(n, parse_css_declarations("margin: 0; left: 0; width: 0"), CssLengthContext{});
  const uint64_t stamp = n.subtree_stamp();
  apply_style_to_flex(n, parse_css_declarations("margin: -0px; left: -0px; width: -0px"), CssLengthContext{});
  EXPECT_EQ(n.subtree_stamp(), stamp);
  // 0 == -0 holds for floats, so only the sign bit can tell whether the node kept its first value.
  EXPECT_FALSE(std::signbit(n.margin(Edge::Left).value));
  EXPECT_FALSE(std::signbit(n.position(Edge::Left).value));
  EXPECT_FALSE(std::signbit(n.width().value));
  // And the other way round.
  flex::Node m(ui_flex_config());
  apply_style_to_flex(m, parse_css_declarations("margin: -0px; width: -0px"), CssLengthContext{});
  const uint64_t stamp_m = m.subtree_stamp();
  apply_style_to_flex(m, parse_css_declarations("margin: 0; width: 0"), CssLengthContext{});
  EXPECT_EQ(m.subtree_stamp(), stamp_m);
}

// The table fixes the modes: 0 leaves the text alone, 1 raises, 2 lowers, and 3 raises the first
// letter of each word. In mode 3 words start after a space, tab or newline but not after a hyphen,
// and a leading bracket or digit is passed over, so "3d" gives "3D". Letters outside ASCII stay as
// they are, yet still count as the word's first letter: the t after a leading é is not raised.
TEST(StyleToLayout, TextTransform) {
  // The literals with \x9f are split before the e because a hex escape takes in every hex digit
  // that follows, and e is one.
  struct Case {
    const char* in;
    uint8_t mode;
    const char* out;
  } cases[] = {
      {"hello world", 3, "Hello World"}, {"(hello)", 3, "(Hello)"},   {"x-ray", 3, "X-ray"},
      {"3d", 3, "3D"},                   {"\xc3\xa9t\xc3\xa9 a", 3, "\xc3\xa9t\xc3\xa9 A"},
      {"a\tb\nc", 3, "A\tB\nC"},         {"stra\xc3\x9f" "e", 1, "STRA\xc3\x9f" "E"},
      {"MiXeD", 2, "mixed"},             {"MiXeD", 0, "MiXeD"},     {"", 3, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(apply_text_transform(c.in, c.mode), c.out) << c.in;
}

}  // namespace
}  // namespace game
