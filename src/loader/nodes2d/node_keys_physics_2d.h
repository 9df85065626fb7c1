#pragma once
// The scene keys of the 2D physics nodes: a CollisionShape2D's "shape", the
// layer, mask and friction every body shares, then the RigidBody2D and the
// CharacterBody2D keys. Every key is optional and nothing here refuses a node.
#include <nlohmann/json.hpp>

namespace game {

class Node;
struct KeyTarget;

void apply_physics_2d_keys(Node& node, const nlohmann::json& d, const KeyTarget& t);

}  // namespace game
