#pragma once
// The reader of the project's `rendering.screen_space_reflection` block:
// whether the reflection traces at half resolution. The reflection itself
// (on, steps, fades) is the scene's environment.ssr.
#include <nlohmann/json_fwd.hpp>

#include "core/config_diagnostic.h"
#include "renderer/rendering_config.h"

namespace game {

// Fills `out` (half_size true first) from rendering["screen_space_reflection"];
// false with the findings added and the default kept when the block is refused.
bool read_ssr_settings(const nlohmann::json& rendering, Render3DSettings::ScreenSpaceReflection& out,
                       ConfigDiagnostics& diagnostics);

}  // namespace game
