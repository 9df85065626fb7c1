#include "loader/node_key_table.h"

namespace game {

std::span<const NodeTypeKeys> node_key_tables_3d() { return {}; }

}  // namespace game
