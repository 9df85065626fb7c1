#pragma once
// The `ssao` (ground-truth ambient occlusion) and `contact_shadow` (short
// screen-space shadows of the sun) blocks of a scene's environment.
// Declaring a block turns its effect on; "enabled": false keeps it off. All
// or nothing: any finding returns the record to its defaults, off.
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"
#include "renderer/render3d/environment_settings.h"

namespace game {

// True when the block appended no finding.
bool parse_ssao_block(const nlohmann::json& value, SsaoSettings& out, std::vector<Scene3DDiag>& diags);
bool parse_contact_shadow_block(const nlohmann::json& value, ContactShadowSettings& out,
                                std::vector<Scene3DDiag>& diags);

// The shared first half of both: the object check, the key list (with the
// vocabulary hints of `hint_context`) and "enabled", which starts true.
// False when the value is not an object.
bool read_effect_object(const nlohmann::json& value, std::string_view block, std::string_view hint_context,
                        std::span<const std::string_view> keys, const char* object_fix, bool& enabled,
                        std::vector<Scene3DDiag>& diags);

// One ranged number of the block; absent or invalid keeps the field.
void read_effect_number(const nlohmann::json& value, std::string_view block, const char* key, float min, float max,
                        const char* help, float& field, std::vector<Scene3DDiag>& diags);

}  // namespace game
