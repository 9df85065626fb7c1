#pragma once
// The `rendering` section of project.json: the strict reader, its option
// parsers and names, and the process-wide project shading model.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "core/config_diagnostic.h"
#include "renderer/rendering_config.h"

namespace game {

// Fills `out` from root["rendering"], appending a diagnostic for every
// problem; on any finding the whole record returns to its defaults and the
// result is false. No `rendering` member (or a root that is no object): true.
bool read_rendering_settings(const nlohmann::json& root, RenderSettings& out, ConfigDiagnostics& diagnostics);
// The "mesh_lod" member of the rendering object: its threshold (1 px by
// default and after any finding); false when a diagnostic was added.
bool read_mesh_lod_settings(const nlohmann::json& rendering, float& threshold, ConfigDiagnostics& diagnostics);
// Warnings about the post block (printed by start-up after a good read).
ConfigDiagnostics validate_post_settings(const nlohmann::json& root);

std::optional<bool> parse_on_off(std::string_view text);
std::optional<int32_t> parse_hdr_output(std::string_view text);
std::optional<uint8_t> parse_tonemap_operator(std::string_view text);
std::optional<float> parse_exposure_arg(std::string_view text);
std::optional<uint32_t> parse_msaa_mode(std::string_view text);
std::optional<uint8_t> parse_screen_space_aa(std::string_view text);
std::optional<uint32_t> parse_texture_filter(std::string_view text);

const char* lights_mode_name(LightsMode mode);
const char* msaa_mode_name(uint32_t samples);
const char* screen_space_aa_name(uint8_t mode);

ShadingModel project_shading_model();
void set_project_shading_model(ShadingModel model);

// printf "%f", trailing zeros and a trailing point removed (50, 0.1, 10000).
std::string format_config_number(double value);

}  // namespace game
