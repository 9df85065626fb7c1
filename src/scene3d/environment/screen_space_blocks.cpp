/*
 * Reads the volumetric fog and screen-space reflection blocks into their settings records. Both
 * parsers follow one path: reset the record, remember how many findings the shared list holds,
 * refuse a non-object, report unknown keys, set `enabled`, then read key by key. The small readers
 * leave a field alone when its key is absent or invalid and append a finding in the second case.
 * At the end a longer list means failure and the record is reset again, so half-read settings
 * don't reach the caller. The reflection block also depends on the project's shading model.
 */
#include "scene3d/environment/screen_space_blocks.h"

#include <array>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "renderer/rendering_settings.h"
#include "scene3d/environment/environment_keys.h"

namespace game {

namespace {

using Json = nlohmann::json;

// The names push_unknown_environment_keys accepts. They have to cover the keys
// parse_volumetric_fog reads by name plus the rows of kVolumetricNumbers; a new row without its
// name here would make the block fail whenever that key is used.
constexpr std::array<std::string_view, 12> kVolumetricFogKeys = {
    "enabled",       "density",        "albedo",     "emission",
    "emission_energy", "anisotropy",   "length",     "detail_spread",
    "ambient_inject", "sky_affect",    "temporal_reprojection_enabled", "temporal_reprojection_amount"};
constexpr std::array<std::string_view, 5> kSsrKeys = {"enabled", "max_steps", "fade_in", "fade_out",
                                                      "depth_tolerance"};

constexpr const char* kSsrEnabledHelp = "false = declared but off (set-environment / a later patch turns it on)";
constexpr const char* kMaxStepsHelp =
    "the hi-z iterations per ray (godot ssr_max_steps, default 64; the march climbs the depth pyramid, so 64 crosses "
    "the screen)";

// One row describes a float key that needs nothing but a range check. The member pointer says
// which field of the record receives it, so a further number of this kind takes a row here and a
// name in kVolumetricFogKeys, with no new code.
struct VolumetricNumber {
  const char* key;
  float VolumetricFogSettings::*field;
  float min, max;
  const char* help;
};

// Findings come out in row order. Anisotropy stops at 0.9 either way, short of the 1 where the
// Henyey-Greenstein function collapses into a single direction. For detail_spread, take length 64
// and spread 2: the slice halfway through lies at 64 x 0.5^2 = 16 m, so half of the slices cover
// the nearest quarter of the depth. Its minimum of 0.1 keeps the exponent above zero.
const VolumetricNumber kVolumetricNumbers[] = {
    {"emission_energy", &VolumetricFogSettings::emission_energy, 0.0f, 1024.0f,
     "the emission's multiplier (default 1)"},
    {"anisotropy", &VolumetricFogSettings::anisotropy, -0.9f, 0.9f,
     "the Henyey-Greenstein g: > 0 scatters forward (bright toward the sun), < 0 back (default 0.2)"},
    {"length", &VolumetricFogSettings::length, 0.01f, 10000.0f,
     "how far (m) the froxel volume reaches from the camera (default 64)"},
    {"detail_spread", &VolumetricFogSettings::detail_spread, 0.1f, 16.0f,
     "the slices' distribution: depth = length x (slice / slices)^detail_spread; > 1 puts more detail near the "
     "camera (default 2)"},
    {"ambient_inject", &VolumetricFogSettings::ambient_inject, 0.0f, 16.0f,
     "how much of the ambient light the fog scatters (x ambient_energy; default 0)"},
    {"sky_affect", &VolumetricFogSettings::sky_affect, 0.0f, 1.0f,
     "how much of the volumetric fog a drawn sky takes (default 1)"},
};

// Shared by the number readers of both blocks; `path` is the block's dotted name without a
// trailing dot. It looks the offending value up in `block` again for the message, so `block` has
// to be the object the failed read used.
void push_range_diag(const Json& block, const std::string& path, const char* key, const char* help, float min,
                     float max, std::vector<Scene3DDiag>& diags) {
  const std::string full = path + "." + key;
  push_environment_diag(diags, kEnvironmentInvalid, full,
                        "'" + full + "' must be a number in [" + format_diag_number(min) + ", " +
                            format_diag_number(max) + "], got " + environment_value_text(block, key),
                        help);
}

}  // namespace

// Tests for kJsonInvalid and not for success, since an absent key is fine and keeps whatever the
// caller put in `field` beforehand. parse_volumetric_fog relies on that for "enabled", which it
// sets to true first.
void read_volumetric_fog_bool(const Json& block, const char* key, const char* help, bool& field,
                              std::vector<Scene3DDiag>& diags) {
  if (json_read_bool(block, key, &field) != kJsonInvalid) return;
  const std::string full = std::string("environment.volumetric_fog.") + key;
  push_environment_diag(diags, kEnvironmentInvalid, full,
                        "'" + full + "' must be true or false, got " + environment_value_text(block, key), help);
}

void read_volumetric_fog_color(const Json& block, const char* key, const char* help, Color& field,
                               std::vector<Scene3DDiag>& diags) {
  if (json_read_color(block, key, &field) != kJsonInvalid) return;
  const std::string full = std::string("environment.volumetric_fog.") + key;
  push_environment_diag(diags, kEnvironmentInvalid, full,
                        "'" + full + "' must be [r, g, b, a] (sRGB, rgb >= 0), got " +
                            environment_value_text(block, key),
                        help);
}

// Differs from read_ssr_number only in the path its finding carries. Both bounds belong to the
// range, and a value outside it is refused, not clamped.
void read_volumetric_fog_number(const Json& block, const char* key, const char* help, float min, float max,
                                float& field, std::vector<Scene3DDiag>& diags) {
  if (json_read_float_in_range(block, key, &field, min, max) != kJsonInvalid) return;
  push_range_diag(block, "environment.volumetric_fog", key, help, min, max, diags);
}

void read_ssr_number(const Json& block, const char* key, const char* help, float min, float max, float& field,
                     std::vector<Scene3DDiag>& diags) {
  if (json_read_float_in_range(block, key, &field, min, max) != kJsonInvalid) return;
  push_range_diag(block, "environment.ssr", key, help, min, max, diags);
}

bool parse_volumetric_fog(const Json& value, VolumetricFogSettings& out, std::vector<Scene3DDiag>& diags) {
  // Absent keys keep what is in the record, so the defaults have to be in place before the first
  // read.
  out = VolumetricFogSettings{};
  const size_t before = diags.size();
  if (!value.is_object()) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.volumetric_fog",
                          "'environment.volumetric_fog' must be an object, got " + diag_value_text(value),
                          "write {\"density\": 0.05, \"albedo\": [1, 1, 1, 1]} (declaring the block turns the "
                          "volumetric fog on)");
    // The record is already at its defaults, because `enabled` is not set until the value is known
    // to be an object.
    return false;
  }
  push_unknown_environment_keys(value, "environment.volumetric_fog", kVolumetricFogKeys,
                                "a volumetric fog setting", "volumetric_fog", diags);
  out.enabled = true;
  read_volumetric_fog_bool(value, "enabled", "false = declared but off (set-environment turns it on)", out.enabled,
                           diags);
  // Density 0 is allowed and gives exp(0) = 1, no loss of light. At the default 0.05, light
  // crossing 20 m keeps exp(-1), about 37 %.
  read_volumetric_fog_number(value, "density",
                             "the extinction per metre: the light crossing d metres keeps exp(-density d) (godot "
                             "volumetric_fog_density, default 0.05)",
                             0.0f, 16.0f, out.density, diags);
  read_volumetric_fog_color(value, "albedo",
                            "the colour the fog scatters light with (sRGB; godot volumetric_fog_albedo, default "
                            "white)",
                            out.albedo, diags);
  read_volumetric_fog_color(value, "emission",
                            "light the fog gives off by itself (sRGB x emission_energy; default black = none)",
                            out.emission, diags);
  for (const VolumetricNumber& n : kVolumetricNumbers) {
    // `.*` binds more loosely than `.`, so this reads as out.*(n.field): the row's member pointer
    // applied to the record being filled.
    read_volumetric_fog_number(value, n.key, n.help, n.min, n.max, out.*n.field, diags);
  }
  read_volumetric_fog_bool(value, "temporal_reprojection_enabled",
                           "true (default) blends each froxel with last frame's and jitters it along the TAA frame "
                           "sequence (smooth shafts, a little lag); false = one frame, no jitter",
                           out.temporal_reprojection_enabled, diags);
  // The upper limit stays below 1 so that the current frame keeps a share, at least 1 %. At the
  // default 0.9 a change fades in slowly: after ten frames 0.9^10, about 35 %, of the old value is
  // left.
  read_volumetric_fog_number(value, "temporal_reprojection_amount", "last frame's share of a froxel (default 0.9)",
                             0.5f, 0.99f, out.temporal_reprojection_amount, diags);
  // Compares with the count taken on entry, since the list may already hold findings of other
  // blocks. An unknown key counts like a bad value and resets the record too.
  if (diags.size() == before) return true;
  out = VolumetricFogSettings{};
  return false;
}

bool parse_ssr(const Json& value, SsrSettings& out, std::vector<Scene3DDiag>& diags) {
  out = SsrSettings{};
  const size_t before = diags.size();
  if (!value.is_object()) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.ssr",
                          "'environment.ssr' must be an object, got " + diag_value_text(value),
                          "write {\"max_steps\": 64, \"depth_tolerance\": 0.5} (declaring the block turns the "
                          "screen-space reflection on)");
    return false;
  }
  push_unknown_environment_keys(value, "environment.ssr", kSsrKeys, "a screen-space reflection setting", "ssr",
                                diags);
  out.enabled = true;
  if (json_read_bool(value, "enabled", &out.enabled) == kJsonInvalid) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.ssr.enabled",
                          "'environment.ssr.enabled' must be true or false, got " +
                              environment_value_text(value, "enabled"),
                          kSsrEnabledHelp);
  }
  // Has to follow the read of "enabled": a block with "enabled": false passes in a lambert
  // project, while an invalid "enabled" leaves true standing and can yield both findings. The
  // answer comes from the project and not from the JSON, so the same block may pass in one project
  // and fail in another. Reading goes on afterwards, so bad numbers are still reported along with
  // it.
  if (out.enabled && project_shading_model() == ShadingModel::Lambert) {
    push_environment_diag(diags, "scene3d.ssr.needs_pbr", "environment.ssr",
                          "'environment.ssr' needs the PBR lighting, but project.json rendering.shading_model is "
                          "\"lambert\" (the default: the HD-2D equation, whose surfaces have no environment specular "
                          "for the reflection to replace)",
                          "add \"shading_model\": \"pbr\" to project.json \"rendering\", or remove environment.ssr "
                          "(docs/3d-look.md\u300CSSR\u300D)");
  }
  // Read apart from the numbers below because the field is an integer and its message has to say
  // so. 8 and 512 themselves are accepted.
  if (json_read_int_in_range(value, "max_steps", &out.max_steps, 8, 512) == kJsonInvalid) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.ssr.max_steps",
                          "'environment.ssr.max_steps' must be an integer in [8, 512], got " +
                              environment_value_text(value, "max_steps"),
                          kMaxStepsHelp);
  }
  // Zero is a valid exponent in both fades, as pow(x, 0) = 1 leaves the reflection unfaded. With
  // the defaults, a ray of length 0.25 gets 0.25^0.15, about 0.81, from the fade in, and one of
  // length 0.75 gets 0.25^2, about 0.06, from the fade out.
  read_ssr_number(value, "fade_in",
                  "how short rays fade in: pow(ray length, fade_in), the length in screen units (godot ssr_fade_in, "
                  "default 0.15; 0 = no fade)",
                  0.0f, 16.0f, out.fade_in, diags);
  read_ssr_number(value, "fade_out",
                  "how long rays fade out: pow(1 - ray length, fade_out) (godot ssr_fade_out, default 2; 0 = no "
                  "fade)",
                  0.0f, 16.0f, out.fade_out, diags);
  // Unlike the fades this may not be zero: the smallest thickness taken is 0.01 m.
  read_ssr_number(value, "depth_tolerance",
                  "how thick (m) a surface in the depth is taken to be: a ray passing further behind it goes on "
                  "(godot ssr_depth_tolerance, default 0.5)",
                  0.01f, 128.0f, out.depth_tolerance, diags);
  if (diags.size() == before) return true;
  out = SsrSettings{};
  return false;
}

}  // namespace game
