#include "core/message_text.h"

namespace game {

std::string cut_for_message(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  size_t end = limit;
  // back to the first byte of a character: continuation bytes are 10xxxxxx
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string value_for_message(const nlohmann::json& value, size_t limit) {
  return cut_for_message(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), limit);
}

}  // namespace game
