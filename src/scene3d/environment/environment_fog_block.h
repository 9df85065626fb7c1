#pragma once
// The `fog` block of a scene's environment: depth or exponential distance
// fog and the height fog. Declaring the block turns the fog on; "enabled":
// false keeps it declared but off. All or nothing: any finding returns the
// fog to its defaults, off.
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"
#include "renderer/render3d/environment_settings.h"

namespace game {

// True when reading appended no finding.
bool parse_environment_fog(const nlohmann::json& value, EnvironmentFogSettings& out, std::vector<Scene3DDiag>& diags);

// The invalid-value finding of fog key `key`, with its expected text.
void push_fog_field_diag(const nlohmann::json& fog, const char* key, const char* expected,
                         std::vector<Scene3DDiag>& diags);

}  // namespace game
