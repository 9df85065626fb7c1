/*
 * Builds a JSON error line in which `known` picks the code and the fix text, adds the sprite id
 * and, if there is one, the node, and logs it.
 */
#include "script/api/members/sprite_source_members.h"

#include "core/json_line.h"
#include "loader/loader_log.h"

namespace game {

void log_missing_atlas_sprite(bool known, const std::string& id, const std::string& node) {
  JsonLine line;
  if (known) {
    line.str("code", "sprite.reference.atlas_missing")
        .str("fix", "the atlas page failed to load; rebuild atlases (cmake --build)");
  } else {
    line.str("code", "sprite.reference.unknown")
        .str("fix", "check the id against `atlas_pack.py info`, or rebuild atlases (cmake --build)");
  }
  line.str("sprite", id);
  if (!node.empty()) line.str("node", node);
  log_json_error(line);
}

}  // namespace game
