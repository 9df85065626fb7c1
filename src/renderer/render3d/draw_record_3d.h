#pragma once
// What a 3D draw submission hands the renderer (DrawParams3D, UvTransform3D)
// and what it becomes in the frame's draw list (DrawRecord3D): everything the
// colour pass needs, with the uniform blocks already in the layout they are
// pushed in, so the passes only sort, bind and push.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/math/vec2.h"  // Color
#include "renderer/render3d/uniform_block_3d.h"

namespace game {

struct Texture;
struct TerrainLayers3D;
struct WaterSurfaceState;

// Row 0 = u scale, u shear, u offset; row 1 = v shear, v scale, v offset.
struct UvTransform3D {
  float row0[3] = {1.0f, 0.0f, 0.0f};
  float row1[3] = {0.0f, 1.0f, 0.0f};
};

// Wind sway of a draw: the swaying end moves by amplitude metres at wind
// strength 1, frequency swings a second; kind 0 "top", 1 "bottom", 2 "uniform".
struct SwaySettings3D {
  float amplitude = 0.0f;
  float frequency = 1.0f;
  uint8_t kind = 0;
  float phase = 0.0f;
};
static_assert(sizeof(SwaySettings3D) == 16, "sway settings are 16 bytes");

// A surface shader id (0 = none) and its sixteen parameters.
struct SurfaceShaderParams3D {
  uint16_t id = 0;
  float params[16] = {};
};
static_assert(sizeof(SurfaceShaderParams3D) == 68, "surface shader settings are 68 bytes");

// The material and per-draw parameters of a mesh, sprite, skinned or
// multimesh submission. Colours are sRGB as authored.
struct DrawParams3D {
  const Texture* albedo_texture = nullptr;  // null: the placeholder white texture
  Color albedo_color{1.0f, 1.0f, 1.0f, 1.0f};
  uint8_t nearest = 0;
  uint8_t clamp = 0;
  uint8_t shading = 2;      // 0 unshaded, 1 flat, 2 per pixel
  uint8_t cull = 0;         // 0 back faces culled, 1 front faces culled, 2 none
  uint8_t alpha_class = 0;  // 0 opaque, 1 alpha-test, 2 blended
  float alpha_threshold = 0.5f;
  int32_t priority = 0;
  uint8_t casts_shadows = 1;
  uint32_t blend_mode = 0;  // 0 normal, 1 additive, 2 multiply, 3 screen; non-zero blends
  float uv_offset[2] = {0.0f, 0.0f};
  float uv_scroll[2] = {0.0f, 0.0f};  // units per second
  uint8_t uv_scroll_mode = 0;         // 0 the main UV transform, 1 a second UV set
  SwaySettings3D sway{};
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
  SurfaceShaderParams3D surface_shader{};
  const TerrainLayers3D* terrain_layers = nullptr;
  float backlight_color[3] = {0.0f, 0.0f, 0.0f};
  uint32_t backlight_word = 0;
  uint32_t thin_occluder = 0;
  float bounds_margin = 0.0f;  // grows the culling bounds (sway, vertex movement)
  const WaterSurfaceState* water_surface = nullptr;
  uint32_t render_layers = 1;
  float lod_bias = 0.0f;
  float fade = 1.0f;  // visibility-range fade, 1 = fully visible
  uint8_t hidden = 0;
};

struct DrawRecord3D {
  uint8_t kind = 0;  // 0 a mesh of the mesh store, 1 the shared sprite quad
  uint32_t mesh_id = 0;
  const Texture* albedo_texture = nullptr;
  uint8_t nearest = 0;
  uint8_t clamp = 0;
  uint8_t cull = 0;
  uint8_t alpha_class = 0;
  uint32_t blend_mode = 0;
  uint8_t swaying = 0;
  uint8_t uv_animated = 0;
  const Texture* normal_texture = nullptr;
  uint8_t specular = 0;
  uint8_t wet = 0;
  uint8_t vertex_colored = 0;
  uint8_t fog_disabled = 0;
  int32_t palette_index = -1;
  uint8_t pbr = 0;
  const Texture* metallic_roughness_texture = nullptr;
  const Texture* emission_texture = nullptr;
  const Texture* occlusion_texture = nullptr;
  uint8_t emissive = 0;
  UniformBlock3D<192> fragment2{};  // the PBR block
  uint16_t surface_shader = 0;
  const TerrainLayers3D* terrain_layers = nullptr;
  const WaterSurfaceState* water_surface = nullptr;
  int32_t priority = 0;
  float view_depth = 0.0f;
  double world_bounds[6] = {};  // position, then size
  uint32_t state_slot = 0;
  uint32_t submission_index = 0;
  UniformBlock3D<144> vertex0{};
  UniformBlock3D<128> vertex1{};
  UniformBlock3D<144> fragment0{};
  UniformBlock3D<96> motion{};
  int32_t previous_palette_index = -1;
  int32_t instance_range = -1;
  uint8_t thin_occluder = 0;
  uint8_t backlit = 0;
  // A terrain piece whose slope stays below its layers' triplanar start,
  // and the layers it walks when its slope keeps the last ones at zero
  // weight (0: all of them).
  uint8_t terrain_flat = 0;
  uint8_t terrain_layers_kept = 0;
  int32_t surface_params_index = -1;
  int32_t terrain_vertex_record = -1;
  const void* terrain_vertex_textures = nullptr;
  uint8_t lod_level = 0;
  // A terrain block drawn in parts is counted as the one draw it would be
  // whole: its first drawn part carries the block's part count (its
  // triangles are the block's), each later part is drawn but not counted.
  uint8_t terrain_part_after_first = 0;
  uint8_t terrain_block_parts = 0;
};
static_assert(sizeof(DrawRecord3D) == 912, "the draw list's capacity is reported in 912-byte records");

// The pipeline choice of a draw.
struct DrawPipelineKeys3D {
  uint8_t alpha_class = 0;
  uint32_t blend_mode = 0;
  uint8_t cull = 0;
  uint8_t pbr = 0;
  uint16_t shader_id = 0;
  uint8_t surface_shader = 0;
  uint8_t terrain = 0;
  uint8_t water = 0;
  // The fragment shader features of this kind of draw (shader_features_3d.h):
  // the frame's, narrowed by the material's normal map and shading; every bit
  // for project surface shaders, which are built without them.
  uint32_t features = 0xFFFFFFFFu;
};

// The wet-surface response of a draw.
struct WetResponse3D {
  float albedo_factor = 1.0f;
  float specular_strength = 0.0f;
  float specular_sharpness = 0.0f;
  float wet_amount = 0.0f;
};

// One debug line vertex: camera-relative position, then linear RGBA (28 bytes).
struct LineVertex3D {
  float position[3];
  float color[4];
};
static_assert(sizeof(LineVertex3D) == 28, "line vertices are 28 bytes");

struct LineBatch3D {
  uint32_t first_vertex = 0;
  uint32_t vertex_count = 0;
  uint8_t depth_tested = 1;  // 1 depth-tested, 0 overlay
};

}  // namespace game
