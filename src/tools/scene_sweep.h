#pragma once
// --validate --all-scenes: every scene file under the project's scenes/
// folder (the start-up scene aside) is loaded into a scratch tree, and each
// one that cannot be listed, read, parsed or loaded is reported.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {

class SceneLoader;
struct ValidateLogCapture;

// True when no step of the sweep failed. Tags the captured diagnostics with
// the scene they came from; the sweep's own findings go to `sweep`, the
// physics lint of each loaded scene to `scene_lint`.
bool validate_all_scenes(SceneLoader& loader, const std::string& project_root, const std::string& startup_scene,
                         ValidateLogCapture& capture, std::vector<nlohmann::json>& sweep,
                         std::vector<nlohmann::json>& scene_lint);

}  // namespace game
