#pragma once
// Values quoted in diagnostic messages: a project file can hold a value of
// any size, and a message that copies it whole can be megabytes long. Cut
// texts keep their start and say how long the whole was.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace game {

inline constexpr size_t kMessageValueLimit = 300;

// `text` itself when it has at most `limit` bytes; otherwise its first bytes
// (never a part of a UTF-8 character) followed by "... (<N> bytes)".
std::string cut_for_message(std::string_view text, size_t limit = kMessageValueLimit);

// The compact JSON text of `value` (invalid UTF-8 replaced), cut the same way.
std::string value_for_message(const nlohmann::json& value, size_t limit = kMessageValueLimit);

}  // namespace game
