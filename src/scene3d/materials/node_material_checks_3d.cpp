/*
 * Decides which material and draw keys a 3D node may carry at node level, and reads those that
 * boards and meshes do take. The build-time checks stop at the first refused or invalid key with
 * one diagnostic filled in and return false, so a caller can pass the result straight up. A
 * board's draw keys go into its BoardSurface3D, and its lit keys into a separate record seeded
 * from that board. The run-time checks at the end write nothing: they return the message text, and
 * an empty string lets the change through.
 */
#include "scene3d/materials/node_material_checks_3d.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "assets/texture.h"
#include "scene3d/lighting/light_keys_3d.h"
#include "scene3d/materials/material_block_3d.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/materials/sway_block.h"

namespace game {

namespace {

using Json = nlohmann::json;

// The object test comes first, so a node that is null, an array or a plain value counts as having
// no keys.
bool has_key(const Json& d, std::string_view key) { return d.is_object() && d.contains(key); }

bool is_grid_or_terrain(const std::string& type) { return type == "GridMap" || type == "Terrain3D"; }

// For "GridMap" and "specular" the text starts "a GridMap takes 'specular' in a material block".
// Callers test is_grid_or_terrain first, as the wording fits only those two types.
std::string material_block_fix(const std::string& type, std::string_view key) {
  return "a " + type + " takes '" + std::string(key) +
         "' in a material block (the MeshLibrary item's / the terrain's \"material\")";
}

constexpr const char* kMeshSubject = "MeshInstance3D node";
constexpr const char* kBoardSubject = "Sprite3D node";

}  // namespace

// A value outside the three constants also reads as "flat", so the result is never null.
const char* board_shading_name(uint8_t shading) {
  switch (shading) {
    case kBoardShadingUnshaded: return "unshaded";
    case kBoardShadingPerPixel: return "per_pixel";
    default: return "flat";
  }
}

Scene3DDiag& make_unsupported_key_diag(Scene3DDiag& out, std::string_view key, const std::string& subject,
                                       const std::string& fix) {
  // A string_view need not end in a null character, so the key is copied into a string before
  // c_str() is taken from the code built on it. The key "sway" gives "scene3d.sway.unsupported".
  const std::string k(key);
  const std::string code = "scene3d." + k + ".unsupported";
  return make_scene3d_diag(out, code.c_str(), k, "'" + k + "' is not a " + subject + " property", fix);
}

// The constant false lets check_mesh_node_material_keys return this call directly as its own
// failure.
bool refuse_mesh_node_material_key(Scene3DDiag& diag, std::string_view key) {
  make_unsupported_key_diag(diag, key, kMeshSubject,
                            "move it into the material block: \"material\": {\"" + std::string(key) +
                                "\": ...} (like albedo_texture / uv_scale)");
  return false;
}

std::string texture_size_text(const Texture& texture) {
  return std::to_string(texture.width) + " x " + std::to_string(texture.height);
}

// The order of the key table decides which key is reported, not the order in the JSON: a node with
// both "sway" and "blend_mode" is refused for "blend_mode".
bool refuse_sprite_mesh_draw_keys(const Json& d, const std::string& type, Scene3DDiag& diag) {
  for (std::string_view key : SPRITE_MESH_DRAW_KEYS) {
    if (!has_key(d, key)) continue;
    std::string fix;
    // These two keys are told apart before the grid and terrain case. In the other order a GridMap
    // with "sway" would be sent to its material block, though a GridMap does not sway at all.
    if (key == "extra_cull_margin") {
      fix = "only MeshInstance3D takes extra_cull_margin (a GridMap / terrain cell's box is not grown: keep a "
            "vertex() displacement on those within the cell)";
    } else if (key == "sway") {
      fix = "only Sprite3D / AnimatedSprite3D / MeshInstance3D sway (a GridMap / terrain does not): put the swaying "
            "plants on their own nodes";
    } else if (is_grid_or_terrain(type)) {
      fix = material_block_fix(type, key);
    } else {
      fix = "only Sprite3D / AnimatedSprite3D / MeshInstance3D draw with '" + std::string(key) + "'";
    }
    make_unsupported_key_diag(diag, key, type, fix);
    return false;
  }
  return true;
}

// Lit keys are looked up before PBR keys, so a node with "metallic" and "specular" is refused for
// "specular".
bool refuse_node_material_keys(const Json& d, const std::string& type, Scene3DDiag& diag) {
  auto refuse = [&](std::string_view key) {
    const std::string fix = is_grid_or_terrain(type)
                                ? material_block_fix(type, key)
                                : "only Sprite3D / AnimatedSprite3D (node keys) and MeshInstance3D (its material) "
                                  "draw with '" + std::string(key) + "'";
    make_unsupported_key_diag(diag, key, type, fix);
    return false;
  };
  for (std::string_view key : LIT_SURFACE_KEYS) {
    // Only this one key is passed over: a water node with "roughness" and "metallic" is still
    // refused, for "metallic".
    if (key == "roughness" && type == "WaterSurface3D") continue;  // the water's own key
    if (has_key(d, key)) return refuse(key);
  }
  for (std::string_view key : PBR_SURFACE_KEYS) {
    if (has_key(d, key)) return refuse(key);
  }
  return true;
}

// The four keys in the loop are the draw keys that a mesh takes in its material block. The other
// two of SPRITE_MESH_DRAW_KEYS are read here straight into the node's material, so a key added to
// that table needs a place in this function too.
bool check_mesh_node_draw_keys(const Json& d, MeshInstance3D& node, Scene3DDiag& diag) {
  for (std::string_view key : {"blend_mode", "uv_offset", "uv_scroll", "disable_fog"}) {
    if (!has_key(d, key)) continue;
    make_unsupported_key_diag(diag, key, kMeshSubject,
                              "move it into the material block: \"material\": {\"" + std::string(key) +
                                  "\": ...} (like uv_scale)");
    return false;
  }
  // Only an invalid value stops the read; an absent margin goes on to "sway".
  if (json_read_float_in_range(d, "extra_cull_margin", &node.material.bounds_margin, 0.0f, 16384.0f) ==
      kJsonInvalid) {
    make_invalid_value_diag(diag, d, "extra_cull_margin",
                            "metres in [0, 16384] the culled box grows by on every side (godot "
                            "GeometryInstance3D.extra_cull_margin): as far as vertex() moves a vertex");
    return false;
  }
  return read_sway_key(d, node.material.sway, diag);
}

// Needs no node, since nothing is read: a mesh that keeps these keys inside `material` passes.
bool check_mesh_node_material_keys(const Json& d, Scene3DDiag& diag) {
  for (std::string_view key : LIT_SURFACE_KEYS) {
    if (has_key(d, key)) return refuse_mesh_node_material_key(diag, key);
  }
  for (std::string_view key : PBR_SURFACE_KEYS) {
    if (has_key(d, key)) return refuse_mesh_node_material_key(diag, key);
  }
  return true;
}

bool read_uv_motion_keys(const Json& d, BoardSurface3D& board, Scene3DDiag& diag) {
  if (json_read_vec2(d, "uv_offset", &board.uv_offset) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, "uv_offset", "[u, v] numbers (UV: 1 = one region / texture)");
    return false;
  }
  if (json_read_vec2(d, "uv_scroll", &board.uv_scroll) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, "uv_scroll", "[u, v] numbers (UV per second, GAME time)");
    return false;
  }
  return true;
}

bool read_sway_key(const Json& d, SwaySettings3D& sway, Scene3DDiag& diag) {
  // This return also guards the lookup below, because at() throws when the key is missing or the
  // JSON is not an object.
  if (!has_key(d, "sway")) return true;
  return parse_sway(d.at("sway"), sway, diag);
}

// The blend mode has to be read before the conflict test, which looks at the resulting field and
// not at the key. The conflict therefore stops the node before its fog, UV motion and sway are
// read.
bool read_board_draw_keys(const Json& d, BoardSurface3D& board, Scene3DDiag& diag) {
  if (has_key(d, "extra_cull_margin")) {
    make_unsupported_key_diag(diag, "extra_cull_margin", kBoardSubject,
                              "only MeshInstance3D takes extra_cull_margin (a board has no vertex() hook)");
    return false;
  }
  if (json_read_blend_mode(d, "blend_mode", &board.blend_mode) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, "blend_mode", "\"normal\" | \"additive\" | \"multiply\" | \"screen\"");
    return false;
  }
  // An explicit "normal" is 0 and passes with a cut-out board; "additive" with "alpha_cut":
  // "discard" is refused.
  if (board.blend_mode != 0) {
    const char* other = nullptr;
    // When both keys ask for the cut-out board, the message names "alpha_cut". The comparisons are
    // exact: "transparent" must be the boolean false, as the number 0 or the string "false" does
    // not equal it.
    if (has_key(d, "alpha_cut") && d.at("alpha_cut") == "discard") {
      other = "alpha_cut";
    } else if (has_key(d, "transparent") && d.at("transparent") == false) {
      other = "transparent";
    }
    if (other) {
      static constexpr const char* kModes[] = {"normal", "additive", "multiply", "screen"};
      // The bound keeps the index inside the four names: 2 gives "multiply".
      const std::string mode = board.blend_mode < 4 ? kModes[board.blend_mode] : "normal";
      make_scene3d_diag(diag, "scene3d.blend_mode.conflict", "blend_mode",
                        "'blend_mode' \"" + mode + "\" composites the board over the world (the blend queue), but '" +
                            other + "' " + diag_value_text(d.at(other)) + " asks for the opaque (cut-out) board",
                        "remove '" + std::string(other) +
                            "' (a blend mode other than \"normal\" draws the board by its alpha), or keep "
                            "\"blend_mode\": \"normal\" for the cut-out board");
      return false;
    }
  }
  if (json_read_bool(d, "disable_fog", &board.disable_fog) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, "disable_fog", "true or false (true = the board takes no fog)");
    return false;
  }
  if (!read_uv_motion_keys(d, board, diag)) return false;
  return read_sway_key(d, board.sway, diag);
}

// `board` is only read here, so its shading must already be set when this is called; the lit
// values land in `out` alone.
bool read_board_lit_keys(const Json& d, const BoardSurface3D& board, LitSurfaceSpec3D& out, Scene3DDiag& diag) {
  // The reset drops a texture name or given-flag left from earlier use. The four board values are
  // then copied in as the starting point, so a key the node leaves out keeps the board's value and
  // not the record's default.
  out = LitSurfaceSpec3D{};
  out.normal_scale = board.normal_scale;
  out.specular = board.specular;
  out.roughness = board.roughness;
  out.wet_response = board.wet_response;
  for (std::string_view key : PBR_SURFACE_KEYS) {
    if (!has_key(d, key)) continue;
    make_unsupported_key_diag(
        diag, key, "Sprite3D / AnimatedSprite3D",
        "a board keeps its own shading (unshaded / flat / per_pixel Lambert) in every project; metallic-roughness "
        "PBR is a MeshInstance3D / GridMap / Terrain3D material (rendering.shading_model \"pbr\"). For a glowing "
        "board use an overbright modulate or blend_mode \"additive\"");
    return false;
  }
  if (!parse_normal_and_specular(d, "", "", out, diag)) return false;
  const char* key = first_lit_only_key(out);
  // No lit-only key in use means any shading will do; otherwise per_pixel is the one shading that
  // passes.
  if (!key || board.shading == kBoardShadingPerPixel) return true;
  const std::string k = key;
  // Tells an author who never wrote "shading" where the reported value comes from: the message
  // then reads "flat" (the Sprite3D default).
  const std::string suffix = has_key(d, "shading") ? "" : " (the Sprite3D default)";
  const std::string code = "scene3d." + k + ".conflict";
  make_scene3d_diag(diag, code.c_str(), k,
                    "'" + k + "' needs the board lit per pixel, but its 'shading' is \"" +
                        board_shading_name(board.shading) + "\"" + suffix +
                        ": a flat board takes one light value, an unshaded one none",
                    "add \"shading\": \"per_pixel\" (or remove '" + k + "')");
  return false;
}

// The atlas sources are ruled out before sizes are compared, so an atlas board is refused even if
// its texture happens to match the normal map. Without a normal map there is nothing to check.
bool check_board_normal_map_view(const BoardNormalMapView3D& view, Scene3DDiag& diag) {
  if (!view.normal_map) return true;
  static constexpr const char* kAtlasFix =
      "give the board a PNG with \"texture\" (and its sheet's regions / frames) and the normal map of the same PNG "
      "(python3 tools/normal_map.py sprite <texture.png> <normal.png>)";
  if (!view.sprite.empty()) {
    make_scene3d_diag(diag, "scene3d.normal_texture.unsupported", "normal_texture",
                      "the board takes its texture from the atlas sprite '" + view.sprite +
                          "': an atlas page carries no normal map",
                      kAtlasFix);
    return false;
  }
  if (!view.atlas_animations.empty()) {
    // The view is const, so a copy is sorted. The message then does not depend on the order the
    // caller collected the names in: "walk", "idle" reports 'idle'.
    std::vector<std::string> names = view.atlas_animations;
    std::sort(names.begin(), names.end());
    make_scene3d_diag(diag, "scene3d.normal_texture.unsupported", "normal_texture",
                      "the animation '" + names.front() +
                          "' takes its frames from atlas sprites (`sprites`): an atlas page carries no normal map",
                      kAtlasFix);
    return false;
  }
  const Texture* texture = view.texture;
  // A board without a texture passes, as there is no size to compare. Both dimensions must match:
  // 64 x 64 against 64 x 32 is refused although the widths agree.
  if (!texture || (texture->width == view.normal_map->width && texture->height == view.normal_map->height)) {
    return true;
  }
  make_scene3d_diag(diag, "scene3d.normal_texture.size_mismatch", "normal_texture",
                    "the normal map is " + texture_size_text(*view.normal_map) + " texels but the board's texture is " +
                        texture_size_text(*texture) +
                        ": the board samples both with one uv (region / sheet / frames / flip)",
                    "make the normal map from the same PNG (python3 tools/normal_map.py sprite / albedo <texture.png> "
                    "<normal.png> keeps the size)");
  return false;
}

// Outside "pbr" each key is accepted. Under "pbr" the refusal of "specular" holds for any mesh
// node, with or without a glTF file.
std::string check_specular_vs_shading_model(const MeshInstance3D& node, std::string_view key, ShadingModel model) {
  if (model != ShadingModel::Pbr) return {};
  if (key == "specular") {
    return "MeshInstance3D '" + node.name() +
           "'.specular is the HD-2D Look highlight (Blinn-Phong); this project's rendering.shading_model is \"pbr\": "
           "a mesh's highlight comes from its metallic / roughness (a glossy dielectric = a lower roughness, a metal "
           "= metallic 1; plan D3)";
  }
  // The null test on mesh() keeps a node without a glTF mesh free to set its roughness, and guards
  // the name lookup in the message.
  if (key == "roughness" && node.mesh()) {
    return "MeshInstance3D '" + node.name() + "' draws the glTF file '" + node.mesh()->name +
           "': under \"pbr\" its roughness is the file's roughnessFactor per surface (set it in the glTF material and "
           "re-export)";
  }
  return {};
}

// Looks at the values in the binding as a whole, not at a single changed key.
std::string check_lit_material_keys(const NormalMapBinding3D& binding, uint8_t shading, std::string_view class_name) {
  if (shading == kBoardShadingPerPixel) return {};
  // The first match is named: specular 0.3 with wet_response 0.5 reports "specular". Zero counts
  // as unused, and roughness and normal_scale play no part because they do not make a draw need
  // per-pixel light here.
  const char* key = binding.texture            ? "normal_texture"
                    : binding.specular > 0.0f  ? "specular"
                    : binding.wet_response > 0 ? "wet_response"
                                               : nullptr;
  if (!key) return {};
  // Per-pixel shading has already returned, so what is not unshaded is described as flat.
  const std::string state = shading == kBoardShadingUnshaded ? "unshaded" : "shaded \"flat\"";
  const std::string fix = class_name == "MeshInstance3D"
                              ? "set unshaded = false first (or clear specular / wet_response)"
                              : "set shading = \"per_pixel\" first (or clear specular / wet_response; a "
                                "normal-mapped board stays per_pixel)";
  return std::string(class_name) + " '" + key + "' needs the draw lit per pixel, but it is " + state + ": " + fix;
}

// The atlas test precedes the size test, so `new_texture` is not looked at when `from_atlas` is
// set.
std::string check_board_normal_map(const std::string& node_name, const Texture* normal_map, const Texture* new_texture,
                                   bool from_atlas) {
  if (!normal_map) return {};
  if (from_atlas) {
    return "Sprite3D '" + node_name +
           "' has a normal map: an atlas sprite carries none (set .texture to a PNG the size of the normal map "
           "instead)";
  }
  // Clearing the texture (null) is accepted, and the null test must stay in front of the size
  // reads. A 32 x 32 normal map with a new 64 x 32 texture falls through to the message, which
  // gives both sizes.
  if (!new_texture || (new_texture->width == normal_map->width && new_texture->height == normal_map->height)) {
    return {};
  }
  return "Sprite3D '" + node_name + "' has a " + texture_size_text(*normal_map) + " normal map: the new texture is " +
         texture_size_text(*new_texture) + " (the board samples both with one uv; make the normal map from the same PNG)";
}

}  // namespace game
