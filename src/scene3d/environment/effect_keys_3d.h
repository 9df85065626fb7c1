#pragma once
// Key readers the effect nodes share: the box size that every one of them
// takes, and the offending value as messages print it.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"

namespace game {

// json_read_vec3, then every component must be above 0: read only then, and
// invalid for any other present value (`out` untouched).
JsonReadResult json_read_box_size(const nlohmann::json& object, const char* key, Vec3d* out);

// A number key of a node in [min, max]: absent or read is true; a bad value
// fills "scene3d.<area>.<key>.invalid" with "a <type>'s '<key>' must be a
// number in [<min>, <max>], got <value>" and gives false.
bool read_node_number(const nlohmann::json& object, const char* key, float min, float max, const char* fix,
                      float& out, Scene3DDiag& diag, const char* type, const char* area);

// The member's value as compact JSON, or "(absent)".
std::string member_value_text(const nlohmann::json& object, const char* key);

}  // namespace game
