#pragma once
// How steep a terrain can be under a clipmap piece, from the height data:
// the largest height change between neighbouring samples along x and along
// z, kept per tile in a max pyramid for each region (and once for the far
// map). A piece vertex's normal spans `step` cells, a sum of `step` such
// changes, so the per-cell maxima bound its slope at any level. A piece
// whose bound stays below the layered material's triplanar start draws
// without the triplanar sides: they would be weighted by zero there.
#include <cstdint>
#include <vector>

namespace game {

struct TerrainPiece3D;
struct TerrainRegionMap3D;
struct TerrainUploadDesc3D;

struct TerrainSlopes3D {
  // Per region: level k holds tiles of (kTile << k) sample pairs a side,
  // two floats a tile (the largest change along x, then along z, in height
  // units a cell); infinity where a sample is missing.
  struct Pyramid {
    std::vector<int32_t> tiles;  // tiles a side, per level
    std::vector<std::vector<float>> levels;
  };
  static constexpr int32_t kTile = 4;
  int32_t region_size = 0;
  int64_t map_origin_x = 0;  // regions
  int64_t map_origin_z = 0;
  int64_t map_width = 0;
  int64_t map_height = 0;
  std::vector<int32_t> region_of_texel;  // index into pyramids, -1 where no region
  std::vector<Pyramid> pyramids;
  bool far_present = false;
  // The far map's largest change a cell along x and z (bilinear between texels).
  float far_x = 0.0f;
  float far_z = 0.0f;
};

// The summary of an upload; `map` is the region map built from it.
TerrainSlopes3D build_terrain_slopes(const TerrainUploadDesc3D& desc, const TerrainRegionMap3D& map);

// The steepest slope, in degrees, the terrain vertex shader can give a
// vertex of the piece (its normal reads the samples one step along x and
// z); 90 when it cannot be bounded (missing data a normal may span, the far
// map standing in for an absent region). `far_level`: the piece's level
// reads the far map only.
float terrain_piece_max_slope(const TerrainSlopes3D& slopes, const TerrainPiece3D& piece, bool far_level,
                              float cell_size);

}  // namespace game
