#pragma once
// The reader of the project's `rendering.volumetric_fog` block: the froxel
// grid's size across the screen and in depth, and whether the fog is
// blurred before its integration. What the fog looks like belongs to the
// scene's environment.volumetric_fog; this block only trades quality for cost.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "core/config_diagnostic.h"
#include "renderer/rendering_config.h"

namespace game {

class EffectSectionBlock;

// Fills `out` (defaults first) from rendering["volumetric_fog"]; false with
// the findings added and the defaults {64, 64, true} kept when refused.
bool read_volumetric_fog_settings(const nlohmann::json& rendering, Render3DSettings::VolumetricFog& out,
                                  ConfigDiagnostics& diagnostics);

// volume_size or volume_depth: an integer in [16, 128]; left alone when
// absent or refused.
void read_froxel_count(EffectSectionBlock& block, std::string_view key, int32_t& out);

}  // namespace game
