/*
 * Turns a water surface's settings into the data that draws it. build_water_waves yields a list of
 * at most eight waves, which pack_water_waves converts into the float block for the shader and
 * water_wave_extent reduces to a bound on movement. The same list can set the automatic vertex
 * spacing in water_grid_layout, whose cell counts build_water_grid_chunk then needs to cut the
 * surface into flat chunk meshes. The functions keep no state between calls, apart from the shader
 * id interned once.
 */
#include "renderer/render3d/water/water_waves_3d.h"

#include <algorithm>
#include <cmath>

#include "renderer/render3d/draw_fill_3d.h"
#include "renderer/render3d/pipelines/shader_stems.h"

namespace game {

namespace {

// One generated wave relative to the settings: length scales wave_length, amplitude scales half of
// wave_height, and angle turns the wave away from the base direction. Only phase, in radians, is
// copied unchanged.
struct GeneratedRow {
  float length;
  float angle;  // degrees
  float amplitude;
  float phase;
};

// Shorter waves turned away from the longest one, so the crests cross
// instead of lining up into a visibly repeating pattern.
constexpr GeneratedRow kGenerated[6] = {
    {1.0f, 0.0f, 1.0f, 0.0f},    {0.62f, 27.0f, 0.55f, 1.9f}, {0.41f, -36.0f, 0.32f, 3.7f},
    {0.27f, 58.0f, 0.20f, 5.1f}, {0.18f, -71.0f, 0.12f, 0.8f}, {0.12f, 12.0f, 0.08f, 2.6f},
};

constexpr float kTwoPi = 6.2831855f;
constexpr float kGravity = 9.81f;

}  // namespace

Vec2 normalize_direction_or(Vec2 v, Vec2 fallback) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y);
  // Written as a negated comparison so that a NaN length also takes the fallback instead of
  // reaching the division.
  if (!(len > 1e-6f)) return fallback;
  return {v.x / len, v.y / len};
}

std::vector<WaterWave> build_water_waves(const WaterSurfaceSettings& s, Vec2 default_direction) {
  std::vector<WaterWave> out;
  // Explicit waves win over height, length and choppiness, which are then ignored. Only the
  // direction is changed here: a zero one becomes +x, while wavelength, amplitude and steepness
  // pass through for pack_water_waves to guard.
  if (!s.waves.empty()) {
    const size_t n = std::min(s.waves.size(), static_cast<size_t>(kMaxWaterWaves));
    out.assign(s.waves.begin(), s.waves.begin() + static_cast<std::ptrdiff_t>(n));
    for (WaterWave& w : out) {
      const Vec2 d = normalize_direction_or({w.direction[0], w.direction[1]}, {1.0f, 0.0f});
      w.direction[0] = d.x;
      w.direction[1] = d.y;
    }
    return out;
  }
  // Zero, negative or NaN height or length gives an empty list, which the other functions treat as
  // still water.
  if (!(s.wave_height > 0.0f) || !(s.wave_length > 0.0f)) return out;
  const Vec2 base = normalize_direction_or(s.wave_direction_set ? s.wave_direction : default_direction, {1.0f, 0.0f});
  const float steepness = std::clamp(s.choppiness, 0.0f, 1.0f);
  for (const GeneratedRow& row : kGenerated) {
    const double theta = static_cast<double>(row.angle) * 3.14159265358979323846 / 180.0;
    const float c = static_cast<float>(std::cos(theta));
    const float sn = static_cast<float>(std::sin(theta));
    WaterWave w;
    // Rotates the unit base direction by the row's angle, so the result stays unit length. With
    // wave_length 8 and wave_height 1, the second row becomes a 4.96 m wave of amplitude 0.275,
    // turned 27 degrees.
    w.direction[0] = base.x * c - base.y * sn;
    w.direction[1] = base.x * sn + base.y * c;
    w.wavelength = row.length * s.wave_length;
    w.amplitude = s.wave_height * 0.5f * row.amplitude;
    w.steepness = steepness;
    w.phase = row.phase;
    out.push_back(w);
  }
  return out;
}

PackedWaterWaves pack_water_waves(const std::vector<WaterWave>& waves) {
  PackedWaterWaves p;
  const int n = static_cast<int>(std::min(waves.size(), static_cast<size_t>(kMaxWaterWaves)));
  p.f[0] = static_cast<float>(n);
  for (int i = 0; i < n; ++i) {
    const WaterWave& w = waves[static_cast<size_t>(i)];
    const float k = w.wavelength > 0.0f ? kTwoPi / w.wavelength : 0.0f;
    // Deep-water dispersion, omega = sqrt(g k), so longer waves travel faster. A wavelength of 8
    // gives k of about 0.785 and omega of about 2.78.
    const float omega = std::sqrt(kGravity * k);
    const float ka = k * w.amplitude;
    // Dividing by k, amplitude and wave count keeps the sum of Q k A over all waves at 1 or less,
    // the limit before crests fold into loops. Flat waves get 0, which also avoids a division by
    // zero.
    const float q = ka > 0.0f ? std::clamp(w.steepness, 0.0f, 1.0f) / (ka * static_cast<float>(n)) : 0.0f;
    // Four header floats, then eight per wave; eight waves end exactly at float 68, the size of
    // the block.
    float* o = p.f.data() + 4 + 8 * i;
    o[0] = w.direction[0];
    o[1] = w.direction[1];
    o[2] = k;
    o[3] = omega;
    o[4] = w.amplitude;
    o[5] = q;
    o[6] = w.phase;
    o[7] = 0.0f;
  }
  return p;
}

Vec2 water_wave_extent(const std::vector<WaterWave>& waves) {
  const PackedWaterWaves p = pack_water_waves(waves);
  const int n = static_cast<int>(p.f[0]);
  Vec2 e{0.0f, 0.0f};
  for (int i = 0; i < n; ++i) {
    // Reads back amplitude (slot 4) and Q (slot 5) of each packed wave. The plain sums assume
    // every wave peaks at one point, so they are an upper bound.
    const float a = p.f[static_cast<size_t>(8 + 8 * i)];
    e.x += a * p.f[static_cast<size_t>(9 + 8 * i)];
    e.y += a;
  }
  return e;
}

WaterGridLayout water_grid_layout(Vec2 size, float spacing, const std::vector<WaterWave>& waves) {
  float s = spacing;
  if (!(s > 0.0f)) {
    float shortest = 0.0f;
    for (const WaterWave& w : waves) {
      if (!(w.amplitude > 0.0f)) continue;
      if (shortest <= 0.0f || (w.wavelength > 0.0f && w.wavelength < shortest)) shortest = w.wavelength;
    }
    // An eighth of the shortest moving wave, at least 0.05, or a sixteenth of the longer side
    // without waves. The generated set at wave_length 8 has a shortest wave of 0.96, so spacing is
    // 0.12 and a 10 m side gets 84 cells in 2 tiles.
    s = shortest > 0.0f ? std::max(0.05f, shortest * 0.125f) : std::max(size.x, size.y) * 0.0625f;
  }
  s = std::max(s, 0.0001f);
  const auto cells = [s](float extent) {
    const double c = std::ceil(static_cast<double>(extent) / static_cast<double>(s));
    return static_cast<int32_t>(std::clamp(std::isfinite(c) ? c : 1.0, 1.0, static_cast<double>(kWaterMaxCells)));
  };
  WaterGridLayout g;
  g.cells_x = cells(size.x);
  g.cells_z = cells(size.y);
  g.tiles_x = (g.cells_x + kWaterChunkCells - 1) / kWaterChunkCells;
  g.tiles_z = (g.cells_z + kWaterChunkCells - 1) / kWaterChunkCells;
  // Taken from the rounded and clamped count, not from the requested spacing, so the cells fill
  // the side exactly.
  g.cell_size_x = size.x / static_cast<float>(g.cells_x);
  g.cell_size_z = size.y / static_cast<float>(g.cells_z);
  return g;
}

WaterTileMesh build_water_grid_chunk(Vec2 size, int32_t cells_x, int32_t cells_z, int32_t cx, int32_t cz) {
  WaterTileMesh m;
  if (cells_x <= 0 || cells_z <= 0 || cx < 0 || cz < 0) return m;
  const int32_t x0 = kWaterChunkCells * cx;
  const int32_t x1 = std::min(x0 + kWaterChunkCells, cells_x);
  const int32_t z0 = kWaterChunkCells * cz;
  const int32_t z1 = std::min(z0 + kWaterChunkCells, cells_z);
  if (x0 >= x1 || z0 >= z1) return m;
  const uint32_t w = static_cast<uint32_t>(x1 - x0 + 1);
  const uint32_t rows = static_cast<uint32_t>(z1 - z0 + 1);
  m.vertices.reserve(static_cast<size_t>(w) * rows);
  for (int32_t z = z0; z <= z1; ++z) {
    for (int32_t x = x0; x <= x1; ++x) {
      // Uses the index within the whole grid, so neighbouring chunks compute identical positions
      // and uvs for the edge vertices they both hold, and no seam opens.
      const float u = static_cast<float>(x) / static_cast<float>(cells_x);
      const float v = static_cast<float>(z) / static_cast<float>(cells_z);
      MeshVertex3D vert;
      vert.position[0] = (u - 0.5f) * size.x;
      vert.position[1] = 0.0f;
      vert.position[2] = (v - 0.5f) * size.y;
      vert.normal[0] = 0.0f;
      vert.normal[1] = 1.0f;
      vert.normal[2] = 0.0f;
      vert.uv[0] = u;
      vert.uv[1] = v;
      m.vertices.push_back(vert);
    }
  }
  m.indices.reserve(static_cast<size_t>(w - 1) * (rows - 1) * 6);
  for (uint32_t r = 0; r + 1 < rows; ++r) {
    for (uint32_t c = 0; c + 1 < w; ++c) {
      const uint32_t a = r * w + c;
      // Both triangles share the diagonal from a + 1 to a + w and wind the same way, which has to
      // stay so for face culling.
      m.indices.insert(m.indices.end(), {a, a + 1, a + w, a + 1, a + w + 1, a + w});
    }
  }
  return m;
}

uint16_t water_fragment_shader() {
  // Interned once, so the draw lists and the prepass compare ids only.
  static const uint16_t id = intern_shader_stem("mesh3d_water.frag");
  return id;
}

}  // namespace game
