#pragma once
// The per-frame counters of the 3D statistics, zeroed at the begin of each
// frame and counted by the submission entries and the colour pass.
#include <cstdint>

namespace game {

struct Scene3DCounters {
  uint64_t drawn = 0;
  uint64_t opaque = 0;
  uint64_t alpha_test = 0;
  uint64_t transparent = 0;
  uint64_t culled = 0;
  uint64_t meshes = 0;
  uint64_t sprites = 0;
  uint64_t lines = 0;
  uint64_t draw_calls = 0;
  uint64_t instanced_calls = 0;  // draw calls that drew several draws of the colour pass
  uint64_t instanced_draws = 0;  // the draws they drew
  uint64_t shadow_instanced_calls = 0;
  uint64_t shadow_instanced_draws = 0;
  uint64_t queue_capacity_bytes = 0;
  uint64_t fog_disabled = 0;
  uint64_t blend[4] = {};  // normal, additive, multiply, screen
  uint64_t swaying = 0;
  uint64_t uv_animated = 0;
  uint64_t normal_mapped = 0;
  uint64_t specular = 0;
  uint64_t wet = 0;
  uint64_t vertex_colored = 0;
  uint64_t skin_draws = 0;
  uint64_t skin_casters = 0;
  uint64_t skin_palettes = 0;
  uint64_t pbr_drawn = 0;
  uint64_t pbr_emissive = 0;
  uint64_t pbr_metallic_roughness_textured = 0;
  uint64_t pbr_emission_textured = 0;
  uint64_t pbr_ao_textured = 0;
  uint64_t pbr_backlit = 0;
  uint64_t thin_occluders = 0;
  uint64_t surface_shader_drawn = 0;
  uint64_t terrain_layers_drawn = 0;
  uint64_t visibility_hidden = 0;
  uint64_t visibility_fading = 0;
};

}  // namespace game
