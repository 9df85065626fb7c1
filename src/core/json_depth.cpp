#include "core/json_depth.h"

namespace game {

size_t json_nesting_overflow(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonNesting) return i;
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    }
  }
  return std::string_view::npos;
}

std::string json_nesting_message(size_t offset) {
  (void)offset;  // the parse error prefixes the byte
  return "syntax error while parsing value - nesting deeper than " + std::to_string(kMaxJsonNesting) + " levels";
}

}  // namespace game
