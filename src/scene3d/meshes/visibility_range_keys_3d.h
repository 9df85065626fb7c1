#pragma once
// A drawable's band of camera distances and the visibility parent (the HLOD
// proxy) that a node or a group names, as a scene writes them; and the load
// check that every named parent resolves to a drawable without a loop.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"

namespace game {

class Node;
class Node3D;

// "visibility_parent" on any 3D node; "lod_bias" and the range keys on the
// drawables (a MultiMeshInstance3D stops after lod_bias: its range keys are
// per instance). Any other node refuses them. `class_name` is the type as
// the scene writes it, for messages.
bool parse_visibility_range(const nlohmann::json& d, Node3D& node, const std::string& class_name, Scene3DDiag& diag);

// Visits every node under `roots` (already in the tree) that names a
// visibility parent and logs one error line with "scene" per problem (the
// node itself, a loop, a path to nothing or to a node that cannot be a
// proxy). The walk goes on past problems; false when any line was logged.
bool resolve_visibility_parents(const std::vector<Node*>& roots, const std::string& scene_path);

}  // namespace game
