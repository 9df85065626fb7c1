#pragma once
// The "blend_spaces" key of an AnimationPlayer3D: each entry becomes one
// declaration of the player, checked for its form (and, on a plane, for its
// triangles) as it is read. The first problem ends the read; entries read
// before it stay declared.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"

namespace game {

class AnimationPlayer3D;

bool read_blend_spaces_json(const nlohmann::json& object, AnimationPlayer3D& player, Scene3DDiag& out);

// Code "scene3d.blend_spaces.invalid", key "blend_spaces", detail "'<path>'
// <text>"; always false.
bool blend_space_invalid_diag(Scene3DDiag& out, const std::string& path, const std::string& text,
                              const std::string& fix);

// " (<hint>)" for a key other engines use in their blend spaces, else the
// vocabulary hint of a node key in parentheses, else empty.
std::string blend_space_key_hint(const std::string& key);

}  // namespace game
