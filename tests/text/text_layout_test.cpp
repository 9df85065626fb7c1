// Measuring and line breaking through a measuring callback: the Latin and
// CJK break rules, space runs, break_anywhere, and the one UTF-8 rule.
#include "text/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/utf8.h"

namespace {

using game::break_text_lines;
using game::WrappedText;

// Every code point is 10 px wide, except CJK ones at 20 px.
float fixed_advance(void*, uint32_t cp) { return game::is_cjk_code_point(cp) ? 20.0f : 10.0f; }

// Counts the calls, to pin down what is measured.
float counting_advance(void* context, uint32_t cp) {
  ++*static_cast<int*>(context);
  return fixed_advance(nullptr, cp);
}

WrappedText wrap(const char* text, float max_width, bool anywhere = false) {
  WrappedText out;
  break_text_lines(out, text, max_width, 12.0f, nullptr, fixed_advance, anywhere);
  return out;
}

struct Line {
  std::string text;
  float width;
};

struct BreakCase {
  const char* name;
  const char* text;
  float max_width;
  bool anywhere;
  std::vector<Line> lines;
};

TEST(BreakTextLines, Cases) {
  const std::vector<BreakCase> cases = {
      {"no_limit_keeps_trailing_spaces", "ab  ", 0.0f, false, {{"ab  ", 40.0f}}},
      {"negative_limit_is_one_line", "aaa bbb", -5.0f, false, {{"aaa bbb", 70.0f}}},
      {"room_for_aaa_b", "aaa bbb", 50.0f, false, {{"aaa", 30.0f}, {"bbb", 30.0f}}},
      // The first b overflows: only the last space of the run goes.
      {"space_run", "aaa   bbb", 55.0f, false, {{"aaa  ", 50.0f}, {"bbb", 30.0f}}},
      {"one_space", " ", 100.0f, false, {{"", 0.0f}}},
      {"fits", "abc", 30.0f, false, {{"abc", 30.0f}}},
      {"last_line_loses_trailing_space", "aaa bb ", 50.0f, false, {{"aaa", 30.0f}, {"bb", 20.0f}}},
      {"long_word_stays_whole", "abcdefgh", 35.0f, false, {{"abcdefgh", 80.0f}}},
      {"break_anywhere_cuts_before_overflow", "abcdefgh", 35.0f, true, {{"abc", 30.0f}, {"def", 30.0f}, {"gh", 20.0f}}},
      {"break_anywhere_char_wider_than_limit", "\xE4\xB8\x80\xE4\xB8\x80", 15.0f, true,
       {{"\xE4\xB8\x80", 20.0f}, {"\xE4\xB8\x80", 20.0f}}},
      // A leading space is no break: a break must leave a byte on the line.
      {"leading_space_then_long_word", " abcdef", 35.0f, false, {{" abcdef", 70.0f}}},
      // Two Han characters break between them.
      {"two_han", "\xE4\xB8\x80\xE4\xBA\x8C", 30.0f, false, {{"\xE4\xB8\x80", 20.0f}, {"\xE4\xBA\x8C", 20.0f}}},
      // No break before U+3002: the line ends one character earlier.
      {"han_before_ideographic_full_stop", "\xE4\xB8\x80\xE4\xBA\x8C\xE3\x80\x82", 50.0f, false,
       {{"\xE4\xB8\x80", 20.0f}, {"\xE4\xBA\x8C\xE3\x80\x82", 40.0f}}},
      // No break between "(" and Han: the bracket moves with it.
      {"opening_bracket_before_han", "ab(\xE4\xB8\x80", 45.0f, false, {{"ab(\xE4\xB8\x80", 50.0f}}},
      {"latin_then_hangul", "ab\xEA\xB0\x80", 25.0f, false, {{"ab", 20.0f}, {"\xEA\xB0\x80", 20.0f}}},
      // A break before a CJK character after a space keeps the space.
      {"space_kept_before_han", "ab \xE4\xB8\x80\xE4\xBA\x8C", 55.0f, false,
       {{"ab \xE4\xB8\x80", 50.0f}, {"\xE4\xBA\x8C", 20.0f}}},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.name);
    const WrappedText out = wrap(c.text, c.max_width, c.anywhere);
    ASSERT_EQ(out.lines.size(), c.lines.size());
    float widest = 0.0f;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(out.lines[i].text, c.lines[i].text) << "line " << i;
      EXPECT_FLOAT_EQ(out.lines[i].width, c.lines[i].width) << "line " << i;
      widest = std::max(widest, c.lines[i].width);
    }
    EXPECT_FLOAT_EQ(out.max_line_width, widest);
    EXPECT_FLOAT_EQ(out.line_height, 12.0f);
    EXPECT_FLOAT_EQ(out.total_height, 12.0f * static_cast<float>(c.lines.size()));
  }
}

TEST(BreakTextLines, NullAndEmptyTextGiveNoLines) {
  for (const char* text : {static_cast<const char*>(nullptr), ""}) {
    WrappedText out;
    out.lines.push_back({"stale", 5.0f});
    out.max_line_width = 9.0f;
    break_text_lines(out, text, 100.0f, 12.0f, nullptr, fixed_advance, false);
    EXPECT_TRUE(out.lines.empty());
    EXPECT_EQ(out.total_height, 0.0f);
    EXPECT_EQ(out.max_line_width, 0.0f);
    EXPECT_EQ(out.line_height, 12.0f);
  }
  EXPECT_EQ(game::measure_utf8(nullptr, nullptr, fixed_advance), 0.0f);
}

TEST(BreakTextLines, OnlyTheCodePointAfterABreakIsMeasuredTwice) {
  int calls = 0;
  WrappedText out;
  break_text_lines(out, "aaa bbb", 50.0f, 12.0f, &calls, counting_advance, false);
  // Six code points up to the overflowing "b"; the line after the break
  // starts again at the first "b", so "bb" is measured twice; the last line
  // has no trailing space to take off.
  ASSERT_EQ(out.lines.size(), 2u);
  EXPECT_EQ(calls, 9);
}

TEST(CanBreakBetween, Rules) {
  struct Case {
    uint32_t prev, cur;
    bool expected;
  };
  const Case cases[] = {
      {'a', 'b', false},        // two Latin letters
      {'a', 0xAC00, true},      // Latin then Hangul
      {0xAC00, 'a', true},      // Hangul then Latin
      {0x4E00, 0x4E8C, true},   // Han, Han
      {0x4E00, 0x20, false},    // never before a space
      {0x20, 0x4E00, true},     // after a space, before Han
      {'(', 0x4E00, false},     // after an opening bracket
      {0x300C, 0x4E00, false},  // after a CJK opening bracket
      {0x4E00, 0x3002, false},  // before an ideographic full stop
      {0x4E00, 0x3063, false},  // before a small kana
      {0x4E00, 0x3005, false},  // before an iteration mark
      {0x4E00, 0xFF09, false},  // before a fullwidth closing parenthesis
      {0x4E00, ')', false},     // before a Latin closing parenthesis
      {0x3042, 0x3044, true},   // hiragana, hiragana
  };
  for (const Case& c : cases) {
    EXPECT_EQ(game::can_break_between(c.prev, c.cur), c.expected) << std::hex << c.prev << " " << c.cur;
  }
}

TEST(IsCjkCodePoint, RangeEdges) {
  struct Case {
    uint32_t cp;
    bool expected;
  };
  const Case cases[] = {{0x2FFF, false}, {0x3000, true},  {0x30FF, true},  {0x3100, false}, {0x3400, true},
                        {0x4DBF, true},  {0x4DC0, false}, {0x4E00, true},  {0x9FFF, true},  {0xA000, false},
                        {0xAC00, true},  {0xD7AF, true},  {0xD7B0, false}, {0xF900, true},  {0xFAFF, true},
                        {0xFF00, true},  {0xFF65, true},  {0xFF66, false}, {'A', false}};
  for (const Case& c : cases) EXPECT_EQ(game::is_cjk_code_point(c.cp), c.expected) << std::hex << c.cp;
}

std::vector<uint32_t> decode_all(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t pos = 0; pos < s.size();) {
    uint32_t cp = 0;
    pos += game::decode_utf8(s.data(), s.size(), pos, cp);
    out.push_back(cp);
  }
  return out;
}

TEST(DecodeUtf8, Cases) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<uint32_t> expected;
  };
  const std::vector<Case> cases = {
      {"ascii", "Az", {'A', 'z'}},
      {"two_three_four_bytes", "\xC3\xA9\xE4\xB8\x80\xF0\x9F\x98\x80", {0xE9, 0x4E00, 0x1F600}},
      {"stray_continuation", "\x80", {0xFFFD}},
      {"lead_f8_to_ff", "\xF8\xFF", {0xFFFD, 0xFFFD}},
      // The offending byte starts the next code point.
      {"cut_short", "\xE3\x41", {0xFFFD, 'A'}},
      {"cut_after_one_continuation", "\xE3\x81\x41", {0xFFFD, 'A'}},
      {"cut_by_the_end", "a\xF0\x9F", {'a', 0xFFFD}},
      {"overlong_accepted", "\xC0\xAF", {0x2F}},
      {"surrogate_accepted", "\xED\xA0\x80", {0xD800}},
      {"above_max_accepted", "\xF7\xBF\xBF\xBF", {0x1FFFFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_all(c.bytes), c.expected);
  }
}

TEST(MeasureUtf8, SumsTheDecodedCodePoints) {
  EXPECT_FLOAT_EQ(game::measure_utf8("ab\xE4\xB8\x80", nullptr, fixed_advance), 40.0f);
  // 0xE3 0x41: U+FFFD (10) then "A" (10).
  EXPECT_FLOAT_EQ(game::measure_utf8("\xE3\x41", nullptr, fixed_advance), 20.0f);
}

}  // namespace
