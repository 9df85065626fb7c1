/*
 * Reads the 3D scale from the project settings and holds it for the process. These are separate
 * steps: read_world_3d only fills the caller's float and the diagnostics, and the global changes
 * when apply_pixels_per_unit is called.
 */
#include "core/world_3d_settings.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/message_text.h"

namespace game {
namespace {
float g_pixels_per_unit = kDefaultPixelsPerUnit;
}  // namespace

bool read_world_3d(const nlohmann::json& root, float& pixels_per_unit, ConfigDiagnostics& diagnostics) {
  // Set first, so that every return, failures included, leaves a usable scale.
  pixels_per_unit = kDefaultPixelsPerUnit;
  if (!root.is_object()) return true;
  auto it = root.find("world_3d");
  if (it == root.end()) return true;
  const nlohmann::json& section = *it;
  if (!section.is_object()) {
    push_config_diagnostic(diagnostics, "project.world_3d.parse.error", "world_3d",
                           "'world_3d' must be an object, got " + value_for_message(section),
                           "write \"world_3d\": { \"pixels_per_unit\": 32 }");
    return false;
  }
  // The list may already hold diagnostics from elsewhere, so success is judged by its growth.
  const size_t before = diagnostics.size();
  for (const auto& [key, value] : section.items()) {
    if (key == "pixels_per_unit") continue;
    push_config_diagnostic(diagnostics, "project.world_3d.unknown_key", "world_3d." + key,
                           "'world_3d." + key + "' is not a world_3d setting", "remove it, or use one of: pixels_per_unit");
  }
  if (auto ppu = section.find("pixels_per_unit"); ppu != section.end()) {
    // A non-number becomes 0.0 and fails the range test. 1e39 is refused as too large for a float,
    // and 1e-60 because it would turn into 0. The upper bound is tested before the cast, since
    // converting an out-of-range double is undefined.
    const double v = ppu->is_number() ? ppu->get<double>() : 0.0;
    // The stored float must stay finite and above 0 too, not just the double.
    const bool fits = std::isfinite(v) && v > 0.0 && v <= std::numeric_limits<float>::max() &&
                      static_cast<float>(v) > 0.0f;
    if (ppu->is_number() && fits) {
      pixels_per_unit = static_cast<float>(v);
    } else {
      push_config_diagnostic(diagnostics, "project.world_3d.pixels_per_unit.invalid", "world_3d.pixels_per_unit",
                             "pixels_per_unit must be a finite number > 0, got " + ppu->dump(),
                             "texels per metre of a Sprite3D texture: 32 = a 32 px tile is 1 m");
    }
  }
  return diagnostics.size() == before;
}

// Stores the value unchecked; the range test is in read_world_3d.
void apply_pixels_per_unit(float value) { g_pixels_per_unit = value; }
float world_3d_pixels_per_unit() { return g_pixels_per_unit; }

}  // namespace game
