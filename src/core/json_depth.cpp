/*
 * Guards JSON parsing against deep nesting and cuts overlong parser messages down. The nesting
 * scan runs over the raw text without building a value and checks no syntax beyond strings and
 * brackets, leaving other errors to the parser. The two shorten functions pick apart the wording
 * of nlohmann::json exceptions, so they depend on its format and return false when the text does
 * not fit it.
 */
#include "core/json_depth.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/message_text.h"

namespace game {

size_t json_nesting_overflow(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Steps over the escaped character, so an escaped quote does not end the string and expose
        // brackets inside it.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Level 256 is still accepted; the bracket that would open level 257 is reported.
      if (++depth > kMaxJsonNesting) return i;
    } else if (c == ']' || c == '}') {
      // A stray closing bracket must not push the depth below zero, or later openings would be
      // undercounted.
      if (depth > 0) --depth;
    }
  }
  return std::string_view::npos;
}

std::string json_nesting_message(size_t offset) {
  (void)offset;  // the parse error prefixes the byte
  return "syntax error while parsing value - nesting deeper than " + std::to_string(kMaxJsonNesting) + " levels";
}

nlohmann::detail::position_t json_position_of(std::string_view text, size_t at) {
  nlohmann::detail::position_t pos;
  pos.chars_read_total = at;
  const std::string_view before = text.substr(0, std::min(at, text.size()));
  for (char c : before) {
    if (c == '\n') {
      ++pos.lines_read;
      pos.chars_read_current_line = 0;
    } else {
      ++pos.chars_read_current_line;
    }
  }
  return pos;
}

bool shorten_parse_error(const char* what, size_t& line, size_t& column, std::string& detail) {
  const std::string_view text(what);
  // the explanation, cut alone, plus the prefix the error will write again
  if (text.size() <= kMessageValueLimit + 100) return false;
  const size_t head = text.find("parse error");
  if (head == std::string_view::npos) return false;
  const size_t colon = text.find(": ", head);
  if (colon == std::string_view::npos) return false;
  // 11 is the length of "parse error". What remains is empty, " at line L, column C" or " at byte
  // N"; other forms are refused.
  const std::string_view where = text.substr(head + 11, colon - head - 11);
  line = 0;
  column = 0;
  if (where.rfind(" at line ", 0) == 0) {
    const std::string numbers(where.substr(9));
    char* end = nullptr;
    line = std::strtoull(numbers.c_str(), &end, 10);
    if (end == nullptr || std::strncmp(end, ", column ", 9) != 0) return false;
    column = std::strtoull(end + 9, nullptr, 10);
    if (line == 0) return false;
  } else if (!where.empty() && where.rfind(" at byte ", 0) != 0) {
    return false;
  }
  detail = cut_for_message(text.substr(colon + 2));
  return true;
}

bool shorten_exception_text(const char* what, std::string& detail) {
  const std::string_view text(what);
  if (text.size() <= kMessageValueLimit + 100) return false;
  const size_t prefix = text.find("] ");
  if (text.rfind("[json.exception.", 0) != 0 || prefix == std::string_view::npos) return false;
  detail = cut_for_message(text.substr(prefix + 2));
  return true;
}

}  // namespace game
