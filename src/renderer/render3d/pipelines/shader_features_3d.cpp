#include "renderer/render3d/pipelines/shader_features_3d.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "renderer/render3d/draw_record_3d.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/terrain/terrain_draw_3d.h"
#include "renderer/render3d/water/water_waves_3d.h"

namespace game {
namespace {

// Float indices into the environment block (shaders/mesh3d_blocks.glsl):
// the head rows, the forward light rows (row k of light i at 8 k + i) and
// the rest rows behind them.
constexpr uint32_t kLightRows = 64;
constexpr uint32_t kRest = 224;
constexpr uint32_t rest(uint32_t row, uint32_t lane) { return kRest + row * 4 + lane; }
constexpr uint32_t light(uint32_t row, uint32_t i, uint32_t lane) { return kLightRows + (row * 8 + i) * 4 + lane; }

// Fragment block 0 of a draw (shaders/mesh3d_blocks.glsl).
constexpr uint32_t kLayersWord = 15;
constexpr uint32_t kUnshadedWord = 16;
constexpr uint32_t kDecalWord = 27;
constexpr uint32_t kNormalScaleWord = 28;
constexpr uint32_t kSpecularWord = 29;
constexpr uint32_t kScreenEffectsWord = 33;
constexpr uint32_t kAlphaTestWord = 17;
// Vertex block 1: the flat centre's w, the fade word (2 per sixteenth of the
// pixels a fading draw drops, 64 when fading in).
constexpr uint32_t kFadeWord = 19;

uint32_t lamp_bits(uint32_t lamps) { return std::min(lamps, 15u) << kShaderLampShift; }

uint32_t lamp_kind(const EnvironmentBlock3D& block, uint32_t i) {
  return block.f[light(3, i, 1)] > 0.5f ? kShaderSpotLamps : kShaderOmniLamps;
}

// The block holds an irradiance grid (a probe on every axis) / reflection boxes.
bool block_has_probe_grid(const EnvironmentBlock3D& block) {
  const auto& f = block.f;
  return std::min({f[rest(249, 0)], f[rest(249, 1)], f[rest(249, 2)]}) >= 0.5f;
}
bool block_has_reflection_boxes(const EnvironmentBlock3D& block) { return block.f[rest(251, 0)] >= 0.5f; }

// True when the box [lo, lo + size] and the open box (a, b) overlap on every
// axis, each end moved out by `slack` (the shader's float rounding).
bool boxes_meet(const double lo[3], const double size[3], const double a[3], const double b[3], double slack) {
  for (int k = 0; k < 3; ++k) {
    if (lo[k] + size[k] <= a[k] - slack || lo[k] >= b[k] + slack) return false;
  }
  return true;
}

// Whether the probe grid's coverage (above zero strictly between one
// spacing outside the outermost probes) can reach the bounds.
bool probe_grid_reaches(const EnvironmentBlock3D& block, const double lo[3], const double size[3]) {
  const auto& f = block.f;
  double a[3], b[3];
  for (uint32_t k = 0; k < 3; ++k) {
    const double origin = f[rest(247, k)];
    const double spacing = std::max(static_cast<double>(f[rest(248, k)]), 1e-6);
    a[k] = origin - spacing;
    b[k] = origin + static_cast<double>(f[rest(249, k)]) * spacing;
  }
  return boxes_meet(lo, size, a, b, 1e-3);
}

// Whether a reflection box's blend volume (its local point within the half
// extents; rows 259 on, six a box) can hold a point of the bounds.
bool reflection_box_reaches(const EnvironmentBlock3D& block, const double lo[3], const double size[3]) {
  const auto& f = block.f;
  const int count = std::clamp(static_cast<int>(std::floor(f[rest(251, 0)] + 0.5f)), 0, 8);
  for (int i = 0; i < count; ++i) {
    const uint32_t at = 259 + 6 * static_cast<uint32_t>(i);
    bool inside = true;
    for (uint32_t row = 0; row < 3 && inside; ++row) {
      // The local coordinate's range over the box: its value at the centre
      // and its spread.
      double centre = f[rest(at + row, 3)], spread = 0.0;
      for (uint32_t k = 0; k < 3; ++k) {
        const double m = f[rest(at + row, k)];
        centre += m * (lo[k] + 0.5 * size[k]);
        spread += std::abs(m) * 0.5 * size[k];
      }
      const double h = std::abs(static_cast<double>(f[rest(at + 3, row)]));
      inside = centre - spread <= h + 1e-3 && centre + spread >= -h - 1e-3;
    }
    if (inside) return true;
  }
  return false;
}

// The probe narrowings of a draw that reads the probes: nothing when the
// block holds no probe data (the caller's set stands), the look-up dropped
// when neither part reaches.
uint32_t with_probe_reach(uint32_t out, const EnvironmentBlock3D& block, const DrawRecord3D& record,
                          const double lo[3], const double size[3]) {
  const bool grid = block_has_probe_grid(block);
  const bool boxes = block_has_reflection_boxes(block);
  if (!grid && !boxes) return out;
  const bool moves = record.swaying != 0 || record.surface_params_index >= 0;
  const bool grid_reaches = grid && (moves || probe_grid_reaches(block, lo, size));
  const bool boxes_reach = boxes && (moves || reflection_box_reaches(block, lo, size));
  if (!grid_reaches && !boxes_reach) return out & ~(kShaderProbes | kShaderProbesWithoutVisibility);
  if (!grid_reaches) out |= kShaderNoProbeGrid;
  if (!boxes_reach) out |= kShaderNoProbeBoxes;
  return out;
}

}  // namespace

uint32_t shader_lamp_limit(uint32_t features) {
  return std::min((features & kShaderLampMask) >> kShaderLampShift, 8u);
}

uint32_t with_lamp_band(uint32_t features, uint32_t lamps) {
  const uint32_t band = lamps <= 2 ? lamps : lamps <= 4 ? 4 : 8;
  return (features & ~kShaderLampMask) | lamp_bits(band);
}

bool shader_features_cover(uint32_t have, uint32_t want) {
  if (have == kShaderAllFeatures) return true;
  const uint32_t flags = ~(kShaderLampMask | kShaderNarrowings);
  const uint32_t narrowings = kShaderForwardLampRows |
                              ((want & kShaderDecals) != 0 ? kShaderClusterDecalsOnly : 0u) |
                              ((want & kShaderProbes) != 0 ? kShaderNoProbeGrid | kShaderNoProbeBoxes : 0u);
  return (want & flags & ~have) == 0 && (have & narrowings & ~want) == 0 &&
         shader_lamp_limit(have) >= shader_lamp_limit(want);
}

uint32_t frame_shader_features(const EnvironmentBlock3D& block, bool clustered) {
  const auto& f = block.f;
  uint32_t out = kShaderLit | kShaderCutout | kShaderHighlight;
  // Forward decal count, or the clustered decal lists' offset.
  if (f[rest(307, 1)] > 0.0f || (clustered && f[rest(394, 3)] > 0.0f)) out |= kShaderDecals;
  if (block_has_probe_grid(block) || block_has_reflection_boxes(block)) out |= kShaderProbes;
  if (f[rest(235, 0)] > 0.0f || f[rest(235, 3)] > 0.0f) out |= kShaderScreenEffects;
  if (f[rest(26, 0)] > 0.0f) out |= kShaderPositionalShadows;
  // Depth fog mode or height fog, aerial perspective, volumetric fog.
  if (f[7] >= 0.5f || f[21] > 0.0f) out |= kShaderFog | kShaderDepthFog;
  if (f[rest(240, 3)] >= 0.5f) out |= kShaderFog | kShaderAerial;
  if (f[rest(246, 3)] >= 0.5f) out |= kShaderFog | kShaderVolumetricFog;
  const uint32_t lights = static_cast<uint32_t>(std::clamp(f[0], 0.0f, 8.0f));
  if (clustered) return with_lamp_band(out | kShaderLampKinds, 8);
  for (uint32_t i = 0; i < lights; ++i) out |= lamp_kind(block, i);
  return with_lamp_band(out, lights);
}

uint32_t terrain_shader_features(const float* p) {
  // The layer block (shaders/mesh3d_terrain_body.glsl): header rows 0 to 2,
  // then per layer albedo, uv, slope, height and noise rows.
  const uint32_t layers = static_cast<uint32_t>(std::clamp(p[0], 1.0f, 4.0f));
  uint32_t out = ((1u << (layers - 1)) - 1u) << kShaderTerrainLayerShift;
  if (p[2] != 0.0f) out |= kShaderTerrainHex;
  if (p[6] != 0.0f) out |= kShaderTerrainTriplanar;
  if (p[3] != 0.0f) out |= kShaderTerrainMacro;
  for (uint32_t i = 0; i < layers; ++i) {
    // The noise mask counts only on a masked layer with a noise scale.
    if (p[44 + 4 * i + 3] > 0.5f && p[76 + 4 * i] > 0.0f) out |= kShaderTerrainNoise;
  }
  return out;
}

uint32_t with_terrain_features(uint32_t features, bool terrain, const TerrainLayers3D* layers) {
  features &= ~kShaderTerrainBits;
  if (!terrain) return features;
  return features | (layers != nullptr ? terrain_shader_features(layers->params.data()) : kShaderTerrainBits);
}

uint32_t with_water_features(uint32_t features, const WaterSurfaceState* water) {
  // Other draws' bits 16-17 are the terrain's.
  if (water == nullptr) return features;
  features &= ~kShaderWaterBits;
  if (!(water->settings.ripple_strength > 0.0f)) return features;
  // The shader's switch is the map's presence (a map without its texture samples white).
  return features | (water->ripple_texture != nullptr ? kShaderWaterRippleMap : kShaderWaterProcedural);
}

uint32_t kind_shader_features(uint32_t frame, bool normal_mapped, bool unshaded) {
  if (unshaded) return frame & (kShaderDecals | kShaderFog | kShaderFogParts | kShaderCutout | kShaderClusterNarrowings);
  return normal_mapped ? frame | kShaderNormalMap : frame & ~kShaderNormalMap;
}

uint32_t draw_shader_features(uint32_t frame, const EnvironmentBlock3D& block, const DrawRecord3D& record,
                              const double bounds_min[3], const double bounds_size[3], bool clustered) {
  const auto& d = record.fragment0.f;
  uint32_t out = kind_shader_features(frame, d[kNormalScaleWord] != 0.0f, d[kUnshadedWord] >= 1.0f);
  if (d[kDecalWord] <= 0.5f) out &= ~kShaderDecals;
  if (d[kScreenEffectsWord] <= 0.0f) out &= ~kShaderScreenEffects;
  // Only the lambert shader reads the word as its highlight strength.
  if (d[kSpecularWord] == 0.0f && record.pbr == 0 && record.surface_shader == 0 && record.terrain_vertex_record < 0) {
    out &= ~kShaderHighlight;
  }
  if (d[kAlphaTestWord] < 0.5f && record.vertex1.f[kFadeWord] < 2.0f) out &= ~kShaderCutout;
  // A layered terrain's draws walk only its layers and paths.
  out = with_terrain_features(out, record.terrain_vertex_record >= 0, record.terrain_layers);
  // Where the slope never reaches the triplanar start the sides weigh zero.
  if (record.terrain_flat != 0) out &= ~kShaderTerrainTriplanar;
  // Its slope keeps the last layers at zero weight: they are not walked.
  const uint32_t kept = record.terrain_layers_kept;
  const uint32_t walked = 1u + static_cast<uint32_t>(std::popcount(out & kShaderTerrainLayerMask));
  if (record.terrain_vertex_record >= 0 && kept != 0 && kept < walked) {
    out = (out & ~kShaderTerrainLayerMask) | (((1u << (kept - 1)) - 1u) << kShaderTerrainLayerShift);
  }
  out = with_water_features(out, record.water_surface);
  if ((out & (kShaderLit | kShaderProbes)) == (kShaderLit | kShaderProbes)) {
    out = with_probe_reach(out, block, record, bounds_min, bounds_size);
  }
  if ((out & kShaderLit) == 0 || clustered) return out;
  // The forward lights (nearest first) whose sphere touches the bounds and
  // whose mask takes the draw's layers.
  const auto& f = block.f;
  const uint32_t count = std::min(shader_lamp_limit(frame), static_cast<uint32_t>(std::clamp(f[0], 0.0f, 8.0f)));
  const uint32_t layers = static_cast<uint32_t>(d[kLayersWord]);
  uint32_t reach = 0;
  uint32_t kinds = 0;
  bool shadowed = false;
  for (uint32_t i = 0; i < count; ++i) {
    if ((layers & static_cast<uint32_t>(f[light(4, i, 0)])) == 0) continue;
    const float inv_range = f[light(0, i, 3)];
    if (inv_range > 0.0f) {
      const double range = 1.0 / inv_range;
      double d2 = 0.0;
      for (int k = 0; k < 3; ++k) {
        const double c = f[light(0, i, static_cast<uint32_t>(k))];
        const double lo = bounds_min[k], hi = bounds_min[k] + bounds_size[k];
        const double e = c < lo ? lo - c : c > hi ? c - hi : 0.0;
        d2 += e * e;
      }
      if (d2 >= range * range) continue;
    }
    reach = i + 1;
    kinds |= lamp_kind(block, i);
    if (f[light(3, i, 2)] > 0.5f) shadowed = true;
  }
  if (!shadowed) out &= ~kShaderPositionalShadows;
  out = (out & ~kShaderLampKinds) | (kinds & out);
  return with_lamp_band(out, reach);
}

uint32_t clustered_draw_shader_features(uint32_t frame, const EnvironmentBlock3D& block, const DrawRecord3D& record,
                                        const double bounds_min[3], const double bounds_size[3],
                                        bool lamps_need_clusters, bool decals_binned) {
  uint32_t out = lamps_need_clusters
                     ? draw_shader_features(frame, block, record, bounds_min, bounds_size, true)
                     : draw_shader_features(frame, block, record, bounds_min, bounds_size, false) | kShaderForwardLampRows;
  if (decals_binned && (out & kShaderDecals) != 0) out |= kShaderClusterDecalsOnly;
  return out;
}

}  // namespace game
