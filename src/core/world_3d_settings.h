#pragma once
// The `world_3d` section of project.json and the process-wide 3D scale it
// sets: texels of a Sprite3D texture per metre (a 32-pixel tile is 1 m).
#include <nlohmann/json_fwd.hpp>

#include "core/config_diagnostic.h"

namespace game {

inline constexpr float kDefaultPixelsPerUnit = 32.0f;

// Sets `pixels_per_unit` to 32, then reads the section (strict phase). True
// exactly when nothing was appended: an unknown member fails even beside a
// valid pixels_per_unit.
bool read_world_3d(const nlohmann::json& root, float& pixels_per_unit, ConfigDiagnostics& diagnostics);

// Written once by the start-up on the main thread; read by Sprite3D and
// Particles3D afterwards.
void apply_pixels_per_unit(float value);
float world_3d_pixels_per_unit();

}  // namespace game
