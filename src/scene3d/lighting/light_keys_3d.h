#pragma once
// The scene keys of the light nodes. Keys that belong to another kind of
// light are refused with the reason and what to use instead; the first
// problem fills the diagnostic and ends the read (the builder then drops the
// node). Absent keys keep the constructor's values.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"

namespace game {

class DirectionalLight3D;
class Light3D;

bool parse_light_properties(const nlohmann::json& d, Light3D& light, Scene3DDiag& diag);
// The sun's cascade keys; the splits are stored only when all three fit.
bool parse_directional_shadow_keys(const nlohmann::json& d, DirectionalLight3D& light, Scene3DDiag& diag);
// A number in [min, max] into `out`; absent or read is true, anything else
// the ".invalid" diagnostic with `expected`.
bool read_light_number(const nlohmann::json& d, const char* key, float& out, float min, float max,
                       const char* expected, Scene3DDiag& diag);

// code "scene3d.<key>.unsupported", detail "'<key>' is not a <class_name>
// property: <why>", fix <fix>.
Scene3DDiag& make_unsupported_key_diag(Scene3DDiag& out, const std::string& key, const std::string& class_name,
                                       const std::string& why, const std::string& fix);

}  // namespace game
