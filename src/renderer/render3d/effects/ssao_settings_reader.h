#pragma once
// The reader of the project's `rendering.ssao` block: the occlusion's
// quality, its denoise passes and the view depths over which it fades out.
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "core/config_diagnostic.h"
#include "renderer/rendering_config.h"

namespace game {

// Fills `out` (defaults first) from rendering["ssao"]; false with the
// findings added and the defaults kept when the block is refused.
bool read_ssao_settings(const nlohmann::json& rendering, Render3DSettings::Ssao& out, ConfigDiagnostics& diagnostics);

// One of the two fade-out depths of the "ssao" object: a finite number of
// metres in [0, 1000000]; left alone when absent or refused.
void read_ssao_distance(const nlohmann::json& ssao, std::string_view key, float& out, ConfigDiagnostics& diagnostics);

}  // namespace game
