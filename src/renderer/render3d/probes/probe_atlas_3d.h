#pragma once
// Where every probe of a bake lives in the one shared RGBA16F atlas, and the
// box the probes cover (the capture's far plane and shadow fit it).
#include <cstdint>
#include <vector>

#include "core/math/aabb.h"

namespace game {

struct ProbeGrid3D;
struct ReflectionProbeRecord3D;

// A rectangle of atlas texels.
struct ProbeTileRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  constexpr bool operator==(const ProbeTileRect&) const = default;
};

// Irradiance tiles (10 x 10: 8 x 8 and a border) from row 0, distance tiles
// (18 x 18: 16 x 16 and a border) below them, then the reflection tiles
// (388 x 264, the sky atlas's seven levels), at most four a row unless the
// GI section is wider.
struct ProbeAtlasLayout {
  static constexpr int32_t kIrradianceTile = 10;
  static constexpr int32_t kDistanceTile = 18;
  static constexpr int32_t kReflectionTileWidth = 388;
  static constexpr int32_t kReflectionTileHeight = 264;
  static constexpr int32_t kMaxGiColumns = 227;

  uint32_t width = 0;
  uint32_t height = 0;
  int32_t gi_count = 0;
  int32_t gi_columns = 0;
  int32_t gi_rows = 0;
  int32_t irradiance_y = 0;
  int32_t distance_y = 0;
  int32_t reflection_count = 0;
  int32_t reflection_columns = 0;
  int32_t reflection_y = 0;
  int32_t reflection_tile_width = 0;
  int32_t reflection_tile_height = 0;

  ProbeTileRect irradiance_tile(int32_t probe) const;
  ProbeTileRect distance_tile(int32_t probe) const;
  ProbeTileRect reflection_tile(int32_t probe) const;
};

// Negative counts read as 0.
ProbeAtlasLayout layout_probe_atlas(int32_t gi_count, int32_t reflection_count);

// The grid grown by its largest spacing on every side, merged with the boxes
// of the first 16 reflection probes; the zero box when there is neither.
AABB probe_bounds(const ProbeGrid3D& grid, const std::vector<ReflectionProbeRecord3D>& reflections);

}  // namespace game
