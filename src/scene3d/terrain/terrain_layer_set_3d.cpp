/*
 * Flattens a parsed layered material into the fixed float block that the terrain shader reads, and
 * builds the string under which texture arrays are shared. Packing and key building only read the
 * material: packing covers at most four layers, while the key walks each layer it is given.
 * Terrain sizes and scales in metres are packed as reciprocals, with 0 for a value that is not
 * positive.
 */
#include "scene3d/terrain/terrain_layer_set_3d.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

constexpr float kOpen = 1e30f;

float srgb_to_linear(float c) {
  const float l = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
  // Negative input takes the linear branch and stays negative, so this clamp brings it to 0.
  return std::max(0.0f, l);
}

float inverse_or_zero(float v) { return v > 0.0f ? 1.0f / v : 0.0f; }

void put4(std::array<float, kTerrainLayerFloats>& p, size_t at, float x, float y, float z, float w) {
  p[at] = x;
  p[at + 1] = y;
  p[at + 2] = z;
  p[at + 3] = w;
}

}  // namespace

const std::string& terrain_layer_texture_path(const TerrainLayerSpec3D& layer, int kind) {
  switch (kind) {
    case 0:
      return layer.albedo_texture;
    case 1:
      return layer.height_texture;
    case 2:
      return layer.normal_texture;
    case 3:
      return layer.metallic_roughness_texture;
    default:
      return layer.ao_texture;
  }
}

std::array<float, kTerrainLayerFloats> pack_terrain_layer_params(const TerrainLayeredMaterial3D& m, float size_x,
                                                                  float size_z, int32_t splat_width,
                                                                  int32_t splat_height) {
  std::array<float, kTerrainLayerFloats> p{};
  const size_t count = std::min<size_t>(m.layers.size(), 4);
  put4(p, 0, static_cast<float>(count), m.height_blend, m.anti_tiling_hex ? 1.0f : 0.0f, m.macro_variation);
  put4(p, 4, m.triplanar_start, m.triplanar_end, m.triplanar ? 1.0f : 0.0f,
       m.macro_variation > 0.0f ? inverse_or_zero(m.macro_scale) : 0.0f);
  put4(p, 8, inverse_or_zero(size_x), inverse_or_zero(size_z), static_cast<float>(splat_width),
       static_cast<float>(splat_height));
  for (size_t i = 0; i < 4; ++i) {
    // Each group holds four layers of four floats: layer 2 has albedo at 20, uv at 36, slope at
    // 52, height at 68 and noise at 84.
    const size_t albedo = 12 + 4 * i, uv = 28 + 4 * i, slope = 44 + 4 * i, height = 60 + 4 * i, noise = 76 + 4 * i;
    if (i >= count) {
      // An absent layer gets unbounded masks and a fade of 1; its other floats stay 0 from the
      // initialiser.
      put4(p, slope, -kOpen, kOpen, 1.0f, 0.0f);
      put4(p, height, -kOpen, kOpen, 1.0f, 0.0f);
      continue;
    }
    const TerrainLayerSpec3D& l = m.layers[i];
    put4(p, albedo, srgb_to_linear(l.albedo_color.r), srgb_to_linear(l.albedo_color.g),
         srgb_to_linear(l.albedo_color.b), l.roughness);
    put4(p, uv, l.uv_scale.x, l.uv_scale.y, l.normal_texture.empty() ? 0.0f : l.normal_scale,
         l.ao_texture.empty() ? 0.0f : l.ao_strength);
    // A bound at either end of the 0 to 90 scale becomes open, so no edge is left there: slope_min
    // 0 packs as -1e30, slope_min 20 as 20.
    put4(p, slope, l.slope_min <= 0.0f ? -kOpen : l.slope_min, l.slope_max >= 90.0f ? kOpen : l.slope_max,
         l.slope_fade, l.has_mask ? 1.0f : 0.0f);
    put4(p, height, l.height_min, l.height_max, l.height_fade, l.noise_coverage);
    p[noise] = inverse_or_zero(l.noise_scale);
  }
  return p;
}

std::string terrain_layer_cache_key(const TerrainLayeredMaterial3D& material, bool nearest) {
  std::string key = nearest ? "nearest" : "linear";
  for (const TerrainLayerSpec3D& layer : material.layers) {
    for (int kind = 0; kind < 5; ++kind) key += "|" + terrain_layer_texture_path(layer, kind);
    key += ";";
  }
  return key;
}

}  // namespace game
