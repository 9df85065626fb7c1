/*
 * Joins the area tables into one list on first use and finds a type in it by a linear scan.
 */
#include "loader/node_key_table.h"

#include <vector>

namespace game {

std::span<const NodeTypeKeys> node_key_tables() {
  // Built once and not changed afterwards, so the span and the row pointers handed out stay valid
  // while the program runs.
  static const std::vector<NodeTypeKeys> all = [] {
    std::vector<NodeTypeKeys> out;
    for (auto part : {node_key_tables_general(), node_key_tables_2d(), node_key_tables_3d()})
      out.insert(out.end(), part.begin(), part.end());
    return out;
  }();
  return all;
}

const NodeTypeKeys* find_node_key_table(std::string_view type) {
  for (const NodeTypeKeys& t : node_key_tables())
    if (t.type == type) return &t;
  return nullptr;
}

}  // namespace game
