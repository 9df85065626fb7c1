/*
 * Checks a sidecar's JSON strictly and copies its two settings into the options. At each level the
 * keys are checked before the values, so a misspelt key is reported instead of being silently
 * ignored. Both sections and the settings in them are optional, and an absent one leaves the
 * caller's default in place. Each refusal goes through fail, which fills the three texts and ends
 * the parse.
 */
#include "assets/gltf/mesh_import_options.h"

#include <nlohmann/json.hpp>

#include "core/scene3d_diag.h"

namespace game {
namespace {

// Returns false so that a check can report and leave in one return statement.
bool fail(std::string& code, std::string& message, std::string& fix, const char* c, std::string m, const char* f) {
  code = c;
  message = std::move(m);
  fix = f;
  return false;
}

}  // namespace

bool parse_mesh_import_options(const nlohmann::json& value, MeshImportOptions& options, std::string& code,
                               std::string& message, std::string& fix) {
  if (!value.is_object())
    return fail(code, message, fix, "mesh_import.file.invalid", "the import sidecar must be a JSON object",
                "write {\"meshes\": {\"generate_lods\": true}}");
  // nlohmann objects iterate in byte order of their keys, so the first bad
  // key met is the one reported.
  for (const auto& [key, item] : value.items()) {
    // The value of "$schema" is not looked at; the key is merely allowed.
    if (key == "$schema" || key == "meshes" || key == "lods") continue;
    return fail(code, message, fix, "mesh_import.key.unknown", "'" + key + "' is not an import option (meshes / lods)",
                "remove it; the options are meshes.generate_lods and lods.normal_merge_angle (godot's per-file "
                "import options of a 3D scene)");
  }
  if (const auto meshes = value.find("meshes"); meshes != value.end()) {
    if (!meshes->is_object())
      return fail(code, message, fix, "mesh_import.meshes.invalid", "'meshes' must be an object",
                  "write \"meshes\": {\"generate_lods\": true}");
    for (const auto& [key, item] : meshes->items()) {
      if (key == "generate_lods") continue;
      return fail(code, message, fix, "mesh_import.key.unknown", "'meshes." + key + "' is not an import option",
                  "remove it; 'meshes' takes generate_lods (bool)");
    }
    if (const auto flag = meshes->find("generate_lods"); flag != meshes->end()) {
      // There is no conversion: 1 or "true" is refused here, before get<bool>, which would throw
      // on a value that is not a boolean.
      if (!flag->is_boolean())
        return fail(code, message, fix, "mesh_import.generate_lods.invalid",
                    "'meshes.generate_lods' must be true or false, got " + diag_value_text(*flag),
                    "write \"generate_lods\": true");
      options.generate_lods = flag->get<bool>();
    }
  }
  const auto lods = value.find("lods");
  // Without this section the parse is complete, and the angle keeps the value the caller passed
  // in.
  if (lods == value.end()) return true;
  if (!lods->is_object())
    return fail(code, message, fix, "mesh_import.lods.invalid", "'lods' must be an object",
                "write \"lods\": {\"normal_merge_angle\": 20}");
  for (const auto& [key, item] : lods->items()) {
    if (key == "normal_merge_angle") continue;
    return fail(code, message, fix, "mesh_import.key.unknown", "'lods." + key + "' is not an import option",
                "remove it; 'lods' takes normal_merge_angle (degrees)");
  }
  const auto angle = lods->find("normal_merge_angle");
  if (angle == lods->end()) return true;
  if (angle->is_number()) {
    const double degrees = angle->get<double>();
    // Compared as a double, before narrowing: 180.000001 is refused although it would round to 180
    // as a float. A number out of range falls through to the same error as a value that is not a
    // number.
    if (degrees >= 0.0 && degrees <= 180.0) {
      options.normal_merge_angle = static_cast<float>(degrees);
      return true;
    }
  }
  return fail(code, message, fix, "mesh_import.normal_merge_angle.invalid",
              "'lods.normal_merge_angle' must be a number in [0, 180] (degrees), got " + diag_value_text(*angle),
              "write \"normal_merge_angle\": 20 (godot's default)");
}

}  // namespace game
