#pragma once
// The `volumetric_fog` and `ssr` blocks of a scene's environment. Declaring
// a block turns its effect on; "enabled": false reads it but leaves it off.
// All or nothing: any finding returns the record to its defaults, off. Every
// key's help text is the fix of its finding.
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"
#include "renderer/render3d/environment_settings.h"

namespace game {

// True when reading appended no finding.
bool parse_volumetric_fog(const nlohmann::json& value, VolumetricFogSettings& out, std::vector<Scene3DDiag>& diags);
// The reflection replaces the PBR environment specular, so switching it on
// in a lambert project is refused.
bool parse_ssr(const nlohmann::json& value, SsrSettings& out, std::vector<Scene3DDiag>& diags);

// One key of `environment.volumetric_fog`; an invalid value appends its
// finding and leaves the field.
void read_volumetric_fog_bool(const nlohmann::json& block, const char* key, const char* help, bool& field,
                              std::vector<Scene3DDiag>& diags);
void read_volumetric_fog_color(const nlohmann::json& block, const char* key, const char* help, Color& field,
                               std::vector<Scene3DDiag>& diags);
void read_volumetric_fog_number(const nlohmann::json& block, const char* key, const char* help, float min, float max,
                                float& field, std::vector<Scene3DDiag>& diags);
// A number of `environment.ssr`.
void read_ssr_number(const nlohmann::json& block, const char* key, const char* help, float min, float max,
                     float& field, std::vector<Scene3DDiag>& diags);

}  // namespace game
