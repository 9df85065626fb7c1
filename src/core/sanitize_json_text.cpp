/*
 * Filters and escapes the text in a single pass over its bytes.
 */
#include "core/sanitize_json_text.h"

namespace game {

std::string sanitize_json_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    // The comparison needs the unsigned byte: where char is signed, UTF-8 bytes from 0x80 up would
    // be negative and get dropped.
    if (b < 0x20) continue;
    if (ch == '"' || ch == '\\') out.push_back('\\');
    out.push_back(ch);
  }
  return out;
}

}  // namespace game
