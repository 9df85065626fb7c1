/*
 * Turns the fog object into an EnvironmentFogSettings: the output is reset, unknown keys and bad
 * values are collected as findings, and the result is kept only when none was added. Reading goes
 * on after a bad value, so one pass can report several faults at once. The plain numbers share one
 * table of key, field, range and expected text, which keeps each check beside its message. An
 * absent key keeps the default of the settings struct.
 */
#include "scene3d/environment/environment_fog_block.h"

#include <array>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "scene3d/environment/environment_keys.h"

namespace game {

namespace {

using Json = nlohmann::json;

constexpr std::array<std::string_view, 10> kFogKeys = {"enabled", "mode",  "color",  "density",        "depth_begin",
                                                       "depth_end", "curve", "height", "height_density", "sky_affect"};

// One row per number key; the member pointer lets a single loop write into whichever field the row
// names. min and max are the limits handed to the range reader, so a change to them usually needs
// a change to the expected text too.
struct FogNumber {
  const char* key;
  float EnvironmentFogSettings::*field;
  float min, max;
  const char* expected;
};

// The lengths' and the height's +-1e6 are the readers' limits, not
// something an author is told.
const FogNumber kFogNumbers[] = {
    {"density", &EnvironmentFogSettings::density, 0.0f, 16.0f,
     "a number in [0, 16] (exponential: per metre; depth: the maximum amount)"},
    {"depth_begin", &EnvironmentFogSettings::depth_begin, 0.0f, 1000000.0f, "a number >= 0 (metres)"},
    {"depth_end", &EnvironmentFogSettings::depth_end, 0.0f, 1000000.0f,
     "a number >= 0 (metres; 0 = the camera's far plane)"},
    {"curve", &EnvironmentFogSettings::curve, 0.0001f, 16.0f, "a number in (0, 16] (depth fog's easing exponent)"},
    {"height", &EnvironmentFogSettings::height, -1000000.0f, 1000000.0f, "a finite number (world y, metres)"},
    {"height_density", &EnvironmentFogSettings::height_density, -16.0f, 16.0f,
     "a number in [-16, 16] (0 = no height fog; negative inverts)"},
    {"sky_affect", &EnvironmentFogSettings::sky_affect, 0.0f, 1.0f,
     "a number in [0, 1] (how much of the fog colour a drawn sky takes; godot's default 1)"},
};

}  // namespace

void push_fog_field_diag(const Json& fog, const char* key, const char* expected, std::vector<Scene3DDiag>& diags) {
  const std::string path = std::string("environment.fog.") + key;
  push_environment_diag(diags, kEnvironmentInvalid, path,
                        "'" + path + "' must be " + expected + ", got " + environment_value_text(fog, key),
                        "fix " + path + " (" + expected + ")");
}

bool parse_environment_fog(const Json& value, EnvironmentFogSettings& out, std::vector<Scene3DDiag>& diags) {
  out = EnvironmentFogSettings{};
  // diags may already hold findings from other blocks, so success is judged by growth from this
  // count and not by emptiness.
  const size_t before = diags.size();
  if (!value.is_object()) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.fog",
                          "'environment.fog' must be an object, got " + diag_value_text(value),
                          "write {\"mode\": \"exponential\", \"density\": 0.02, \"color\": [..]}");
    return false;
  }
  push_unknown_environment_keys(value, "environment.fog", kFogKeys, "a fog setting", "", diags);

  bool enabled = true;
  if (json_read_bool(value, "enabled", &enabled) == kJsonInvalid) {
    push_fog_field_diag(value, "enabled", "true or false (false = declared but off until a script turns it on)",
                        diags);
  }
  // The position in this list is the value stored in out.mode: "depth" gives 0 and "exponential"
  // gives 1. Reordering the names would change what a stored mode means.
  static const std::vector<std::string> kModes = {"depth", "exponential"};
  int32_t mode = 0;
  const JsonReadResult m = json_read_enum(value, "mode", kModes, &mode);
  if (m == kJsonRead) out.mode = static_cast<uint8_t>(mode);
  if (m == kJsonInvalid) push_fog_field_diag(value, "mode", "\"depth\" | \"exponential\"", diags);
  if (json_read_color(value, "color", &out.color) == kJsonInvalid) {
    push_fog_field_diag(value, "color", "[r, g, b, a] (sRGB, rgb >= 0)", diags);
  }
  for (const FogNumber& n : kFogNumbers) {
    if (json_read_float_in_range(value, n.key, &(out.*n.field), n.min, n.max) == kJsonInvalid) {
      push_fog_field_diag(value, n.key, n.expected, diags);
    }
  }
  out.enabled = enabled;
  if (diags.size() == before) return true;
  // Fields that read well were already written into out, so they are wiped here: a valid colour
  // beside a density of 20 does not survive.
  out = EnvironmentFogSettings{};
  return false;
}

}  // namespace game
