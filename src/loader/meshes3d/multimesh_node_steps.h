#pragma once
// The MultiMeshInstance3D step of the 3D node factory, after the mesh steps
// gave the node its mesh and material: the multimesh keys, the static-mesh
// check, the distance levels with their glTF meshes, each rule's density
// map, and the hand-over to the node with the loader its scatter job uses.
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"

namespace game {

class MultiMeshInstance3D;
class SceneLoader;
struct MeshAsset3D;

bool parse_multimesh_instance(SceneLoader& loader, const nlohmann::json& d, MultiMeshInstance3D& node,
                              const std::string& scene_path, const std::string& node_name, Scene3DDiag& diag);
// True (refused, `diag` filled) when the mesh is set and carries a skin.
bool check_static_mesh(Scene3DDiag& diag, const std::shared_ptr<const MeshAsset3D>& mesh, const std::string& key);
// True when a density map of width x height fits 1 .. 8192 per side;
// otherwise `diag` holds the per-side message for `path` under `key`.
bool check_density_map_size(const std::string& path, int64_t width, int64_t height, const std::string& key,
                            Scene3DDiag& diag);

}  // namespace game
