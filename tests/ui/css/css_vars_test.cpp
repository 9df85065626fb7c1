// var() substitution, declaration lists with resets, and the rule memo.
#include <gtest/gtest.h>

#include "css_test_util.h"
#include "ui/css/cascade/css_stylesheet.h"
#include "ui/css/values/css_vars.h"

namespace game {
namespace {

TEST(CssVars, SubstitutionTable) {
  const CssCustomProperties map = {
      {"--a", "var(--b) 2px"}, {"--b", "1px"},       {"--c1", "var(--c2)"}, {"--c2", "var(--c1)"},
      {"--blank", "  "},        {"--bad", "var(--missing)"},
  };
  struct Case {
    const char* text;
    const char* out;
    bool invalid;
  } cases[] = {
      {"var(--a)", "1px 2px", false},
      {"VAR(--b)", "1px", false},
      {"calc(var(--b) + 1px)", "calc(1px + 1px)", false},
      {"var(--c1)", "", true},
      {"var(--c1, 3px)", "3px", false},
      {"var(--missing)", "", true},
      {"var(--missing,   )", "", true},
      {"var(--missing, var(--b))", "1px", false},
      {"var(--missing, var(--nope))", "", true},
      {"var(--bad, 4px)", "4px", false},
      {"var(--missing, a, b)", "a, b", false},
      {"\"var(--b)\" x", "\"var(--b)\" x", false},
      {"xvar(--b)", "xvar(--b)", false},
      {"-var(--b)", "-var(--b)", false},
      {"var(--b", "var(--b", false},
      {"var(, 5px)", "5px", false},
      {"var(--blank)", "  ", false},
  };
  for (const Case& c : cases) {
    CssVarResult r = substitute_css_vars(c.text, map);
    EXPECT_EQ(r.invalid, c.invalid) << c.text;
    if (!c.invalid) {
      EXPECT_EQ(r.text, c.out) << c.text;
    }
  }
  EXPECT_TRUE(contains_css_var("1px VAR(--x"));
  EXPECT_FALSE(contains_css_var("\"var(--x)\""));
  EXPECT_FALSE(contains_css_var("'unclosed var(--x)"));
  EXPECT_FALSE(contains_css_var("avar(--x)"));
}

TEST(CssVars, BombsAreInvalidNotHung) {
  // Each level doubles the text: 40 levels would be a trillion references.
  CssCustomProperties map;
  map["--l0"] = "xxxxxxxxxxxxxxxx";
  for (int i = 1; i <= 40; ++i)
    map["--l" + std::to_string(i)] = "var(--l" + std::to_string(i - 1) + ") var(--l" + std::to_string(i - 1) + ")";
  CssVarResult r = substitute_css_vars("var(--l40)", map);
  EXPECT_TRUE(r.invalid);
  EXPECT_TRUE(r.text.empty());
  r = substitute_css_vars("var(--l40, 1px)", map);  // the fallback is in the same budget
  EXPECT_TRUE(r.invalid);
  // Just under the text limit is fine; a small fan-out is fine.
  EXPECT_FALSE(substitute_css_vars("var(--l10)", map).invalid);
  EXPECT_EQ(substitute_css_vars("var(--l10)", map).text.size(), 1024u * 17 - 1);
  // A long chain of distinct names.
  CssCustomProperties chain;
  chain["--n0"] = "5px";
  for (int i = 1; i < 3000; ++i) chain["--n" + std::to_string(i)] = "var(--n" + std::to_string(i - 1) + ")";
  EXPECT_EQ(substitute_css_vars("var(--n2999)", chain).text, "5px");
}

TEST(CssVars, AnInvalidDeclarationResetsItsProperty) {
  UIStyle s = parse_css_declarations("width: 9px; height: 9px; color: red");
  UIStyle::apply_var_declarations(
      s, {{"width", "1px"}, {"height", "var(--none)"}, {"color", "var(--c)"}, {"--x", "1"}}, {{"--c", "blue"}});
  auto j = css_test::style_json(s);
  EXPECT_EQ(j["width"], css_test::px(1));
  EXPECT_FALSE(j.contains("height"));
  EXPECT_EQ(j["color"], nlohmann::json::parse("[0.0,0.0,1.0,1.0]"));
  // The declarations before an invalid one are applied before its reset, so a
  // width followed by an unresolvable width ends unset.
  UIStyle t;
  UIStyle::apply_var_declarations(t, {{"width", "4px"}, {"width", "var(--none)"}, {"height", "2px"}}, {});
  auto k = css_test::style_json(t);
  EXPECT_FALSE(k.contains("width"));
  EXPECT_EQ(k["height"], css_test::px(2));
}

TEST(CssVars, TheMemoIsSharedAndReKeyed) {
  auto sheet = parse_stylesheet(".a { width: var(--w); height: 2px } .b { height: 3px }", "m.css");
  CssRule& r = sheet.rules[0];
  UIStyle s1, s2, s3, s4;
  CssDeclMemo::get(s1, r, {{"--w", "5px"}});
  ASSERT_TRUE(r.decl_memo);
  auto* memo = r.decl_memo.get();
  EXPECT_EQ(memo->state, 2);
  EXPECT_EQ(memo->key, "width:5px;height:2px;");
  CssDeclMemo::get(s2, r, {{"--w", "5px"}});
  EXPECT_EQ(r.decl_memo.get(), memo);
  EXPECT_EQ(css_test::style_json(s2), css_test::style_json(s1));
  CssDeclMemo::get(s3, r, {{"--w", "7px"}});
  EXPECT_EQ(memo->key, "width:7px;height:2px;");
  EXPECT_EQ(css_test::style_json(s3)["width"], css_test::px(7));
  // A failed substitution leaves the memo as it was and resets only width.
  s4.width = CssLength(1, CssLengthUnit::Px);
  CssDeclMemo::get(s4, r, {});
  EXPECT_EQ(memo->key, "width:7px;height:2px;");
  EXPECT_FALSE(s4.width.has_value());
  EXPECT_EQ(css_test::style_json(s4)["height"], css_test::px(2));
  UIStyle s5;
  CssDeclMemo::get(s5, sheet.rules[1], {});
  EXPECT_EQ(sheet.rules[1].decl_memo->state, 1);
  EXPECT_TRUE(sheet.rules[1].decl_memo->key.empty());
  // A keyframe's declarations resolve against a node's map, again and again.
  auto ks = parse_stylesheet("@keyframes k { to { width: var(--w) } }", "k.css");
  CssKeyframe k = ks.keyframes.at("k").frames[0];
  resolve_css_var(k, {{"--w", "3px"}});
  EXPECT_EQ(css_test::style_json(k.style)["width"], css_test::px(3));
  resolve_css_var(k, {{"--w", "4px"}});
  EXPECT_EQ(css_test::style_json(k.style)["width"], css_test::px(4));
}

}  // namespace
}  // namespace game
