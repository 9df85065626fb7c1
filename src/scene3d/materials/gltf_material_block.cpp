/*
 * Reads a mesh node's mesh value and the small material block that adjusts a glTF file's own
 * materials. The block goes through a fixed sequence: a walk over the key names, the typed tint
 * keys, the normal and specular keys by way of a scratch record, then fog, backlight and shader.
 * The later checks use the unshaded and blend values read earlier, so the order matters. The first
 * failure ends the parse with its diagnostic, possibly after some tint fields were set. A finished
 * tint is then copied field by field into the mesh node's settings.
 */
#include "scene3d/materials/gltf_material_block.h"

#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/vocab/vocab_hint.h"
#include "scene3d/materials/backlight_keys.h"
#include "scene3d/materials/material_block_3d.h"
#include "scene3d/meshes/mesh_block_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/materials/surface_shader_block.h"

namespace game {

namespace {

using Json = nlohmann::json;

const std::string kMaterialPrefix = "material.";

// Refused under both shading models; the model only decides which reason is given.
constexpr std::array<std::string_view, 7> kPbrInputs = {"metallic",         "metallic_roughness_texture",
                                                        "emission",         "emission_energy",
                                                        "emission_texture", "ao_texture",
                                                        "ao_strength"};
// Passing this list checks the name only; values are checked by the later steps. Under "pbr",
// roughness and specular never get this far, because the walk refuses them first.
constexpr std::array<std::string_view, 15> kAllowedKeys = {
    "albedo_color", "unshaded",     "uv_scale",  "blend_mode",    "uv_offset",
    "uv_scroll",    "normal_scale", "specular",  "roughness",     "wet_response",
    "disable_fog",  "shader",       "shader_params", "backlight", "thin_occluder"};
constexpr std::array<std::string_view, 6> kFileKeys = {"albedo_texture", "texture_filter",  "cull",
                                                       "transparency",   "alpha_threshold", "normal_texture"};

template <size_t N>
bool listed(const std::array<std::string_view, N>& names, const std::string& key) {
  for (std::string_view name : names) {
    if (name == key) return true;
  }
  return false;
}

// Only the text is folded to lower case, and only A to Z, so the suffix must be given in lower
// case. For "Lamp.GLB" and ".glb" the comparison starts at 8 - 4 = 4 and matches. The length test
// comes first because the unsigned subtraction would wrap for a shorter text.
bool ends_with_ci(const std::string& text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const size_t at = text.size() - suffix.size();
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// Step 3: the first key that a glTF block refuses, in ascending order.
bool check_gltf_keys(const Json& block, bool pbr, Scene3DDiag& diag) {
  for (const auto& item : block.items()) {
    const std::string& k = item.key();
    const std::string key = kMaterialPrefix + k;
    // Must come before the allowed list, which also contains roughness. For metallic, a "pbr"
    // project gets scene3d.material.gltf_owned and a "lambert" one scene3d.metallic.needs_pbr;
    // roughness is refused only under "pbr".
    if ((pbr && k == "roughness") || listed(kPbrInputs, k)) {
      if (pbr) {
        make_scene3d_diag(diag, "scene3d.material.gltf_owned", key,
                          "'" + key +
                              "' is decided per surface by the glTF file (its pbrMetallicRoughness / emissive / "
                              "occlusionTexture)",
                          "set it in the glTF material (Blender: the Principled BSDF's Metallic / Roughness / "
                          "Emission, then re-export); on a glTF mesh `material` takes only albedo_color (a tint), "
                          "unshaded, uv_scale, blend_mode, uv_offset, uv_scroll, normal_scale (x the file's), "
                          "wet_response, disable_fog, backlight and thin_occluder");
      } else {
        make_scene3d_diag(diag, ("scene3d." + k + ".needs_pbr").c_str(), key,
                          "'" + key +
                              "' is a PBR (metallic-roughness) input, but project.json rendering.shading_model is "
                              "\"lambert\" (the default)",
                          "add \"shading_model\": \"pbr\" to project.json \"rendering\" (a glTF mesh then draws with "
                          "its file's metallic / roughness / emission / occlusion), or remove '" +
                              key + "'");
      }
      return false;
    }
    // Under "lambert" the key falls through to the allowed list.
    if (pbr && k == "specular") {
      make_scene3d_diag(diag, "scene3d.specular.pbr", "material.specular",
                        "'material.specular' is the HD-2D Look highlight (a Blinn-Phong strength); a \"pbr\" project "
                        "lights a glTF mesh with its file's metallic / roughness",
                        "remove it (plan D3): the file's roughnessFactor / metallicFactor decide the highlight");
      return false;
    }
    if (listed(kAllowedKeys, k)) continue;
    if (listed(kFileKeys, k)) {
      make_scene3d_diag(diag, "scene3d.material.gltf_owned", key, "'" + key + "' is decided per surface by the glTF file",
                        "set it in the glTF material (baseColorTexture / normalTexture / its sampler's magFilter / "
                        "doubleSided / alphaMode / alphaCutoff); on a glTF mesh `material` takes only albedo_color (a "
                        "tint), unshaded, uv_scale, blend_mode, uv_offset, uv_scroll, normal_scale (x the file's), "
                        "specular, roughness, wet_response, disable_fog, backlight and thin_occluder");
      return false;
    }
    std::string detail = "'" + k + "' is not a key of a glTF mesh's material block";
    // The hint is added only when the vocabulary has one for this name.
    if (const std::string hint = vocab_hint("material", k); !hint.empty()) detail += " (" + hint + ")";
    make_scene3d_diag(diag, "scene3d.material.invalid", key, std::move(detail),
                      "use one of: albedo_color (tint), unshaded, uv_scale, blend_mode, uv_offset, uv_scroll, "
                      "normal_scale, specular, roughness, wet_response, disable_fog, shader, shader_params, "
                      "backlight, thin_occluder");
    return false;
  }
  return true;
}

// Step 4: the six typed keys.
bool read_tint_keys(const Json& block, GltfMaterialTint3D& tint, Scene3DDiag& diag) {
  // Turns a read result into go on or stop: absent and read both pass, and an invalid value fills
  // the diagnostic and gives false, since the diagnostic helper always returns false.
  auto take = [&](JsonReadResult result, const char* key, const char* expected) {
    return result != kJsonInvalid || make_material_key_diag(diag, block, key, expected);
  };
  // The && chain stops at the first bad key, so later keys are not read and cannot overwrite its
  // diagnostic.
  return take(json_read_color(block, "albedo_color", &tint.albedo_color), "albedo_color",
              "[r, g, b, a] (sRGB tint, a in 0..1)") &&
         take(json_read_bool(block, "unshaded", &tint.unshaded), "unshaded", "true or false") &&
         take(json_read_vec2(block, "uv_scale", &tint.uv_scale), "uv_scale", "[u, v] finite numbers") &&
         take(json_read_blend_mode(block, "blend_mode", &tint.blend_mode), "blend_mode",
              "\"normal\" | \"additive\" | \"multiply\" | \"screen\"") &&
         take(json_read_vec2(block, "uv_offset", &tint.uv_offset), "uv_offset",
              "[u, v] finite numbers (UV: 1 = one texture, after uv_scale)") &&
         take(json_read_vec2(block, "uv_scroll", &tint.uv_scroll), "uv_scroll",
              "[u, v] finite numbers (UV per second, GAME time)");
}

}  // namespace

bool make_material_key_diag(Scene3DDiag& diag, const Json& block, const char* key, const std::string& expected) {
  return make_prefixed_key_diag(kMaterialPrefix, block, diag, key, expected);
}

bool read_mesh_path_key(const Json& value, MeshSpec3D& spec, Scene3DDiag& diag) {
  spec = MeshSpec3D{};
  // A non-string is taken as an inline primitive; is_gltf keeps its reset value on this path.
  if (!value.is_string()) return parse_mesh_block(value, spec.primitive, diag);
  const std::string& path = value.get_ref<const std::string&>();
  if (ends_with_ci(path, ".glb") || ends_with_ci(path, ".gltf")) {
    spec.is_gltf = 1;
    spec.gltf_path = path;
    return true;
  }
  make_scene3d_diag(diag, "scene3d.mesh.invalid", "mesh",
                    "'mesh' " + diag_value_text(value) + " is not a .glb / .gltf path",
                    "name a glTF 2.0 file (\"mesh\": \"assets/lantern.glb\") or write an inline primitive "
                    "{\"primitive\": \"box\", \"size\": [1, 1, 1]}");
  return false;
}

bool parse_gltf_material_block(const Json& value, GltfMaterialTint3D& tint, Scene3DDiag& diag, bool pbr) {
  tint = GltfMaterialTint3D{};
  if (!value.is_object()) {
    make_scene3d_diag(diag, "scene3d.material.invalid", "material",
                      "'material' must be an object, got " + diag_value_text(value),
                      "on a glTF mesh write {\"albedo_color\": [r, g, b, a], \"unshaded\": false, \"uv_scale\": [u, "
                      "v]}");
    return false;
  }
  // Names are checked before any value is read, so an unknown key is reported even when
  // albedo_color is malformed as well.
  if (!check_gltf_keys(value, pbr, diag) || !read_tint_keys(value, tint, diag)) return false;

  // The scratch record holds no normal texture: the walk refused the key.
  LitSurfaceSpec3D lit;
  if (!parse_normal_and_specular(value, kMaterialPrefix, "scene3d.material.invalid", lit, diag)) return false;
  // Copied whether or not the block had the keys, so for an absent key the scratch record's value
  // replaces the tint's default.
  tint.normal_scale = lit.normal_scale;
  tint.specular = lit.specular;
  tint.roughness = lit.roughness;
  tint.wet_response = lit.wet_response;
  // Relies on read_tint_keys having set unshaded. A null key means no lit-only setting was found,
  // and the block may then be unshaded without conflict.
  if (const char* lit_key = first_lit_only_key(lit); lit_key && tint.unshaded) {
    return report_unshaded_lit_conflict(lit_key, "the surfaces take", diag);
  }
  if (json_read_bool(value, "disable_fog", &tint.disable_fog) == kJsonInvalid) {
    return make_material_key_diag(diag, value, "disable_fog", "true or false (true = the surfaces take no fog)");
  }
  // Any blend mode other than 0 counts as blended. The transparency key cannot add to that here,
  // because the name walk has already refused it.
  if (!parse_backlight_keys(value, kMaterialPrefix, pbr, tint.unshaded, tint.blend_mode != 0, tint.backlight, diag)) {
    return false;
  }
  // Last step, so its result is the result of the whole parse.
  return parse_surface_shader(value, kMaterialPrefix, pbr, tint.shader, diag);
}

// Each assignment is unconditional, so values left at their defaults overwrite what the settings
// held before. A field added to the tint needs its own line here to reach the draw.
void apply_gltf_material_tint(const GltfMaterialTint3D& tint, MeshMaterialSettings3D& out) {
  out.albedo_color = tint.albedo_color;
  out.unshaded = tint.unshaded;
  out.uv_scale = tint.uv_scale;
  out.blend_mode = tint.blend_mode;
  out.uv_offset = tint.uv_offset;
  out.uv_scroll = tint.uv_scroll;
  out.normal_scale = tint.normal_scale;
  out.specular = tint.specular;
  out.roughness = tint.roughness;
  out.wet_response = tint.wet_response;
  out.disable_fog = tint.disable_fog;
  apply_shader_and_backlight(tint.shader, tint.backlight, out);
}

}  // namespace game
