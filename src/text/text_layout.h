#pragma once
// Font-independent measuring and line breaking of UTF-8 text. Advances come
// from a measuring callback, so the same rules serve the renderer's text (with
// the font library's advances) and any other caller.
//
// Breaking follows mixed Latin and East Asian text: Latin breaks at spaces;
// next to a CJK character (Han, kana, Hangul, CJK punctuation, fullwidth
// forms) a break may fall anywhere, except after an opening bracket and before
// closing punctuation, small kana and iteration marks.
#include <cstdint>
#include <string>
#include <vector>

namespace game {

// Advance in pixels of one code point; `context` is handed back unchanged.
using TextMeasureFn = float (*)(void* context, uint32_t code_point);

struct TextLine {
  std::string text;  // the line's UTF-8 bytes
  float width = 0.0f;
};

struct WrappedText {
  std::vector<TextLine> lines;
  float max_line_width = 0.0f;  // the widest line
  float total_height = 0.0f;    // lines x line_height
  float line_height = 0.0f;     // as passed in
};

// The sum of the advances of the decoded code points; 0 for null text.
float measure_utf8(const char* text, void* context, TextMeasureFn measure);

// Wraps zero-terminated text (null allowed) to max_width. max_width not above
// 0 keeps the whole text on one line. A space never breaks by itself, so runs
// of spaces may pass max_width; a break at a space drops only the last space
// of the run. A word wider than max_width stays whole unless break_anywhere,
// which cuts it before the code point that would overflow. Only the last line
// loses a trailing space. Text with nothing to show gives one empty line;
// null or empty text gives none.
WrappedText& break_text_lines(WrappedText& out, const char* text, float max_width, float line_height, void* context,
                              TextMeasureFn measure, bool break_anywhere);

// Whether a line may end after `prev` and the next begin with `cur` (never
// asked for the first code point of a line). Only a CJK code point on either
// side allows a break, and none lies below U+3000: the test inline answers
// Latin text, which asks once per code point, without a call.
bool can_break_between_cjk(uint32_t prev, uint32_t cur);
inline bool can_break_between(uint32_t prev, uint32_t cur) {
  if (prev < 0x3000 && cur < 0x3000) return false;
  return can_break_between_cjk(prev, cur);
}

bool is_cjk_code_point(uint32_t cp);

}  // namespace game
