#pragma once
// The material records of 3D drawables: the full material of a primitive
// mesh and the reduced block of a glTF mesh (the file decides the rest). Plain
// values; the default constructors hold the defaults a block starts from.
#include <array>
#include <cstdint>
#include <string>

#include "core/math/vec2.h"
#include "renderer/rendering_config.h"

namespace game {

// Normal map and highlight (also written directly on a Sprite3D).
struct NormalSpecular3D {
  std::string normal_texture;
  float normal_scale = 1.0f;   // [-16, 16]
  float specular = 0.0f;       // highlight strength of the lambert lighting, [0, 1]
  float roughness = 0.5f;      // [0, 1]
  float wet_response = 0.0f;   // share of the environment wetness the surface takes, [0, 1]
  bool specular_given = false;
  bool roughness_given = false;
};

// Metallic-roughness inputs of the "pbr" lighting.
struct PbrInputs3D {
  float metallic = 0.0f;
  std::string metallic_roughness_texture;  // data: G x roughness, B x metallic
  Color emission{0.0f, 0.0f, 0.0f, 1.0f};  // black = none
  float emission_energy = 1.0f;            // [0, 1000000]
  std::string emission_texture;            // colour, x emission
  std::string ao_texture;                  // data: R = occlusion
  float ao_strength = 1.0f;                // [0, 1]
  bool metallic_given = false;
  bool emission_given = false;
  bool emission_energy_given = false;
  bool ao_strength_given = false;
};

// A project fragment shader in place of the built-in shading.
struct SurfaceShader3D {
  uint16_t shader_id = 0;  // the stem's id in the stem table; 0 = built-in shading
  std::array<std::array<float, 4>, 4> shader_params{};
};

struct Backlight3D {
  Color backlight{0.0f, 0.0f, 0.0f, 1.0f};  // light from behind x this colour; black = none, a unused
  bool thin_occluder = false;               // the screen-space AO takes the surface as a thin sheet
};

struct MaterialSpec3D {
  std::string albedo_texture;
  Color albedo_color{1.0f, 1.0f, 1.0f, 1.0f};
  uint8_t texture_filter = 0;  // 0 "linear", 1 "nearest"
  bool unshaded = false;
  uint8_t cull = 0;          // 0 "back", 1 "front", 2 "none"
  uint8_t transparency = 0;  // 0 "opaque", 1 "alpha_test", 2 "blend"
  float alpha_threshold = 0.5f;
  Vec2 uv_scale{1.0f, 1.0f};
  uint32_t blend_mode = 0;  // 0 "normal", 1 "additive", 2 "multiply", 3 "screen"
  Vec2 uv_offset{};
  Vec2 uv_scroll{};  // UV per second of game time
  NormalSpecular3D normal_specular;
  bool disable_fog = false;
  PbrInputs3D pbr_inputs;
  SurfaceShader3D shader;
  Backlight3D backlight;
};

// The `material` block of a glTF mesh: a tint and overrides over the file's
// material. No given-flags: a "pbr" project takes roughness from the file.
struct GltfMaterialTint3D {
  Color albedo_color{1.0f, 1.0f, 1.0f, 1.0f};
  bool unshaded = false;
  Vec2 uv_scale{1.0f, 1.0f};
  uint32_t blend_mode = 0;
  Vec2 uv_offset{};
  Vec2 uv_scroll{};
  float normal_scale = 1.0f;  // x the file's
  float specular = 0.0f;
  float roughness = 0.5f;
  float wet_response = 0.0f;
  bool disable_fog = false;
  SurfaceShader3D shader;
  Backlight3D backlight;
};

// The names the material block reader uses for the same groups.
using LitSurfaceSpec3D = NormalSpecular3D;
using PbrSurfaceSpec3D = PbrInputs3D;
using SurfaceShaderRef3D = SurfaceShader3D;
using BacklightSpec3D = Backlight3D;
using MaterialTint3D = GltfMaterialTint3D;

// The roughness the renderer draws with: the stored one once the block wrote
// it or under "lambert"; 1.0 under "pbr" when the block left it out.
float effective_roughness(const NormalSpecular3D& lit, ShadingModel shading_model);

// An emission texture alone shows at full strength: emission becomes white
// when the texture is set and the block wrote no `emission`.
void apply_emission_texture_default(PbrInputs3D& pbr);

}  // namespace game
