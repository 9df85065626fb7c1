#pragma once
// The CPU-side height data of one terrain: the regions resident now and the
// optional far map, and the sampling that collision, scatter placement,
// picking and the proxy meshes read the terrain's shape through.
//
// Samples have integer global coordinates (sx, sz), `vertex_spacing` metres
// apart in the terrain's local x / z plane. Region (rx, rz) of N cells per
// side covers samples [rx·N, rx·N + N] × [rz·N, rz·N + N], so neighbours
// share an edge row or column. Far texel (i, j) is sample
// (origin_x + i·step, origin_z + j·step).
//
// Payloads are immutable once built and shared through shared_ptr (atomic
// counts): a copy of a TerrainHeights3D taken on the main thread may be
// sampled on a worker while the original changes.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/math/vec3d.h"
#include "renderer/render3d/terrain/terrain_gpu_3d.h"

namespace game {

struct TerrainRegionCoord3D {
  int32_t x = 0;
  int32_t z = 0;
  constexpr bool operator==(const TerrainRegionCoord3D&) const = default;
};

// The map key of a region coordinate: (x << 32) | (unsigned) z.
constexpr uint64_t region_key(int32_t x, int32_t z) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(z);
}
constexpr uint64_t region_key(TerrainRegionCoord3D c) { return region_key(c.x, c.z); }

inline constexpr int32_t kTerrainMinRegionSize = 2;
inline constexpr int32_t kTerrainMaxRegionSize = 2048;
// kTerrainNoFarLevel (far_level without a far map: above every level, so
// regions serve them all) is the renderer's, which draws with the same value.

struct TerrainRegion3D {
  TerrainRegionCoord3D coord;
  int32_t size = 0;             // N
  std::vector<float> heights;   // (N + 1)² metres, index lz·(N + 1) + lx; all finite
  std::vector<uint8_t> holes;   // empty, or (N + 1)² bytes, non-zero = hole
  float min_height = 0.0f;      // over all heights, holes included
  float max_height = 0.0f;
  int32_t num_holes = 0;
};

// Null when N is outside [2, 2048], the heights are not (N + 1)² values, the
// holes are neither empty nor (N + 1)², or a height is not finite. Holes
// that are all zero are dropped.
std::shared_ptr<const TerrainRegion3D> make_terrain_region(TerrainRegionCoord3D coord, int32_t size,
                                                           std::vector<float>&& heights,
                                                           std::vector<uint8_t>&& holes);

// The region's heights with every hole sample NaN (what a collision height
// field takes as "no surface").
std::vector<float> holes_as_nan(const TerrainRegion3D& region);

struct TerrainFar3D {
  int64_t origin_x = 0;  // samples
  int64_t origin_z = 0;
  int32_t step = 1;      // samples per texel, a power of two
  int32_t width = 0;     // texels
  int32_t height = 0;
  std::vector<float> heights;  // width × height, row j = texel row; NaN = missing texel
  std::vector<uint8_t> splat;  // RGBA, 4 bytes a texel, or empty
  float min_height = 0.0f;     // over the numeric heights
  float max_height = 0.0f;
};

using TerrainRegionRef = std::shared_ptr<const TerrainRegion3D>;

struct TerrainHeights3D {
  int32_t region_size = 0;  // N
  std::unordered_map<uint64_t, TerrainRegionRef> by_key;
  std::vector<TerrainRegionRef> regions;  // the same regions, ascending by (z, x)
  std::shared_ptr<const TerrainFar3D> far;

  // Inserts or replaces the region of that coordinate (one list entry each).
  void add_region(TerrainRegionRef region);
  // The same for many regions at once, in time linear in the resident list
  // (plus sorting the batch); a later entry of one coordinate wins.
  void add_regions(std::vector<TerrainRegionRef> added);
  // False when the coordinate is not resident.
  bool remove_region(TerrainRegionCoord3D coord);
  // The resident region, or null.
  TerrainRegionRef find_region(TerrainRegionCoord3D coord) const;

  // The sample from the resident regions: its own region first, then, on a
  // shared edge, the neighbour below in x, in z, and diagonally. False when
  // none holds it. `hole` is true only on a hole sample.
  bool region_sample(int64_t sx, int64_t sz, float& height, bool* hole = nullptr) const;
  // The far map bilinearly at a sample; NaN off the map or beside a missing
  // texel (exactly on a texel, only that texel counts).
  float far_sample(int64_t sx, int64_t sz) const;
  // log2 of the far step, kTerrainNoFarLevel without a far map.
  int32_t far_level() const;
  // Regions serve the levels finer than the far step, the far map the rest
  // and wherever no region is resident. Holes are not consulted.
  float height_at_level(int64_t sx, int64_t sz, int32_t level) const;
  // The central-difference normal over 2^level samples (one-sided beside a
  // missing height, flat when both sides are missing).
  Vec3d normal_at(int64_t sx, int64_t sz, int32_t level, float spacing) const;
  // Height and normal at local metres (x, z): the cell splits along its
  // diagonal from (ix + 1, iz) to (ix, iz + 1). False when spacing is not
  // > 0, x or z is not finite, or a corner of the triangle is a hole or
  // has no height.
  bool sample_height_normal(double x, double z, float spacing, float& height, Vec3d& normal) const;
  // The sample rectangle of the resident regions and the far map; false
  // when there is neither.
  bool sample_bounds(int64_t& min_x, int64_t& min_z, int64_t& max_x, int64_t& max_z) const;
  // The lowest and highest height of the resident regions and the far map;
  // false when there is neither.
  bool height_bounds(float& lo, float& hi) const;

 private:
  const TerrainRegion3D* region_at(int64_t rx, int64_t rz) const;
  // The level-0 heights of the 4 × 4 samples from (ix - 1, iz - 1) and the
  // holes of the middle 2 × 2; the first from one region's interior only.
  bool read_interior_4x4(int64_t ix, int64_t iz, float (&grid)[4][4], bool (&hole)[2][2]) const;
  void read_any_4x4(int64_t ix, int64_t iz, bool regions_serve, float (&grid)[4][4], bool (&hole)[2][2]) const;
};

}  // namespace game
