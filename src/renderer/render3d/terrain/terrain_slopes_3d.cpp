#include "renderer/render3d/terrain/terrain_slopes_3d.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "renderer/render3d/terrain/terrain_clipmap_3d.h"
#include "renderer/render3d/terrain/terrain_gpu_3d.h"

namespace game {
namespace {

constexpr float kUnbounded = std::numeric_limits<float>::infinity();
// Below this a sample counts as missing, as in the vertex shader.
constexpr float kMissingBelow = -1e29f;
bool missing_height(float h) { return std::isnan(h) || h < kMissingBelow; }

int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

enum class Sample { kHeight, kMissing, kOutside };

// One sample as the vertex shader finds it: the region holding the
// sample's floor answers; outside the region map nothing can be read.
struct Sampler {
  const TerrainUploadDesc3D& desc;
  const TerrainSlopes3D& s;
  Sample at(int64_t gx, int64_t gz, float& h) const {
    const int64_t rs = s.region_size;
    const int64_t rx = floor_div(gx, rs), rz = floor_div(gz, rs);
    const int64_t tx = rx - s.map_origin_x, tz = rz - s.map_origin_z;
    if (tx < 0 || tz < 0 || tx >= s.map_width || tz >= s.map_height) return Sample::kOutside;
    const int32_t index = s.region_of_texel[static_cast<size_t>(tz * s.map_width + tx)];
    if (index < 0) return Sample::kMissing;
    const float* heights = desc.regions[static_cast<size_t>(index)].heights;
    if (heights == nullptr) return Sample::kMissing;
    const int64_t lx = gx - rx * rs, lz = gz - rz * rs;
    h = heights[static_cast<size_t>(lz * (rs + 1) + lx)];
    return missing_height(h) ? Sample::kMissing : Sample::kHeight;
  }
  // The change from sample (gx, gz) to its neighbour (nx, nz). A missing
  // sample a normal may span leaves it unbounded; so does one the far map
  // would stand in for. Past the region map (no far map) no normal reaches.
  float change(int64_t gx, int64_t gz, int64_t nx, int64_t nz) const {
    float a = 0.0f, b = 0.0f;
    const Sample sa = at(gx, gz, a), sb = at(nx, nz, b);
    if (sa == Sample::kHeight && sb == Sample::kHeight) return std::fabs(b - a);
    if (s.far_present) return kUnbounded;
    if (sa == Sample::kOutside || sb == Sample::kOutside) return 0.0f;
    return kUnbounded;
  }
};

TerrainSlopes3D::Pyramid build_pyramid(const Sampler& sampler, int64_t rx, int64_t rz) {
  const int64_t rs = sampler.s.region_size;
  const int64_t tile = TerrainSlopes3D::kTile;
  TerrainSlopes3D::Pyramid p;
  int32_t n = static_cast<int32_t>((rs + tile - 1) / tile);
  std::vector<float> level(static_cast<size_t>(n) * static_cast<size_t>(n) * 2, 0.0f);
  for (int64_t z = 0; z < rs; ++z) {
    for (int64_t x = 0; x < rs; ++x) {
      const int64_t gx = rx * rs + x, gz = rz * rs + z;
      const size_t t = static_cast<size_t>((z / tile) * n + x / tile) * 2;
      level[t] = std::max(level[t], sampler.change(gx, gz, gx + 1, gz));
      level[t + 1] = std::max(level[t + 1], sampler.change(gx, gz, gx, gz + 1));
    }
  }
  p.tiles.push_back(n);
  p.levels.push_back(std::move(level));
  while (n > 1) {
    const int32_t m = (n + 1) / 2;
    const std::vector<float>& fine = p.levels.back();
    std::vector<float> coarse(static_cast<size_t>(m) * static_cast<size_t>(m) * 2, 0.0f);
    for (int32_t z = 0; z < n; ++z) {
      for (int32_t x = 0; x < n; ++x) {
        const size_t from = static_cast<size_t>(z * n + x) * 2;
        const size_t to = static_cast<size_t>((z / 2) * m + x / 2) * 2;
        coarse[to] = std::max(coarse[to], fine[from]);
        coarse[to + 1] = std::max(coarse[to + 1], fine[from + 1]);
      }
    }
    p.tiles.push_back(m);
    p.levels.push_back(std::move(coarse));
    n = m;
  }
  return p;
}

// The largest changes over the pair origins [a0, a1] x [b0, b1] of a
// region, from the coarsest level whose tiles still cut the range into a few.
void pyramid_max(const TerrainSlopes3D::Pyramid& p, int64_t a0, int64_t a1, int64_t b0, int64_t b1, float& gx,
                 float& gz) {
  size_t k = 0;
  int64_t tile = TerrainSlopes3D::kTile;
  while (k + 1 < p.levels.size() && std::max(a1 - a0, b1 - b0) + 1 > 4 * tile) {
    ++k;
    tile *= 2;
  }
  const int64_t n = p.tiles[k];
  const std::vector<float>& level = p.levels[k];
  for (int64_t z = b0 / tile; z <= b1 / tile && z < n; ++z) {
    for (int64_t x = a0 / tile; x <= a1 / tile && x < n; ++x) {
      const size_t t = static_cast<size_t>(z * n + x) * 2;
      gx = std::max(gx, level[t]);
      gz = std::max(gz, level[t + 1]);
    }
  }
}

float slope_degrees(float gx, float gz, float cell_size) {
  if (!(cell_size > 0.0f) || std::isinf(gx) || std::isinf(gz)) return 90.0f;
  const double t = std::sqrt(static_cast<double>(gx) * gx + static_cast<double>(gz) * gz) / cell_size;
  return static_cast<float>(std::atan(t) * 57.29577951308232);
}

}  // namespace

TerrainSlopes3D build_terrain_slopes(const TerrainUploadDesc3D& desc, const TerrainRegionMap3D& map) {
  TerrainSlopes3D s;
  s.region_size = desc.region_size;
  s.map_origin_x = map.origin_x;
  s.map_origin_z = map.origin_z;
  s.map_width = map.width;
  s.map_height = map.height;
  s.far_present = desc.far_present && desc.far_heights != nullptr && desc.far_width > 0 && desc.far_height > 0;
  if (s.region_size < 2) return s;
  // While the pyramids are built the texels name the upload's regions (the
  // sampler reads neighbouring regions' edge samples); then their pyramids.
  s.region_of_texel.assign(map.texels.size(), -1);
  std::vector<int32_t> pyramid_of_texel(map.texels.size(), -1);
  for (size_t t = 0; t < map.texels.size(); ++t) {
    const int32_t region = static_cast<int32_t>(map.texels[t]);
    if (region < 0 || static_cast<size_t>(region) >= desc.regions.size()) continue;
    s.region_of_texel[t] = region;
    pyramid_of_texel[t] = static_cast<int32_t>(s.pyramids.size());
    s.pyramids.emplace_back();
  }
  const Sampler sampler{desc, s};
  for (size_t t = 0; t < map.texels.size(); ++t) {
    if (pyramid_of_texel[t] < 0) continue;
    const int64_t tx = static_cast<int64_t>(t) % s.map_width, tz = static_cast<int64_t>(t) / s.map_width;
    s.pyramids[static_cast<size_t>(pyramid_of_texel[t])] =
        build_pyramid(sampler, tx + s.map_origin_x, tz + s.map_origin_z);
  }
  s.region_of_texel = std::move(pyramid_of_texel);

  if (s.far_present) {
    const int64_t w = desc.far_width, h = desc.far_height;
    const float step = static_cast<float>(std::max(desc.far_step, 1));
    const auto texel = [&](int64_t x, int64_t z) { return desc.far_heights[static_cast<size_t>(z * w + x)]; };
    for (int64_t z = 0; z < h && !std::isinf(s.far_x); ++z) {
      for (int64_t x = 0; x < w; ++x) {
        const float v = texel(x, z);
        if (missing_height(v)) {
          s.far_x = s.far_z = kUnbounded;
          break;
        }
        if (x + 1 < w) s.far_x = std::max(s.far_x, std::fabs(texel(x + 1, z) - v) / step);
        if (z + 1 < h) s.far_z = std::max(s.far_z, std::fabs(texel(x, z + 1) - v) / step);
      }
    }
  }
  return s;
}

float terrain_piece_max_slope(const TerrainSlopes3D& s, const TerrainPiece3D& piece, bool far_level,
                              float cell_size) {
  if (far_level) return s.far_present ? slope_degrees(s.far_x, s.far_z, cell_size) : 0.0f;
  if (s.region_size < 2 || piece.step < 1 || piece.width < 0 || piece.height < 0) return 90.0f;
  // The samples the piece's vertices read run one step past its far
  // corner: the pairs of neighbours between them start up to a cell before.
  const int64_t x0 = piece.origin_x, z0 = piece.origin_z;
  const int64_t x1 = x0 + (static_cast<int64_t>(piece.width) + 1) * piece.step - 1;
  const int64_t z1 = z0 + (static_cast<int64_t>(piece.height) + 1) * piece.step - 1;
  const int64_t rs = s.region_size;
  int64_t rx0 = floor_div(x0, rs) - s.map_origin_x, rx1 = floor_div(x1, rs) - s.map_origin_x;
  int64_t rz0 = floor_div(z0, rs) - s.map_origin_z, rz1 = floor_div(z1, rs) - s.map_origin_z;
  // Past the region map the far map stands in, or nothing does.
  const bool beyond = rx0 < 0 || rz0 < 0 || rx1 >= s.map_width || rz1 >= s.map_height;
  if (beyond && s.far_present) return 90.0f;
  rx0 = std::max<int64_t>(rx0, 0);
  rz0 = std::max<int64_t>(rz0, 0);
  rx1 = std::min<int64_t>(rx1, s.map_width - 1);
  rz1 = std::min<int64_t>(rz1, s.map_height - 1);
  float gx = 0.0f, gz = 0.0f;
  for (int64_t tz = rz0; tz <= rz1; ++tz) {
    for (int64_t tx = rx0; tx <= rx1; ++tx) {
      const int32_t index = s.region_of_texel[static_cast<size_t>(tz * s.map_width + tx)];
      if (index < 0) return 90.0f;
      const int64_t bx = (tx + s.map_origin_x) * rs, bz = (tz + s.map_origin_z) * rs;
      pyramid_max(s.pyramids[static_cast<size_t>(index)], std::max<int64_t>(x0 - bx, 0),
                  std::min<int64_t>(x1 - bx, rs - 1), std::max<int64_t>(z0 - bz, 0), std::min<int64_t>(z1 - bz, rs - 1),
                  gx, gz);
    }
  }
  return slope_degrees(gx, gz, cell_size);
}

}  // namespace game
