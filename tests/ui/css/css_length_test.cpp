/*
 * Checks how length text becomes a CssLength and what pixel number it resolves to. Parsing yields
 * either a plain value with a unit or a tree whose args and ops hold the operands and operators of
 * a sum, clamp or similar function; text that cannot be read gives no value. Resolving then needs
 * a CssLengthContext for viewport, font and inset units, plus a base that percentages are taken
 * of. The later tests cover the text helpers for matching functions, splitting lists, reading
 * numbers and aligning a box.
 */
#include "ui/css/values/css_length.h"

#include <gtest/gtest.h>

#include <string>

#include "css_test_util.h"
#include "ui/css/properties/css_text.h"

namespace game {
namespace {

using css_test::length_json;

// The values differ from one another so that reading the wrong field changes the result. With them
// 1vw is 1px, 1vh is 0.5px, vmin follows the height, vmax the width, 1em is 10px and 1rem is 20px.
CssLengthContext context() {
  CssLengthContext c;
  c.viewport_width = 100;
  c.viewport_height = 50;
  c.safe_area_top = 11;
  c.safe_area_right = 12;
  c.safe_area_bottom = 13;
  c.safe_area_left = 14;
  c.em_size = 10;
  c.rem_size = 20;
  return c;
}

TEST(CssLength, PlainForms) {
  struct Case {
    const char* text;
    float value;
    CssLengthUnit unit;
  };
  // Units ignore case and may stand apart from the number. The small and dynamic viewport units
  // fold into the ordinary ones, so 1dvh is stored as Vh and 3svw as Vw. Hexadecimal digits are
  // read as well: 0x10px is 16px.
  const Case cases[] = {
      {"  12.5PX ", 12.5f, CssLengthUnit::Px}, {"10 px", 10, CssLengthUnit::Px},
      {"0", 0, CssLengthUnit::Px},             {"-4px", -4, CssLengthUnit::Px},
      {"+4px", 4, CssLengthUnit::Px},          {"50%", 50, CssLengthUnit::Percent},
      {"AUTO", 0, CssLengthUnit::Auto},        {"calc(auto)", 0, CssLengthUnit::Auto},
      {"2rem", 2, CssLengthUnit::Rem},         {"2em", 2, CssLengthUnit::Em},
      {"1dvh", 1, CssLengthUnit::Vh},          {"3svw", 3, CssLengthUnit::Vw},
      {"3VMIN", 3, CssLengthUnit::Vmin},       {"4vmax", 4, CssLengthUnit::Vmax},
      {"1e-3px", 0.001f, CssLengthUnit::Px},   {"calc(10px)", 10, CssLengthUnit::Px},
      {"0x10px", 16, CssLengthUnit::Px},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto l = parse_css_length_text(c.text);
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->kind, CssLengthKind::Value);
    EXPECT_EQ(l->unit, c.unit);
    EXPECT_FLOAT_EQ(l->value, c.value);
    // A calc() around a single operand collapses to that operand, so calc(10px) has the same shape
    // as 10px and leaves no wrapper node.
    EXPECT_TRUE(l->args.empty());
  }
}

TEST(CssLength, TextsThatAreNoLength) {
  // In "calc(100% -20px)" the minus belongs to the number, which leaves two operands with no
  // operator between them. 1e39 is beyond the float range of about 3.4e38. Exponents are read in
  // plain lengths but not inside calc(). Text after the closing bracket refuses the whole length.
  const char* cases[] = {"",          "   ",          "%",           "px",
                         "5in",       "infpx",        "nan",         "calc(100% -20px)",
                         "calc(10px + 5px) junk", "calc (10px)", "calc(1e-3px)", "min()",
                         "clamp(1px, 2px)", "env(foo, bar)", "calc(10px", "calc()",
                         "min(1px, 2px) x", "calc(1px +)", "calc(* 2)", "10px 20px",
                         "1e39px",    "calc((1px)", "clamp(1px, 2px, 3px, 4px)"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_css_length_text(text).has_value());
  }
}

TEST(CssLength, ExpressionsResolve) {
  struct Case {
    const char* text;
    float base;
    float px;
  };
  // Products bind before sums, and equal operators run left to right: 10 - 2 - 3 is 5 and 20 / 4 *
  // 2 is 10. Division by zero yields 0. In a clamp the lower bound wins over the upper one, so
  // clamp(20px, 50px, 10px) is 20. An env() name that is not known takes its fallback, or 0
  // without one.
  const Case cases[] = {
      {"calc(100% - 20px)", 300, 280},
      {"calc(2*3px)", 0, 6},
      {"calc(10px / 0)", 0, 0},
      {"calc((1px + 2px) * 3)", 0, 9},
      {"calc(10px - 2px - 3px)", 0, 5},
      {"calc(1px + 2px * 3)", 0, 7},
      {"calc(2 * 10px)", 0, 20},
      {"calc(20px / 4 * 2)", 0, 10},
      {"min(10px, 5vw)", 0, 5},
      {"max(10px, 5vw, 2em)", 0, 20},
      {"clamp(10px, 5px, 8px)", 0, 10},
      {"clamp(20px, 50px, 10px)", 0, 20},
      {"clamp(1px, 50%, 30px)", 40, 20},
      {"env(safe-area-inset-bottom)", 0, 13},
      {"env(safe-area-inset-top, 5px)", 0, 11},
      {"env(safe-area-inset-right)", 0, 12},  // each inset reads its own entry
      {"env(safe-area-inset-left)", 0, 14},
      {"env(foo)", 0, 0},
      {"env(foo, 5px)", 0, 5},
      {"calc(env(safe-area-inset-left) + 1rem)", 0, 34},
      {"calc(min(1px, 2vw) + 1px)", 0, 2},
      {"10vmin", 0, 5},
      {"10vmax", 0, 10},
      {"calc(100% - 2em)", 50, 30},
      {"calc(-2px + 3px)", 0, 1},  // a sign that starts a token belongs to it
      {"calc(2 * -1px)", 0, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto l = parse_css_length_text(c.text);
    ASSERT_TRUE(l.has_value());
    // The base counts for percentages only: calc(100% - 20px) on 300 is 300 - 20 = 280, while
    // cases without a percentage pass 0.
    EXPECT_FLOAT_EQ(l->resolve(context(), c.base), c.px);
  }
}

TEST(CssLength, ExpressionTreesKeepSourceOrder) {
  // A chain of sums stays one flat node instead of nesting to the left. ops has one entry fewer
  // than args, and ops[i] joins the running result to args[i + 1].
  const auto sum = parse_css_length_text("calc(1px + 2% - 3em)");
  ASSERT_TRUE(sum);
  EXPECT_EQ(length_json(*sum), nlohmann::json::parse(R"({"kind":"Sum","ops":["+","-"],"args":[
      {"unit":"Px","value":1.0},{"unit":"Percent","value":2.0},{"unit":"Em","value":3.0}]})"));
  // A parenthesised sum in the first position is extended in place.
  const auto nested = parse_css_length_text("calc((1px + 2px) - 3px)");
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->kind, CssLengthKind::Sum);
  EXPECT_EQ(nested->args.size(), 3u);
  EXPECT_EQ(std::string(nested->ops.begin(), nested->ops.end()), "+-");
  const auto clamp = parse_css_length_text("clamp(1px, 2vw, 3px)");
  ASSERT_TRUE(clamp);
  EXPECT_EQ(clamp->kind, CssLengthKind::Clamp);
  EXPECT_EQ(clamp->args.size(), 3u);
}

TEST(CssLength, ResolveEdgeCases) {
  // These lengths are built by hand in shapes the parser is not expected to give: a unit outside
  // the enum, a sum with no operands and a clamp with one operand instead of three. Each must
  // resolve to 0 without reading past its args.
  CssLength bad(5, static_cast<CssLengthUnit>(99));
  EXPECT_EQ(bad.resolve(context(), 100), 0);
  CssLength empty_sum;
  empty_sum.kind = CssLengthKind::Sum;
  EXPECT_EQ(empty_sum.resolve(context(), 0), 0);
  CssLength short_clamp;
  short_clamp.kind = CssLengthKind::Clamp;
  short_clamp.args = {CssLength(1, CssLengthUnit::Px)};
  EXPECT_EQ(short_clamp.resolve(context(), 0), 0);
  // Resolving does not limit the result: 150% of 200 is 300, and a negative length stays negative.
  EXPECT_FLOAT_EQ(parse_css_length_text("150%")->resolve(context(), 200), 300);
  EXPECT_FLOAT_EQ(parse_css_length_text("-10px")->resolve(context(), 0), -10);
}

TEST(CssLength, CopiesOwnTheirTreesAndMovesSteal) {
  CssLength a = *parse_css_length_text("calc(100% - 2em)");
  CssLength b = a;
  // Both the change and the clearing are made on the copy. If the two shared their operands, the
  // first operand of a would no longer be the 100 it is checked for.
  b.args[0].value = 7;
  b.args.clear();
  EXPECT_EQ(a.args.size(), 2u);
  EXPECT_FLOAT_EQ(a.args[0].value, 100);
  CssLength c = std::move(a);
  EXPECT_EQ(c.args.size(), 2u);
  EXPECT_TRUE(a.args.empty());  // NOLINT(bugprone-use-after-move): moving leaves empty lists
  EXPECT_TRUE(a.ops.empty());
}

TEST(CssLength, DeepNestingIsRefusedNotRecursedInto) {
  auto nest = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "calc(";
    s += "1px";
    for (int i = 0; i < depth; ++i) s += ")";
    return s;
  };
  // The limit counts nested levels: 32 calc() pass and the 33rd refuses the text.
  EXPECT_TRUE(parse_css_length_text(nest(32)).has_value());
  EXPECT_FALSE(parse_css_length_text(nest(33)).has_value());
  // Bare brackets inside one calc() use up depth too, so 40 of them are refused although just one
  // function name appears.
  std::string parens = "calc(";
  for (int i = 0; i < 40; ++i) parens += "(";
  parens += "1px";
  for (int i = 0; i < 40; ++i) parens += ")";
  parens += ")";
  EXPECT_FALSE(parse_css_length_text(parens).has_value());
  // Hostile depth: no stack exhaustion, just no length.
  EXPECT_FALSE(parse_css_length_text(nest(100000)).has_value());
}

TEST(CssText, MatchFunction) {
  // The name ignores case but must touch its bracket. inner is the text between the matching
  // brackets and rest is what follows, with its leading space kept.
  auto m = match_css_function("CALC(1px) rest", "calc");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->inner, "1px");
  EXPECT_EQ(m->rest, " rest");
  EXPECT_TRUE(match_css_function("min((a)b)", "min"));
  EXPECT_FALSE(match_css_function("calc (1px)", "calc"));
  EXPECT_FALSE(match_css_function("calc(", "calc"));
  EXPECT_FALSE(match_css_function("calc((1px)", "calc"));
  EXPECT_FALSE(match_css_function("cal", "calc"));
}

TEST(CssText, Splitters) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_css_commas("a,(b,c),d"), (V{"a", "(b,c)", "d"}));
  // Cutting at commas gives one more piece than there are cuts, so empty text is a single empty
  // piece and ",," keeps the empty one between. The blank splitters below drop empty pieces
  // instead.
  EXPECT_EQ(split_css_commas(""), (V{""}));
  EXPECT_EQ(split_css_commas("a,,b"), (V{"a", "", "b"}));
  // A stray ")" takes the depth below 0, so the comma after it does not cut.
  EXPECT_EQ(split_css_commas("a),b"), (V{"a),b"}));
  EXPECT_EQ(split_css_whitespace("  a\t(b c)\n d  "), (V{"a", "(b c)", "d"}));
  // The two blank splitters differ on the vertical tab: this one treats it as ordinary text, while
  // split_css_spaces cuts there. Swapping one for the other changes such input.
  EXPECT_EQ(split_css_whitespace("a\vb"), (V{"a\vb"}));
  EXPECT_EQ(split_css_spaces("a\vb"), (V{"a", "b"}));
  EXPECT_EQ(split_css_spaces(" rgb(0, 0, 0) 1px"), (V{"rgb(0, 0, 0)", "1px"}));
  // A slash outside brackets becomes a token of its own with or without blanks around it. Inside
  // brackets it stays part of its token.
  EXPECT_EQ(split_css_slash_tokens("1 / 2"), (V{"1", "/", "2"}));
  EXPECT_EQ(split_css_slash_tokens("1/2"), (V{"1", "/", "2"}));
  EXPECT_EQ(split_css_slash_tokens("/2 a(1/2)"), (V{"/", "2", "a(1/2)"}));
  EXPECT_FALSE(is_css_number_text(""));
  EXPECT_FALSE(is_css_number_text("1px"));
  EXPECT_TRUE(is_css_number_text("-1.5e3"));
}

TEST(CssText, AlignOffset) {
  // Mode 1 aligns to the far edge: 10 + 100 - 5 - 40 = 65. Mode 2 centres: 5 + 5 leaves 90, the
  // spare 50 is halved, and 10 + 5 + 25 = 40. Modes 0 and 3 both return the start, 10, without
  // adding the 5.
  EXPECT_FLOAT_EQ(align_offset(1, 10, 100, 5, 5, 40), 65);
  EXPECT_FLOAT_EQ(align_offset(2, 10, 100, 5, 5, 40), 40);
  EXPECT_FLOAT_EQ(align_offset(0, 10, 100, 5, 5, 40), 10);
  EXPECT_FLOAT_EQ(align_offset(3, 10, 100, 5, 5, 40), 10);
  // Content larger than its space is not held at the start: 0 + 10 - 30 puts it at -20.
  EXPECT_FLOAT_EQ(align_offset(1, 0, 10, 0, 0, 30), -20);
}

TEST(CssText, NumbersReadInTheCLocaleAndWhole) {
  std::string_view t = "  2.5px ";
  // The view is passed by reference and comes back trimmed, but the number itself is not consumed,
  // so the caller still sees "2.5px".
  EXPECT_FLOAT_EQ(*parse_css_number(t), 2.5f);
  EXPECT_EQ(t, "2.5px");
  EXPECT_FALSE(parse_css_number_text("2.5px", true));
  EXPECT_FALSE(parse_css_number_text("px"));
  EXPECT_FALSE(parse_css_number_text(""));
  // The reader needs no terminator: a view into a longer text stops at its end.
  const std::string longer = "12345";
  // Reading past the view would give 12345 instead of 12.
  EXPECT_FLOAT_EQ(*parse_css_number_text(std::string_view(longer).substr(0, 2), true), 12);
}

}  // namespace
}  // namespace game
