#pragma once
// A Camera3D descriptor's own keys: the projection, the clip planes, the
// "current" wish and the "follow" rig. Every problem fills the diagnostic
// and gives false; the 3D factory then fails the camera.
#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"

namespace game {

class Camera3D;

// The camera keys in their fixed order, then the far/near check and the
// follow block. `current` is set when the descriptor says "current": true.
bool read_camera_3d_keys(const nlohmann::json& d, Camera3D& camera, bool& current, Scene3DDiag& diag);

// True when "follow" is absent (nothing written) or valid (every follow
// field written together); false with `diag` filled otherwise, the camera
// left untouched.
bool parse_camera_follow(const nlohmann::json& d, Camera3D& camera, Scene3DDiag& diag);

// Fills `diag` with code "scene3d.follow.invalid", the key, the detail and
// the follow fix; always false.
bool fail_follow(Scene3DDiag& diag, std::string key, std::string detail);

}  // namespace game
