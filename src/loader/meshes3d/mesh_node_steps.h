#pragma once
// The mesh steps of the 3D node factory for MeshInstance3D and
// MultiMeshInstance3D: the `mesh` value into the node's glTF mesh or
// primitive, the node-level key checks, the `material` value (inline, a
// material file or "$extends") with its textures loaded and pinned, then the
// material overrides. The first problem fills `diag` and gives false.
#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"

namespace game {

class MeshInstance3D;
class SceneLoader;

bool run_mesh_node_steps(SceneLoader& loader, const nlohmann::json& d, MeshInstance3D& node, bool is_multimesh,
                         Scene3DDiag& diag);

}  // namespace game
