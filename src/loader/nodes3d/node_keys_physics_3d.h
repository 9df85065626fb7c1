#pragma once
// The scene keys of the nine 3D physics node types: construction with each
// class's defaults, the body keys every body shares, the check of a body's
// declared shape children, and the CharacterBody3D, RigidBody3D, RayCast3D
// and joint keys. Loading only stores settings: the bodies and joints are
// made in the physics world when the nodes enter the tree.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"
#include "loader/nodes3d/collision_shape_keys_3d.h"

namespace game {

class CharacterBody3D;
class Joint3D;
class Node3D;
class PhysicsCollisionObject3D;
class RayCast3D;
class RigidBody3D;

// Exactly the nine class names, case-sensitive.
bool is_physics_node_3d_type(std::string_view type);
// Null for any other type.
std::unique_ptr<Node3D> make_physics_node_3d(std::string_view type, const std::string& name);

// The physics family reader: false refuses the node, with `error` filled.
// Warnings never refuse it; each is logged as one JSON line naming the node
// and the scene file.
bool read_physics_node_3d(const nlohmann::json& d, Node3D& node, const std::string& scene_path,
                          const std::string& node_name, Scene3DDiag& error, const MeshResolver3D* resolver);
// The same dispatch, with the warnings appended to `warnings` instead.
bool read_physics_keys_3d(const nlohmann::json& d, Node3D& node, Scene3DDiag& error,
                          std::vector<Scene3DDiag>& warnings, const MeshResolver3D* resolver);

// "collision_layer", "collision_mask", "physics_material"; a top-level
// "friction" is refused.
bool read_body_keys_3d(const nlohmann::json& d, PhysicsCollisionObject3D& body, Scene3DDiag& error);
// Looks at the declared children only: a trimesh under a body that takes
// convex shapes is an error, no shape child at all a warning.
bool check_body_shapes_3d(const nlohmann::json& d, const PhysicsCollisionObject3D& body, Scene3DDiag& error,
                          std::vector<Scene3DDiag>& warnings);
bool read_character_body_keys_3d(const nlohmann::json& d, CharacterBody3D& body, Scene3DDiag& error);

// "node_a", "node_b" and the hinge's "angular_limit" or the slider's "linear_limit".
bool read_joint_keys_3d(const nlohmann::json& d, Joint3D& joint, Scene3DDiag& error);
bool read_raycast_keys_3d(const nlohmann::json& d, RayCast3D& ray, Scene3DDiag& error);
// The dynamics record is pushed once all its keys passed; the velocities follow.
bool read_rigid_body_keys_3d(const nlohmann::json& d, RigidBody3D& body, Scene3DDiag& error);

}  // namespace game
