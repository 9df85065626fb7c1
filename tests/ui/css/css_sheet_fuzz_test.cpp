// Mutated sheets never crash or hang the parser, the selector matcher or the
// var() engine.
#include <gtest/gtest.h>

#include <random>

#include "ui/css/cascade/css_rule_index.h"
#include "ui/css/cascade/css_stylesheet.h"
#include "ui/css/values/css_vars.h"
#include "ui/css/reports/ui_diagnostics.h"

namespace game {
namespace {

// The seed touches many constructs at once, among them an import, custom properties, :not() and
// :nth-child(), a media query, keyframes, a comment, and semicolons inside quotes, so small edits
// land in different branches of the parser.
const char* kSeed = R"css(
@import "base.css";
:root { --gap: 4px; --c: var(--gap, red); }
.card > .title:hover, #main li:nth-child(2n+1):not(.x) { width: calc(100% - var(--gap)); color: rgb(1,2,3); }
@media (min-width: 640px) and (orientation: landscape) { .a { background-image: url("x;y.png"); } }
@keyframes spin { from { opacity: 0 } 50% { width: var(--w, 1px) } to { opacity: 1 } }
/* comment */ div p { font-family: "a;b", serif; margin: 1px 2px; }
)css";

TEST(CssSheetFuzz, MutatedSheetsNeverCrashOrHang) {
  // The fixed seed makes a failing run repeat with the same build.
  std::mt19937 rng(12345);
  // Mostly delimiters and openers, because an inserted bracket, quote or comment mark upsets the
  // parser's nesting far more often than a letter would.
  const std::string alphabet = "{}();:,@\"'/*\\-.#>+~[]%var(url( \n";
  for (int iter = 0; iter < 3000; ++iter) {
    std::string text = kSeed;
    const int edits = 1 + static_cast<int>(rng() % 12);
    for (int e = 0; e < edits; ++e) {
      // Earlier edits can empty the text, and a remainder by zero would stop the test itself.
      // Otherwise pos is below the size, which keeps erase and insert in range.
      size_t pos = text.empty() ? 0 : rng() % text.size();
      switch (rng() % 4) {
        case 0: text.erase(pos, 1 + rng() % 8); break;
        case 1: text.insert(pos, 1, alphabet[rng() % alphabet.size()]); break;
        case 2:
          if (!text.empty()) text.insert(pos, text.substr(rng() % text.size(), rng() % 40));
          break;
        // Cutting the tail off leaves blocks, strings or comments open at the end of the input.
        default: text.resize(pos); break;
      }
    }
    CssStylesheet sheet = parse_stylesheet(text, "ui/f.css");
    auto index = RuleIndex::build(sheet);
    CssMatchEntry entry;
    // Tag, classes, id and position are chosen to fit the seed's selectors, so that lightly edited
    // sheets still give candidates to match.
    entry.tag = "li";
    entry.classes = {"card", "title", "a"};
    entry.id = "main";
    entry.position = 1;
    entry.sibling_count = 2;
    // Three equal entries give the descendant and child combinators ancestors to walk.
    std::vector<CssMatchEntry> ctx{entry, entry, entry};
    std::vector<uint32_t> cand;
    index->collect_candidates(entry, cand);
    // The two properties refer to each other, so substituting either must detect the loop and
    // stop. The fallback of 1px sits inside the loop.
    CssCustomProperties vars{{"--gap", "var(--c)"}, {"--c", "var(--gap, 1px)"}};
    for (uint32_t i : cand) {
      // The result is dropped on purpose, as random text has no expected answer. Candidates are
      // indices into sheet.rules and hold for this sheet alone.
      for (const auto& s : sheet.rules[i].selectors) selector_matches(s, ctx);
      UIStyle st;
      CssDeclMemo::get(st, sheet.rules[i], vars);
    }
  }
  // Takes away the notes that the broken sheets left behind, so they do not show up in a later
  // test that reads them.
  take_ui_diagnostics();
}

TEST(CssSheetFuzz, DeepNestingAndLongInput) {
  // These inputs are large enough that recursion per level could run out of stack, and rescanning
  // per item could take far too long.
  std::string open_blocks(200000, '{');
  parse_stylesheet(open_blocks, "a.css");
  std::string comments;
  for (int i = 0; i < 20000; ++i) comments += "/* x */";
  comments += "/*";
  EXPECT_TRUE(parse_stylesheet(comments, "a.css").rules.empty());
  std::string nots = "a";
  for (int i = 0; i < 5000; ++i) nots += ":not(";
  parse_stylesheet(nots + "{}", "a.css");
  std::string compounds;
  for (int i = 0; i < 50000; ++i) compounds += "div > ";
  compounds += "p { color: red }";
  auto s = parse_stylesheet(compounds, "a.css");
  ASSERT_EQ(s.rules.size(), 1u);
  CssMatchEntry p;
  p.tag = "p";
  // The context holds just the p itself. Its own compound matches, but the nearest "div >" finds
  // no parent, so the 50000 steps must end in a plain false.
  EXPECT_FALSE(selector_matches(s.rules[0].selectors[0], {p}));
  std::string parens(100000, '(');
  parse_stylesheet("@media " + parens + " { a {} }", "a.css");
  std::string fallbacks;
  for (int i = 0; i < 20000; ++i) fallbacks += "var(--x, ";
  fallbacks += "1px";
  for (int i = 0; i < 20000; ++i) fallbacks += ")";
  // The text is balanced and ends in a usable 1px, yet it counts as invalid because the 20000
  // fallbacks nest too deeply.
  EXPECT_TRUE(substitute_css_vars(fallbacks, {}).invalid);
  take_ui_diagnostics();
}

}  // namespace
}  // namespace game
