/*
 * Checks a Particles3D descriptor and binds its particle resource to the node. Keys that do not
 * belong on this type are refused first, then the node's own keys are validated, and only then is
 * the resource loaded. The loader writes the resource into the node's system and returns the
 * texture through a binding, which is copied field by field into the node's draw texture.
 */
#include "loader/nodes3d/node_keys_particles_3d.h"

#include <nlohmann/json.hpp>

#include "loader/nodes2d/node_keys_particles_2d.h"
#include "loader/scene_loader.h"
#include "particles/particles_3d.h"

namespace game {

bool read_particles3d_keys(SceneLoader& loader, const nlohmann::json& d, Particles3D& node,
                           const std::string& node_path, const std::string& scene_path, Scene3DDiag& diag) {
  // The refused keys are tested by presence, so "above_ui": false fails as well.
  if (d.contains("above_ui")) {
    make_scene3d_diag(diag, "scene3d.above_ui.unsupported", "above_ui",
                      "'above_ui' composites a 2D emitter over the HTML UI; a Particles3D draws inside the 3D world "
                      "(depth-tested, fogged)",
                      "remove it (use a Particles2D with \"above_ui\": true for screen-space effects over the UI)");
    return false;
  }
  if (d.contains("sub_emitters")) {
    make_scene3d_diag(diag, "scene3d.sub_emitters.unsupported", "sub_emitters",
                      "a Particles3D has no sub emitters (docs/hd2d-look.md\u300c3D \u30d1\u30fc\u30c6\u30a3\u30af"
                      "\u30eb\u300d)",
                      "remove it; fire a second Particles3D from the script (burst) instead");
    return false;
  }
  if (d.contains("material")) {
    make_scene3d_diag(diag, "scene3d.material.unsupported", "material", "'material' is not a Particles3D property",
                      "the look lives in the resource (renderer.blend / shading / texture_sheet_animation)");
    return false;
  }
  // Stays empty when "particles" is absent, and the load below is still called with it. An empty
  // string written in the descriptor is an error instead.
  std::string path;
  if (const auto it = d.find("particles"); it != d.end()) {
    if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
      make_invalid_value_diag(diag, d, "particles", "a *.particles.json path (a \"dimension\": \"3d\" resource)");
      return false;
    }
    path = it->get<std::string>();
  }
  bool emitting = true;
  if (json_read_bool(d, "emitting", &emitting) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, "emitting", "true or false");
    return false;
  }
  // Read directly into the node, so its existing priority is the starting value. The other keys go
  // through locals first.
  if (json_read_int_in_range(d, "render_priority", &node.render_priority, -128, 127) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, "render_priority", "an integer in [-128, 127]");
    return false;
  }
  // The loader prints its own line for a missing or wrong resource; the node
  // is built either way.
  ParticleTextureBinding binding;
  loader.load_particles_resource(path, scene_path, node_path, true, node.system.resource, binding);
  node.particles_path = path;
  node.draw_texture.texture = binding.texture;
  // The region is stored as origin then size: x, y, width, height. Whoever reads the array depends
  // on that order.
  node.draw_texture.region[0] = binding.region.x;
  node.draw_texture.region[1] = binding.region.y;
  node.draw_texture.region[2] = binding.region.w;
  node.draw_texture.region[3] = binding.region.h;
  node.draw_texture.flags = binding.rotated ? kParticleTextureRotated : 0;
  node.draw_texture.source_offset = binding.source_offset;
  node.draw_texture.source_size = binding.source_size;
  // The node and its particle system each hold this switch; both are set from the same value so
  // that they start in agreement.
  node.emitting = emitting;
  node.system.emitting = emitting;
  return true;
}

}  // namespace game
