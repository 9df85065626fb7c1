/*
 * Moves a shared cursor over CSS text, skipping blanks and comments and copying out runs and brace
 * blocks.
 */
#include "ui/css/properties/css_cursor.h"

#include <cctype>

namespace game {

bool css_is_ident_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-';
}

void skip_ws_and_comments(CssCursor& c) {
  while (!c.at_end()) {
    char ch = c.peek();
    if (css_is_space(ch)) {
      ++c.pos;
    } else if (ch == '/' && c.peek_at(1) == '*') {
      c.pos += 2;
      while (!c.at_end() && !(c.peek() == '*' && c.peek_at(1) == '/')) ++c.pos;
      c.pos = c.at_end() ? c.size : c.pos + 2;
    } else {
      return;
    }
  }
}

std::string read_until(CssCursor& c, std::string_view stops) {
  // The stop character stays unread, so a caller has to step past it before reading on.
  size_t start = c.pos;
  while (!c.at_end() && stops.find(c.peek()) == std::string_view::npos) ++c.pos;
  return std::string(c.slice(start, c.pos));
}

std::string read_css_block(CssCursor& c) {
  skip_ws_and_comments(c);
  if (c.peek() != '{') return {};
  ++c.pos;
  std::string out;
  int depth = 1;
  while (!c.at_end()) {
    char ch = c.text[c.pos];
    if (ch == '/' && c.peek_at(1) == '*') {
      c.pos += 2;
      while (!c.at_end() && !(c.peek() == '*' && c.peek_at(1) == '/')) ++c.pos;
      c.pos = c.at_end() ? c.size : c.pos + 2;
      continue;
    }
    ++c.pos;
    if (ch == '{') {
      ++depth;
    } else if (ch == '}') {
      // The outer "}" is consumed but not copied, while nested braces are kept: "{a{b}c}" gives
      // "a{b}c".
      if (--depth == 0) break;
    }
    out.push_back(ch);
  }
  return out;
}

}  // namespace game
