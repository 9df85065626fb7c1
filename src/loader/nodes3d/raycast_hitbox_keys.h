#pragma once
// The scene keys of a RaycastHitbox3D: its points, the ray filter and the
// exclude paths (resolved when the node is ready).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/math/vec3d.h"
#include "core/scene3d_diag.h"

namespace game {

class Node;
class Node3D;

bool is_raycast_hitbox_type(std::string_view type);
// A hitbox with the defaults for "RaycastHitbox3D", else null.
std::unique_ptr<Node3D> create_raycast_hitbox(std::string_view type, const std::string& name);
// True when every key read well (or the node is no hitbox); on false `diag`
// holds the first problem and the node keeps what was read before it.
bool read_raycast_hitbox_keys(const nlohmann::json& d, Node& node, Scene3DDiag& diag);
// 1..64 arrays of three finite numbers, narrowed to single precision.
bool read_hitbox_points(const nlohmann::json& value, std::vector<Vec3d>& out, Scene3DDiag& diag);
Scene3DDiag make_points_diag(const std::string& detail);

}  // namespace game
