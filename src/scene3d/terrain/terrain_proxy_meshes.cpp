/*
 * Builds coarse triangle meshes of a terrain: one grid over the rectangle around the resident
 * regions and, if there is a usable far map, a second grid over that map. Each grid takes a
 * power-of-two step from the cell budget, and build_grid cuts it into tiles appended to the same
 * list, regions first. The far grid leaves out cells centred inside the regions' rectangle, so
 * that rectangle has to be known before the far grid is built.
 */
#include "scene3d/terrain/terrain_proxy_meshes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "scene3d/terrain/terrain_heights_3d.h"
#include "scene3d/terrain/terrain_sample_math.h"

namespace game {

namespace {

// The smallest power-of-two level whose step keeps `extent` within `max_cells`.
int32_t coarse_level(int64_t extent, int64_t max_cells) {
  // Works by shifts, so the count is rounded down: an extent of 8191 with max_cells 1024 goes
  // 4095, 2047, 1023 and stops at level 3, a step of 8.
  if (extent <= max_cells) return 0;
  int32_t level = 1;
  while (level < 62 && (extent >> level) > max_cells) ++level;
  return level;
}

// A grid of cells_x × cells_z cells over the terrain. Vertex k of an axis
// sits at sample vertex_x(k) / vertex_z(k).
template <typename VertexX, typename VertexZ, typename Height, typename Normal, typename Skip>
void build_grid(int64_t cells_x, int64_t cells_z, int64_t tile_cells, float spacing, VertexX vertex_x,
                VertexZ vertex_z, Height height, Normal normal, Skip skip_cell, std::vector<TerrainMeshTile>& tiles) {
  std::vector<uint8_t> valid;
  for (int64_t tz0 = 0; tz0 < cells_z; tz0 += tile_cells) {
    const int64_t b = std::min(tile_cells, cells_z - tz0);
    for (int64_t tx0 = 0; tx0 < cells_x; tx0 += tile_cells) {
      const int64_t a = std::min(tile_cells, cells_x - tx0);
      TerrainMeshTile tile;
      // One more vertex than cells along each axis: neighbouring tiles repeat their shared edge,
      // and indices restart at 0 in each tile.
      const size_t vertices = static_cast<size_t>((a + 1) * (b + 1));
      tile.positions.reserve(vertices * 3);
      tile.normals.reserve(vertices * 3);
      valid.assign(vertices, 0);
      size_t v = 0;
      for (int64_t r = 0; r <= b; ++r) {
        const int64_t sz = vertex_z(tz0 + r);
        for (int64_t c = 0; c <= a; ++c, ++v) {
          const int64_t sx = vertex_x(tx0 + c);
          const float h = height(sx, sz);
          valid[v] = !std::isnan(h);
          const Vec3d n = normal(sx, sz);
          // A NaN height still gets a vertex, at height 0, so the row-based index arithmetic
          // holds; `valid` keeps it out of the triangles.
          tile.positions.insert(tile.positions.end(),
                                {static_cast<float>(static_cast<double>(sx) * spacing), valid[v] ? h : 0.0f,
                                 static_cast<float>(static_cast<double>(sz) * spacing)});
          tile.normals.insert(tile.normals.end(),
                              {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)});
        }
      }
      const uint32_t row = static_cast<uint32_t>(a + 1);
      for (int64_t r = 0; r < b; ++r) {
        for (int64_t c = 0; c < a; ++c) {
          if (skip_cell(tx0 + c, tz0 + r)) continue;
          const uint32_t i00 = static_cast<uint32_t>(r) * row + static_cast<uint32_t>(c);
          const uint32_t i10 = i00 + 1, i01 = i00 + row, i11 = i01 + 1;
          // With a = 2 a row has 3 vertices, so cell (1, 1) uses 4, 5, 7 and 8. Both triangles
          // share the diagonal from i10 to i01, and a hole at i00 drops just the first.
          if (valid[i00] && valid[i10] && valid[i01]) tile.indices.insert(tile.indices.end(), {i00, i10, i01});
          if (valid[i10] && valid[i11] && valid[i01]) tile.indices.insert(tile.indices.end(), {i10, i11, i01});
        }
      }
      if (!tile.indices.empty()) tiles.push_back(std::move(tile));
    }
  }
}

}  // namespace

void build_proxy_meshes(const TerrainHeights3D& heights, float spacing, int32_t max_cells, int32_t tile_cells,
                        std::vector<TerrainMeshTile>& tiles) {
  tiles.clear();
  if (!(spacing > 0.0f) || max_cells <= 0 || tile_cells <= 0) return;

  // The resident regions' rectangle in samples.
  const int64_t n = heights.region_size;
  const bool have_regions = !heights.regions.empty() && n > 0;
  int64_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  if (have_regions) {
    x0 = z0 = std::numeric_limits<int64_t>::max();
    x1 = z1 = std::numeric_limits<int64_t>::min();
    for (const TerrainRegionRef& r : heights.regions) {
      x0 = std::min<int64_t>(x0, r->coord.x * n);
      z0 = std::min<int64_t>(z0, r->coord.z * n);
      x1 = std::max<int64_t>(x1, r->coord.x * n + n);
      z1 = std::max<int64_t>(z1, r->coord.z * n + n);
    }
    const int32_t level = coarse_level(std::max(x1 - x0, z1 - z0), max_cells);
    const int64_t t = int64_t{1} << level;
    // Snaps the origin down to a multiple of t, and the cell count rounds up to cover the far end.
    // With t = 256, x0 = -64 gives u = -256, and x1 = 960 needs ceil(1216 / 256) = 5 cells.
    const int64_t u = terrain_floor_div(x0, t) * t, v = terrain_floor_div(z0, t) * t;
    build_grid(
        terrain_ceil_div(x1 - u, t), terrain_ceil_div(z1 - v, t), tile_cells, spacing, [&](int64_t k) { return u + k * t; },
        [&](int64_t k) { return v + k * t; },
        [&](int64_t sx, int64_t sz) { return heights.height_at_level(sx, sz, level); },
        [&](int64_t sx, int64_t sz) { return heights.normal_at(sx, sz, level, spacing); },
        [](int64_t, int64_t) { return false; }, tiles);
  }

  const TerrainFar3D* far = heights.far.get();
  if (!far || far->width <= 1 || far->height <= 1) return;
  // A far map may be 8192 texels a side: it is held to the same cell budget
  // as the regions, every 2^L-th texel, the last vertex on the last texel.
  const int64_t w = far->width, h = far->height, step = far->step;
  const int32_t coarse = coarse_level(std::max(w - 1, h - 1), max_cells);
  const int64_t stride = int64_t{1} << coarse;
  const int32_t level = heights.far_level() + coarse;
  // The min pulls the last vertex back onto the last texel: w = 10 with stride 4 gives 3 cells
  // with vertices at texels 0, 4, 8 and 9.
  auto sample_x = [&](int64_t k) { return terrain_add_saturated(far->origin_x, std::min(k * stride, w - 1) * step); };
  auto sample_z = [&](int64_t k) { return terrain_add_saturated(far->origin_z, std::min(k * stride, h - 1) * step); };
  auto under_regions = [&](int64_t i, int64_t j) {
    if (!have_regions) return false;
    const int64_t sx = sample_x(i), sz = sample_z(j);
    // The cell's centre decides, and the upper bounds are exclusive, so a cell centred exactly on
    // x1 is still drawn.
    const int64_t cx = sx + (sample_x(i + 1) - sx) / 2;
    const int64_t cz = sz + (sample_z(j + 1) - sz) / 2;
    return x0 <= cx && cx < x1 && z0 <= cz && cz < z1;
  };
  build_grid(
      terrain_ceil_div(w - 1, stride), terrain_ceil_div(h - 1, stride), tile_cells, spacing, sample_x, sample_z,
      [&](int64_t sx, int64_t sz) { return heights.far_sample(sx, sz); },
      [&](int64_t sx, int64_t sz) { return heights.normal_at(sx, sz, level, spacing); }, under_regions, tiles);
}

}  // namespace game
