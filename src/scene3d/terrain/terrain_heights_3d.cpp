/*
 * Builds validated height regions, keeps the resident ones, and answers height, normal and bounds
 * queries over them and the far map. Each region is held both in a hash map for lookup by
 * coordinate and in a sorted list for ordered walks, and every change must update the two
 * together. Queries turn a sample into a region and a local index with floor division, then fall
 * back to the far map where no region serves. NaN stands for "no height" between the steps, so
 * results are tested with isnan rather than compared. region_size must match the regions added,
 * since region_at passes over those of another size.
 */
#include "scene3d/terrain/terrain_heights_3d.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "scene3d/terrain/terrain_sample_math.h"

namespace game {

namespace {

// Arithmetic carries NaN through, so one missing input makes an interpolated height missing too.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int64_t kI32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kI32Max = std::numeric_limits<int32_t>::max();

// The one order of the region list. The binary searches and the batch merge depend on it, so
// changing it in one place only would break lookups.
bool before(const TerrainRegionCoord3D& a, const TerrainRegionCoord3D& b) {
  return a.z != b.z ? a.z < b.z : a.x < b.x;
}

// The slope along one axis from the heights one stencil step (1 / inv_m
// metres) either side.
double stencil_slope(float h0, float hp, float hm, double inv_m) {
  const bool p = !std::isnan(hp), n = !std::isnan(hm), c = !std::isnan(h0);
  // The neighbours are two steps apart, hence the factor 0.5. With 2 m steps inv_m is 0.5, and
  // heights 5 and 1 give 4 * 0.25 = 1, a rise of 4 m over 4 m. Widening to double first keeps the
  // subtraction from rounding in float.
  if (p && n) return (static_cast<double>(hp) - hm) * (0.5 * inv_m);
  if (n && c) return (static_cast<double>(h0) - hm) * inv_m;
  if (p && c) return (static_cast<double>(hp) - h0) * inv_m;
  // Reached when both neighbours are missing, and also when the centre and one neighbour are.
  return 0.0;
}

// The upward part is 1 before normalizing, so the length cannot be zero. A slope of 1 along x and
// 0 along z gives about (-0.707, 0.707, 0).
Vec3d stencil_normal(float h0, float hxp, float hxm, float hzp, float hzm, double inv_m) {
  return Vec3d{-stencil_slope(h0, hxp, hxm, inv_m), 1.0, -stencil_slope(h0, hzp, hzm, inv_m)}.normalized();
}

}  // namespace

// The vectors are moved from only after every check has passed, so a null result leaves the
// caller's data as it was.
std::shared_ptr<const TerrainRegion3D> make_terrain_region(TerrainRegionCoord3D coord, int32_t size,
                                                           std::vector<float>&& heights,
                                                           std::vector<uint8_t>&& holes) {
  if (size < kTerrainMinRegionSize || size > kTerrainMaxRegionSize) return nullptr;
  // One more sample than cells per side, because the far edge is stored too: 256 cells need 257 *
  // 257 = 66049 heights.
  const size_t count = static_cast<size_t>(size + 1) * static_cast<size_t>(size + 1);
  if (heights.size() != count || (!holes.empty() && holes.size() != count)) return nullptr;
  auto region = std::make_shared<TerrainRegion3D>();
  region->coord = coord;
  region->size = size;
  region->min_height = std::numeric_limits<float>::max();
  region->max_height = std::numeric_limits<float>::lowest();
  for (float h : heights) {
    // Refusing non-finite heights here lets the rest of the code read NaN as a missing sample or a
    // hole, not as stored region data.
    if (!std::isfinite(h)) return nullptr;
    region->min_height = std::min(region->min_height, h);
    region->max_height = std::max(region->max_height, h);
  }
  region->num_holes = static_cast<int32_t>(std::count_if(holes.begin(), holes.end(), [](uint8_t b) { return b; }));
  region->heights = std::move(heights);
  // An empty mask is what the readers test to skip hole handling, so a mask without any hole is
  // not kept.
  if (region->num_holes > 0) region->holes = std::move(holes);
  return region;
}

std::vector<float> holes_as_nan(const TerrainRegion3D& region) {
  std::vector<float> out = region.heights;
  // The size comparison also covers a region without holes: its mask is empty, so the heights are
  // returned unchanged.
  if (region.holes.size() == out.size()) {
    for (size_t i = 0; i < out.size(); ++i) {
      if (region.holes[i]) out[i] = kNaN;
    }
  }
  return out;
}

void TerrainHeights3D::add_region(TerrainRegionRef region) {
  if (!region) return;
  // Copied out because `region` is moved from below, while the coordinate is still needed for the
  // search.
  const TerrainRegionCoord3D c = region->coord;
  by_key[region_key(c)] = region;
  // The list is sorted with one entry a coordinate: a binary search finds
  // the entry to replace or the place of a new one.
  auto at = std::lower_bound(regions.begin(), regions.end(), c,
                             [](const TerrainRegionRef& r, const TerrainRegionCoord3D& k) { return before(r->coord, k); });
  if (at != regions.end() && (*at)->coord == c) {
    *at = std::move(region);
  } else {
    regions.insert(at, std::move(region));
  }
}

void TerrainHeights3D::add_regions(std::vector<TerrainRegionRef> added) {
  // Nulls must go first, since the sort and the loop below dereference each entry.
  std::erase(added, nullptr);
  if (added.empty()) return;
  // Later entries of the batch win over earlier ones and over resident regions.
  std::stable_sort(added.begin(), added.end(),
                   [](const TerrainRegionRef& a, const TerrainRegionRef& b) { return before(a->coord, b->coord); });
  std::vector<TerrainRegionRef> batch;
  batch.reserve(added.size());
  for (TerrainRegionRef& r : added) {
    // The stable sort keeps equal coordinates in the caller's order, so the last write to the map
    // is the later entry, the same one that ends up in `batch`.
    by_key[region_key(r->coord)] = r;
    if (!batch.empty() && batch.back()->coord == r->coord) {
      batch.back() = std::move(r);
    } else {
      batch.push_back(std::move(r));
    }
  }
  std::vector<TerrainRegionRef> merged;
  merged.reserve(regions.size() + batch.size());
  size_t i = 0, j = 0;
  // Merges two sorted lists in one pass. Residents at x = 0 and 2 with a batch at x = 1 and 2, all
  // in row z = 0, give 0, 1 and the batch's 2.
  while (i < regions.size() || j < batch.size()) {
    if (j == batch.size() || (i < regions.size() && before(regions[i]->coord, batch[j]->coord))) {
      merged.push_back(std::move(regions[i++]));
    } else {
      // The resident with the same coordinate is skipped, as the batch entry takes its place.
      // Without this the list would hold the coordinate twice.
      if (i < regions.size() && regions[i]->coord == batch[j]->coord) ++i;
      merged.push_back(std::move(batch[j++]));
    }
  }
  regions = std::move(merged);
}

bool TerrainHeights3D::remove_region(TerrainRegionCoord3D coord) {
  // The map decides whether the region was resident, and the list follows it.
  if (by_key.erase(region_key(coord)) == 0) return false;
  auto at = std::lower_bound(regions.begin(), regions.end(), coord,
                             [](const TerrainRegionRef& r, const TerrainRegionCoord3D& k) { return before(r->coord, k); });
  if (at != regions.end() && (*at)->coord == coord) regions.erase(at);
  return true;
}

// Shares ownership and does not check the region's size, unlike region_at, which the sampling
// uses.
TerrainRegionRef TerrainHeights3D::find_region(TerrainRegionCoord3D coord) const {
  auto it = by_key.find(region_key(coord));
  return it == by_key.end() ? nullptr : it->second;
}

// Takes 64-bit coordinates so that callers may ask for a neighbour just outside the 32-bit range;
// the check must run before the casts, which would wrap. The raw pointer is good while the map
// still holds that region.
const TerrainRegion3D* TerrainHeights3D::region_at(int64_t rx, int64_t rz) const {
  if (rx < kI32Min || rx > kI32Max || rz < kI32Min || rz > kI32Max) return nullptr;
  auto it = by_key.find(region_key(static_cast<int32_t>(rx), static_cast<int32_t>(rz)));
  if (it == by_key.end()) return nullptr;
  // A region of another size would be indexed out of its grid.
  const TerrainRegion3D* r = it->second.get();
  return r->size == region_size ? r : nullptr;
}

bool TerrainHeights3D::region_sample(int64_t sx, int64_t sz, float& height, bool* hole) const {
  if (region_size <= 0 || by_key.empty()) return false;
  const int64_t n = region_size;
  // Floor, not truncation: with N = 256, sample -1 belongs to region -1 at local index 255.
  // Truncating would give region 0 and index -1.
  const int64_t rx = terrain_floor_div(sx, n);
  const int64_t rz = terrain_floor_div(sz, n);
  // Beyond these no region (nor an edge neighbour) can exist; rx·n below
  // stays in range.
  if (rx < kI32Min || rx > kI32Max + 1 || rz < kI32Min || rz > kI32Max + 1) return false;
  const int64_t lx = sx - rx * n;
  const int64_t lz = sz - rz * n;
  struct Candidate {
    int64_t rx, rz, lx, lz;
  };
  Candidate candidates[4];
  int count = 0;
  candidates[count++] = {rx, rz, lx, lz};
  // A local index of 0 is also index N of the neighbour below. With N = 256, sample 256 is tried
  // in region 1 at index 0, then in region 0 at index 256.
  if (lx == 0) candidates[count++] = {rx - 1, rz, n, lz};
  if (lz == 0) candidates[count++] = {rx, rz - 1, lx, n};
  if (lx == 0 && lz == 0) candidates[count++] = {rx - 1, rz - 1, n, n};
  for (int k = 0; k < count; ++k) {
    const Candidate& c = candidates[k];
    const TerrainRegion3D* r = region_at(c.rx, c.rz);
    if (!r) continue;
    const size_t index = static_cast<size_t>(c.lz * (n + 1) + c.lx);
    // The first resident candidate settles both height and hole flag, so the two come from the
    // same region. A hole still reports its stored height.
    height = r->heights[index];
    if (hole) *hole = !r->holes.empty() && r->holes[index] != 0;
    return true;
  }
  return false;
}

float TerrainHeights3D::far_sample(int64_t sx, int64_t sz) const {
  const TerrainFar3D* f = far.get();
  if (!f || f->width <= 0 || f->height <= 0 || f->step <= 0) return kNaN;
  const int64_t w = f->width, h = f->height;
  if (f->heights.size() < static_cast<size_t>(w * h)) return kNaN;
  int64_t tx = 0, tz = 0;
  // Samples can lie near the ends of the 64-bit range, where a plain subtraction from the origin
  // could overflow.
  if (__builtin_sub_overflow(sx, f->origin_x, &tx) || __builtin_sub_overflow(sz, f->origin_z, &tz)) return kNaN;
  const int64_t step = f->step;
  // The texel at or below the sample; fx and fz are the fractions towards the next one. With
  // origin 0 and step 4, sample 6 gives i = 1 and fx = 0.5.
  const int64_t i = terrain_floor_div(tx, step);
  const int64_t j = terrain_floor_div(tz, step);
  const float fx = static_cast<float>(tx - i * step) / static_cast<float>(step);
  const float fz = static_cast<float>(tz - j * step) / static_cast<float>(step);
  auto texel = [&](int64_t a, int64_t b) {
    if (a < 0 || a >= w || b < 0 || b >= h) return kNaN;
    return f->heights[static_cast<size_t>(b * w + a)];
  };
  // Must come before the interpolation, where a NaN neighbour would spoil the result even at
  // weight 0, since NaN * 0 is NaN.
  if (fx == 0.0f && fz == 0.0f) return texel(i, j);
  auto lerp = [](float p, float q, float t) { return p + (q - p) * t; };
  const float a = lerp(texel(i, j), texel(i + 1, j), fx);
  const float b = lerp(texel(i, j + 1), texel(i + 1, j + 1), fx);
  return lerp(a, b, fz);
}

// A step of 16 gives 4, so regions serve levels 0 to 3. A step of 1 gives 0, and then the far map
// serves every level.
int32_t TerrainHeights3D::far_level() const {
  if (!far) return kTerrainNoFarLevel;
  int32_t n = 0;
  while (n < 31 && (int64_t{1} << n) < far->step) ++n;
  return n;
}

float TerrainHeights3D::height_at_level(int64_t sx, int64_t sz, int32_t level) const {
  float h = 0.0f;
  if (level < far_level() && region_sample(sx, sz, h)) return h;
  return far_sample(sx, sz);
}

Vec3d TerrainHeights3D::normal_at(int64_t sx, int64_t sz, int32_t level, float spacing) const {
  // The clamp keeps the shift within a valid range, with a stencil of at most 2^30 samples.
  const int64_t g = int64_t{1} << std::clamp(level, 0, 30);
  const float m = static_cast<float>(g) * spacing;
  // Without a positive stencil width there is no slope to measure.
  if (!(m > 0.0f) || !std::isfinite(m)) return Vec3d{0.0, 1.0, 0.0};
  const float h0 = height_at_level(sx, sz, level);
  // Saturating keeps a stencil at the edge of the 64-bit range from overflowing.
  const float hxp = height_at_level(terrain_add_saturated(sx, g), sz, level);
  const float hxm = height_at_level(terrain_add_saturated(sx, -g), sz, level);
  const float hzp = height_at_level(sx, terrain_add_saturated(sz, g), level);
  const float hzm = height_at_level(sx, terrain_add_saturated(sz, -g), level);
  return stencil_normal(h0, hxp, hxm, hzp, hzm, 1.0 / m);
}

// The fast path of sample_height_normal. It returns false before writing anything, so the caller
// can fall back to read_any_4x4 with the same arrays.
bool TerrainHeights3D::read_interior_4x4(int64_t ix, int64_t iz, float (&grid)[4][4], bool (&hole)[2][2]) const {
  // When the 4 × 4 samples from (ix - 1, iz - 1) all lie inside one region's
  // cells (none on its upper edges), that region is every sample's own
  // first candidate: one look-up serves them all.
  const int64_t n = region_size;
  if (n <= 0 || by_key.empty()) return false;
  int64_t rx = 0, rz = 0;
  if ((n & (n - 1)) == 0) {
    // Region sizes are usually powers of two: an arithmetic shift floors.
    const int shift = std::countr_zero(static_cast<uint64_t>(n));
    rx = (ix - 1) >> shift, rz = (iz - 1) >> shift;
  } else {
    rx = terrain_floor_div(ix - 1, n), rz = terrain_floor_div(iz - 1, n);
  }
  const int64_t lx = ix - 1 - rx * n, lz = iz - 1 - rz * n;
  // With N = 8, lx = 4 reads indices 4 to 7 and passes, while lx = 5 would reach index 8, the
  // shared edge, where the neighbour's own sample comes first. Regions of 2 or 3 cells have no
  // such interior and take the slow path.
  if (lx + 3 >= n || lz + 3 >= n) return false;
  const TerrainRegion3D* r = region_at(rx, rz);
  if (!r) return false;
  const size_t stride = static_cast<size_t>(n + 1);
  const float* row = r->heights.data() + static_cast<size_t>(lz) * stride + static_cast<size_t>(lx);
  for (int z = 0; z < 4; ++z, row += stride) {
    for (int x = 0; x < 4; ++x) grid[z][x] = row[x];
  }
  // `hole` is not written for a region without holes, so the caller has to clear it beforehand.
  if (!r->holes.empty()) {
    // One row and one column further than the grid's start, which is the cell's own corner (ix,
    // iz).
    const uint8_t* h = r->holes.data() + static_cast<size_t>(lz + 1) * stride + static_cast<size_t>(lx + 1);
    hole[0][0] = h[0] != 0, hole[0][1] = h[1] != 0;
    hole[1][0] = h[stride] != 0, hole[1][1] = h[stride + 1] != 0;
  }
  return true;
}

void TerrainHeights3D::read_any_4x4(int64_t ix, int64_t iz, bool regions_serve, float (&grid)[4][4],
                                    bool (&hole)[2][2]) const {
  for (int dz = -1; dz <= 2; ++dz) {
    for (int dx = -1; dx <= 2; ++dx) {
      const bool outer_x = dx == -1 || dx == 2, outer_z = dz == -1 || dz == 2;
      // These four grid entries stay unset and must not be read.
      if (outer_x && outer_z) continue;
      const int64_t sx = ix + dx, sz = iz + dz;
      float h = 0.0f;
      bool is_hole = false;
      // Regions are asked even when the far map supplies the heights, because holes are recorded
      // only in regions and still cut the surface.
      const bool found = region_sample(sx, sz, h, &is_hole);
      if (!outer_x && !outer_z) hole[dz][dx] = found && is_hole;
      grid[dz + 1][dx + 1] = found && regions_serve ? h : far_sample(sx, sz);
    }
  }
}

bool TerrainHeights3D::sample_height_normal(double x, double z, float spacing, float& height, Vec3d& normal) const {
  if (!(spacing > 0.0f) || !std::isfinite(x) || !std::isfinite(z)) return false;
  const double fx = x / static_cast<double>(spacing);
  const double fz = z / static_cast<double>(spacing);
  // No terrain data lies this far out, and the cell index must fit in i64.
  constexpr double kLimit = 4.0e18;
  // The negated comparison also refuses an infinite quotient. The limit is well below the 64-bit
  // maximum of about 9.2e18, so the offsets -1 to 2 around the cell cannot overflow.
  if (!(std::fabs(fx) < kLimit) || !(std::fabs(fz) < kLimit)) return false;
  const double ix_d = std::floor(fx), iz_d = std::floor(fz);
  const int64_t ix = static_cast<int64_t>(ix_d), iz = static_cast<int64_t>(iz_d);
  const float tx = static_cast<float>(fx - ix_d);
  const float tz = static_cast<float>(fz - iz_d);

  // The level-0 heights of the 4 × 4 samples around the cell (offsets -1..2;
  // the four outer corners are not used), read once for the corners and the
  // normal stencils; holes are recorded for the cell's own corners.
  const bool regions_serve = far_level() > 0;
  float grid[4][4];
  bool hole[2][2] = {{false, false}, {false, false}};
  if (!(regions_serve && read_interior_4x4(ix, iz, grid, hole))) read_any_4x4(ix, iz, regions_serve, grid, hole);
  auto at = [&](int dx, int dz) { return grid[dz + 1][dx + 1]; };
  // A hole counts as missing for the surface only. The normals below use at(), which keeps the
  // stored height, so the shading beside a hole still follows the terrain.
  auto corner = [&](int dx, int dz) { return hole[dz][dx] ? kNaN : at(dx, dz); };
  const float h00 = corner(0, 0), h10 = corner(1, 0), h01 = corner(0, 1), h11 = corner(1, 1);
  float h = 0.0f;
  // Chooses the triangle at corner (0, 0) or the one at (1, 1). With h00 = 0, h10 = 4, h01 = 2 and
  // the point (0.25, 0.5), the sum 0.75 picks the first: 0 + 4 * 0.25 + 2 * 0.5 = 2. Only the
  // chosen triangle's corners are tested, so a hole at the opposite corner does not matter.
  if (tx + tz <= 1.0f) {
    if (std::isnan(h00) || std::isnan(h10) || std::isnan(h01)) return false;
    h = h00 + (h10 - h00) * tx + (h01 - h00) * tz;
  } else {
    if (std::isnan(h11) || std::isnan(h01) || std::isnan(h10)) return false;
    // Measured back from corner (1, 1). With h11 = 6, h01 = 2, h10 = 4 and the point (0.75, 0.5)
    // this is 6 - 4 * 0.25 - 2 * 0.5 = 4.
    h = h11 + (h01 - h11) * (1.0f - tx) + (h10 - h11) * (1.0f - tz);
  }
  const double inv_m = 1.0 / spacing;
  auto corner_normal = [&](int dx, int dz) {
    return stencil_normal(at(dx, dz), at(dx + 1, dz), at(dx - 1, dz), at(dx, dz + 1), at(dx, dz - 1), inv_m);
  };
  // The normal is blended over all four corners, not per triangle, so it does not jump across the
  // diagonal.
  const Vec3d a = corner_normal(0, 0).lerp(corner_normal(1, 0), tx);
  const Vec3d b = corner_normal(0, 1).lerp(corner_normal(1, 1), tx);
  Vec3d n = a.lerp(b, tz).normalized();
  if (n.is_zero_approx(1e-5)) n = Vec3d{0.0, 1.0, 0.0};
  // Both outputs are written last, so a false return leaves them untouched.
  height = h;
  normal = n;
  return true;
}

bool TerrainHeights3D::sample_bounds(int64_t& min_x, int64_t& min_z, int64_t& max_x, int64_t& max_z) const {
  bool any = false;
  int64_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  auto merge = [&](int64_t a0, int64_t b0, int64_t a1, int64_t b1) {
    // The first rectangle is taken as it is. Merging it with the zeros above would pull sample (0,
    // 0) into the bounds of a terrain far from it.
    if (!any) {
      x0 = a0, z0 = b0, x1 = a1, z1 = b1;
      any = true;
      return;
    }
    x0 = std::min(x0, a0), z0 = std::min(z0, b0), x1 = std::max(x1, a1), z1 = std::max(z1, b1);
  };
  const int64_t n = region_size;
  for (const TerrainRegionRef& r : regions) {
    // Multiplying by the 64-bit n keeps the product from overflowing 32 bits. The maximum is
    // inclusive: region -1 with N = 256 spans -256 to 0.
    const int64_t rx = r->coord.x * n, rz = r->coord.z * n;
    merge(rx, rz, rx + n, rz + n);
  }
  if (far && far->width > 0 && far->height > 0) {
    const int64_t step = far->step;
    // The last texel is width - 1 steps from the origin: 65 texels at step 4 from 0 end at sample
    // 256.
    merge(far->origin_x, far->origin_z, terrain_add_saturated(far->origin_x, step * (far->width - 1)),
          terrain_add_saturated(far->origin_z, step * (far->height - 1)));
  }
  if (!any) return false;
  min_x = x0, min_z = z0, max_x = x1, max_z = z1;
  return true;
}

bool TerrainHeights3D::height_bounds(float& lo, float& hi) const {
  bool any = false;
  float a = 0.0f, b = 0.0f;
  auto merge = [&](float mn, float mx) {
    a = any ? std::min(a, mn) : mn;
    b = any ? std::max(b, mx) : mx;
    any = true;
  };
  // Uses the extremes stored with each region, so no height is read again. Heights under holes
  // count, and the range may be wider than the visible surface.
  for (const TerrainRegionRef& r : regions) merge(r->min_height, r->max_height);
  if (far && !far->heights.empty()) merge(far->min_height, far->max_height);
  if (!any) return false;
  lo = a;
  hi = b;
  return true;
}

}  // namespace game
