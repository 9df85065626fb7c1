#pragma once
// The scene keys of the spring-bone nodes: a SpringBoneSimulator3D with its
// chains ("settings") and the sphere, capsule and plane colliders under it.
// The first problem fills one diagnostic and stops; checks that need the
// skeleton or the tree wait for ready.
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"

namespace game {

class Node;
class Node3D;
struct SpringBoneSetting;
struct SpringJointConfig;
struct SpringJointParams;
class SpringBoneSimulator3D;

bool is_spring_bone_type(std::string_view type);
// A spring node of that class with its defaults, else null.
std::unique_ptr<Node3D> create_spring_bone_node(std::string_view type, const std::string& name);
// True for a node that is no spring node (nothing read).
bool read_spring_node_block(const nlohmann::json& d, Node& node, Scene3DDiag& diag);

bool read_spring_simulator_block(const nlohmann::json& d, SpringBoneSimulator3D& simulator, Scene3DDiag& diag);
bool read_spring_setting(const nlohmann::json& d, size_t index, SpringBoneSetting& setting, Scene3DDiag& diag);
bool read_spring_collision_block(const nlohmann::json& d, Node& node, Scene3DDiag& diag);

}  // namespace game
