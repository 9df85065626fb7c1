// Mutated class tokens (colons, brackets, slashes, signs, long digit runs)
// never crash the expansion and expand the same way twice.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "css_test_util.h"
#include "ui/css/utilities/tailwind_theme.h"
#include "ui/css/reports/ui_diagnostics.h"
#include "ui/css/utilities/utility_classes.h"

namespace game {
namespace {

// Starts from well-formed and extreme class tokens, applies a few random edits to each and expands
// the result twice with the same theme, state and viewport. The two JSON dumps must be equal,
// whatever the token turned into. Value notes are switched off for the run, then restored, and the
// diagnostics are drained last.
const char* const kSeeds[] = {
    "md:p-4",          "-mt-[calc(100%_-_4px)]", "w-1/2",           "max-w-[50vw]",  "grid-cols-[1fr_2fr]",
    "hover:-top-1/2",  "placeholder:hover:p-2",  "bg-sky-500/[35%]", "z-[99999999999]", "aspect-[16/9]",
    "col-span-4294967296", "gap-x-[6px]",        "inset-y-0.5",     "text-[#f00]/50", "duration-[250ms]",
    "overflow-x-auto", "p-99999999999999999999999999999999999999999", "-inset-px", "flex-1", "2xl:m-auto",
};

const char kAlphabet[] = ":[]/-_%.+0123456789eExpwhmtblr()#!";

std::string mutate(std::string text, std::mt19937& rng) {
  // The upper bound is inclusive and the array size counts the terminating zero, hence minus two.
  std::uniform_int_distribution<size_t> ch(0, sizeof kAlphabet - 2);
  const int edits = 1 + static_cast<int>(rng() % 5);
  for (int e = 0; e < edits; ++e) {
    // The position can equal the length, so erasing and overwriting check it first, while
    // inserting there appends.
    const size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
    switch (rng() % 6) {
      case 0: text.insert(at, 1, kAlphabet[ch(rng)]); break;
      case 1: if (at < text.size()) text.erase(at, 1); break;
      case 2: if (at < text.size()) text[at] = kAlphabet[ch(rng)]; break;
      // Repeats one of three characters 1 to 30 times, which produces overlong numbers and deep
      // runs of brackets or colons.
      case 3: text.insert(at, std::string(1 + rng() % 30, "9[:"[rng() % 3])); break;
      case 4: text.insert(at, "placeholder:"); break;
      default: text.insert(at, 1, static_cast<char>(rng() % 256)); break;
    }
  }
  return text;
}

TEST(UtilityFuzz, MutatedTokensExpandSafelyAndDeterministically) {
  std::mt19937 rng(20261219);
  const TailwindTheme theme;
  // Keeps the previous setting so that it can be put back after the loop.
  const bool saved = swap_ui_value_notes_enabled(false);
  for (int round = 0; round < 20000; ++round) {
    const std::string token = mutate(kSeeds[round % std::size(kSeeds)], rng);
    SCOPED_TRACE(token);
    const CssMediaContext media{static_cast<float>(rng() % 2000), 600, false};
    const uint8_t state = static_cast<uint8_t>(rng());
    const std::string first = ui_style_to_json(expand_utility_class(token, theme, state, media));
    ASSERT_EQ(first, ui_style_to_json(expand_utility_class(token, theme, state, media)));
  }
  // A long chain of placeholder variants stops at the second.
  std::string chain;
  // Builds 1,200,000 characters, so handling that went one call deeper per variant would show
  // here.
  for (int i = 0; i < 100000; ++i) chain += "placeholder:";
  EXPECT_FALSE(expand_utility_class(chain + "p-4", theme, 255, {1e6f, 1e6f, false}).any_set());
  set_ui_value_notes_enabled(saved);
  // Discards what was collected, so that it does not reach a later test.
  take_ui_diagnostics();
}

}  // namespace
}  // namespace game
