#pragma once
// The scene-file keys each node type reads: name, JSON type, default and a
// one-line summary. One table serves the node reference, the scene schema and
// the test that keeps both equal to what the readers take.
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace game {

struct NodeKeyInfo {
  std::string_view key;           // as written in the scene file; a nested key reads "parent.child",
                                  // "parent.*.child" in each value of an object, "parent[].child" in
                                  // each element of an array
  std::string_view json_type;     // "number", "integer", "boolean", "string", "array", "object", or "a|b"
  std::string_view default_text;  // the value in force when the key is absent, as JSON text; "" when required or none
  std::string_view summary;       // what it does, one line
};

struct NodeTypeKeys {
  std::string_view type;  // the scene file's "type"
  std::string_view base;  // the type whose keys it also takes ("" for none)
  std::span<const NodeKeyInfo> keys;
};

// Key lists one after the other, as one array: a type whose reader takes a
// shared list plus its own keys.
template <size_t... N>
constexpr std::array<NodeKeyInfo, (N + ...)> join(const NodeKeyInfo (&... parts)[N]) {
  std::array<NodeKeyInfo, (N + ...)> out{};
  size_t at = 0;
  ((std::copy(parts, parts + N, out.begin() + static_cast<std::ptrdiff_t>(at)), at += N), ...);
  return out;
}

// Every built-in node type, each once, in no particular order.
std::span<const NodeTypeKeys> node_key_tables();
const NodeTypeKeys* find_node_key_table(std::string_view type);

// The area tables the registry joins (one file each).
std::span<const NodeTypeKeys> node_key_tables_general();
std::span<const NodeTypeKeys> node_key_tables_2d();
std::span<const NodeTypeKeys> node_key_tables_3d();

}  // namespace game
