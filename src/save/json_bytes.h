#pragma once
// Section payloads as bytes: the compact UTF-8 JSON text of one object.
// Only the layers that already speak JSON include this header.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

namespace game::save {

// The deepest nesting of arrays and objects a payload may have. Every
// conversion that walks save data recursively (here and in the script layer)
// refuses deeper data with an error instead of running out of stack.
inline constexpr int kMaxSaveDataDepth = 256;

// Replaces `out` with the compact dump (no whitespace, object members in byte
// order, non-ASCII kept as UTF-8). Raises std::invalid_argument when the value
// nests deeper than kMaxSaveDataDepth, and the JSON library's type error (a
// std::exception) for a string that is not valid UTF-8.
void serialize_json_to_bytes(const nlohmann::json& value, std::vector<uint8_t>& out);

// Strict parse. Raises std::invalid_argument for null or empty bytes and for
// nesting deeper than kMaxSaveDataDepth; a syntax error raises the JSON
// library's parse error (a std::exception).
void deserialize_bytes_to_json(const uint8_t* data, size_t size, nlohmann::json& out);

// True when the bytes are one well-formed JSON document within the depth
// limit (RFC 8259, UTF-8 strings); builds nothing.
bool is_valid_json_bytes(const uint8_t* data, size_t size);

// The nesting depth of a value (a scalar is 0), counted without recursion.
int json_depth(const nlohmann::json& value);

}  // namespace game::save
