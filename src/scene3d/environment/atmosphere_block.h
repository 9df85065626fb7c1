#pragma once
// The atmosphere sky's keys (flat in environment.sky) and its cloud layer
// object, and the header check of the cloud map file.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"
#include "renderer/render3d/sky/sky_settings.h"

namespace game {

// Reads the atmosphere keys of the sky block, then its "cloud_layer". Valid
// values are stored, refused ones keep the default and append a finding.
void parse_atmosphere_keys(const nlohmann::json& sky, AtmosphereSettings& out, std::vector<Scene3DDiag>& diags);

// Reads "cloud_layer"; `atmosphere_height` (km) bounds the layer's top.
// `out` is declared once the value is an object.
void parse_cloud_layer_block(const nlohmann::json& value, float atmosphere_height, CloudLayerSettings& out,
                             std::vector<Scene3DDiag>& diags);

// Checks the cloud map file's header and size (no pixel is decoded: the
// renderer does that); `bytes` is null when the file could not be read. On
// false `diag` explains why.
bool load_sky_cloud_layer(const std::vector<uint8_t>* bytes, const std::string& path, Scene3DDiag& diag);

// At least 4 characters, the last four ".png" in any case.
bool has_png_extension(const std::string& path);

inline void copy_cloud_layer_settings(CloudLayerSettings& to, const CloudLayerSettings& from) { to = from; }

}  // namespace game
