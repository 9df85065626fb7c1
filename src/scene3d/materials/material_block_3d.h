#pragma once
// The `material` block of a primitive mesh (and of every other full 3D
// material: overrides, MeshLibrary items, terrains): each key checked for
// form and range, the pairs that cannot work together and the keys only one
// of the two shading models reads. Readers stop at the first problem, fill
// one diagnostic and return false; they never print.
#include <array>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"
#include "scene3d/materials/material_spec_3d.h"

namespace game {

struct MeshMaterialSettings3D;

// A Terrain3D's layered-material keys, refused in a mesh's material (the
// first present in this order is reported).
inline constexpr std::array<std::string_view, 7> TERRAIN_ONLY_KEYS = {
    "terrain_layers", "splat_map", "height_blend", "anti_tiling", "triplanar_slope", "macro_variation",
    "macro_scale"};

// The keys of the block, in the order its fix lists them.
inline constexpr std::array<std::string_view, 28> MATERIAL_BLOCK_KEYS = {
    "albedo_texture", "albedo_color",   "texture_filter",
    "unshaded",       "cull",           "transparency",
    "alpha_threshold", "uv_scale",      "blend_mode",
    "uv_offset",      "uv_scroll",      "normal_texture",
    "normal_scale",   "specular",       "roughness",
    "wet_response",   "disable_fog",    "metallic",
    "metallic_roughness_texture", "emission", "emission_energy",
    "emission_texture", "ao_texture",   "ao_strength",
    "shader",         "shader_params",  "backlight",
    "thin_occluder"};

// The whole block into `out` (reset first). `pbr_project`: the project's
// shading model is "pbr". A file path or "$extends" is resolved before.
bool parse_material_3d(const nlohmann::json& block, MaterialSpec3D& out, Scene3DDiag& diag, bool pbr_project);

// The five lit keys (normal_texture, normal_scale, specular, roughness,
// wet_response). `prefix` goes before each key in messages; every invalid
// value gets `code`, or "scene3d.<key>.invalid" when it is empty.
bool parse_normal_and_specular(const nlohmann::json& block, const std::string& prefix, const std::string& code,
                               LitSurfaceSpec3D& out, Scene3DDiag& diag);

// The seven metallic-roughness keys. An emission texture without an
// `emission` makes the emission white.
bool parse_pbr_material_keys(const nlohmann::json& block, const std::string& prefix, PbrSurfaceSpec3D& out,
                             Scene3DDiag& diag);

// The first key whose value needs the surface lit: a normal texture, a
// specular above 0, a wet_response above 0. Null for none.
const char* first_lit_only_key(const LitSurfaceSpec3D& lit);
// The first metallic-roughness key the block gave (a valid value counts,
// whatever it is: metallic 0 too). Null for none.
const char* first_pbr_key(const PbrSurfaceSpec3D& pbr);

// "pbr" refuses a given `specular`, "lambert" the first metallic-roughness key.
bool check_shading_model_keys(const PbrSurfaceSpec3D& pbr, const LitSurfaceSpec3D& lit, bool pbr_project,
                              const std::string& prefix, Scene3DDiag& diag);

// "scene3d.<key>.conflict" for a lit-only key on an unshaded material;
// `takes_light` reads "the surface takes" or "the surfaces take". Always false.
bool report_unshaded_lit_conflict(const char* lit_key, const char* takes_light, Scene3DDiag& diag);

// The surface shader and the backlight keys into a mesh node's settings.
void apply_shader_and_backlight(const SurfaceShaderRef3D& shader, const BacklightSpec3D& backlight,
                                MeshMaterialSettings3D& out);

}  // namespace game
