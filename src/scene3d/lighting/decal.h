#pragma once
// A Decal projects albedo, normal, ORM and emission images along its box's
// -Y onto the lit opaque meshes inside the box. It draws nothing itself:
// once a frame it hands the renderer one record holding its image shares.
#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"
#include "renderer/render3d/effect_records_3d.h"
#include "scene/nodes3d/node3d.h"

namespace game {

struct TweenValue;

// A decal's keys, its image paths and the images loaded for them: the frame
// record's fields (its transform unused here), then the four paths.
struct DecalSettings : DecalRecord3D {
  std::string texture_albedo;
  std::string texture_normal;
  std::string texture_orm;
  std::string texture_emission;

  // The path field of a slot.
  std::string& texture_path(DecalTextureSlot slot);
};

// The key name of a slot in messages: "texture_albedo", "texture_normal",
// "texture_orm", "texture_emission".
const char* decal_slot_key(DecalTextureSlot slot);

class Decal : public Node3D {
 public:
  explicit Decal(std::string name = {}) : Node3D(std::move(name)) {}
  void render_3d(Renderer& renderer) override;
  // The box of the eight corners through the global transform; always true.
  bool get_world_aabb(const WorldAabbContext* context, AABB& out) override;

  // Each stores the value and returns true when it is finite and in range
  // ([0, 1], [0, 16]; the colour only finite); otherwise nothing changes.
  bool set_albedo_mix(float value);
  bool set_emission_energy(float value);
  bool set_modulate(const Color& value);

  DecalSettings settings{};
};

// Resets `out` (no images, empty paths) and reads the node's keys; loads no
// image. False at the first problem, with `diag` filled.
bool parse_decal(const nlohmann::json& object, DecalSettings& out, Scene3DDiag& diag);
// A number key in [min, max]: absent or read is true, a bad value fills
// "scene3d.decal.<key>.invalid".
bool read_decal_number(const nlohmann::json& object, const char* key, float min, float max, const char* fix,
                       float& out, Scene3DDiag& diag);
// Absent is true; a non-empty string is stored; anything else (the empty
// string too) fills "scene3d.decal.<key>.invalid".
bool read_decal_texture_path(const nlohmann::json& object, const char* key, std::string& out, Scene3DDiag& diag);

// The tween rows of a decal: 540 modulate, 541 albedo_mix, 542
// emission_energy. False for another node or id.
bool read_decal_tween_property(Node& node, uint16_t property_id, TweenValue& out);
bool write_decal_tween_property(Node& node, uint16_t property_id, const TweenValue& value);

}  // namespace game
