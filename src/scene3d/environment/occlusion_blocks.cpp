/*
 * Turns the JSON of the two occlusion blocks into settings records, with problems appended to a
 * diagnostics list the caller shares between blocks. Each parser resets its record, notes the
 * length of that list, lets read_effect_object check the shape, key names and "enabled", then
 * reads its numbers. Past the object check nothing stops early, so one pass can report several
 * mistakes. Success is judged by whether the list grew, so findings from earlier blocks don't
 * count against this one.
 */
#include "scene3d/environment/occlusion_blocks.h"

#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "scene3d/environment/environment_keys.h"

namespace game {

namespace {

using Json = nlohmann::json;

// Has to name each key parse_ssao_block reads: a key read below but missing here would be reported
// as unknown, and that finding alone resets the block. The size in the type grows with the list.
constexpr std::array<std::string_view, 7> kSsaoKeys = {"enabled",      "radius",       "intensity",        "power",
                                                       "sharpness",    "light_affect", "ao_channel_affect"};
constexpr std::array<std::string_view, 3> kContactShadowKeys = {"enabled", "length", "thickness"};

}  // namespace

// True means only that the value is an object. An unknown key or a bad "enabled" appends a finding
// and still returns true, so the caller has to compare the list's length as well.
bool read_effect_object(const Json& value, std::string_view block, std::string_view hint_context,
                        std::span<const std::string_view> keys, const char* object_fix, bool& enabled,
                        std::vector<Scene3DDiag>& diags) {
  const std::string path = "environment." + std::string(block);
  if (!value.is_object()) {
    push_environment_diag(diags, kEnvironmentInvalid, path,
                          "'" + path + "' must be an object, got " + diag_value_text(value), object_fix);
    return false;
  }
  push_unknown_environment_keys(value, path, keys, "a " + std::string(block) + " setting", hint_context, diags);
  // Set before the read, because an absent "enabled" leaves the variable as it is and declaring
  // the block is what turns the effect on.
  enabled = true;
  if (json_read_bool(value, "enabled", &enabled) == kJsonInvalid) {
    push_environment_diag(diags, kEnvironmentInvalid, path + ".enabled",
                          "'" + path + ".enabled' must be true or false, got " + environment_value_text(value, "enabled"),
                          "false = declared but off (set-environment / a later patch turns it on)");
  }
  return true;
}

void read_effect_number(const Json& value, std::string_view block, const char* key, float min, float max,
                        const char* help, float& field, std::vector<Scene3DDiag>& diags) {
  // Absent and read both leave here; a finding is made for a present but unusable value. With
  // "radius": 20 in ssao, 20 lies above 16, so the finding is filed under environment.ssao.radius.
  if (json_read_float_in_range(value, key, &field, min, max) != kJsonInvalid) return;
  const std::string full = "environment." + std::string(block) + "." + key;
  push_environment_diag(diags, kEnvironmentInvalid, full,
                        "'" + full + "' must be a number in [" + format_diag_number(min) + ", " +
                            format_diag_number(max) + "], got " + environment_value_text(value, key),
                        help);
}

bool parse_ssao_block(const Json& value, SsaoSettings& out, std::vector<Scene3DDiag>& diags) {
  // The readers skip absent keys, so without this reset a reused record would keep values from its
  // previous parse.
  out = SsaoSettings{};
  const size_t before = diags.size();
  if (!read_effect_object(value, "ssao", "ssao", kSsaoKeys,
                          "write {\"radius\": 1, \"intensity\": 1, \"power\": 2.2} (declaring the block turns GTAO on)",
                          out.enabled, diags)) {
    return false;
  }
  read_effect_number(value, "ssao", "radius", 0.01f, 16.0f,
                     "the world-space radius (m) GTAO looks for occluders in (godot ssao_radius, default 1)",
                     out.radius, diags);
  read_effect_number(value, "ssao", "intensity", 0.0f, 16.0f,
                     "ao = pow(1 - intensity (1 - visibility), power); 1 (default) = GTAO's visibility", out.intensity,
                     diags);
  read_effect_number(value, "ssao", "power", 0.1f, 8.0f,
                     "the contrast exponent (XeGTAO's 2.2 is the default; godot's ASSAO uses 1.5)", out.power, diags);
  read_effect_number(value, "ssao", "sharpness", 0.0f, 1.0f,
                     "how much depth edges stop the denoise (1 = only across edges, 0.98 default)", out.sharpness,
                     diags);
  read_effect_number(value, "ssao", "light_affect", 0.0f, 1.0f,
                     "how much the AO also darkens the direct light (0 default: the ambient only)", out.light_affect,
                     diags);
  read_effect_number(value, "ssao", "ao_channel_affect", 0.0f, 1.0f,
                     "with a material ao_texture: 0 = the darker of the two (default), 1 = their product",
                     out.ao_channel_affect, diags);
  // One bad number discards the good ones: {"radius": 2, "power": 9} stores the radius, then 9
  // exceeds 8 and adds a finding, so the record goes back to its defaults, radius included.
  if (diags.size() == before) return true;
  out = SsaoSettings{};
  return false;
}

bool parse_contact_shadow_block(const Json& value, ContactShadowSettings& out, std::vector<Scene3DDiag>& diags) {
  out = ContactShadowSettings{};
  const size_t before = diags.size();
  if (!read_effect_object(value, "contact_shadow", "contact_shadow", kContactShadowKeys,
                          "write {\"length\": 0.3, \"thickness\": 0.2} (declaring the block turns the sun's contact "
                          "shadow on)",
                          out.enabled, diags)) {
    // Nothing to undo here: read_effect_object leaves `enabled` alone until the object check has
    // passed, so the record still holds its defaults.
    return false;
  }
  // Both ranges start at 0.01, so a zero is a finding and not a way to switch the shadow off; that
  // is what "enabled" is for.
  read_effect_number(value, "contact_shadow", "length", 0.01f, 8.0f,
                     "how far (m) each pixel looks toward the sun for an occluder (default 0.3)", out.length, diags);
  read_effect_number(value, "contact_shadow", "thickness", 0.01f, 8.0f,
                     "how thick (m) a surface in the depth is assumed to be (default 0.2)", out.thickness, diags);
  if (diags.size() == before) return true;
  out = ContactShadowSettings{};
  return false;
}

}  // namespace game
