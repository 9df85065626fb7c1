#pragma once
// The reading position shared by the sheet, selector and media parsers.
// Text is bytes; whitespace is what C isspace accepts.
#include <cstddef>
#include <string>
#include <string_view>

#include "ui/css/properties/css_text.h"

namespace game {

struct CssCursor {
  const char* text = nullptr;
  size_t size = 0;
  size_t pos = 0;

  CssCursor() = default;
  explicit CssCursor(std::string_view t) : text(t.data()), size(t.size()) {}

  bool at_end() const { return pos >= size; }
  // The character at pos, 0 at the end.
  char peek() const { return pos < size ? text[pos] : '\0'; }
  char peek_at(size_t ahead) const { return pos + ahead < size ? text[pos + ahead] : '\0'; }
  // peek, then move on unless at the end.
  char next() {
    if (pos >= size) return '\0';
    return text[pos++];
  }
  std::string_view rest() const { return pos < size ? std::string_view(text + pos, size - pos) : std::string_view(); }
  std::string_view slice(size_t from, size_t to) const { return std::string_view(text + from, to - from); }
};

// Whitespace and comments; an unclosed comment runs to the end.
void skip_ws_and_comments(CssCursor& cursor);
// Characters up to (not including) one of `stops`, or to the end.
std::string read_until(CssCursor& cursor, std::string_view stops);
// After whitespace and comments, the body of a "{...}" block without its
// braces and comments (quotes are not special); empty, reading nothing more,
// when no "{" is next. An unclosed block takes the rest of the text.
std::string read_css_block(CssCursor& cursor);

// An identifier character: ASCII letter, digit, "_" or "-".
bool css_is_ident_char(char c);

}  // namespace game
