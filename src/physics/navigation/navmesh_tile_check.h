#pragma once
// Detour trusts a tile's counts and indices; a damaged or crafted .navmesh
// would make it read and write outside the buffer. This check walks the tile
// in Detour's own layout before the mesh is initialised with it.
#include <cstddef>
#include <cstdint>

namespace game {

enum class NavTileCheck : uint8_t { Ok, WrongMagic, WrongVersion, Inconsistent };

// Ok when every count fits the length and every polygon, link, detail and
// tree index lies inside its table.
NavTileCheck check_navmesh_tile(const uint8_t* data, size_t size);

}  // namespace game
