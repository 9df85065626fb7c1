#pragma once
// The layered material of a terrain: up to four PBR surface layers inside the
// node's `material` block under "terrain_layers", blended by a splat map
// (R, G, B, A = the weights of layers 0 to 3), by slope, height and noise
// masks, with a few material-level keys that tune the blend. The reader
// refuses a bad block with one diagnostic; without "terrain_layers" the
// material is an ordinary one and is left to the ordinary reader.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/math/vec2.h"
#include "core/scene3d_diag.h"

namespace game {

struct TerrainLayerSpec3D {
  std::string albedo_texture;  // project-relative PNGs, as written
  std::string height_texture;
  std::string normal_texture;
  std::string metallic_roughness_texture;
  std::string ao_texture;
  Color albedo_color{1.0f, 1.0f, 1.0f, 1.0f};  // sRGB
  float roughness = 1.0f;
  float normal_scale = 1.0f;
  float ao_strength = 1.0f;
  Vec2 uv_scale{1.0f, 1.0f};  // repeats across the whole terrain
  // The masks: degrees, terrain-local metres; the open defaults mean no bound.
  float slope_min = -1e30f;
  float slope_max = 1e30f;
  float slope_fade = 5.0f;
  float height_min = -1e30f;
  float height_max = 1e30f;
  float height_fade = 1.0f;
  float noise_scale = 0.0f;  // metres per patch; 0 = no noise
  float noise_coverage = 0.5f;
  bool has_mask = false;  // any mask key was read
};

struct TerrainLayeredMaterial3D {
  bool present = false;  // "terrain_layers" was accepted
  std::vector<TerrainLayerSpec3D> layers;  // layer 0 is the base
  std::string splat_map;
  float height_blend = 0.1f;
  bool anti_tiling_hex = true;
  bool triplanar = false;
  float triplanar_start = 0.0f;  // degrees
  float triplanar_end = 0.0f;
  float macro_variation = 0.0f;
  float macro_scale = 40.0f;  // metres
};

// `pbr`: the project shades with "pbr". True with `present` false when the
// material has no layers (or is not an object); false with `diag` filled.
bool parse_terrain_layered_material(const nlohmann::json& material, TerrainLayeredMaterial3D& out, Scene3DDiag& diag,
                                    bool pbr);
// Layer `index` of "terrain_layers".
bool read_terrain_layer(const nlohmann::json& layer, int32_t index, TerrainLayerSpec3D& out, Scene3DDiag& diag);
// An absent key leaves `out`; a non-empty string is stored as written.
bool read_terrain_texture_path(const nlohmann::json& object, const char* name, const std::string& prefix,
                               std::string& out, Scene3DDiag& diag);
// Fills the "must be <expected>, got <value>" diagnostic of key prefix +
// name; always false.
bool make_terrain_layer_value_diag(const nlohmann::json& object, const std::string& prefix, const char* name,
                                   const std::string& expected, Scene3DDiag& diag);
// The fix for a material key that a layered terrain refuses.
std::string terrain_layer_conflict_fix(const std::string& key);
// The material without the seven material-level layer keys, for the
// ordinary material reader.
nlohmann::json strip_terrain_layer_keys(const nlohmann::json& material);

}  // namespace game
