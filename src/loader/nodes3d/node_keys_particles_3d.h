#pragma once
// The Particles3D step of the 3D node factory: the three keys a 3D emitter
// does not take refused, its node keys read, and its resource loaded. A
// missing or mismatched resource is logged by the resource loader and the
// node is still built; a wrong node key fails the node.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"

namespace game {

class Particles3D;
class SceneLoader;

bool read_particles3d_keys(SceneLoader& loader, const nlohmann::json& d, Particles3D& node,
                           const std::string& node_path, const std::string& scene_path, Scene3DDiag& diag);

}  // namespace game
