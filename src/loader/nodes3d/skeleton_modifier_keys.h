#pragma once
// The scene keys of the pose modifiers (TwoBoneIK3D, LookAtModifier3D,
// AlignUpModifier3D): the base keys first, then the class's own. The first
// problem fills one diagnostic and stops; the reader prints nothing.
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"

namespace game {

class Node;
class Node3D;

bool is_skeleton_modifier_type(std::string_view type);
// A modifier of that class with its defaults, else null.
std::unique_ptr<Node3D> create_skeleton_modifier(std::string_view type, const std::string& name);
// True for a node that is no skeleton modifier (nothing read).
bool read_skeleton_modifier_keys(const nlohmann::json& d, Node& node, Scene3DDiag& diag);

// Shared readers of one key.
bool read_required_name_key(const nlohmann::json& d, const char* key, std::string& field, Scene3DDiag& diag,
                            const char* class_name, const std::string& expected);
bool read_node_path_key(const nlohmann::json& d, const char* key, std::string& field, Scene3DDiag& diag,
                        const std::string& expected);
// Degrees in the scene, radians in the field; the default shown is the
// field's current value in degrees.
bool read_angle_degrees_key(const nlohmann::json& d, const char* key, float& radians, int max_degrees,
                            Scene3DDiag& diag);
bool read_damp_threshold_key(const nlohmann::json& d, const char* key, float& field, Scene3DDiag& diag);

}  // namespace game
