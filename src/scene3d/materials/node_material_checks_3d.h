#pragma once
// Which 3D class takes which material and draw keys at node level. A board
// (Sprite3D, AnimatedSprite3D) reads its lit and draw keys on the node; a
// mesh takes its material keys only inside `material` and, of the draw
// keys, only `sway` and `extra_cull_margin`; a GridMap or Terrain3D takes
// them in its own materials; every other node takes none (a WaterSurface3D's
// `roughness` and a Decal's `emission_energy` are their own keys). Each
// build-time check stops at the first key and fills one diagnostic whose fix
// says where the key belongs. The run-time checks give the message a script
// setter raises (empty: the change is allowed).
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/math/vec2.h"
#include "core/scene3d_diag.h"
#include "renderer/render3d/draw_record_3d.h"
#include "renderer/rendering_config.h"
#include "scene3d/materials/material_spec_3d.h"
#include "scene3d/materials/surface_textures_3d.h"

namespace game {

class MeshInstance3D;
struct Texture;

inline constexpr std::array<std::string_view, 5> LIT_SURFACE_KEYS = {"normal_texture", "normal_scale", "specular",
                                                                     "roughness", "wet_response"};
inline constexpr std::array<std::string_view, 7> PBR_SURFACE_KEYS = {
    "metallic", "metallic_roughness_texture", "emission", "emission_energy", "emission_texture", "ao_texture",
    "ao_strength"};
inline constexpr std::array<std::string_view, 6> SPRITE_MESH_DRAW_KEYS = {
    "blend_mode", "uv_offset", "uv_scroll", "sway", "disable_fog", "extra_cull_margin"};

// A board's shading: 0 unshaded, 1 flat (the default), 2 per_pixel.
inline constexpr uint8_t kBoardShadingUnshaded = 0;
inline constexpr uint8_t kBoardShadingFlat = 1;
inline constexpr uint8_t kBoardShadingPerPixel = 2;
const char* board_shading_name(uint8_t shading);

// The draw and lit values of a board that the node readers write; a
// Sprite3D holds one. Absent keys keep these values.
struct BoardSurface3D {
  uint32_t blend_mode = 0;  // 0 normal, 1 additive, 2 multiply, 3 screen
  Vec2 uv_offset{};
  Vec2 uv_scroll{};  // UV per second of game time
  SwaySettings3D sway{};
  bool disable_fog = false;
  uint8_t shading = kBoardShadingFlat;
  float normal_scale = 1.0f;
  float specular = 0.0f;
  float roughness = 0.5f;
  float wet_response = 0.0f;
};

// code "scene3d.<key>.unsupported", detail "'<key>' is not a <subject>
// property", fix as given.
Scene3DDiag& make_unsupported_key_diag(Scene3DDiag& out, std::string_view key, const std::string& subject,
                                       const std::string& fix);
// The refusal of a material key on a mesh node, sent into its `material`.
// Always false.
bool refuse_mesh_node_material_key(Scene3DDiag& diag, std::string_view key);
// "<width> x <height>" in texels.
std::string texture_size_text(const Texture& texture);

// Nodes that are neither board nor mesh: the first draw key present.
bool refuse_sprite_mesh_draw_keys(const nlohmann::json& d, const std::string& type, Scene3DDiag& diag);
// Nodes that are neither board nor mesh: the first lit or PBR key present (a
// WaterSurface3D's roughness passed over). A Decal's caller hands a copy
// without "emission_energy".
bool refuse_node_material_keys(const nlohmann::json& d, const std::string& type, Scene3DDiag& diag);

// MeshInstance3D and MultiMeshInstance3D: the board draw keys refused, then
// "extra_cull_margin" ([0, 16384] metres) and "sway" read into the node.
bool check_mesh_node_draw_keys(const nlohmann::json& d, MeshInstance3D& node, Scene3DDiag& diag);
// The first lit or PBR key at node level, sent into `material`.
bool check_mesh_node_material_keys(const nlohmann::json& d, Scene3DDiag& diag);

// "uv_offset", then "uv_scroll" into the board.
bool read_uv_motion_keys(const nlohmann::json& d, BoardSurface3D& board, Scene3DDiag& diag);
// "sway" through parse_sway when present; absent keeps `sway`.
bool read_sway_key(const nlohmann::json& d, SwaySettings3D& sway, Scene3DDiag& diag);

// Boards: "extra_cull_margin" refused, "blend_mode" (and its conflict with
// a cut-out "alpha_cut" / "transparent"), "disable_fog", the UV motion keys,
// "sway".
bool read_board_draw_keys(const nlohmann::json& d, BoardSurface3D& board, Scene3DDiag& diag);
// Boards: `out` takes the board's four lit values, the PBR keys are
// refused, the five lit keys are read from the node itself, and a lit-only
// key needs the board's shading per_pixel. `out` then goes to the normal
// map loader.
bool read_board_lit_keys(const nlohmann::json& d, const BoardSurface3D& board, LitSurfaceSpec3D& out,
                         Scene3DDiag& diag);

// What the board normal-map check looks at once the board is built.
struct BoardNormalMapView3D {
  const Texture* normal_map = nullptr;
  std::string sprite;  // the atlas sprite id; empty for a PNG board
  // Animations (of an AnimatedSprite3D) with a frame from an atlas sprite.
  std::vector<std::string> atlas_animations;
  const Texture* texture = nullptr;  // the sheet's texture, else the board's
};
// "scene3d.normal_texture.unsupported" for an atlas source (the sprite, then
// the first such animation by name), "scene3d.normal_texture.size_mismatch"
// when the normal map's size differs from the texture's.
bool check_board_normal_map_view(const BoardNormalMapView3D& view, Scene3DDiag& diag);

// Run-time checks of the script setters.
// Under "pbr" a mesh's "specular" is refused, and its "roughness" while it
// draws a glTF file.
std::string check_specular_vs_shading_model(const MeshInstance3D& node, std::string_view key, ShadingModel model);
// `shading`: 0 unshaded, 1 flat, 2 per_pixel; `class_name` "MeshInstance3D"
// or a board's.
std::string check_lit_material_keys(const NormalMapBinding3D& binding, uint8_t shading, std::string_view class_name);
// A board with a normal map taking a new texture (or none) or an atlas sprite.
std::string check_board_normal_map(const std::string& node_name, const Texture* normal_map,
                                   const Texture* new_texture, bool from_atlas);

}  // namespace game
