// The text cursor and the style-sheet parser: rules, at-rules, imports,
// keyframes, declaration blocks and url() rewriting, with their notes.
#include <gtest/gtest.h>

#include "css_test_util.h"
#include "ui/css/properties/css_cursor.h"
#include "ui/css/cascade/css_stylesheet.h"
#include "ui/css/reports/ui_diagnostics.h"

namespace game {
namespace {

// Reduces the notes to their names in recorded order, so the tests compare which notes were made
// and in what sequence.
std::vector<std::string> names(const std::vector<UiIssueEntry>& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.name);
  return out;
}

TEST(CssCursor, ScanningEdgeCases) {
  // An unclosed comment runs to the end of the text. From there peek and next both return a zero
  // character and pos stays at size, so a loop can test the character without checking the end
  // first.
  CssCursor c("  /* open");
  skip_ws_and_comments(c);
  EXPECT_TRUE(c.at_end());
  EXPECT_EQ(c.peek(), '\0');
  EXPECT_EQ(c.next(), '\0');
  EXPECT_EQ(c.pos, c.size);

  CssCursor d("  x{a}");
  // Without an opening brace the result is empty, and the cursor has moved past the blanks only.
  // The caller sees the x and can go on from there.
  EXPECT_EQ(read_css_block(d), "");
  EXPECT_EQ(d.peek(), 'x');  // nothing more read

  CssCursor e(" { a: \"}\" ; b /* } */ / c { d } } tail");
  EXPECT_EQ(read_css_block(e), " a: \"");  // the quoted brace counts
  CssCursor f(" { a { b } c / d /* x */ } tail");
  // Inner braces stay in the text and the block ends at its own closing one. A comment is removed
  // but the blanks on both sides remain, hence the two spaces after d.
  EXPECT_EQ(read_css_block(f), " a { b } c / d  ");
  EXPECT_EQ(std::string(f.rest()), " tail");
  CssCursor g("{ unclosed");
  // The end of input closes an open block, so the text read so far is returned instead of being
  // lost.
  EXPECT_EQ(read_css_block(g), " unclosed");

  CssCursor h("abc;def");
  // The stop character is not consumed, which lets the caller see which of the two ended the text.
  EXPECT_EQ(read_until(h, ";{"), "abc");
  EXPECT_EQ(h.peek(), ';');
}

TEST(CssSheet, RulesAndAtRules) {
  // Notes pile up outside the sheets, so the list is emptied first. Otherwise notes from earlier
  // tests would mix with these.
  take_ui_diagnostics();
  auto s = parse_stylesheet("", "a.css");
  EXPECT_TRUE(s.rules.empty() && s.imports.empty() && s.keyframes.empty());
  s = parse_stylesheet("  /* only */  ", "a.css");
  EXPECT_TRUE(s.rules.empty());
  s = parse_stylesheet(".a { color: red } /* never closed .b { color: blue }", "a.css");
  EXPECT_EQ(s.rules.size(), 1u);
  s = parse_stylesheet(".a { color: red; width: 1px", "a.css");
  ASSERT_EQ(s.rules.size(), 1u);
  EXPECT_EQ(s.rules[0].declarations.size(), 2u);  // an unclosed block takes the rest

  // A stray "}" starts a rule that swallows the next selector.
  take_ui_diagnostics();
  s = parse_stylesheet(".a { color: red } } .b { color: blue }", "a.css");
  ASSERT_EQ(s.rules.size(), 2u);
  // A selector that cannot be read does not remove its rule. The rule stays in the list, marked so
  // that it matches nothing, and the selector text is noted as written, blanks included.
  EXPECT_TRUE(s.rules[1].selectors[0].compounds[0].never_matches);
  EXPECT_EQ(names(take_ui_diagnostics().invalid_selectors), (std::vector<std::string>{"} .b "}));

  // At-keywords compare exactly; unknown ones are noted and skipped.
  s = parse_stylesheet("@MEDIA (min-width: 1px) { .a { color: red } } @font-face { x: y } @charset \"u\"; .b{color:red}",
                       "a.css");
  ASSERT_EQ(s.rules.size(), 1u);
  EXPECT_EQ(s.rules[0].selectors[0].compounds[0].classes[0], "b");
  // "@MEDIA" falls among the unknown rules because of its capitals, although the note gives the
  // name in lower case. The charset rule has no block and ends at its semicolon, so .b after it
  // still parses.
  EXPECT_EQ(names(take_ui_diagnostics().skipped_at_rules), (std::vector<std::string>{"media", "font-face", "charset"}));
}

TEST(CssSheet, DeclarationsAreFiledAndChecked) {
  take_ui_diagnostics();
  // One block feeds three lists: --gap goes to the custom properties, @apply to the
  // at-declarations, and colr and width to the ordinary ones. An unknown name such as colr is
  // noted but kept, while margin with an empty value is dropped.
  auto s = parse_stylesheet(".a { --gap: 4px; colr: red; @apply p-4 m-2; @foo bar; width: 1px; margin: ; }", "x.css");
  ASSERT_EQ(s.rules.size(), 1u);
  const CssRule& r = s.rules[0];
  ASSERT_EQ(r.custom_properties.size(), 1u);
  EXPECT_EQ(r.custom_properties[0].value, "4px");
  ASSERT_EQ(r.at_declarations.size(), 2u);
  EXPECT_EQ(r.at_declarations[0].name, "@apply");
  EXPECT_EQ(r.at_declarations[0].value, "p-4 m-2");
  ASSERT_EQ(r.declarations.size(), 2u);
  EXPECT_EQ(r.declarations[0].name, "colr");
  // The ready-made style of this rule is empty although width is valid, so a reader of such a rule
  // has to go through its declarations.
  EXPECT_FALSE(r.style.any_set());
  auto d = take_ui_diagnostics();
  EXPECT_EQ(names(d.unsupported_properties), (std::vector<std::string>{"colr"}));
  // The suffix in the note tells an at-rule met inside a block from one at the top level.
  EXPECT_EQ(names(d.skipped_at_rules), (std::vector<std::string>{"foo (inside a rule block)"}));
}

TEST(CssSheet, ADataUrlAndAQuotedSemicolonStayWholeDeclarations) {
  // Three semicolons here are not all separators: the one in url() and the one in quotes belong to
  // their values. Cutting there would leave pieces such as "base64,AAAA)".
  auto decls = parse_declaration_block(
      "background-image: url(data:image/png;base64,AAAA); font-family: \"a;b\"; color: red");
  ASSERT_EQ(decls.size(), 3u);
  EXPECT_EQ(decls[0].value, "url(data:image/png;base64,AAAA)");
  EXPECT_EQ(decls[1].value, "\"a;b\"");
  EXPECT_EQ(decls[2].name, "color");
  // The same in a sheet's rule, where the data URL stays unresolved and whole.
  CssStylesheet sheet = parse_stylesheet("a { background-image: url(data:image/png;base64,AAAA); color: red }",
                                         "ui/css/a.css");
  ASSERT_EQ(sheet.rules.size(), 1u);
  ASSERT_EQ(sheet.rules[0].declarations.size(), 2u);
  EXPECT_EQ(sheet.rules[0].declarations[0].value, "url(data:image/png;base64,AAAA)");
  EXPECT_EQ(sheet.rules[0].declarations[1].name, "color");
  // The style attribute splits at depth 0 only; a stray ")" stops later cuts.
  auto attr = split_style_attribute("color: red; background: url(a;b.png) ; --x:1; nocolon; :v");
  // "nocolon" has no value and ":v" has no name, so both are dropped and three of the five pieces
  // remain.
  ASSERT_EQ(attr.size(), 3u);
  EXPECT_EQ(attr[1].value, "url(a;b.png)");
  EXPECT_EQ(attr[2].name, "--x");
  EXPECT_EQ(split_style_attribute("a: x) ; b: y").size(), 1u);
}

TEST(CssSheet, Imports) {
  // A relative path is joined to the directory of the importing sheet, so "base.css" in
  // ui/css/main.css becomes ui/css/base.css. A sheet without a directory adds nothing, a leading
  // slash keeps the path as written, and an import with no path is left out.
  struct Case {
    const char* sheet;
    const char* text;
    std::vector<std::string> imports;
  } cases[] = {
      {"ui/css/main.css", "@import \"base.css\";", {"ui/css/base.css"}},
      {"ui/css/main.css", "@import \"/base.css\";", {"/base.css"}},
      {"ui/css/main.css", "@import url(\"x.css\") screen;", {"ui/css/x.css"}},
      {"ui/css/main.css", "@import 'y.css';", {"ui/css/'y.css'"}},
      {"ui/css/main.css", "@import url(z.css) ;", {"ui/css/url(z.css)"}},
      {"main.css", "@import \"base.css\"; @import \"d/e.css\";", {"base.css", "d/e.css"}},
      {"ui/a.css", "@import ;", {}},
  };
  for (const Case& c : cases) {
    auto s = parse_stylesheet(c.text, c.sheet);
    EXPECT_EQ(s.imports, c.imports) << c.text;
  }
}

TEST(CssSheet, Keyframes) {
  // The frames come from a selector list as well as single offsets: "0%, 100%" makes two frames
  // with the same style. Offsets are held to 0..100, so 150% becomes 100 and -5% becomes 0, and
  // "middle" gives no frame.
  auto s = parse_stylesheet(
      "@keyframes fade { from { opacity: 0 } 50.5% { opacity: 0.5 } 0%, 100% { opacity: 1 } 150% { width: 1px } "
      "-5% { width: 2px } middle { opacity: 1 } }"
      "@keyframes v { to { width: var(--w) } }"
      "@keyframes fade2 { } @keyframes fade { nope { opacity: 1 } }",
      "a.css");
  ASSERT_EQ(s.keyframes.count("fade"), 1u);
  // The second "fade" has no usable frame and so does not replace the first. A later block wins
  // over an earlier one only if it yields something.
  const auto& f = s.keyframes.at("fade").frames;
  std::vector<float> offsets;
  for (const auto& k : f) offsets.push_back(k.offset);
  // Sorted by offset, with equal offsets left in source order. That order matters for the three
  // frames at 0, since an unstable sort could swap their styles.
  EXPECT_EQ(offsets, (std::vector<float>{0, 0, 0, 50.5f, 100, 100}));
  EXPECT_EQ(css_test::style_json(f[0].style)["opacity"], 0.0);   // "from", source order kept
  EXPECT_EQ(css_test::style_json(f[1].style)["opacity"], 1.0);   // "0%"
  EXPECT_EQ(css_test::style_json(f[2].style)["width"], css_test::px(2));  // -5% clamps to 0
  EXPECT_EQ(s.keyframes.count("fade2"), 0u);
  const auto& v = s.keyframes.at("v").frames;
  ASSERT_EQ(v.size(), 1u);
  // A value with var() cannot be worked out before the custom properties are known. The style
  // stays empty and the declaration is kept as text for later.
  EXPECT_FALSE(v[0].style.any_set());
  ASSERT_EQ(v[0].declarations.size(), 1u);
  // Offsets are in percent, so "to" is 100 and not 1. Case and outer blanks do not matter, but
  // text after the percent sign or a missing number gives no offset.
  EXPECT_EQ(parse_keyframe_offset(" TO "), 100.0f);
  EXPECT_EQ(parse_keyframe_offset("12.5%x"), std::nullopt);
  EXPECT_EQ(parse_keyframe_offset("%"), std::nullopt);
}

TEST(CssSheet, UrlRewriting) {
  // Paths are taken from the sheet's directory, with dot segments folded: "../img/a.png" seen from
  // ui/css is ui/img/a.png. A leading slash starts from the root and is removed. Data URLs, "#"
  // fragments, an empty url() and an unclosed one stay untouched, as does url( inside quotes,
  // comments or a longer name such as xurl. Rewritten paths are put in double quotes, with an
  // inner quote escaped again.
  struct Case {
    const char* value;
    const char* want;
  } cases[] = {
      {"url(img/a.png)", "url(\"ui/css/img/a.png\")"},
      {"url('../img/a.png') no-repeat", "url(\"ui/img/a.png\") no-repeat"},
      {"url(/img/a.png)", "url(\"img/a.png\")"},
      {"url(./x/../y.png)", "url(\"ui/css/y.png\")"},
      {"url(data:image/png;base64,AA)", "url(data:image/png;base64,AA)"},
      {"url(#frag)", "url(#frag)"},
      {"url()", "url()"},
      {"xurl(a.png)", "xurl(a.png)"},
      {"\"url(a.png)\"", "\"url(a.png)\""},
      {"/* url(a.png) */ red", "/* url(a.png) */ red"},
      {"URL(a.png)", "url(\"ui/css/a.png\")"},
      {"url(a.png", "url(a.png"},
      {"url(\"we\\\"ird.png\")", "url(\"ui/css/we\\\"ird.png\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_css_url(c.value, "ui/css/main.css"), c.want) << c.value;
  // With no directory there is no prefix to add, but the path is still put in quotes.
  EXPECT_EQ(resolve_css_url("url(a.png)", "main.css"), "url(\"a.png\")");
  // The parser does the rewriting itself, so the stored declaration no longer depends on where its
  // sheet lies.
  auto s = parse_stylesheet(".a { background-image: url(img/a.png) }", "ui/css/main.css");
  EXPECT_EQ(s.rules[0].declarations[0].value, "url(\"ui/css/img/a.png\")");
}

}  // namespace
}  // namespace game
