#pragma once
// A FogVolume adds local volumetric fog (or clears the environment's) in a
// box, ellipsoid, cone or cylinder centred on the node, or everywhere. It
// draws nothing itself: once a frame it hands the renderer one record.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"
#include "renderer/render3d/effect_records_3d.h"
#include "scene/nodes3d/node3d.h"

namespace game {

class FogVolume : public Node3D {
 public:
  explicit FogVolume(std::string name = {}) : Node3D(std::move(name)) {}
  // The node's fields with its global transform.
  void render_3d(Renderer& renderer) override;
  // The whole box through the global transform, whatever the shape; false
  // for a world volume.
  bool get_world_aabb(const WorldAabbContext* context, AABB& out) override;
  // Takes size, shape and the five material fields of a read record.
  void apply_settings(const FogVolumeSettings& settings);

  Vec3d size{2.0, 2.0, 2.0};
  FogVolumeShape shape = kFogVolumeBox;
  float density = 1.0f;
  Color albedo{1.0f, 1.0f, 1.0f, 1.0f};
  Color emission{0.0f, 0.0f, 0.0f, 1.0f};
  float height_falloff = 0.0f;
  float edge_fade = 0.1f;
};

// Reads "size", "shape" and "material" into `out` (its transform untouched);
// every other key of the node is left to others. False at the first problem.
bool parse_fog_volume(const nlohmann::json& object, FogVolumeSettings& out, Scene3DDiag& diag);

}  // namespace game
