#pragma once
// The JSON readers of the save bootstrap, shared with the fixture check.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "save/save_manifest.h"
#include "save/save_settings.h"

namespace game::save {

// The "save" block of project.json. Raises std::runtime_error for a missing
// block or missing names, and the JSON library's type error for a key of the
// wrong type.
SaveSettings read_save_config(const nlohmann::json& project);

// The manifest's "sections". Raises for a missing array or an invalid entry.
std::vector<ManifestSection> read_manifest_sections(const nlohmann::json& manifest);

// The manifest's "migrators" (none when it is not an array). Raises for an
// invalid entry.
std::vector<MigratorEntry> read_manifest_migrators(const nlohmann::json& manifest);

// Parses a project file strictly, within the project files' nesting limit;
// a syntax error raises the JSON library's parse error.
nlohmann::json parse_json_text(const std::string& text);

}  // namespace game::save
