/*
 * Builds the environment settings of a scene from the "environment" object of its document.
 * parse_environment resets the result, reports unknown keys, reads the plain numbers and colours
 * itself and passes each nested object to its own parser, while every finding goes into one shared
 * list. Its verdict is whether that list grew. check_environment_unused_keys is meant for
 * afterwards: it compares the document with the parsed settings and returns, in a list of its own,
 * keys that are valid but have no effect in that combination.
 */
#include "scene3d/environment/environment_block.h"

#include <array>
#include <cmath>
#include <string_view>

#include <nlohmann/json.hpp>

#include "scene3d/environment/environment_fog_block.h"
#include "scene3d/environment/environment_keys.h"
#include "scene3d/environment/occlusion_blocks.h"
#include "scene3d/environment/screen_space_blocks.h"
#include "scene3d/environment/sky_block.h"

namespace game {

namespace {

using Json = nlohmann::json;

// In the order the unknown-key fix lists them.
constexpr std::array<std::string_view, 14> kEnvironmentKeys = {
    "ambient_color", "ambient_energy",        "background_color", "fog",           "wind",
    "wetness",       "sky",                   "background_mode",  "ambient_source", "background_blurriness",
    "ssao",          "contact_shadow",        "volumetric_fog",   "ssr"};
// Must match the keys parse_environment_wind reads; one missing here would be reported as unknown
// even though it is used.
constexpr std::array<std::string_view, 3> kWindKeys = {"direction", "strength", "gust"};
constexpr std::array<std::string_view, 2> kGustKeys = {"amplitude", "frequency"};

// The object test comes first, so a document that is an array or a number simply counts as lacking
// the key.
bool has(const Json& object, const char* key) { return object.is_object() && object.contains(key); }

// A ranged number; an invalid one appends "'<key>' must be a number in
// <range>, got <value>" with the fix.
void read_number(const Json& object, const char* key, const std::string& path, float min, float max,
                 const char* range_text, const char* fix, float& field, std::vector<Scene3DDiag>& diags) {
  if (json_read_float_in_range(object, key, &field, min, max) != kJsonInvalid) return;
  push_environment_diag(diags, kEnvironmentInvalid, path,
                        "'" + path + "' must be a number in " + range_text + ", got " +
                            environment_value_text(object, key),
                        fix);
}

// True means that the key was there and was read, not merely that nothing went wrong: an absent
// key gives false without a finding. parse_environment relies on this to learn whether a
// background colour was written.
bool read_colour(const Json& object, const char* key, const char* fix, Color& field,
                 std::vector<Scene3DDiag>& diags) {
  const JsonReadResult r = json_read_color(object, key, &field);
  if (r == kJsonInvalid) {
    const std::string path = std::string("environment.") + key;
    push_environment_diag(diags, kEnvironmentInvalid, path,
                          "'" + path + "' must be [r, g, b, a] (sRGB), got " + environment_value_text(object, key),
                          fix);
  }
  return r == kJsonRead;
}

}  // namespace

// False means at least one finding was added by this call. A document without "environment" is
// valid and gives the defaults.
bool parse_environment(const Json& document, EnvironmentSettings& out, std::vector<Scene3DDiag>& diags) {
  out = EnvironmentSettings{};
  if (!has(document, "environment")) return true;
  const Json& env = document.at("environment");
  if (!env.is_object()) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment",
                          "'environment' must be an object, got " + diag_value_text(env),
                          "write {\"ambient_color\": [..], \"ambient_energy\": 1, \"background_color\": [..]}");
    return false;
  }
  // The caller's list may already hold findings from elsewhere, so the result compares counts
  // instead of testing for an empty list: 3 before and 3 after is a success, 3 before and 4 after
  // a failure. This also lets the parsers called below return nothing.
  const size_t before = diags.size();
  push_unknown_environment_keys(env, "environment", kEnvironmentKeys, "an environment setting", "environment", diags);

  read_number(env, "background_blurriness", "environment.background_blurriness", 0.0f, 1.0f, "[0, 1]",
              "0 = the sharp sky (default), 1 = as blurred as a roughness-1 reflection of it (three.js "
              "backgroundBlurriness)",
              out.background_blurriness, diags);
  if (env.contains("sky")) parse_sky_block(env.at("sky"), out.sky, diags);
  // Records that the key is present, not that the block was valid. A broken sky has its own
  // findings already, and a mode of "sky" beside it does not add another that claims there is no
  // sky.
  const bool has_sky = env.contains("sky");
  read_environment_source_mode(env, "background_mode", has_sky, out.background_mode, diags);
  read_environment_source_mode(env, "ambient_source", has_sky, out.ambient_source, diags);
  if (env.contains("fog")) parse_environment_fog(env.at("fog"), out.fog, diags);
  read_colour(env, "ambient_color", "write the ambient light colour as [r, g, b, 1]", out.ambient_color, diags);
  read_number(env, "ambient_energy", "environment.ambient_energy", 0.0f, 64.0f, "[0, 64]",
              "multiplier of ambient_color (1 = as authored)", out.ambient_energy, diags);
  // The flag keeps a colour that was written apart from the default, even if the two are equal. An
  // absent or refused colour leaves it unset.
  if (read_colour(env, "background_color", "the 3D pass clears to this colour", out.background_color, diags)) {
    out.background_color_set = true;
  }
  if (env.contains("ssao")) parse_ssao_block(env.at("ssao"), out.ssao, diags);
  if (env.contains("contact_shadow")) parse_contact_shadow_block(env.at("contact_shadow"), out.contact_shadow, diags);
  if (env.contains("volumetric_fog")) parse_volumetric_fog(env.at("volumetric_fog"), out.volumetric_fog, diags);
  if (env.contains("ssr")) parse_ssr(env.at("ssr"), out.ssr, diags);
  if (env.contains("wind")) parse_environment_wind(env.at("wind"), out.wind, diags);
  read_number(env, "wetness", "environment.wetness", 0.0f, 1.0f, "[0, 1]",
              "0 = dry, 1 = soaked (materials opt in with wet_response)", out.wetness, diags);
  return diags.size() == before;
}

// Starts from the values already in `wind` and replaces just those that are present and valid, so
// a partial object such as {"strength": 0.5} keeps the direction and gust it was given.
void parse_environment_wind(const Json& value, WindSettings& wind, std::vector<Scene3DDiag>& diags) {
  if (!value.is_object()) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.wind",
                          "'environment.wind' must be an object, got " + diag_value_text(value),
                          "write {\"direction\": [1, 0], \"strength\": 0.5}");
    return;
  }
  push_unknown_environment_keys(value, "environment.wind", kWindKeys, "a wind setting", "", diags);

  Vec2 d;
  const JsonReadResult r = json_read_vec2(value, "direction", &d);
  if (r == kJsonRead) {
    // The second number of the JSON pair is z, not y, since the wind lies in the ground plane.
    const double x = d.x, z = d.y;
    const double length = std::sqrt(x * x + z * z);
    // The stored direction has length 1: [3, 4] has length 5 and becomes 0.6 and 0.8, so the size
    // of the numbers does not act as a strength. The threshold keeps a zero or nearly zero vector
    // away from the division; the previous direction then stays.
    if (length > 0.000001) {
      wind.direction_x = static_cast<float>(x / length);
      wind.direction_z = static_cast<float>(z / length);
    } else {
      push_environment_diag(diags, kEnvironmentInvalid, "environment.wind.direction",
                            "'environment.wind.direction' must not be [0, 0]",
                            "give the direction the wind blows toward, e.g. [1, 0]; for still air set strength to 0 "
                            "instead");
    }
  } else if (r == kJsonInvalid) {
    // An absent direction reaches neither branch, so the previous one stays without a finding.
    push_environment_diag(diags, kEnvironmentInvalid, "environment.wind.direction",
                          "'environment.wind.direction' must be [x, z] numbers, got " +
                              environment_value_text(value, "direction"),
                          "the way the wind blows toward on the ground plane, e.g. [1, 0]");
  }
  read_number(value, "strength", "environment.wind.strength", 0.0f, 1.0f, "[0, 1]", "0 = still air, 1 = storm",
              wind.strength, diags);

  // Leaving early is fine because gust is the last key read; a key read after this point would be
  // skipped whenever gust is absent.
  if (!value.contains("gust")) return;
  const Json& gust = value.at("gust");
  if (!gust.is_object()) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.wind.gust",
                          "'environment.wind.gust' must be an object, got " + diag_value_text(gust),
                          "write {\"amplitude\": 0.3, \"frequency\": 0.2}");
    return;
  }
  push_unknown_environment_keys(gust, "environment.wind.gust", kGustKeys, "a gust setting", "", diags);
  read_number(gust, "amplitude", "environment.wind.gust.amplitude", 0.0f, 1.0f, "[0, 1]",
              "the fraction of strength the swell adds and removes", wind.gust_amplitude, diags);
  read_number(gust, "frequency", "environment.wind.gust.frequency", 0.0f, 16.0f, "[0, 16] (Hz)",
              "swells per second, e.g. 0.2", wind.gust_frequency, diags);
}

// Reads "sky" or "color" for one of the two source keys. parse_environment ignores the result and
// goes by the number of findings instead.
bool read_environment_source_mode(const Json& environment, const char* key, bool has_sky,
                                  EnvironmentSourceMode& mode, std::vector<Scene3DDiag>& diags) {
  static const std::vector<std::string> kNames = {"sky", "color"};
  // Set first, so both an absent key and an unknown word end as Unset, which
  // check_environment_unused_keys treats differently from an explicit "color".
  mode = EnvironmentSourceMode::Unset;
  int32_t index = 0;
  const JsonReadResult r = json_read_enum(environment, key, kNames, &index);
  if (r == kJsonAbsent) return true;
  const std::string path = std::string("environment.") + key;
  if (r == kJsonInvalid) {
    push_environment_diag(diags, kEnvironmentInvalid, path,
                          "'" + path + "' must be \"sky\" or \"color\", got " + environment_value_text(environment, key),
                          "leave it out for the default (the sky when environment.sky is declared, the colour "
                          "otherwise)");
    return false;
  }
  // The index is the position in kNames, so reordering that list would swap the two modes.
  mode = index == 0 ? EnvironmentSourceMode::Sky : EnvironmentSourceMode::Color;
  // "color" works with or without a sky, but "sky" needs one. When it is missing, `mode` still
  // holds Sky although the function returns false.
  if (mode == EnvironmentSourceMode::Color || has_sky) return true;
  push_environment_diag(diags, kEnvironmentInvalid, path, "'" + path + "' is \"sky\" but the environment has no sky",
                        "declare environment.sky ({\"type\": \"panorama\", \"path\": ..} or {\"type\": "
                        "\"procedural\"}), or remove the key");
  return false;
}

// Needs both arguments: the document shows whether a key was written, the settings show which
// source is in force. The settings should come from parse_environment on the same document,
// otherwise the two do not belong together.
std::vector<Scene3DDiag> check_environment_unused_keys(const Json& document, const EnvironmentSettings& environment) {
  std::vector<Scene3DDiag> out;
  if (!has(document, "environment")) return out;
  const Json& env = document.at("environment");
  if (!env.is_object()) return out;
  const bool sky = environment.sky.type != SkyType::None;
  const bool clears_to_colour = environment.background_mode == EnvironmentSourceMode::Color;
  // Comparing with Color rather than Sky makes Unset count as the sky, in line with the default
  // the message describes. The background test below works the same way.
  if (sky && environment.ambient_source != EnvironmentSourceMode::Color && env.contains("ambient_color")) {
    push_environment_diag(out, "scene3d.environment.ambient_color.unused", "environment.ambient_color",
                          "ambient_color is unused: the environment light comes from the sky (ambient_source "
                          "defaults to \"sky\" when environment.sky is declared)",
                          "remove ambient_color, or write \"ambient_source\": \"color\" to light the world with it "
                          "(the sky stays the background)");
  }
  if (sky && !clears_to_colour && env.contains("background_color")) {
    push_environment_diag(out, "scene3d.environment.background_color.unused", "environment.background_color",
                          "background_color is unused: the 3D pass draws the sky behind the world (background_mode "
                          "defaults to \"sky\" when environment.sky is declared)",
                          "remove background_color, or write \"background_mode\": \"color\" to clear to it (the sky "
                          "still lights the world)");
  }
  // Goes by the value, not by the key being present: an explicit 0 asks for no blur and is not
  // reported, whereas 0.3 without a sky is.
  if ((!sky || clears_to_colour) && environment.background_blurriness > 0.0f) {
    // With neither a sky nor a "sky" background both reasons would apply; the missing sky is the
    // one named, because removing background_mode would not help there.
    const bool no_sky = !sky;
    push_environment_diag(
        out, "scene3d.environment.background_blurriness.unused", "environment.background_blurriness",
        std::string("background_blurriness is unused: ") +
            (no_sky ? "the environment has no sky (it blurs the sky drawn behind the world, never a "
                      "background_color)"
                    : "background_mode is \"color\" (the 3D pass clears to background_color, no sky is drawn)"),
        no_sky ? "add environment.sky (a panorama .hdr or a procedural sky), or remove background_blurriness"
               : "remove background_mode (the sky is drawn) or background_blurriness");
  }
  return out;
}

}  // namespace game
