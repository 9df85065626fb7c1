#pragma once
// A scene's "world" key: the manifest it names is read, checked and kept
// pending on the loader until the scene's nodes are built.
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace game {

class SceneLoader;

// Drops any world of the previous scene first. True when the scene has no
// "world" key or its manifest was read without a finding; every finding is
// one JSON line naming the file it is about.
bool read_world_scene_key(SceneLoader& loader, const nlohmann::ordered_json& scene, const std::string& scene_path);

}  // namespace game
