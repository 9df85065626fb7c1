#pragma once
// The reader of a scene's `environment` block: the ambient light, the
// background, wetness, the background and ambient sources, the wind, and the
// fog, sky and screen-space effect blocks through their readers. Any finding
// keeps the whole block from taking effect; the keys that the chosen sources
// make pointless are reported separately, as warnings.
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"
#include "renderer/render3d/environment_settings.h"

namespace game {

// Resets `out` to the defaults, then reads document["environment"]. True
// when the document has no such key (or is no object) or the block added no
// finding to `diags`.
bool parse_environment(const nlohmann::json& document, EnvironmentSettings& out, std::vector<Scene3DDiag>& diags);

// Reads `environment.wind` over `wind` (no reset: the defaults come from the
// caller).
void parse_environment_wind(const nlohmann::json& value, WindSettings& wind, std::vector<Scene3DDiag>& diags);

// "background_mode" or "ambient_source" of the environment object: "sky" or
// "color". True when it appended nothing.
bool read_environment_source_mode(const nlohmann::json& environment, const char* key, bool has_sky,
                                  EnvironmentSourceMode& mode, std::vector<Scene3DDiag>& diags);

// The keys that the finished record's sources make pointless (a colour
// under a sky, blurriness without a drawn sky). The caller logs them as
// warnings; they never fail a load.
std::vector<Scene3DDiag> check_environment_unused_keys(const nlohmann::json& document,
                                                       const EnvironmentSettings& environment);

}  // namespace game
