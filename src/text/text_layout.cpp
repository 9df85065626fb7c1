/*
 * Measures UTF-8 text and wraps it greedily in one forward scan. The scan remembers the latest
 * place where the line may end; when the next code point would overflow, it emits the line up to
 * there and resumes from the start of the next. Widths come from the callback one code point at a
 * time, so a code point's advance cannot depend on its neighbours.
 */
#include "text/text_layout.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "text/utf8.h"

namespace game {
namespace {

// Sorted, so membership is a binary search.
constexpr uint32_t kOpening[] = {0x0028, 0x005B, 0x007B, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010,
                                 0x3014, 0x3016, 0x3018, 0x301A, 0xFF08, 0xFF3B, 0xFF5B, 0xFF5F};

// Code points that may not begin a line. Keep new entries in ascending order.
constexpr uint32_t kClosing[] = {
    0x0021, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D, 0x2025, 0x2026, 0x3001, 0x3002,
    0x3005, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x3017, 0x3019, 0x301B, 0x3041, 0x3043, 0x3045,
    0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x3095, 0x3096, 0x309B, 0x309C, 0x309D, 0x309E,
    0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6, 0x30FB,
    0x30FC, 0x30FD, 0x30FE, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D,
    0xFF60};

// An unsorted table would make the binary search miss entries without any error, so the order is
// checked at compile time.
static_assert(std::is_sorted(std::begin(kOpening), std::end(kOpening)));
static_assert(std::is_sorted(std::begin(kClosing), std::end(kClosing)));

template <size_t N>
bool in_table(const uint32_t (&table)[N], uint32_t cp) {
  return std::binary_search(std::begin(table), std::end(table), cp);
}

void emit_line(WrappedText& out, const char* text, size_t begin, size_t end, float width) {
  out.lines.push_back(TextLine{std::string(text + begin, end - begin), width});
  if (width > out.max_line_width) out.max_line_width = width;
}

}  // namespace

bool is_cjk_code_point(uint32_t cp) {
  return (cp >= 0x3000 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFF65) || (cp >= 0xAC00 && cp <= 0xD7AF);
}

bool can_break_between_cjk(uint32_t prev, uint32_t cur) {
  if (cur == 0x20) return false;  // the break goes after the space instead
  if (!is_cjk_code_point(prev) && !is_cjk_code_point(cur)) return false;
  if (in_table(kOpening, prev)) return false;
  if (in_table(kClosing, cur)) return false;
  return true;
}

float measure_utf8(const char* text, void* context, TextMeasureFn measure) {
  if (text == nullptr) return 0.0f;
  const size_t size = std::strlen(text);
  float sum = 0.0f;
  // The loop relies on decode_utf8 consuming at least one byte per call, malformed input included.
  for (size_t pos = 0; pos < size;) {
    uint32_t cp = 0;
    pos += decode_utf8(text, size, pos, cp);
    sum += measure(context, cp);
  }
  return sum;
}

WrappedText& break_text_lines(WrappedText& out, const char* text, float max_width, float line_height, void* context,
                              TextMeasureFn measure, bool break_anywhere) {
  out.lines.clear();
  out.max_line_width = 0.0f;
  out.total_height = 0.0f;
  out.line_height = line_height;
  if (text == nullptr || *text == '\0') return out;
  const size_t size = std::strlen(text);

  // Written as a negation so that a NaN width also takes the single-line path.
  if (!(max_width > 0.0f)) {
    emit_line(out, text, 0, size, measure_utf8(text, context, measure));
    out.total_height = line_height;
    return out;
  }

  size_t line_start = 0;
  size_t pos = 0;
  uint32_t prev = 0;  // 0: at the start of a line
  float width = 0.0f;
  constexpr size_t kNone = static_cast<size_t>(-1);
  // The line ends at break_end and the next starts at break_next. They differ only for a break at
  // a space, which belongs to neither line; break_width is the width up to break_end.
  size_t break_end = kNone;
  size_t break_next = kNone;
  float break_width = 0.0f;

  while (pos < size) {
    uint32_t cp = 0;
    const size_t n = decode_utf8(text, size, pos, cp);
    const float adv = measure(context, cp);
    if (cp == 0x20) {
      break_end = pos;
      break_width = width;
      pos += n;
      break_next = pos;
      width += adv;
      prev = 0x20;
      continue;
    }
    // A later break replaces an earlier one, so each line takes as much as fits.
    if (prev != 0 && can_break_between(prev, cp)) {
      break_end = pos;
      break_next = pos;
      break_width = width;
    }
    const float total = width + adv;
    // With advances of 10 and a limit of 50, "aaa bbb" overflows at the second b (60). "aaa" is
    // emitted with width 30 and the scan goes back to the first b, so those characters are
    // measured again. Requiring break_end past line_start keeps a leading space from producing an
    // empty line.
    if (total > max_width && break_end != kNone && break_end > line_start) {
      emit_line(out, text, line_start, break_end, break_width);
      line_start = pos = break_next;
      width = 0.0f;
      break_end = break_next = kNone;
      break_width = 0.0f;
      prev = 0;
      continue;
    }
    // Reached only when no usable break exists. Requiring pos past line_start puts at least one
    // code point on each line, so the scan advances even if a single one is wider than the limit.
    if (break_anywhere && total > max_width && pos > line_start) {
      emit_line(out, text, line_start, pos, width);
      line_start = pos;
      width = 0.0f;
      break_end = break_next = kNone;
      break_width = 0.0f;
      prev = 0;
      continue;
    }
    width = total;
    pos += n;
    prev = cp;
  }

  if (line_start < size) {
    size_t end = size;
    // The remaining text is not empty, so this byte belongs to the last line; text of one space
    // becomes an empty line of width 0.
    if (text[end - 1] == ' ') {
      --end;
      width -= measure(context, 0x20);
    }
    emit_line(out, text, line_start, end, width);
  }
  if (out.lines.empty()) out.lines.push_back(TextLine{});
  out.total_height = static_cast<float>(out.lines.size()) * line_height;
  return out;
}

}  // namespace game
