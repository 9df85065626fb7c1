// A text leaf's line break with the byte widths a layout keeps: whether no
// width, some or every width of the text's bytes is already kept, the lines
// and the figures the measure derives its answers from are those of a break
// that keeps none. And a leaf's line list reused from one break to the next
// holds what a fresh one would.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ui/layout/inline_layout.h"

namespace game {
namespace {

// Widths that differ per byte and are no whole numbers, so that a sum taken
// in another order or over other bytes shows. Counts the calls.
struct Pieces {
  int calls = 0;
};

float piece_width(void* context, const char* text) {
  ++static_cast<Pieces*>(context)->calls;
  float w = 0;
  for (const char* c = text; *c; ++c) w += 1.0f + static_cast<float>(static_cast<unsigned char>(*c) % 7) * 0.37f;
  return w;
}

struct Broken {
  TextLines r;
  std::vector<std::string> lines;
};

Broken run(const std::string& text, TextBreakParams p, ByteWidths* bytes, TextLineList& kept) {
  Pieces pieces;
  p.measure = &piece_width;
  p.measure_context = &pieces;
  p.byte_widths = bytes;
  Broken b;
  b.r = break_text_lines(text, p, kept);
  b.lines = kept;
  return b;
}

// Floats compared by bit pattern (infinities and NaN included).
bool same(float a, float b) { return std::isnan(a) ? std::isnan(b) : a == b; }

void expect_same(const Broken& want, const Broken& got, const std::string& what) {
  EXPECT_EQ(want.lines, got.lines) << what;
  EXPECT_EQ(want.r.count, got.r.count) << what;
  EXPECT_TRUE(same(want.r.widest_kept, got.r.widest_kept)) << what << ": " << want.r.widest_kept << " vs "
                                                             << got.r.widest_kept;
  EXPECT_TRUE(same(want.r.widest, got.r.widest)) << what;
  EXPECT_EQ(want.r.wrapped, got.r.wrapped) << what;
  EXPECT_EQ(want.r.breakable, got.r.breakable) << what;
  EXPECT_TRUE(same(want.r.stay_from, got.r.stay_from)) << what;
  EXPECT_TRUE(same(want.r.wrap_below, got.r.wrap_below)) << what;
}

TEST(TextLeafBreak, KeptByteWidthsGiveTheLinesOfABreakThatKeepsNone) {
  const std::vector<std::string> texts = {
      "",           " ",           "   ",         "w",          "word",        "Card 417",    " lead",
      "trail ",     " both ",      "two  spaces", "a b c d e f", "x123 y45 z6", "tab\there",  "caf\xC3\xA9 au lait",
      "new\nline",  "~!@#$%^&*()", "a",           "ab cd",      "  ab  cd  ",  "longerword shortish end"};
  struct Setting {
    float max_width;
    int32_t white_space;
    bool wrap;
    bool anywhere;
    size_t keep;
  };
  constexpr size_t kAll = SIZE_MAX;
  const Setting settings[] = {
      {-1, 0, true, false, kAll},   {0, 0, true, false, kAll},    {4, 0, true, false, kAll},
      {9.5f, 0, true, false, kAll}, {14, 0, true, false, 1},      {1000, 0, true, false, kAll},
      {9.5f, 1, true, false, kAll}, {9.5f, 0, false, false, kAll}, {9.5f, 2, true, false, kAll},
      {9.5f, 3, true, false, kAll}, {9.5f, 4, true, false, kAll}, {6, 0, true, true, kAll},
      {1000, 0, true, false, 0},
  };
  // Widths of some bytes only: the texts' other bytes are measured in the break.
  const std::string partial = "adorw 1";
  for (const Setting& s : settings) {
    TextBreakParams p;
    p.max_width = s.max_width;
    p.white_space = s.white_space;
    p.wrap = s.wrap;
    p.break_anywhere = s.anywhere;
    p.keep = s.keep;
    for (const std::string& text : texts) {
      const std::string what = "\"" + text + "\" at " + std::to_string(s.max_width) + " ws " +
                               std::to_string(s.white_space) + (s.wrap ? "" : " nowrap") +
                               (s.anywhere ? " anywhere" : "") + " keep " + std::to_string(s.keep);
      TextLineList none_kept;
      const Broken want = run(text, p, nullptr, none_kept);

      ByteWidths bytes;
      TextLineList cold;
      expect_same(want, run(text, p, &bytes, cold), what + " (none kept yet)");
      TextLineList warm;
      expect_same(want, run(text, p, &bytes, warm), what + " (every width kept)");

      ByteWidths some;
      TextLineList scratch;
      run(partial, p, &some, scratch);
      TextLineList part;
      expect_same(want, run(text, p, &some, part), what + " (some widths kept)");
    }
  }
}

TEST(TextLeafBreak, AKeptWidthIsAnsweredWithoutMeasuring) {
  // Once a layout kept the widths of a one-word and a one-line text's bytes,
  // breaking them again asks the measure for nothing.
  for (const std::string text : {"Card", "x12 y3"}) {
    ByteWidths bytes;
    TextBreakParams p;
    p.max_width = 1000;
    p.byte_widths = &bytes;
    p.measure = &piece_width;
    Pieces first, again;
    TextLineList kept;
    p.measure_context = &first;
    break_text_lines(text, p, kept);
    EXPECT_GT(first.calls, 0) << text;
    p.measure_context = &again;
    break_text_lines(text, p, kept);
    EXPECT_EQ(again.calls, 0) << text;
  }
}

TEST(TextLeafBreak, AReusedLineListHoldsWhatAFreshOneWould) {
  // Texts that break into 0, 1, 2 and 4 lines at 10 px, one after another
  // into the same list, in an order that grows and shrinks it every way.
  const std::vector<std::string> order = {"aa bb cc dd", "one",   "",      "aa bb", "aa bb cc dd", "aa bb",
                                          "one",         "aa bb", "",      "one",   "aa bb cc dd", ""};
  TextBreakParams p;
  p.max_width = 10;
  TextLineList reused;
  ByteWidths bytes;
  for (size_t i = 0; i < order.size(); ++i) {
    TextLineList fresh;
    const Broken want = run(order[i], p, nullptr, fresh);
    const Broken got = run(order[i], p, i % 2 ? &bytes : nullptr, reused);
    expect_same(want, got, "step " + std::to_string(i) + ": \"" + order[i] + "\"");
    EXPECT_EQ(reused.size(), want.lines.size());
    EXPECT_EQ(reused.empty(), want.lines.empty());
    if (!want.lines.empty()) {
      EXPECT_EQ(reused[want.lines.size() - 1], want.lines.back());
    }
  }
  // Lines added one by one start empty, as a vector's would, after a clear.
  reused.clear();
  EXPECT_TRUE(reused.empty());
  reused.emplace_back() = "x";
  EXPECT_EQ(reused.emplace_back(), "");
  EXPECT_EQ(std::vector<std::string>(reused), (std::vector<std::string>{"x", ""}));
}

}  // namespace
}  // namespace game
