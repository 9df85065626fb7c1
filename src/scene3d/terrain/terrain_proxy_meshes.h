#pragma once
// Coarse meshes of a whole terrain for the places that cannot run the
// clipmap (probe captures): the resident regions' rectangle and then the far
// map, each at the finest power-of-two sample step that keeps its grid
// within a cell budget, cut into square tiles.
#include <cstdint>
#include <vector>

namespace game {

struct TerrainHeights3D;

struct TerrainMeshTile {
  std::vector<float> positions;  // x, y, z per vertex, terrain-local metres
  std::vector<float> normals;    // x, y, z per vertex
  std::vector<uint32_t> indices;  // three per triangle
};

// Clears `tiles`, then appends the region tiles and the far tiles. Nothing is
// built when spacing is not > 0 or a count is not positive. A triangle with a
// missing height is left out, and a tile without triangles is dropped; far
// cells under the regions' rectangle get no triangles.
void build_proxy_meshes(const TerrainHeights3D& heights, float spacing, int32_t max_cells, int32_t tile_cells,
                        std::vector<TerrainMeshTile>& tiles);

}  // namespace game
