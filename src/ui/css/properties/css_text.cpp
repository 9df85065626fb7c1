/*
 * Low-level text routines for the value parsers: trimming, case folding, number reading, function
 * matching and depth-aware splitting. The views returned by the trimmer, the matcher and the
 * splitters point into the caller's text, so that text must outlive them. The splitters differ in
 * which whitespace they cut at and in how a stray ")" affects the depth, so they are not
 * interchangeable.
 */
#include "ui/css/properties/css_text.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace game {
namespace {

// Created once and kept for the life of the process, so number reading does not pay for a new
// locale on each call.
locale_t c_locale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// The CSS whitespace of split_css_whitespace: no vertical tab.
bool is_css_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

bool css_is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view css_trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && css_is_space(text[b])) ++b;
  while (e > b && css_is_space(text[e - 1])) --e;
  return text.substr(b, e - b);
}

std::string css_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = css_ascii_lower(c);
  return out;
}

// strtof needs a terminated string and a view has none, so the text is copied first: up to 63
// characters into the stack buffer, longer text onto the heap. "12px" returns 12 with `consumed`
// 2.
float css_strtof(std::string_view text, size_t* consumed) {
  char small[64];
  std::string big;
  const char* buf;
  if (text.size() < sizeof small) {
    std::memcpy(small, text.data(), text.size());
    small[text.size()] = '\0';
    buf = small;
  } else {
    big.assign(text);
    buf = big.c_str();
  }
  char* end = nullptr;
  const float v = strtof_l(buf, &end, c_locale());
  *consumed = static_cast<size_t>(end - buf);
  // An embedded NUL stops strtof early; that is a character not read.
  return v;
}

// The caller's view stays trimmed even when no number is read. For " 12px " the loose form gives
// 12 and the strict form gives nothing, since only 2 of 4 characters were read.
std::optional<float> parse_css_number(std::string_view& text, bool strict) {
  text = css_trim(text);
  if (text.empty()) return std::nullopt;
  size_t used = 0;
  const float v = css_strtof(text, &used);
  if (used == 0) return std::nullopt;
  if (strict && used != text.size()) return std::nullopt;
  return v;
}

std::optional<float> parse_css_number_text(std::string_view text, bool strict) {
  return parse_css_number(text, strict);
}

bool is_css_number_text(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E')) return false;
  }
  return true;
}

// For the name "calc", the text "calc(a(b)c) d" gives inner "a(b)c" and rest " d".
std::optional<CssFunctionMatch> match_css_function(std::string_view text, std::string_view name) {
  if (!starts_with_ci(text, name)) return std::nullopt;
  // The shortest match is the name plus "()", hence the 2; the check also keeps the index after
  // the name in range.
  if (text.size() < name.size() + 2 || text[name.size()] != '(') return std::nullopt;
  // The opening parenthesis just matched counts as depth 1, so the loop stops on its partner and
  // not on a nested one.
  int depth = 1;
  size_t i = name.size() + 1;
  for (; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    else if (text[i] == ')' && --depth == 0) break;
  }
  if (depth > 0) return std::nullopt;
  const size_t open = name.size() + 1;
  return CssFunctionMatch{text.substr(open, i - open), text.substr(i + 1)};
}

// "a,f(b,c)," gives "a", "f(b,c)" and an empty last piece.
std::vector<std::string_view> split_css_commas(std::string_view text) {
  std::vector<std::string_view> out;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(') ++depth;
    else if (c == ')') --depth;
    else if (c == ',' && depth == 0) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(text.substr(start));
  return out;
}

std::vector<std::string_view> split_css_whitespace(std::string_view text) {
  std::vector<std::string_view> out;
  int depth = 0;
  size_t start = 0;
  // The loop runs one step past the end, where a pretend space closes the last piece. That step
  // ignores the depth, so text with an unclosed "(" still yields its tail.
  for (size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    const char c = end ? ' ' : text[i];
    if (!end && c == '(') ++depth;
    else if (!end && c == ')') { if (depth > 0) --depth; }
    else if (end || (depth == 0 && is_css_whitespace(c))) {
      if (i > start) out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// Unlike split_css_whitespace, a stray ")" takes the depth below 0 and the next "(" only brings it
// back to 0: ") f(a b)" gives ")", "f(a" and "b)", where the other splitter keeps "f(a b)" whole.
std::vector<std::string_view> split_css_spaces(std::string_view text) {
  std::vector<std::string_view> out;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    const char c = end ? ' ' : text[i];
    if (!end && c == '(') ++depth;
    else if (!end && c == ')') --depth;
    else if (end || (depth <= 0 && css_is_space(c))) {
      if (i > start) out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// "a/b" and "a / b" both give "a", "/", "b", so callers need not care about spacing around the
// slash.
std::vector<std::string_view> split_css_slash_tokens(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::string_view piece : split_css_whitespace(text)) {
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < piece.size(); ++i) {
      const char c = piece[i];
      if (c == '(') ++depth;
      else if (c == ')') { if (depth > 0) --depth; }
      else if (c == '/' && depth == 0) {
        if (i > start) out.push_back(piece.substr(start, i - start));
        out.push_back(piece.substr(i, 1));
        start = i + 1;
      }
    }
    if (start < piece.size()) out.push_back(piece.substr(start));
  }
  return out;
}

// With a box of 100 at 0, insets of 10 and content of 40, 40 is free: mode 1 starts at 50 and mode
// 2 at 30. Content wider than the space makes the free part negative, so it spills to the left in
// mode 1 and to both sides in mode 2.
float align_offset(int mode, float box_start, float box_size, float start_inset, float end_inset,
                   float content_size) {
  const float free = box_size - start_inset - end_inset - content_size;
  if (mode == 1) return box_start + start_inset + free;
  if (mode == 2) return box_start + start_inset + free * 0.5f;
  return box_start;
}

}  // namespace game
