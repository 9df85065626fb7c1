// Mutated declarations never crash or hang the parsers, parse the same way
// twice, and a rejected value leaves a record as it was.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "css_test_util.h"
#include "ui/css/cascade/css_declarations.h"
#include "ui/css/apply/css_apply.h"
#include "ui/css/properties/css_property_registry.h"
#include "ui/css/properties/css_text.h"
#include "ui/css/values/css_values.h"
#include "ui/css/reports/ui_diagnostics.h"

namespace game {
namespace {

using css_test::style_json;

// Valid lists make good starting points, because a few edits usually leave enough structure to get
// past the first token. Between them they exercise nested functions, quoted strings, comma lists
// and slash-separated parts.
const char* const kSeeds[] = {
    "width: calc(100% - 2em); padding: 1px 2px 3px 4px; margin: 0 auto",
    "border: 1px solid rgb(0, 0, 0); border-radius: 1px 2px; border-top: 2px dashed #fff",
    "box-shadow: 0 1px 3px rgba(0,0,0,0.1), inset 0 0 2px blue; text-shadow: 1px 1px red",
    "border-image: url(\"a b.png\") 30% fill / 10px / 2px round stretch",
    "clip-path: inset(10% 20px round 4px 8px); overflow: hidden auto",
    "clip-path: ellipse(10px 20px at left top); font-family: 'Noto Sans', serif",
    "flex: 2 3 4em; place-items: center end; display: inline-flex; z-index: -5",
    "line-height: calc(1em + 2px); text-decoration: underline red 2px; font-weight: 650",
    "width: clamp(10px, min(5vw, 2rem), max(1px, env(safe-area-inset-top, 3px)))",
    "aspect-ratio: 16 / 9; opacity: 50%; letter-spacing: 0.3em; vertical-align: -2px",
};

// Mostly CSS punctuation, digits and letters from units and function names, so that random edits
// often form near-valid tokens.
const char kAlphabet[] = "();:,/!% \t\n-+*.eE0123456789abcdefpxrgb#\"'\\{}varcalcminmaxclampenv";

// Applies one to six random edits to its own copy of the text. The generator is passed by
// reference, so each call carries on the sequence instead of repeating it.
std::string mutate(std::string text, std::mt19937& rng) {
  std::uniform_int_distribution<int> op(0, 5);
  // The bounds are inclusive and sizeof counts the terminating null, so the last real character is
  // at sizeof - 2.
  std::uniform_int_distribution<size_t> ch(0, sizeof kAlphabet - 2);
  const int edits = 1 + static_cast<int>(rng() % 6);
  for (int e = 0; e < edits; ++e) {
    // The position may equal the length, which lets insertions append. Erasing and overwriting
    // therefore check it first, and an empty text can only grow.
    const size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
    switch (op(rng)) {
      case 0: text.insert(at, 1, kAlphabet[ch(rng)]); break;
      case 1: if (at < text.size()) text.erase(at, 1); break;
      case 2: if (at < text.size()) text[at] = kAlphabet[ch(rng)]; break;
      case 3: text.insert(at, std::string(1 + rng() % 40, "(("[rng() % 2])); break;
      case 4: if (!text.empty()) text.insert(at, text.substr(rng() % text.size(), 1 + rng() % 12)); break;
      // Inserts any byte value, including null and bytes outside ASCII, which the alphabet cannot
      // produce.
      default: text.insert(at, 1, static_cast<char>(rng() % 256)); break;
    }
  }
  return text;
}

TEST(CssFuzz, MutatedDeclarationsParseSafelyAndDeterministically) {
  // A fixed seed repeats the same inputs from run to run, so a failure can be reproduced.
  std::mt19937 rng(20261219);
  const bool saved = swap_ui_value_notes_enabled(true);
  for (int round = 0; round < 4000; ++round) {
    // Takes the seeds in turn; with ten of them, 4000 rounds give each one 400 mutations.
    const std::string text = mutate(kSeeds[round % (sizeof kSeeds / sizeof kSeeds[0])], rng);
    SCOPED_TRACE(text);
    for (const CssDeclaration& d : split_css_declarations(text)) {
      // The value readers below are called on each value whatever its property, so they also meet
      // text meant for other grammars. Their results are dropped: what matters is that they
      // return.
      check_css_declaration(css_trim(d.name), d.value);
      (void)parse_css_length_text(d.value);
      (void)parse_css_color_text(d.value);
      (void)parse_css_angle_text(d.value);
      (void)parse_css_url(d.value);
    }
    const UIStyle first = parse_css_declarations(text);
    const UIStyle second = parse_css_declarations(text);
    // Comparing the dumps of two parses of one text exposes any result that depends on
    // uninitialised memory or on state left by the first parse.
    ASSERT_EQ(ui_style_to_json(first), ui_style_to_json(second));
    // Parsing alone does not evaluate a length. Resolving it also runs the calc() and clamp()
    // trees that the mutated width seeds produce.
    if (first.width) {
      CssLengthContext ctx;
      (void)first.width->resolve(ctx, 100);
    }
    // Mutated text makes many notes, and they build up until taken, so they are emptied now and
    // then.
    if (round % 500 == 0) (void)take_ui_diagnostics();
  }
  (void)take_ui_diagnostics();
  set_ui_value_notes_enabled(saved);
}

// A declaration that writes nothing onto an empty record writes nothing onto
// a full one either: no branch leaves part of a rejected value behind. (The
// border shorthands and the border-image longhands write before they read, as
// specified, so they are left out.)
TEST(CssFuzz, RejectedValuesWriteNothing) {
  std::mt19937 rng(7);
  UIStyle full = parse_css_declarations(
      "width: 1px; padding: 2px 3px; margin: 4px; gap: 5px; z-index: 1; display: grid; flex: 1 1 2px; "
      "color: red; background-color: blue; border-width: 1px; border-radius: 1px 2px 3px 4px; "
      "box-shadow: 1px 1px; text-shadow: 1px 1px; text-stroke: 1px; clip-path: circle(); overflow: hidden; "
      "line-height: 2; font-weight: 700; font-family: Inter; text-decoration: underline; aspect-ratio: 2; "
      "opacity: 0.5; place-items: center; vertical-align: top; letter-spacing: 1px; line-clamp: 2");
  // The baseline that each later copy must match in full, so a stray write to any dumped field is
  // caught, not just one to the property being tested.
  const std::string before = ui_style_to_json(full);
  int rejected = 0;
  for (int round = 0; round < 3000; ++round) {
    // Draws from the first 134 rows, the ones with a branch. A no-op row could never write and
    // would only add empty rejections.
    const CssPropertyInfo& row = css_property_registry[rng() % 134];
    const std::string name = row.name;
    // Matches names that start with "border". The radius properties, border-color and border-width
    // stay in the test.
    if (name.rfind("border", 0) == 0 && name.find("radius") == std::string::npos &&
        name != "border-color" && name != "border-width") {
      continue;
    }
    if (name == "text-overflow" || name == "overflow-wrap" || name == "word-wrap" || name == "word-break") {
      continue;  // every value is written
    }
    const std::string value = mutate(row.sample, rng);
    UIStyle scratch;
    apply_css_declaration(scratch, name, value);
    // The blank record decides whether the value was rejected. If it wrote anything, the value was
    // accepted and would rightly change the full record, so the round ends here.
    if (scratch.any_set()) continue;
    ++rejected;
    // Works on a copy, so that the full record stays as the baseline for later rounds.
    UIStyle copy = full;
    apply_css_declaration(copy, name, value);
    ASSERT_EQ(ui_style_to_json(copy), before) << name << ": " << value;
  }
  // Guards against a test that passes by comparing nothing: if mutation or the skips above changed
  // so that few values were rejected, this would fail.
  EXPECT_GT(rejected, 300);
  (void)take_ui_diagnostics();
}


// The value families of backgrounds, masks, transforms, filters, bloom, grid
// tracks, transitions and animations: mutated values never crash, read the
// same way twice, and a value that writes nothing on a blank record leaves a
// full one as it was. Deep nesting is refused quickly.
TEST(CssFuzz, ValueFamilies) {
  struct Seed {
    const char* name;
    const char* value;
  };
  const Seed seeds[] = {
      {"background", "url(a.png) no-repeat right 10px linear-gradient(to top right, red 10% 30%, blue)"},
      {"background-image", "radial-gradient(circle closest-side at 20% 80%, red, #00f 10px, green)"},
      {"background-size", "50% auto"},
      {"background-position", "center right"},
      {"background-repeat", "repeat-x repeat"},
      {"mask-image", "conic-gradient(from 90deg at 0 0, red, blue 180deg)"},
      {"mask-size", "10px 20px"},
      {"mask-position", "10px top"},
      {"mask-repeat", "round"},
      {"mask-mode", "luminance"},
      {"object-position", "left 2em"},
      {"transform", "translate(10px, 50%) scale(2, 3) rotate(0.25turn) translateX(-5px)"},
      {"transform-origin", "10px bottom"},
      {"filter", "grayscale(50%) blur(4px) drop-shadow(0 2px 4px rgba(0,0,0,0.5)) hue-rotate(-90deg)"},
      {"backdrop-filter", "blur(8px)"},
      {"-webkit-backdrop-filter", "blur(calc(1vw + 2px))"},
      {"-tavric-bloom", "6px 1.2, 20px 0.6"},
      {"grid-template-columns", "100px repeat(2, 1fr minmax(0, 2fr)) 2fr"},
      {"grid-template-rows", "repeat(3, 40px auto)"},
      {"grid-auto-columns", "1fr"},
      {"grid-auto-rows", "minmax(0, 1fr)"},
      {"grid-column", "span 2"},
      {"grid-row", "span +3"},
      {"transition", "opacity 1s cubic-bezier(0.2, 1.5, 0.8, -0.5) 200ms, transform 2s"},
      {"transition-property", "opacity, width"},
      {"transition-duration", "1s, 300ms"},
      {"transition-delay", "0.1s"},
      {"transition-timing-function", "ease-in, cubic-bezier(0,0,1,1)"},
      {"animation", "spin 1s linear infinite alternate both paused, fade 2s 3"},
      {"animation-name", "spin, none"},
      {"animation-duration", "1s"},
      {"animation-delay", "2s, 1ms"},
      {"animation-timing-function", "ease-out"},
      {"animation-iteration-count", "2.9, infinite"},
      {"animation-direction", "reverse"},
      {"animation-fill-mode", "both"},
      {"animation-play-state", "paused"},
  };
  std::string full_text;
  // Builds the full record from the same seeds, so the properties under test already hold values
  // that a faulty branch could damage.
  for (const Seed& seed : seeds) full_text += std::string(seed.name) + ": " + seed.value + "; ";
  const UIStyle full = parse_css_declarations(full_text);
  const std::string before = ui_style_to_json(full);
  std::mt19937 rng(37);
  int rejected = 0;
  for (int round = 0; round < 6000; ++round) {
    // Goes through the 37 seeds in turn, about 162 rounds for each. The cast keeps the remainder
    // unsigned, like the sizeof count.
    const Seed& seed = seeds[static_cast<size_t>(round) % (sizeof seeds / sizeof seeds[0])];
    const std::string value = mutate(seed.value, rng);
    SCOPED_TRACE(std::string(seed.name) + ": " + value);
    UIStyle a, b;
    apply_css_declaration(a, seed.name, value);
    apply_css_declaration(b, seed.name, value);
    // Both records start blank and get the same value, so any difference comes from the parser
    // itself.
    ASSERT_EQ(ui_style_to_json(a), ui_style_to_json(b));
    // (The list longhands always set their list, so they never count as rejected.)
    if (a.any_set()) continue;
    ++rejected;
    UIStyle copy = full;
    apply_css_declaration(copy, seed.name, value);
    ASSERT_EQ(ui_style_to_json(copy), before);
  }
  EXPECT_GT(rejected, 500);
  // A length wrapped in 100000 pairs of parentheses. A parser that recursed once per level without
  // a limit could run out of stack here.
  const std::string deep = std::string(100000, '(') + "1px" + std::string(100000, ')');
  for (const Seed& seed : seeds) {
    // Tries the nesting bare and inside four functions, so that it reaches the argument readers as
    // well as the top level of each property.
    for (const std::string& value : {deep, "linear-gradient(" + deep + ", red)", "blur(" + deep + ")",
                                     "repeat(2, " + deep + ")", "scale(" + deep + ")"}) {
      UIStyle s;
      // Nothing is asserted about the outcome. Returning at all, without a crash or a long stall,
      // is the check.
      apply_css_declaration(s, seed.name, value);
    }
  }
  (void)take_ui_diagnostics();
}

}  // namespace
}  // namespace game
