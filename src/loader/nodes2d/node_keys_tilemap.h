#pragma once
// The construction keys of a TileMap: its tile map document and tile set,
// read and checked before the keys every 2D node shares. No problem here
// refuses the node: a map whose documents fail is built empty.
#include <nlohmann/json.hpp>

namespace game {

class TileMap;
struct KeyTarget;

void apply_tilemap_keys(TileMap& map, const nlohmann::json& d, const KeyTarget& t);

}  // namespace game
