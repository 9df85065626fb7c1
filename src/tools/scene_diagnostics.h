#pragma once
// What --validate finds in a loaded scene tree beyond the log: the physics
// layer lint, each finding tagged with the scene it belongs to.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {

class SceneTree;

// Appends the lint's findings over `tree`, each with "scene" = `scene_path`.
void append_scene_diagnostics(const SceneTree& tree, const std::string& scene_path, std::vector<nlohmann::json>& out);

}  // namespace game
