/*
 * Turns the node key tables and the factory's type names into one JSON text, reading both sources
 * on each call. The objects are ordered_json, so their members come out in the order written here,
 * not sorted by name.
 */
#include "loader/node_key_dump.h"

#include <nlohmann/json.hpp>

#include "loader/node_factory.h"
#include "loader/node_key_table.h"

namespace game {

std::string node_key_dump_json() {
  using nlohmann::ordered_json;
  ordered_json types = ordered_json::array();
  for (std::string_view t : node_factory_types()) types.push_back(std::string(t));
  ordered_json tables = ordered_json::array();
  for (const NodeTypeKeys& t : node_key_tables()) {
    ordered_json keys = ordered_json::array();
    for (const NodeKeyInfo& k : t.keys) {
      // A braced list whose elements are all pairs led by a string becomes a JSON object;
      // otherwise it would become an array.
      keys.push_back({{"key", std::string(k.key)},
                      {"json_type", std::string(k.json_type)},
                      {"default", std::string(k.default_text)},
                      {"summary", std::string(k.summary)}});
    }
    tables.push_back({{"type", std::string(t.type)}, {"base", std::string(t.base)}, {"keys", std::move(keys)}});
  }
  const ordered_json out = {{"version", 1}, {"factory_types", std::move(types)}, {"tables", std::move(tables)}};
  return out.dump(2) + "\n";
}

}  // namespace game
