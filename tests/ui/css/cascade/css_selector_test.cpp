// Selector parsing, matching (descendant steps backtrack) and specificity.
#include <gtest/gtest.h>

#include "ui/css/cascade/css_selector.h"
#include "ui/css/reports/ui_diagnostics.h"

namespace game {
namespace {

// Parses selector text and matches it against hand-built element chains, with no document or
// layout behind them. The helpers parse a list or a single selector, build one chain entry and
// read back the notes on refused selectors. A refused selector stays in the list with a compound
// that never matches, while its text goes to the shared UI diagnostics. That store outlives a
// test, so the tests that fill it drain it when they finish.
std::vector<CssSelector> parse(std::string_view text) {
  CssCursor c(text);
  return parse_selector_list(c);
}

// An ASSERT cannot be used in a function that returns a value, so the count is only an EXPECT and
// an empty list yields a default selector instead of an out-of-range read.
CssSelector one(std::string_view text) {
  auto list = parse(text);
  EXPECT_EQ(list.size(), 1u) << text;
  return list.empty() ? CssSelector{} : std::move(list[0]);
}

// The defaults describe an only child, position 1 of 1. Positions count from 1, and 0 stands for
// an element that is not among its parent's element children.
CssMatchEntry E(std::string tag, std::vector<std::string> classes = {}, std::string id = "", uint8_t state = 0,
                int32_t pos = 1, int32_t count = 1) {
  CssMatchEntry e;
  e.tag = std::move(tag);
  e.classes = std::move(classes);
  e.id = std::move(id);
  e.state = state;
  e.position = pos;
  e.sibling_count = count;
  return e;
}

// Taking the diagnostics empties them, so each call returns just the notes since the previous one
// and throws away notes of other kinds.
std::vector<std::string> selector_notes() {
  std::vector<std::string> out;
  for (const auto& e : take_ui_diagnostics().invalid_selectors) out.push_back(e.name);
  return out;
}

TEST(CssSelectors, MatchingTable) {
  auto body = E("body");
  body.is_root = true;
  // A chain runs from the root to the element being matched, which comes last. This one is child 2
  // of 3, so 2n and -n+3 accept it and odd, first and last do not. Tags compare without regard to
  // case, so "li" matches LI, but .ITEM and #X miss item and x.
  const std::vector<CssMatchEntry> ul_li = {body, E("ul", {"list"}), E("LI", {"item", "Big"}, "x", ui_state::Hover, 2, 3)};
  const std::vector<CssMatchEntry> ul_div_li = {body, E("ul"), E("div"), E("li")};
  struct Case {
    const char* selector;
    const std::vector<CssMatchEntry>* ctx;
    bool match;
  } cases[] = {
      {"li", &ul_li, true},          {"DIV", &ul_div_li, false},     {"LI", &ul_div_li, true},
      {"ul li", &ul_li, true},       {"ul li", &ul_div_li, true},    {"ul > li", &ul_div_li, false},
      {"ul>li", &ul_li, true},       {".item", &ul_li, true},        {".ITEM", &ul_li, false},
      {"#x", &ul_li, true},          {"#X", &ul_li, false},          {".item.Big", &ul_li, true},
      {"li:hover", &ul_li, true},    {"li:focus", &ul_li, false},    {":root", &ul_li, false},
      {":root li", &ul_li, true},    {"*", &ul_li, true},            {".", &ul_li, true},
      {"li:nth-child(2n)", &ul_li, true}, {"li:nth-child(odd)", &ul_li, false},
      {"li:first-child", &ul_li, false},  {"li:last-child", &ul_li, false},
      {"li:nth-child(-n+3)", &ul_li, true}, {"li:nth-child(0)", &ul_li, false},
      {"li:not(.a, .b)", &ul_li, true},  {"li:not(.a, .item)", &ul_li, false},
      {"body ul li", &ul_li, true},     {"body > li", &ul_li, false},
      {"li + li", &ul_li, false},       {"li ~ li", &ul_li, false}, {"li[x]", &ul_li, false},
      {".a\\:b", &ul_li, false},        {"li:focus-visible", &ul_li, false}, {"li::before", &ul_li, false},
      {"li:", &ul_li, false},
  };
  // one() also checks that unsupported forms such as "li + li" or "li[x]" still give one selector,
  // which then matches nothing.
  for (const Case& c : cases) EXPECT_EQ(selector_matches(one(c.selector), *c.ctx), c.match) << c.selector;
  take_ui_diagnostics();
}

// Greedy: a descendant step takes the nearest matching ancestor, and no
// later step revisits it. In div.a > div.b > div > p, 'div p' takes the
// parent of p, whose parent is div.b, so 'div.a > div p' does not match.
TEST(CssSelectors, ADescendantStepTakesTheNearestMatchingAncestor) {
  auto ctx = std::vector<CssMatchEntry>{E("div", {"a"}), E("div", {"b"}), E("div"), E("p")};
  EXPECT_FALSE(selector_matches(one("div.a > div p"), ctx));
  EXPECT_TRUE(selector_matches(one("div.b > div p"), ctx));
  // The step above p takes its parent, and the next one passes over div.b to reach div.a, since a
  // descendant step may skip ancestors that do not fit.
  EXPECT_TRUE(selector_matches(one("div.a div p"), ctx));
  EXPECT_FALSE(selector_matches(one("div.b > div.a p"), ctx));
  EXPECT_TRUE(selector_matches(one("div.a > div > div > p"), ctx));
  EXPECT_FALSE(selector_matches(one("span div p"), ctx));
  // A long selector over a deep tree: one walk up, bounded by the tree depth.
  std::vector<CssMatchEntry> deep(400, E("div"));
  deep.push_back(E("p"));
  std::string sel = "span ";
  // The thirty steps use up the 30 nearest of the 400 divs, then "span" is looked for in the
  // remaining 370 and not found. A matcher that tried every other choice of ancestors before
  // giving up would have far too many combinations to finish.
  for (int i = 0; i < 30; ++i) sel += "div ";
  sel += "p";
  EXPECT_FALSE(selector_matches(one(sel), deep));
  EXPECT_TRUE(selector_matches(one("div > div div > div p"), deep));
}

TEST(CssSelectors, NthChildArguments) {
  struct Case {
    const char* text;
    bool valid;
    // a and b are the numbers of an+b: "odd" is 2n+1, "-n+3" has a = -1, and a plain "7" has a =
    // 0. Keywords and the n must be in lower case, and 1000001 is refused as too large.
    int32_t a, b;
  } cases[] = {
      {"2n+1", true, 2, 1},   {"odd", true, 2, 1},     {" 2n + 1 ", true, 2, 1}, {"even", true, 2, 0},
      {"-n+3", true, -1, 3},  {"n", true, 1, 0},       {"+n-2", true, 1, -2},    {"0", true, 0, 0},
      {"7", true, 0, 7},      {"2N+1", false, 0, 0},   {"1000001", false, 0, 0}, {"n+1000001", false, 0, 0},
      {"", false, 0, 0},      {"x", false, 0, 0},      {"2n+", false, 0, 0},     {"ODD", false, 0, 0},
  };
  for (const Case& c : cases) {
    auto s = one(std::string("li:nth-child(") + c.text + ")");
    const auto& k = s.compounds[0];
    // A bad argument does not remove the selector but marks its compound as never matching, so
    // nth_child is only worth reading in valid cases.
    EXPECT_EQ(!k.never_matches, c.valid) << c.text;
    if (c.valid) {
      ASSERT_EQ(k.nth_child.size(), 1u);
      EXPECT_EQ(k.nth_child[0], std::make_pair(c.a, c.b)) << c.text;
    }
  }
  take_ui_diagnostics();
  auto k = one("li:nth-child(-n+3)").compounds[0];
  // For n = 0, 1, 2 the formula -n+3 gives 3, 2, 1, and larger n fall below 1, so positions 4 and
  // 5 do not match.
  for (int p = 1; p <= 5; ++p) EXPECT_EQ(compound_matches(k, E("li", {}, "", 0, p, 5)), p <= 3) << p;
  // Position 0 (not among the parent's element children) never matches a
  // positional pseudo-class, even where a count of 0 would agree with it.
  for (const char* text : {"li:first-child", "li:last-child", "li:nth-child(n)", "li:nth-child(0)"}) {
    EXPECT_FALSE(compound_matches(one(text).compounds[0], E("li", {}, "", 0, 0, 1))) << text;
    EXPECT_FALSE(compound_matches(one(text).compounds[0], E("li", {}, "", 0, 0, 0))) << text;
  }
  EXPECT_TRUE(compound_matches(one("li:first-child:last-child").compounds[0], E("li", {}, "", 0, 1, 1)));
}

TEST(CssSelectors, UnsupportedSelectorsAreNotedAsWritten) {
  take_ui_diagnostics();
  // The note runs up to the brace or comma that ends the selector, with the space before it kept.
  // An unsupported combinator or attribute notes the whole selector, an unsupported pseudo-class
  // only its own part.
  parse("a + b {");
  EXPECT_EQ(selector_notes(), (std::vector<std::string>{"a + b "}));
  parse("a+b{");
  EXPECT_EQ(selector_notes(), (std::vector<std::string>{"a+b"}));
  parse("[type=x] , p {");
  EXPECT_EQ(selector_notes(), (std::vector<std::string>{"[type=x] "}));
  parse("a::before {");
  EXPECT_EQ(selector_notes(), (std::vector<std::string>{"::before"}));
  parse("a:focus-visible:hover {");
  // :hover is supported by itself, but after a refused pseudo-class the rest of the compound is
  // noted too.
  EXPECT_EQ(selector_notes(), (std::vector<std::string>{":focus-visible", ":hover"}));
  parse("a: {");
  EXPECT_EQ(selector_notes(), (std::vector<std::string>{":"}));
  parse("p:not(a b), p:not(.a,), p:not() {");
  EXPECT_EQ(selector_notes(), (std::vector<std::string>{":not(a b)", ":not(.a,)", ":not()"}));
  // :not nested 16 deep is refused.
  std::string deep = "p";
  for (int i = 0; i < 17; ++i) deep += ":not(";
  deep += ".x";
  for (int i = 0; i < 17; ++i) deep += ")";
  // The refusal has to reach the outermost compound. If the innermost :not merely failed to match,
  // the one around it would turn that into a match.
  EXPECT_TRUE(one(deep).compounds[0].never_matches);
  take_ui_diagnostics();
}

TEST(CssSelectors, Specificity) {
  // The triple counts ids, then classes with pseudo-classes, then tags. :not adds nothing for
  // itself, only its most specific argument: in li:not(.a, #b) the id wins, giving 1, 0, 1.
  auto specificity_of = [](std::string_view t) {
    auto s = selector_specificity(one(t));
    return std::vector<int>{s.ids, s.classes, s.types};
  };
  EXPECT_EQ(specificity_of("#a .b c"), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(specificity_of(":root"), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(specificity_of("li:hover:focus"), (std::vector<int>{0, 2, 1}));
  EXPECT_EQ(specificity_of("*"), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(specificity_of("li:not(.a, .b)"), (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(specificity_of("li:not(.a, #b)"), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(specificity_of("li:nth-child(2n):first-child"), (std::vector<int>{0, 2, 1}));
  // Structure ignored: positions drop out, so do positional :not arguments.
  auto k = one("li.a:first-child:not(:last-child)").compounds[0];
  EXPECT_TRUE(compound_uses_structure(k));
  // At position 0 any positional pseudo-class would fail, so a match shows that both :first-child
  // and the :not argument were left out. The class is still checked, which is why the entry
  // without "a" fails.
  EXPECT_TRUE(compound_matches_ignoring_structure(k, E("li", {"a"}, "", 0, 0, 0)));
  EXPECT_FALSE(compound_matches_ignoring_structure(k, E("li", {}, "", 0, 0, 0)));
}

}  // namespace
}  // namespace game
