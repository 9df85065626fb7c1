#pragma once
// The `sky` block of a scene's environment.
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"
#include "renderer/render3d/sky_settings.h"

namespace game {

// Reads environment.sky into `out`; true when it appended no finding.
bool parse_sky_block(const nlohmann::json& value, SkySettings& out, std::vector<Scene3DDiag>& diags);

}  // namespace game
