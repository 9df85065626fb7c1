#pragma once
// Text helpers shared by every CSS value parser. Text is bytes: whitespace is
// what C isspace accepts, case folding is ASCII, numbers read as strtof reads
// them in the C locale whatever the process locale.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

bool css_is_space(char c);
std::string_view css_trim(std::string_view text);
std::string css_lower(std::string_view text);

inline char css_ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whole text equal to `literal` after ASCII lower-casing both; no trimming.
inline bool css_ident_equals(std::string_view text, std::string_view literal) {
  if (text.size() != literal.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (css_ascii_lower(text[i]) != css_ascii_lower(literal[i])) return false;
  }
  return true;
}

// True when `text` is at least as long as `prefix` and begins with it, any case.
inline bool starts_with_ci(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && css_ident_equals(text.substr(0, prefix.size()), prefix);
}

// strtof in the C locale over `text` (no terminator needed). `consumed` gets
// the number of characters read (0 when nothing reads).
float css_strtof(std::string_view text, size_t* consumed);

// The shared number reader: trims `text` in place, then reads it as strtof
// does; nothing read gives no value; `strict` asks for the whole text to be
// read. The result may be infinite or NaN: callers test finiteness.
std::optional<float> parse_css_number(std::string_view& text, bool strict = false);
std::optional<float> parse_css_number_text(std::string_view text, bool strict = false);

// Not empty, and every character one of "0123456789.+-eE".
bool is_css_number_text(std::string_view text);

struct CssFunctionMatch {
  std::string_view inner;
  std::string_view rest;
};
// `name(` at the start (any case, no space before the parenthesis) with a
// balancing `)`: the text between and the text after.
std::optional<CssFunctionMatch> match_css_function(std::string_view text, std::string_view name);

// Calls fn(piece) for each piece of a declaration list cut at ";" outside
// quotes and parentheses (a backslash in a quoted run escapes the next
// character; ")" lowers the depth no further than 0), in source order and
// without copying; pieces untrimmed, an empty tail dropped.
template <typename Fn>
void for_each_css_declaration_piece(std::string_view text, Fn&& fn) {
  char quote = 0;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth > 0) --depth;
    } else if (c == ';' && depth == 0) {
      fn(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < text.size()) fn(text.substr(start));
}

// Commas at depth exactly 0 (the depth may go below 0); pieces untrimmed,
// empty ones kept; the empty text gives one empty piece.
std::vector<std::string_view> split_css_commas(std::string_view text);
// Tab, line feed, form feed, carriage return and space outside parentheses;
// empty pieces dropped.
std::vector<std::string_view> split_css_whitespace(std::string_view text);
// C whitespace outside parentheses (a depth at or below 0 counts as outside);
// empty pieces dropped.
std::vector<std::string_view> split_css_spaces(std::string_view text);
// The pieces of split_css_whitespace, each cut further at every "/" outside
// parentheses, every "/" a token of its own.
std::vector<std::string_view> split_css_slash_tokens(std::string_view text);

// Start coordinate of content in a box for the text-align codes (1 right or
// end, 2 center); every other mode gives the box start.
float align_offset(int mode, float box_start, float box_size, float start_inset, float end_inset,
                   float content_size);

}  // namespace game
