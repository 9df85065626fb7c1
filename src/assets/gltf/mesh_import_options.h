#pragma once
// The import options of a glTF file, read from the sidecar beside it
// ("<model>.import.json"): whether its surfaces get levels of detail and the
// angle under which vertex normals may merge while they are generated.
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace game {

struct MeshImportOptions {
  bool generate_lods = false;
  float normal_merge_angle = 20.0f;  // degrees, [0, 180]
};

// Checks a parsed sidecar and fills `options` (the caller passes defaults).
// Stops at the first problem, keys taken in byte order, and gives false with
// its code ("mesh_import.<...>"), message and fix; `options` may then hold a
// value read before the failing check and is to be discarded.
bool parse_mesh_import_options(const nlohmann::json& value, MeshImportOptions& options, std::string& code,
                               std::string& message, std::string& fix);

}  // namespace game
