/*
 * Packs the probes of a bake into one atlas and finds the world box they cover. layout_probe_atlas
 * stacks the irradiance, distance and reflection sections from the top down and records their
 * columns and first rows. The tile functions turn a probe index back into texels from those stored
 * numbers, so call them on a layout that function filled. probe_bounds needs no atlas; it reads
 * the grid and the reflection records.
 */
#include "renderer/render3d/probes/probe_atlas_3d.h"

#include <algorithm>
#include <cmath>

#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/probes/probe_grid_3d.h"

namespace game {
namespace {

// Must stay equal to kMaxReflectionProbes3D, or the box would cover other probes than
// probe_signature tracks.
constexpr size_t kMaxReflectionProbes = 16;

}  // namespace

ProbeTileRect ProbeAtlasLayout::irradiance_tile(int32_t probe) const {
  // A layout without GI probes has 0 columns; the floor of 1 keeps the division defined. The index
  // is not checked against gi_count.
  const int32_t columns = std::max(gi_columns, 1);
  return {(probe % columns) * kIrradianceTile, irradiance_y + (probe / columns) * kIrradianceTile, kIrradianceTile,
          kIrradianceTile};
}

ProbeTileRect ProbeAtlasLayout::distance_tile(int32_t probe) const {
  const int32_t columns = std::max(gi_columns, 1);
  return {(probe % columns) * kDistanceTile, distance_y + (probe / columns) * kDistanceTile, kDistanceTile,
          kDistanceTile};
}

ProbeTileRect ProbeAtlasLayout::reflection_tile(int32_t probe) const {
  const int32_t columns = std::max(reflection_columns, 1);
  return {(probe % columns) * kReflectionTileWidth, reflection_y + (probe / columns) * kReflectionTileHeight,
          kReflectionTileWidth, kReflectionTileHeight};
}

ProbeAtlasLayout layout_probe_atlas(int32_t gi_count, int32_t reflection_count) {
  ProbeAtlasLayout a;
  gi_count = std::max(gi_count, 0);
  reflection_count = std::max(reflection_count, 0);
  int64_t width = 0, height = 0;
  if (gi_count > 0) {
    // Near-square packing: 10 probes give ceil(3.16) = 4 columns and 3 rows, so distance_y is 30,
    // the width 4 x 18 = 72 and the height 3 x 28 = 84. Distance tiles set the width, as they are
    // the wider kind.
    const int32_t columns = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(gi_count))));
    a.gi_count = gi_count;
    a.gi_columns = std::clamp(columns, 1, ProbeAtlasLayout::kMaxGiColumns);
    a.gi_rows = (gi_count + a.gi_columns - 1) / a.gi_columns;
    a.distance_y = a.gi_rows * ProbeAtlasLayout::kIrradianceTile;
    width = static_cast<int64_t>(a.gi_columns) * ProbeAtlasLayout::kDistanceTile;
    height = static_cast<int64_t>(a.gi_rows) * (ProbeAtlasLayout::kIrradianceTile + ProbeAtlasLayout::kDistanceTile);
  }
  if (reflection_count > 0) {
    a.reflection_count = reflection_count;
    a.reflection_tile_width = ProbeAtlasLayout::kReflectionTileWidth;
    a.reflection_tile_height = ProbeAtlasLayout::kReflectionTileHeight;
    a.reflection_y = static_cast<int32_t>(height);
    const int64_t four = static_cast<int64_t>(ProbeAtlasLayout::kReflectionTileWidth) * std::min(reflection_count, 4);
    // Five reflection probes under that 84-texel section widen the atlas to 4 x 388 = 1552, which
    // gives 4 columns, 2 rows and a height of 84 + 528 = 612.
    if (width < four) width = four;
    a.reflection_columns = std::max(static_cast<int32_t>(width / ProbeAtlasLayout::kReflectionTileWidth), 1);
    const int64_t rows = (reflection_count + a.reflection_columns - 1) / a.reflection_columns;
    height += rows * ProbeAtlasLayout::kReflectionTileHeight;
  }
  a.width = static_cast<uint32_t>(width);
  a.height = static_cast<uint32_t>(height);
  return a;
}

AABB probe_bounds(const ProbeGrid3D& grid, const std::vector<ReflectionProbeRecord3D>& reflections) {
  bool any = false;
  AABB box{};
  const auto add = [&](const Vec3d& p) {
    // The first point starts the box; expanding the zero box instead would pull in the world
    // origin.
    if (!any) {
      box = AABB{p, {}};
      any = true;
    } else {
      box.expand_to(p);
    }
  };
  if (grid.total > 0) {
    const double d = static_cast<double>(static_cast<float>(std::max({grid.spacing.x, grid.spacing.y, grid.spacing.z})));
    const Vec3d far{grid.origin.x + (grid.counts[0] - 1) * grid.spacing.x,
                    grid.origin.y + (grid.counts[1] - 1) * grid.spacing.y,
                    grid.origin.z + (grid.counts[2] - 1) * grid.spacing.z};
    add({grid.origin.x - d, grid.origin.y - d, grid.origin.z - d});
    add({far.x + d, far.y + d, far.z + d});
  }
  const size_t count = std::min(reflections.size(), kMaxReflectionProbes);
  for (size_t i = 0; i < count; ++i) {
    const ReflectionProbeRecord3D& r = reflections[i];
    // The plain orthonormal axes: a degenerate basis shrinks the box rather
    // than falling back to the identity.
    const Basis b = r.transform.basis.orthonormalized();
    const Vec3d h = r.size * 0.5;
    // Bits 0, 1 and 2 of k pick the sign on x, y and z: k = 5 is (+h.x, -h.y, +h.z).
    for (int k = 0; k < 8; ++k) {
      const Vec3d local{(k & 1) ? h.x : -h.x, (k & 2) ? h.y : -h.y, (k & 4) ? h.z : -h.z};
      add(r.transform.origin + b * local);
    }
  }
  return box;
}

}  // namespace game
