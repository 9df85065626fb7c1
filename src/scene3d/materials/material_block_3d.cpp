/*
 * Turns a JSON material block into a MaterialSpec3D, checking each key's form and range and then
 * the combinations that cannot work together. parse_material_3d drives the sequence: shape of the
 * block, foreign and unknown keys, surface keys, lit keys, fog, metallic-roughness keys, shading
 * model, backlight, and the shader last. The first problem ends the parse, so this order also
 * decides which diagnostic a block with several mistakes gets. Absent keys leave the spec's
 * defaults in place, and the `*_given` flags record which values were written, because some
 * conflicts depend on a key being present and not on its value.
 */
#include "scene3d/materials/material_block_3d.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/scene3d_block_keys.h"
#include "scene3d/materials/backlight_keys.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/materials/surface_shader_block.h"

namespace game {

namespace {

using Json = nlohmann::json;

// BlockKeys keeps only a reference to its prefix, so this has to be a std::string that outlives
// every reader, not a temporary made from a literal.
const std::string kMaterialPrefix = "material.";
const std::string kMaterialInvalid = "scene3d.material.invalid";

// The position of a name in this list and the two below is the number stored in the spec, so new
// names go at the end.
const std::vector<std::string>& filter_names() {
  static const std::vector<std::string> names = {"linear", "nearest"};
  return names;
}
const std::vector<std::string>& cull_names() {
  static const std::vector<std::string> names = {"back", "front", "none"};
  return names;
}
// "blend" has to stay at index 2: read_surface_keys and parse_material_3d compare the stored
// transparency with 2.
const std::vector<std::string>& transparency_names() {
  static const std::vector<std::string> names = {"opaque", "alpha_test", "blend"};
  return names;
}
// The reverse of json_read_blend_mode, for messages only; the two must number the modes alike. 0
// and any unknown number read as "normal".
const char* blend_mode_name(uint32_t mode) {
  switch (mode) {
    case 1: return "additive";
    case 2: return "multiply";
    case 3: return "screen";
    default: return "normal";
  }
}

// Message text only: it does not follow transparency_names() by itself, so a new name has to be
// added in both places.
constexpr const char* kTransparencyForm = "\"opaque\" | \"alpha_test\" | \"blend\"";
constexpr const char* kBlendModeForm = "\"normal\" | \"additive\" | \"multiply\" | \"screen\"";

// The readers of one block under one key prefix; every reporter fills the
// diagnostic and gives false, so a reader can return it.
struct BlockKeys {
  // All three members are references: a BlockKeys is a view for one parse and must not outlive the
  // block, the prefix or the diagnostic it was built from.
  const Json& block;
  const std::string& prefix;
  Scene3DDiag& diag;

  bool report_prefixed_key_invalid(const char* key, const std::string& expected) const {
    return make_prefixed_key_diag(prefix, block, diag, key, expected);
  }
  // A non-empty string; absent leaves `out` alone.
  bool read_path(const char* key, std::string& out, const std::string& expected) const {
    auto it = block.find(key);
    if (it == block.end()) return true;
    // The type test has to come first, since get_ref throws on a value that is not a string. An
    // empty string is refused too, which lets first_pbr_key and first_lit_only_key take a
    // non-empty path as proof that the key was written.
    if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
      return report_prefixed_key_invalid(key, expected);
    }
    out = it->get<std::string>();
    return true;
  }
  bool read_texture_path_key(const char* key, std::string& out, const char* role) const {
    return read_path(key, out, std::string("a non-empty project-relative PNG path (") + role + ")");
  }
  // A typed reader's result: invalid is reported, read sets the flag.
  bool take(JsonReadResult result, const char* key, const char* expected, bool* given = nullptr) const {
    if (result == kJsonInvalid) return report_prefixed_key_invalid(key, expected);
    if (result == kJsonRead && given) *given = true;
    return true;
  }
  bool read_float(const char* key, float& out, float min, float max, const char* expected, bool* given) const {
    return take(json_read_float_in_range(block, key, &out, min, max), key, expected, given);
  }
  bool read_bool(const char* key, bool& out, const char* expected) const {
    return take(json_read_bool(block, key, &out), key, expected);
  }
  bool read_color(const char* key, Color& out, const char* expected, bool* given) const {
    return take(json_read_color(block, key, &out), key, expected, given);
  }
  bool read_vec2(const char* key, Vec2& out, const char* expected) const {
    return take(json_read_vec2(block, key, &out), key, expected);
  }
  // `out` is written only when a name was read, so an absent key keeps the default. The narrowing
  // to uint8_t is harmless for the lists used here, which have two or three names.
  bool read_enum(const char* key, const std::vector<std::string>& names, uint8_t& out, const char* expected) const {
    int32_t index = 0;
    switch (json_read_enum(block, key, names, &index)) {
      case kJsonInvalid: return report_prefixed_key_invalid(key, expected);
      case kJsonRead: out = static_cast<uint8_t>(index); return true;
      default: return true;
    }
  }
};

// True means a terrain key was found and reported, the opposite sense of the read_ and parse_
// functions. The search follows TERRAIN_ONLY_KEYS and not the block, so the reported key does not
// depend on how the block is ordered.
bool fail_terrain_key(const Json& block, Scene3DDiag& diag) {
  for (std::string_view name : TERRAIN_ONLY_KEYS) {
    const std::string key(name);
    if (!block.contains(key)) continue;
    make_scene3d_diag(diag, "scene3d.material.terrain_only", kMaterialPrefix + key,
                      "'material." + key +
                          "' is a key of a Terrain3D's layered material (docs/3d-look.md\xe3\x80\x8cTERRAIN"
                          "\xe3\x80\x8d), not of this mesh's",
                      "remove '" + key +
                          "' (a mesh has one material: albedo_texture, normal_texture, ...), or move the layered "
                          "material to a Terrain3D");
    return true;
  }
  return false;
}

// Steps 5 to 8: the surface's own keys, with the blend against transparency.
bool read_surface_keys(const BlockKeys& keys, MaterialSpec3D& out) {
  if (!keys.read_path("albedo_texture", out.albedo_texture, "a non-empty project-relative path")) return false;
  if (!keys.read_color("albedo_color", out.albedo_color, "[r, g, b, a] (sRGB, a in 0..1)", nullptr)) return false;
  if (!keys.read_enum("texture_filter", filter_names(), out.texture_filter, "\"linear\" | \"nearest\"")) return false;
  if (!keys.read_bool("unshaded", out.unshaded, "true or false")) return false;
  if (!keys.read_enum("cull", cull_names(), out.cull, "\"back\" | \"front\" | \"none\"")) return false;
  if (!keys.read_enum("transparency", transparency_names(), out.transparency, kTransparencyForm)) return false;
  if (!keys.read_float("alpha_threshold", out.alpha_threshold, 0.0f, 1.0f, "a number in [0, 1]", nullptr)) {
    return false;
  }
  if (!keys.read_vec2("uv_scale", out.uv_scale, "[u, v] finite numbers (texture repeats per face)")) return false;
  // This key has its own reader, so only the invalid case needs handling: read and absent both
  // carry on.
  if (json_read_blend_mode(keys.block, "blend_mode", &out.blend_mode) == kJsonInvalid) {
    return keys.report_prefixed_key_invalid("blend_mode", kBlendModeForm);
  }
  // Only a written transparency conflicts: the default opaque is not counted.
  const auto transparency = keys.block.find("transparency");
  // {"blend_mode": "additive"} alone passes. Adding "transparency": "alpha_test" stores 1, which
  // is not 2, and is refused; "transparency": "blend" stores 2 and passes. The end() test also
  // guards the dereference of the iterator in the message.
  if (out.blend_mode != 0 && transparency != keys.block.end() && out.transparency != 2) {
    make_scene3d_diag(keys.diag, "scene3d.blend_mode.conflict", "material.blend_mode",
                      std::string("'material.blend_mode' \"") + blend_mode_name(out.blend_mode) +
                          "\" composites the surface over the world (the blend queue), but 'material.transparency' "
                          "is " +
                          diag_value_text(*transparency) + " (the opaque queue)",
                      "remove 'transparency' (a blend mode other than \"normal\" always draws in the blend queue), "
                      "or keep \"blend_mode\": \"normal\" for an opaque / alpha-tested surface");
    return false;
  }
  if (!keys.read_vec2("uv_offset", out.uv_offset, "[u, v] finite numbers (UV: 1 = one texture, after uv_scale)")) {
    return false;
  }
  return keys.read_vec2("uv_scroll", out.uv_scroll, "[u, v] finite numbers (UV per second, GAME time)");
}

// Reports a metallic-roughness key on an unshaded material and always gives false, so the caller
// can return it. The code is built from the key: "metallic" gives "scene3d.metallic.conflict".
bool fail_pbr_conflict(const char* pbr_key, Scene3DDiag& diag) {
  const std::string key = pbr_key;
  const std::string code = "scene3d." + key + ".conflict";
  // The prefix covers emission, emission_energy and emission_texture, which share the longer
  // advice on how to get a glow; the other keys take the plain message.
  if (key.starts_with("emission")) {
    make_scene3d_diag(
        diag, code.c_str(), kMaterialPrefix + key,
        "'material." + key +
            "' would add light, but 'material.unshaded' is true: an unshaded surface draws its albedo as is and "
            "nothing else, so the emission would never show (godot's unshaded material drops its emission the same "
            "way, without a word; three.js MeshBasicMaterial and Unity's Unlit have none)",
        "to make it glow: remove \"unshaded\" and keep 'emission' x 'emission_energy' (lit + glowing, bloom picks "
        "it up with rendering.hdr), or keep \"unshaded\": true and write the glow into albedo_color above 1 ([4, 2, "
        "0.5, 1]) \xe2\x80\x94 then remove '" +
            key + "'");
  } else {
    make_scene3d_diag(diag, code.c_str(), kMaterialPrefix + key,
                      "'material." + key +
                          "' is a PBR input, but 'material.unshaded' is true (an unshaded surface takes no light and "
                          "draws its albedo as is)",
                      "remove 'material." + key + "' or \"unshaded\": true");
  }
  return false;
}

}  // namespace

bool report_unshaded_lit_conflict(const char* lit_key, const char* takes_light, Scene3DDiag& diag) {
  const std::string key = lit_key;
  // The temporary string behind c_str() lives until the end of this whole call expression, so the
  // pointer is valid for the call and no longer.
  make_scene3d_diag(diag, ("scene3d." + key + ".conflict").c_str(), kMaterialPrefix + key,
                    "'material." + key + "' changes how " + takes_light +
                        " light, but 'material.unshaded' is true (an unshaded surface takes no light)",
                    "remove 'material." + key + "' or \"unshaded\": true");
  return false;
}

void apply_shader_and_backlight(const SurfaceShaderRef3D& shader, const BacklightSpec3D& backlight,
                                MeshMaterialSettings3D& out) {
  out.shader.id = shader.shader_id;
  // Flattens four rows of four into sixteen floats, row by row: i = 6 takes shader_params[1][2].
  for (size_t i = 0; i < 16; ++i) out.shader.params[i] = shader.shader_params[i / 4][i % 4];
  // Only red, green and blue are carried over; the settings get no alpha from the backlight
  // colour.
  out.backlight_color[0] = backlight.backlight.r;
  out.backlight_color[1] = backlight.backlight.g;
  out.backlight_color[2] = backlight.backlight.b;
  out.thin_occluder = backlight.thin_occluder;
}

// Reports through its own `code` argument, which BlockKeys has no place for, so callers with
// another prefix and code can share it. On false, keys read before the bad one have already been
// stored in `out`.
bool parse_normal_and_specular(const Json& block, const std::string& prefix, const std::string& code,
                               LitSurfaceSpec3D& out, Scene3DDiag& diag) {
  auto invalid = [&](const char* key, const char* expected) {
    return make_prefixed_invalid_diag(diag, block, prefix, code, key, expected);
  };
  // A block that is not an object counts as having no normal texture.
  if (auto it = block.find("normal_texture"); block.is_object() && it != block.end()) {
    if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
      return invalid("normal_texture",
                     "a non-empty project-relative PNG path (a normal map: glTF / OpenGL, +Y up; "
                     "tools/normal_map.py makes one)");
    }
    out.normal_texture = it->get<std::string>();
  }
  // One row per number. `given` is null for the keys whose mere presence no later check asks
  // about.
  struct FloatKey {
    const char* key;
    float* field;
    float min;
    const char* expected;
    bool* given;
  };
  // The rows point into `out`, so the table is good for this call only. Their order is the order
  // in which bad values are reported.
  const FloatKey floats[] = {
      {"normal_scale", &out.normal_scale, -16.0f, "a number in [-16, 16] (1 = the map as drawn)", nullptr},
      {"specular", &out.specular, 0.0f, "a number in [0, 1] (0 = no highlight)", &out.specular_given},
      {"roughness", &out.roughness, 0.0f, "a number in [0, 1] (0 = a tight highlight, 1 = spread out)",
       &out.roughness_given},
      {"wet_response", &out.wet_response, 0.0f,
       "a number in [0, 1] (how much environment.wetness reaches the surface)", nullptr},
  };
  for (const FloatKey& k : floats) {
    // The maximum is derived from the minimum: normal_scale starts at -16 and gets 16, the others
    // start at 0 and get 1. A row with any other upper limit would need a field of its own.
    const float max = k.min < 0.0f ? 16.0f : 1.0f;
    switch (json_read_float_in_range(block, k.key, k.field, k.min, max)) {
      case kJsonInvalid: return invalid(k.key, k.expected);
      case kJsonRead:
        // Keeps a written 0 apart from an absent key: check_shading_model_keys refuses "specular":
        // 0 in a "pbr" project, but accepts a block without it.
        if (k.given) *k.given = true;
        break;
      default: break;
    }
  }
  return true;
}

bool parse_pbr_material_keys(const Json& block, const std::string& prefix, PbrSurfaceSpec3D& out,
                             Scene3DDiag& diag) {
  // The || chain stops at the first reader that fails, so one diagnostic is filled and the keys
  // after it are not read. Keys already read stay stored in `out`.
  const BlockKeys keys{block, prefix, diag};
  if (!keys.read_float("metallic", out.metallic, 0.0f, 1.0f, "a number in [0, 1] (0 = a dielectric, 1 = a metal)",
                       &out.metallic_given) ||
      !keys.read_texture_path_key("metallic_roughness_texture", out.metallic_roughness_texture,
                                  "read as data: G x roughness, B x metallic, glTF's channels") ||
      !keys.read_color("emission", out.emission, "[r, g, b, a] (sRGB; above 1 = overbright, black = none)",
                       &out.emission_given) ||
      !keys.read_float("emission_energy", out.emission_energy, 0.0f, 1000000.0f,
                       "a number >= 0 (x emission, like three.js emissiveIntensity / glTF "
                       "KHR_materials_emissive_strength)",
                       &out.emission_energy_given) ||
      !keys.read_texture_path_key("emission_texture", out.emission_texture, "read as colour, x emission") ||
      !keys.read_texture_path_key("ao_texture", out.ao_texture,
                                  "read as data: R = the occlusion of the ambient light, glTF's channel") ||
      !keys.read_float("ao_strength", out.ao_strength, 0.0f, 1.0f,
                       "a number in [0, 1] (occlusion = 1 + strength x (R - 1))", &out.ao_strength_given)) {
    return false;
  }
  // Has to wait until all keys are read, because the default depends on both emission_texture and
  // whether `emission` was written.
  apply_emission_texture_default(out);
  return true;
}

// normal_scale and roughness are not tested, as neither asks for light by itself: {"unshaded":
// true, "roughness": 0.3} is accepted. A written specular or wet_response of 0 passes as well.
const char* first_lit_only_key(const LitSurfaceSpec3D& lit) {
  if (!lit.normal_texture.empty()) return "normal_texture";
  if (lit.specular > 0.0f) return "specular";
  if (lit.wet_response > 0.0f) return "wet_response";
  return nullptr;
}

// Numbers and colours are judged by their flags, so "metallic": 0 counts. Texture paths need no
// flag, since the reader refuses an empty one. The tests run in the order parse_pbr_material_keys
// reads the keys.
const char* first_pbr_key(const PbrSurfaceSpec3D& pbr) {
  if (pbr.metallic_given) return "metallic";
  if (!pbr.metallic_roughness_texture.empty()) return "metallic_roughness_texture";
  if (pbr.emission_given) return "emission";
  if (pbr.emission_energy_given) return "emission_energy";
  if (!pbr.emission_texture.empty()) return "emission_texture";
  if (!pbr.ao_texture.empty()) return "ao_texture";
  if (pbr.ao_strength_given) return "ao_strength";
  return nullptr;
}

bool check_shading_model_keys(const PbrSurfaceSpec3D& pbr, const LitSurfaceSpec3D& lit, bool pbr_project,
                              const std::string& prefix, Scene3DDiag& diag) {
  // Each shading model refuses only the other's inputs. Roughness is accepted by both, so it is
  // tested in neither branch.
  if (pbr_project) {
    if (!lit.specular_given) return true;
    make_scene3d_diag(diag, "scene3d.specular.pbr", prefix + "specular",
                      "'" + prefix +
                          "specular' is the HD-2D Look highlight (a Blinn-Phong strength); a \"pbr\" project lights "
                          "meshes with metallic / roughness (godot's `specular` = F0 is not taken either: the "
                          "dielectric F0 is glTF's 0.04)",
                      "remove it: a glossy dielectric = a lower \"roughness\" (0.2 .. 0.4), a metal = \"metallic\": 1 "
                      "(plan D3)");
    return false;
  }
  // In a "lambert" project {"metallic": 0, "ao_strength": 1} reports "scene3d.metallic.needs_pbr":
  // the first key found is named and the second only shows up once that one is gone.
  const char* pbr_key = first_pbr_key(pbr);
  if (!pbr_key) return true;
  const std::string key = prefix + pbr_key;
  make_scene3d_diag(diag, ("scene3d." + std::string(pbr_key) + ".needs_pbr").c_str(), key,
                    "'" + key +
                        "' is a PBR (metallic-roughness) input, but project.json rendering.shading_model is "
                        "\"lambert\" (the default: the HD-2D equation, which does not read it)",
                    "add \"shading_model\": \"pbr\" to project.json \"rendering\" (every lit mesh then takes "
                    "metallic / roughness / emission / ao, glTF's meaning), or remove '" +
                        key + "'");
  return false;
}

bool parse_material_3d(const Json& block, MaterialSpec3D& out, Scene3DDiag& diag, bool pbr_project) {
  // A reused `out` would otherwise keep old `*_given` flags, which the readers set but never
  // clear. After a false return it may hold a partly filled spec.
  out = MaterialSpec3D{};
  if (!block.is_object()) {
    make_scene3d_diag(diag, "scene3d.material.invalid", "material",
                      "'material' must be an object, got " + diag_value_text(block),
                      "write {\"albedo_texture\": \"assets/x.png\", \"albedo_color\": [1, 1, 1, 1]}");
    return false;
  }
  // Comes before the general key check because the terrain keys are missing from
  // MATERIAL_BLOCK_KEYS: here they get a message that says where they belong.
  if (fail_terrain_key(block, diag)) return false;
  if (!check_block_keys(block, MATERIAL_BLOCK_KEYS, "material", diag)) return false;

  const BlockKeys keys{block, kMaterialPrefix, diag};
  if (!read_surface_keys(keys, out)) return false;
  if (!parse_normal_and_specular(block, kMaterialPrefix, kMaterialInvalid, out.normal_specular, diag)) return false;
  // Needs both `unshaded` from read_surface_keys and the lit values read just above. {"unshaded":
  // true, "specular": 0.5} gives "scene3d.specular.conflict".
  if (const char* lit_key = first_lit_only_key(out.normal_specular); lit_key && out.unshaded) {
    return report_unshaded_lit_conflict(lit_key, "the surface takes", diag);
  }
  if (!keys.read_bool("disable_fog", out.disable_fog, "true or false (true = the surface takes no fog)")) return false;
  if (!parse_pbr_material_keys(block, kMaterialPrefix, out.pbr_inputs, diag)) return false;
  // Tested before the shading model, so an unshaded material with "metallic": 1 in a "lambert"
  // project is told about `unshaded` first and not about the project setting.
  if (const char* pbr_key = first_pbr_key(out.pbr_inputs); pbr_key && out.unshaded) {
    return fail_pbr_conflict(pbr_key, diag);
  }
  if (!check_shading_model_keys(out.pbr_inputs, out.normal_specular, pbr_project, kMaterialPrefix, diag)) {
    return false;
  }
  // A blend mode alone is enough: with "additive" and no written transparency the stored
  // transparency stays at its default, yet the surface counts as blended.
  const bool blended = out.transparency == 2 || out.blend_mode != 0;
  // Takes the final unshaded and blended state as input, so it cannot move ahead of the surface
  // keys.
  if (!parse_backlight_keys(block, kMaterialPrefix, pbr_project, out.unshaded, blended, out.backlight, diag)) {
    return false;
  }
  return parse_surface_shader(block, kMaterialPrefix, pbr_project, out.shader, diag);
}

}  // namespace game
