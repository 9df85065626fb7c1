#pragma once
// The draw material of one mesh surface: the fields, order and defaults of
// the 3D renderer's per-draw parameters, so a drawing node copies it and
// adds its own settings. Textures are borrowed: the mesh's texture list
// keeps them alive.
#include <cstdint>

namespace game {

struct Texture;
struct TerrainLayers3D;
struct WaterSurfaceState;

struct SurfaceMaterial3D {
  const Texture* albedo_texture = nullptr;  // null: the placeholder white texture
  float albedo_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // sRGB as authored
  uint8_t nearest = 0;
  uint8_t clamp = 0;
  uint8_t shading = 2;      // 0 unshaded, 1 flat, 2 per pixel
  uint8_t cull = 0;         // 0 back faces culled, 1 front faces culled, 2 none
  uint8_t alpha_class = 0;  // 0 opaque, 1 alpha-test, 2 blended
  float alpha_threshold = 0.5f;
  int32_t priority = 0;
  uint8_t casts_shadows = 1;
  uint32_t blend_mode = 0;  // 0 normal, 1 additive, 2 multiply, 3 screen
  float uv_offset[2] = {0.0f, 0.0f};
  float uv_scroll[2] = {0.0f, 0.0f};  // units per second
  uint8_t uv_scroll_mode = 0;
  float sway[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const Texture* normal_texture = nullptr;
  float normal_scale = 1.0f;
  float specular = 0.0f;
  float roughness = 0.5f;
  float wet_response = 0.0f;
  uint8_t fog_disabled = 0;
  float metallic = 0.0f;
  const Texture* metallic_roughness_texture = nullptr;
  float emission_color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float emission_energy = 1.0f;
  const Texture* emission_texture = nullptr;
  const Texture* occlusion_texture = nullptr;
  float occlusion_strength = 1.0f;
  // Surface shader: stem id (0 = none) and its parameter rows.
  uint16_t surface_shader = 0;
  float surface_shader_params[16] = {};
  const TerrainLayers3D* terrain_layers = nullptr;
  float backlight_color[3] = {0.0f, 0.0f, 0.0f};
  uint32_t backlight_word = 0;
  uint32_t thin_occluder = 0;
  float bounds_margin = 0.0f;
  const WaterSurfaceState* water_surface = nullptr;
  uint32_t render_layers = 1;
  float lod_bias = 0.0f;
  float fade = 1.0f;  // visibility-range fade, 1 = fully visible
  uint8_t hidden = 0;
};

}  // namespace game
