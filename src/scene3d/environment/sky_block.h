#pragma once
// The `sky` block of a scene's environment: a panorama, a procedural sky or
// an atmosphere (whose keys and cloud layer are read in atmosphere_block.h),
// and the header check of the panorama file once the block was accepted.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"
#include "renderer/render3d/sky/sky_settings.h"

namespace game {

// Reads environment.sky into `out`; true when it appended no finding. All or
// nothing: any finding leaves `out` at its defaults (type none).
bool parse_sky_block(const nlohmann::json& value, SkySettings& out, std::vector<Scene3DDiag>& diags);

// Checks the panorama file's header and size; `bytes` is null when the file
// could not be read. `path` is the normalised path the message shows. On
// false `diag` explains why. No pixel is decoded: the renderer does that.
bool load_sky_panorama(const std::vector<uint8_t>* bytes, const std::string& path, Scene3DDiag& diag);

// Every field, the strings and the atmosphere with its cloud layer.
inline void copy_sky_settings(SkySettings& to, const SkySettings& from) { to = from; }

}  // namespace game
