/*
 * Runs the physics layer lint from the tree's root and moves its findings to the caller's list,
 * tagging only JSON objects.
 */
#include "tools/scene_diagnostics.h"

#include "physics/physics_lint.h"
#include "scene/scene_tree.h"

namespace game {

void append_scene_diagnostics(const SceneTree& tree, const std::string& scene_path, std::vector<nlohmann::json>& out) {
  for (nlohmann::json& finding : run_physics_layer_lint(tree.root())) {
    if (finding.is_object()) finding["scene"] = scene_path;
    out.push_back(std::move(finding));
  }
}

}  // namespace game
