#pragma once
// How a drawable takes part in lighting, as a scene sets it: a board's
// shading, a board's or mesh's shadow, the render layers a drawable is in
// and the masks a light picks them with. Each reader stops at the first
// problem with the diagnostic filled; a refused key never changes a field.
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/math/whole_number.h"
#include "core/scene3d_diag.h"

namespace game {

class MeshInstance3D;
class Node3D;
class Sprite3D;

// Any 32-bit mask: whole in [0, 4294967295].
bool is_u32_mask_value(double value);
// A mask of the 20 render layers: whole in [0, 1048575].
bool is_render_layer_mask_value(double value);

// `key` as a JSON integer (a number written with a fraction or exponent is
// refused even when whole) passing `accepts`, into `out`. Absent: true with
// `out` untouched; anything else the ".invalid" diagnostic with `expected`.
bool read_mask_key(const nlohmann::json& d, const char* key, bool (*accepts)(double), const std::string& expected,
                   uint32_t& out, Scene3DDiag& diag);

// "cast_shadow": "off" 0 | "on" 1 into `out`.
bool parse_cast_shadow(const nlohmann::json& d, uint8_t& out, Scene3DDiag& diag);

// A board's "shading" ("unshaded" | "flat" | "per_pixel"), then its
// "cast_shadow".
bool parse_shading_mode(const nlohmann::json& d, Sprite3D& sprite, Scene3DDiag& diag);
// Meshes are lit per pixel: "shading" is refused, then "cast_shadow" is read
// into the node's material.
bool check_mesh_shading_key(const nlohmann::json& d, MeshInstance3D& node, Scene3DDiag& diag);

// "layers" on the lit drawables; "light_cull_mask", "shadow_caster_mask" and
// "light_volumetric_fog_energy" on lights. Any other node refuses them.
// `class_name` is the type as the scene writes it, for messages.
bool parse_render_layers(const nlohmann::json& d, Node3D& node, const std::string& class_name, Scene3DDiag& diag);

}  // namespace game
