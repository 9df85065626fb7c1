#pragma once
// The Terrain3D branch of the 3D family reader: the node's material
// resolved, its keys read, its height data loaded, its material's textures
// and its terrain layers built. False with one diagnostic; the node is then
// dropped.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"

namespace game {

class SceneLoader;
class Terrain3D;

bool load_terrain_node_3d(SceneLoader& loader, const nlohmann::json& descriptor, Terrain3D& node,
                          const std::string& scene_path, const std::string& node_name, Scene3DDiag& diag);

}  // namespace game
