#pragma once
// The scene keys of the animation nodes. The readers only test the form of
// clip ids, library paths and bone names; they are resolved when the node
// becomes ready. A problem here fails the node: one diagnostic, false.
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"

namespace game {

class AnimationPlayer3D;
class Node3D;

// "AnimationPlayer3D" or "BoneAttachment3D" (exact case); null otherwise.
std::unique_ptr<Node3D> create_anim_node_3d(const std::string& type, const std::string& name);
// True at once for a node of another class.
bool read_animation_player_3d_json(const nlohmann::json& object, Node3D& node, Scene3DDiag& diag);
bool read_player_clips_json(const nlohmann::json& object, AnimationPlayer3D& player, Scene3DDiag& diag);
bool read_player_libraries_json(const nlohmann::json& object, AnimationPlayer3D& player, Scene3DDiag& diag);
// Absent: true, `out` unchanged; a non-empty string: stored; else the
// ".invalid" diagnostic of the key with `expected`.
bool read_nonempty_string_key(const nlohmann::json& object, const char* key, std::string& out, Scene3DDiag& diag,
                              const std::string& expected);

}  // namespace game
