/*
 * Reads the lighting keys of a scene's JSON node into the node object: shading, shadow casting,
 * render layers and light masks. The readers share one pattern: an absent key keeps the current
 * value and returns true, while a bad or misplaced one fills `diag` and returns false.
 * read_mask_key does the integer work for the three masks, with a predicate setting the limit.
 * parse_render_layers goes by the node's runtime type to decide which keys it may carry.
 */
#include "scene3d/meshes/render_layer_keys_3d.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "scene/nodes3d/geometry_instance_3d.h"
#include "scene3d/lighting/light_3d.h"
#include "scene3d/lighting/light_keys_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/boards/sprite_3d.h"

namespace game {

namespace {

using Json = nlohmann::json;

constexpr const char* kLayersExpected =
    "an integer in [0, 1048575]: a bit mask of the 20 render layers the node is in (bit 0 = layer 1; godot "
    "VisualInstance3D.layers, default 1)";
constexpr const char* kLightMaskExpected =
    "an integer in [0, 4294967295]: a bit mask of render layers (bit 0 = layer 1; godot's default 4294967295 = "
    "every layer)";
constexpr const char* kFogEnergyExpected =
    "a number >= 0 (x the light's in-scatter in the volumetric fog: 1 = default, 0 = no halo; godot "
    "light_volumetric_fog_energy)";

// Used only to refuse these keys on nodes that are not lights. A new light key needs an entry here
// and its own read in the light branch of parse_render_layers.
constexpr const char* kLightKeys[] = {"light_cull_mask", "shadow_caster_mask", "light_volumetric_fog_energy"};

bool has_key(const Json& d, const char* key) { return d.is_object() && d.contains(key); }

}  // namespace

bool is_u32_mask_value(double value) { return is_whole_number_in_range(value, 4294967295.0); }
bool is_render_layer_mask_value(double value) { return is_whole_number_in_range(value, 1048575.0); }

bool read_mask_key(const Json& d, const char* key, bool (*accepts)(double), const std::string& expected,
                   uint32_t& out, Scene3DDiag& diag) {
  if (!d.is_object()) return true;
  const auto it = d.find(key);
  if (it == d.end()) return true;
  if (it->is_number_integer()) {
    // Unsigned values are fetched as uint64_t because those above the int64_t maximum would turn
    // negative. Double holds every integer up to 2^53 exactly, far above both limits, so rounding
    // cannot bring a large value into range. A mask of 5 sets bits 0 and 2, layers 1 and 3.
    const double value = it->is_number_unsigned() ? static_cast<double>(it->get<uint64_t>())
                                                  : static_cast<double>(it->get<int64_t>());
    if (accepts(value)) {
      out = static_cast<uint32_t>(static_cast<uint64_t>(value));
      return true;
    }
  }
  make_invalid_value_diag(diag, d, key, expected);
  return false;
}

bool parse_cast_shadow(const Json& d, uint8_t& out, Scene3DDiag& diag) {
  static const std::vector<std::string> kNames = {"off", "on"};
  int32_t index = 0;
  switch (json_read_enum(d, "cast_shadow", kNames, &index)) {
    case kJsonRead: out = static_cast<uint8_t>(index); return true;
    case kJsonInvalid: make_invalid_value_diag(diag, d, "cast_shadow", "\"on\" | \"off\""); return false;
    default: return true;
  }
}

bool parse_shading_mode(const Json& d, Sprite3D& sprite, Scene3DDiag& diag) {
  static const std::vector<std::string> kNames = {"unshaded", "flat", "per_pixel"};
  int32_t index = 0;
  switch (json_read_enum(d, "shading", kNames, &index)) {
    // The position in kNames is the stored number: unshaded 0, flat 1, per_pixel 2, so reordering
    // the list changes what is stored. It is written before cast_shadow is read, and stays if that
    // key is then refused.
    case kJsonRead: sprite.board.shading = static_cast<uint8_t>(index); break;
    case kJsonInvalid:
      make_invalid_value_diag(diag, d, "shading", "\"unshaded\" | \"flat\" | \"per_pixel\"");
      return false;
    default: break;
  }
  return parse_cast_shadow(d, sprite.cast_shadow, diag);
}

bool check_mesh_shading_key(const Json& d, MeshInstance3D& node, Scene3DDiag& diag) {
  // Presence alone is enough for the refusal; even a mode name that a board accepts is refused
  // here.
  if (has_key(d, "shading")) {
    // A multimesh is named as the mesh it draws.
    make_unsupported_key_diag(diag, "shading", "MeshInstance3D",
                              "a mesh is lit per pixel (flat is the Sprite3D board's mode)",
                              "remove it; \"material\": {\"unshaded\": true} turns lighting off");
    return false;
  }
  return parse_cast_shadow(d, node.material.cast_shadow, diag);
}

bool parse_render_layers(const Json& d, Node3D& node, const std::string& class_name, Scene3DDiag& diag) {
  if (!d.is_object()) return true;
  if (d.contains("layers")) {
    // The cast, not class_name, decides whether the node has layers; class_name only goes into the
    // message. A light that is not a RenderLayers3D is refused here before its own keys are read.
    auto* layers = dynamic_cast<RenderLayers3D*>(&node);
    if (layers == nullptr) {
      make_scene3d_diag(diag, "scene3d.layers.unsupported", "layers",
                        "'layers' is not a " + class_name +
                            " property: only the lit 3D drawables are in render layers (MeshInstance3D, "
                            "MultiMeshInstance3D, Sprite3D, AnimatedSprite3D, GridMap, Terrain3D, WaterSurface3D, "
                            "Particles3D)",
                        "remove it (a light's light_cull_mask picks the drawables it lights by their layers; a "
                        "Trail3D is unshaded and a Decal is not lit)");
      return false;
    }
    uint32_t mask = layers->render_layers;
    if (!read_mask_key(d, "layers", is_render_layer_mask_value, kLayersExpected, mask, diag)) return false;
    layers->render_layers = mask;
  }
  if (auto* light = dynamic_cast<Light3D*>(&node)) {
    // Read into copies: the light keeps its masks unless every key passed.
    uint32_t cull = light->light_cull_mask;
    // A good light_cull_mask followed by a fog energy of -1 returns false with the light's old
    // cull mask still in place, since the three fields are assigned together at the end.
    uint32_t casters = light->shadow_caster_mask;
    float fog_energy = light->light_volumetric_fog_energy;
    if (!read_mask_key(d, "light_cull_mask", is_u32_mask_value, kLightMaskExpected, cull, diag) ||
        !read_mask_key(d, "shadow_caster_mask", is_u32_mask_value, kLightMaskExpected, casters, diag)) {
      return false;
    }
    if (json_read_float_in_range(d, "light_volumetric_fog_energy", &fog_energy, 0.0f, 10000.0f) == kJsonInvalid) {
      make_invalid_value_diag(diag, d, "light_volumetric_fog_energy", kFogEnergyExpected);
      return false;
    }
    light->light_cull_mask = cull;
    light->shadow_caster_mask = casters;
    light->light_volumetric_fog_energy = fog_energy;
    return true;
  }
  // Lights have returned by now, so this loop sees other nodes only. It reports the first key in
  // kLightKeys order, whatever the order in the scene.
  for (const char* key : kLightKeys) {
    if (!d.contains(key)) continue;
    make_unsupported_key_diag(diag, key, class_name,
                              "it is a light's (DirectionalLight3D / OmniLight3D / SpotLight3D)",
                              "remove it; to keep a light off this node, give the node `layers` and the light a "
                              "light_cull_mask without them");
    return false;
  }
  return true;
}

}  // namespace game
