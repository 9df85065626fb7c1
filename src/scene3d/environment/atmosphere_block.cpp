/*
 * Turns the JSON keys of an atmosphere sky and of its cloud layer into settings, and checks the
 * bytes of a cloud map file. Float and vector keys are table driven: a row holds a key, the
 * settings member it fills and the text of its finding, and one loop per table does the reading,
 * while colours, flags and integers are read one by one. parse_atmosphere_keys hands the
 * atmosphere height it has just read to parse_cloud_layer_block, which needs it to judge the
 * layer's top. A bad value does not end the parse: its finding goes into the caller's diags and
 * the remaining keys are still read. load_sky_cloud_layer is a separate step on bytes the caller
 * has already loaded.
 */
#include "scene3d/environment/atmosphere_block.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include <nlohmann/json.hpp>

#include "assets/sky_file_checks.h"
#include "core/vocab/vocab_hint.h"
#include "scene3d/environment/environment_keys.h"

namespace game {

namespace {

using Json = nlohmann::json;

// One float key of the sky block. The loop in parse_atmosphere_keys reads, range-checks and
// reports a key from its row alone, so a further float setting needs a row and no new code in that
// loop.
struct AtmosphereNumber {
  const char* key;
  // A pointer to member, so the table is independent of any settings object; the loop binds it to
  // one with out.*n.field.
  float AtmosphereSettings::*field;
  // Both limits are in the key's own unit. The help text states the range again in words, so a
  // changed limit needs a changed text, or the finding tells the user the wrong range.
  float min, max;
  // Spliced into the finding between "must be " and ", got <value>", which is why it starts in
  // lower case with "a number" and ends without a full stop.
  const char* help;
};
// The loop walks the rows from top to bottom, so their order is also the order in which findings
// about them are appended.
const AtmosphereNumber kAtmosphereNumbers[] = {
    {"planet_radius", &AtmosphereSettings::planet_radius, 1.0f, 100000.0f,
     "a number in [1, 100000] km: the ground's radius (the Earth: 6360)"},
    {"atmosphere_height", &AtmosphereSettings::atmosphere_height, 1.0f, 1000.0f,
     "a number in [1, 1000] km: how far the atmosphere reaches above the ground (the Earth: 100, Bruneton 2017: 60)"},
    {"rayleigh_scale_height", &AtmosphereSettings::rayleigh_scale_height, 0.01f, 100.0f,
     "a number in [0.01, 100] km: the air's density falls by 1/e per this height (the Earth: 8)"},
    {"mie_scattering", &AtmosphereSettings::mie_scattering, 0.0f, 10.0f,
     "a number in [0, 10] per km: the haze's scattering at the ground (the Earth's clear air: 0.003996; hazy ~0.02, "
     "misty ~0.1)"},
    {"mie_absorption", &AtmosphereSettings::mie_absorption, 0.0f, 10.0f,
     "a number in [0, 10] per km: the haze's absorption at the ground (the Earth: 0.000444)"},
    {"mie_scale_height", &AtmosphereSettings::mie_scale_height, 0.01f, 100.0f,
     "a number in [0.01, 100] km: the haze's density falls by 1/e per this height (the Earth: 1.2; a low valley haze "
     "~0.3)"},
    {"mie_eccentricity", &AtmosphereSettings::mie_eccentricity, -0.999f, 0.999f,
     "a number in (-1, 1): the haze's forward scattering g (godot's mie_eccentricity; the Earth: 0.8 = a bright halo "
     "around the sun)"},
    {"sun_disk_scale", &AtmosphereSettings::sun_disk_scale, 0.0f, 100.0f,
     "a number in [0, 100]: x the Sun's angular diameter 0.5357 degrees (0 = no disk)"},
    {"aerial_perspective_distance_scale", &AtmosphereSettings::aerial_perspective_distance_scale, 0.0f, 1000.0f,
     "a number in [0, 1000]: the haze between the camera and the world is computed for the distance x this (1 = "
     "physical, 0 = none)"},
};

// One [r, g, b] coefficient of the sky block. There are no limit columns here:
// parse_atmosphere_keys holds all components of every row to the same [0, 10], which the help
// texts repeat. A row that needs another range needs limits of its own first.
struct AtmosphereVector {
  const char* key;
  Vec3d AtmosphereSettings::*field;
  const char* help;
};
const AtmosphereVector kAtmosphereVectors[] = {
    {"rayleigh_scattering", &AtmosphereSettings::rayleigh_scattering,
     "the air's scattering per km at the ground, [r, g, b] in [0, 10] (the Earth: [0.005802, 0.013558, 0.0331] = the "
     "blue sky)"},
    {"ozone_absorption", &AtmosphereSettings::ozone_absorption,
     "the ozone layer's absorption per km at its peak (25 km), [r, g, b] in [0, 10] (the Earth: [0.00065, 0.001881, "
     "0.000085])"},
};

// In the order the unknown-key fix lists them.
constexpr std::array<std::string_view, 17> kCloudKeys = {
    "texture",  "coverage",   "density",    "thickness", "altitude",     "frequency",
    "fractal_octaves", "fractal_gain", "rotation", "tint", "opacity", "wind_speed",
    "steps",    "cast_shadows", "shadow_multiplier", "shadow_tint", "shadow_size"};
// The keys that shape the generated noise and its drift. read_cloud_texture reports each of them
// when a texture is given too; rotation is not in the list because it turns a cloud map as well as
// the noise.
constexpr const char* kProceduralCloudKeys[] = {"frequency", "fractal_octaves", "fractal_gain", "wind_speed"};

// The same scheme as AtmosphereNumber, for the cloud layer. A key added to this table must also be
// added to kCloudKeys, otherwise push_unknown_cloud_keys reports it as unknown even though the
// table reads it.
struct CloudNumber {
  const char* key;
  float CloudLayerSettings::*field;
  float min, max;
  const char* help;
};
// Units change from row to row: km, per km, degrees, m/s, and metres for shadow_size. Somebody who
// means 20 km and writes 20 for shadow_size falls below its minimum of 100 and gets a finding; the
// value to write is 20000.
const CloudNumber kCloudNumbers[] = {
    {"coverage", &CloudLayerSettings::coverage, 0.0f, 1.0f,
     "a number in [0, 1]: the share of the sky the clouds cover (0.5 = half; the map's value range kept as cloud)"},
    {"density", &CloudLayerSettings::density, 0.0f, 100.0f,
     "a number in [0, 100] per km: the extinction of a full cloud (4 = a 1 km slab of optical depth 4: grey bases, "
     "bright thin edges)"},
    {"thickness", &CloudLayerSettings::thickness, 0.01f, 10.0f,
     "a number in [0.01, 10] km: the slab's depth (self-shadowing toward the sun)"},
    {"altitude", &CloudLayerSettings::altitude, 0.1f, 30.0f,
     "a number in [0.1, 30] km above the ground: the slab's middle (cumulus ~1.5, altostratus ~3-6, cirrus ~8)"},
    {"frequency", &CloudLayerSettings::frequency, 0.001f, 10.0f,
     "a number in [0.001, 10] per km: the procedural layer's largest features (godot FastNoiseLite.frequency; 0.15 = "
     "~7 km)"},
    {"fractal_gain", &CloudLayerSettings::fractal_gain, 0.0f, 1.0f,
     "a number in [0, 1]: each finer octave's amplitude x this (godot FastNoiseLite.fractal_gain; 0.5 = default, more "
     "= rougher detail)"},
    {"rotation", &CloudLayerSettings::rotation, -360.0f, 360.0f,
     "a number of degrees in [-360, 360]: turns the cloud map / the noise about +Y"},
    {"opacity", &CloudLayerSettings::opacity, 0.0f, 1.0f, "a number in [0, 1]: x the clouds' alpha (HDRP Opacity)"},
    {"wind_speed", &CloudLayerSettings::wind_speed, 0.0f, 200.0f,
     "a number in [0, 200] m/s: the layer drifts along environment.wind at this speed x the wind's strength (GAME "
     "time)"},
    {"shadow_multiplier", &CloudLayerSettings::shadow_multiplier, 0.0f, 1.0f,
     "a number in [0, 1]: x the share of the sun the clouds block on the world (HDRP Shadow Multiplier; 1 = as the "
     "sky shows them)"},
    {"shadow_size", &CloudLayerSettings::shadow_size, 100.0f, 100000.0f,
     "a number in [100, 100000] METRES (unlike the layer's km): the side of the square around the camera the shadow "
     "map covers (HDRP Shadow Size; beyond it the mean shadow)"},
};

// An sRGB colour whose rgb may not exceed 1 (an albedo, a kept share of
// light); stored only then.
bool read_unit_colour(const Json& object, const char* key, Color& field) {
  // Read into a local first, because the limit can be tested only after the read, and a refused
  // colour must leave the field as it was.
  Color c;
  const JsonReadResult r = json_read_color(object, key, &c);
  // An absent key is a success: the field keeps the value it had, and the caller reports nothing.
  if (r == kJsonAbsent) return true;
  // A malformed value and a channel above 1 give the same result, so the caller has one finding
  // for both. [1.2, 0.5, 0.5, 1] is refused for its red; alpha is not tested here.
  if (r != kJsonRead || c.r > 1.0f || c.g > 1.0f || c.b > 1.0f) return false;
  field = c;
  return true;
}

// Fixed notation with six decimals, for the message about the layer's top: 1.5 becomes "1.500000".
std::string format_f(float value) {
  // Large enough for any float: the greatest has 39 digits before the point, which with a sign,
  // the point, six decimals and the terminator makes 48 characters.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
  return buffer;
}

// Appends one finding per key that is not in kCloudKeys, with the full list of accepted keys as
// the fix. The block must already be known to be an object, which parse_cloud_layer_block checks
// before the call.
void push_unknown_cloud_keys(const Json& block, std::vector<Scene3DDiag>& diags) {
  for (const auto& item : block.items()) {
    const std::string& key = item.key();
    // The comparison is exact and case sensitive, so "Coverage" is reported as unknown.
    if (std::find(kCloudKeys.begin(), kCloudKeys.end(), std::string_view(key)) != kCloudKeys.end()) continue;
    const std::string full = "environment.sky.cloud_layer." + key;
    std::string detail = "'" + full + "' is not a cloud layer setting";
    const std::string hint = vocab_hint("cloud_layer", key);
    // vocab_hint may come back empty, and the brackets are added only around an actual hint so
    // that the message does not end in "()".
    if (!hint.empty()) detail += " (" + hint + ")";
    push_environment_diag(diags, kEnvironmentUnknownKey, full, std::move(detail),
                          "a cloud layer takes: " + join_key_list(kCloudKeys));
  }
}

// Stores the path of the cloud map, then reports the procedural keys written beside it. Without a
// texture, or with a refused one, it returns before that second step, so the noise keys are not
// reported as conflicting.
void read_cloud_texture(const Json& block, CloudLayerSettings& out, std::vector<Scene3DDiag>& diags) {
  const auto it = block.find("texture");
  if (it == block.end()) return;
  // The type test has to come first: get_ref throws on a value that is not a string, and the short
  // circuit keeps a number or null from reaching it.
  if (!it->is_string() || !has_png_extension(it->get_ref<const std::string&>())) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.sky.cloud_layer.texture",
                          "'environment.sky.cloud_layer.texture' must be the project-relative path of a .png cloud "
                          "map, got " +
                              diag_value_text(*it),
                          "a latlong map of the upper hemisphere (row 0 = the zenith, the last row = the horizon; the "
                          "coverage is red x alpha), e.g. \"assets/sky/clouds.png\"; leave it out for procedural "
                          "clouds");
    return;
  }
  // From here on the path counts as accepted. Only its form has been checked; whether the file can
  // be read and has a usable header is decided in load_sky_cloud_layer.
  out.texture = it->get<std::string>();
  // A map is the coverage itself: the noise keys would silently do nothing.
  for (const char* name : kProceduralCloudKeys) {
    // Presence is what counts, not the value. The number loop in parse_cloud_layer_block still
    // reads these keys afterwards, so one that is also out of range gets a second finding.
    if (!block.contains(name)) continue;
    const std::string full = std::string("environment.sky.cloud_layer.") + name;
    push_environment_diag(diags, kEnvironmentInvalid, full,
                          "'" + full + "' is a procedural cloud key, but the layer reads the cloud map '" +
                              out.texture + "'",
                          std::string("remove ") + name +
                              " (a cloud map is the coverage itself and does not drift: turn it with rotation), or "
                              "remove texture for the procedural layer");
  }
}

}  // namespace

bool has_png_extension(const std::string& path) { return ends_with_lowercase(path, ".png"); }

// Does not reset `out`: a key that is absent or refused leaves what the caller put there. The
// cloud layer is the exception, since parse_cloud_layer_block starts from fresh defaults whenever
// the key is present.
void parse_atmosphere_keys(const Json& sky, AtmosphereSettings& out, std::vector<Scene3DDiag>& diags) {
  for (const AtmosphereNumber& n : kAtmosphereNumbers) {
    // Absent and read both move on to the next row; just an invalid value falls through to the
    // finding.
    if (json_read_float_in_range(sky, n.key, &(out.*n.field), n.min, n.max) != kJsonInvalid) continue;
    const std::string full = std::string("environment.sky.") + n.key;
    push_environment_diag(diags, kEnvironmentInvalid, full,
                          "'" + full + "' must be " + n.help + ", got " + environment_value_text(sky, n.key),
                          "fix " + full +
                              " (lengths are km and coefficients per km in an atmosphere, Hillaire 2020 / Bruneton "
                              "2017)");
  }
  for (const AtmosphereVector& v : kAtmosphereVectors) {
    // Kept apart from the settings until all three components pass. With [0.005, 11, 0.03] the
    // read succeeds but 11 is above 10, so the whole vector is refused and the old one stays.
    Vec3d value;
    const JsonReadResult r = json_read_vec3(sky, v.key, &value);
    if (r == kJsonAbsent) continue;
    const auto in_range = [](double c) { return c >= 0.0 && c <= 10.0; };
    // The success path ends in continue, so the finding below serves two cases: a value that is no
    // vector, and a vector with a component out of range.
    if (r == kJsonRead && in_range(value.x) && in_range(value.y) && in_range(value.z)) {
      out.*v.field = value;
      continue;
    }
    const std::string full = std::string("environment.sky.") + v.key;
    push_environment_diag(diags, kEnvironmentInvalid, full,
                          "'" + full + "' must be " + v.help + ", got " + environment_value_text(sky, v.key),
                          "write " + full + " as [r, g, b] per km");
  }
  if (!read_unit_colour(sky, "ground_color", out.ground_color)) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.sky.ground_color",
                          "'environment.sky.ground_color' must be [r, g, b, a] (sRGB) with rgb in [0, 1] (an albedo "
                          "reflects at most what it receives), got " +
                              environment_value_text(sky, "ground_color"),
                          "the ground's albedo as an sRGB colour (godot's ground_color; the Earth's 0.3 = [0.58, 0.58, "
                          "0.58, 1])");
  }
  if (json_read_bool(sky, "sun_transmittance", &out.sun_transmittance) == kJsonInvalid) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.sky.sun_transmittance",
                          "'environment.sky.sun_transmittance' must be true or false, got " +
                              environment_value_text(sky, "sun_transmittance"),
                          "true = the DirectionalLight3D's light passes through the atmosphere (white at noon, orange "
                          "at dusk, off below the horizon); false = as authored");
  }
  // This comes after the number table because out.atmosphere_height has to be final by now. If
  // that key was refused, the layer is measured against the height the settings held before. The
  // object test keeps at() from throwing on another kind of value.
  if (sky.is_object() && sky.contains("cloud_layer")) {
    parse_cloud_layer_block(sky.at("cloud_layer"), out.atmosphere_height, out.cloud_layer, diags);
  }
}

void parse_cloud_layer_block(const Json& value, float atmosphere_height, CloudLayerSettings& out,
                             std::vector<Scene3DDiag>& diags) {
  // The reset comes before the type test, so a cloud_layer that is not an object leaves plain
  // defaults rather than remains of an earlier parse.
  out = CloudLayerSettings{};
  if (!value.is_object()) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.sky.cloud_layer",
                          "'environment.sky.cloud_layer' must be an object, got " + diag_value_text(value),
                          "write {} for a procedural layer with the defaults, e.g. {\"coverage\": 0.5, \"altitude\": "
                          "3}, or {\"texture\": \"assets/sky/clouds.png\"} for a cloud map");
    return;
  }
  // Set before any key is looked at: {} is a valid layer made of defaults, and a layer with a bad
  // key still counts as declared.
  out.declared = true;
  push_unknown_cloud_keys(value, diags);
  read_cloud_texture(value, out, diags);

  for (const CloudNumber& n : kCloudNumbers) {
    if (json_read_float_in_range(value, n.key, &(out.*n.field), n.min, n.max) != kJsonInvalid) continue;
    const std::string full = std::string("environment.sky.cloud_layer.") + n.key;
    push_environment_diag(diags, kEnvironmentInvalid, full,
                          "'" + full + "' must be " + n.help + ", got " + environment_value_text(value, n.key),
                          "fix " + full + " (lengths are km in an atmosphere)");
  }
  // Integers are outside kCloudNumbers because its member pointers are to float. The limits appear
  // in the call and again in the message, and the two must agree.
  if (json_read_int_in_range(value, "fractal_octaves", &out.fractal_octaves, 1, 10) == kJsonInvalid) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.sky.cloud_layer.fractal_octaves",
                          "'environment.sky.cloud_layer.fractal_octaves' must be an integer in [1, 10], got " +
                              environment_value_text(value, "fractal_octaves"),
                          "the fbm's octaves (godot FastNoiseLite.fractal_octaves; 5 = default)");
  }
  // Unlike fractal_octaves, zero is a valid value here: it turns self-shadowing off.
  if (json_read_int_in_range(value, "steps", &out.steps, 0, 16) == kJsonInvalid) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.sky.cloud_layer.steps",
                          "'environment.sky.cloud_layer.steps' must be an integer in [0, 16], got " +
                              environment_value_text(value, "steps"),
                          "the coverage samples toward the sun (HDRP's raymarching steps): 8 = default, 0 = no "
                          "self-shadowing");
  }
  if (json_read_bool(value, "cast_shadows", &out.cast_shadows) == kJsonInvalid) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.sky.cloud_layer.cast_shadows",
                          "'environment.sky.cloud_layer.cast_shadows' must be true / false, got " +
                              environment_value_text(value, "cast_shadows"),
                          "true = the clouds shadow the sun's light on the world (HDRP Cast Shadows): the lit surfaces "
                          "and the volumetric fog");
  }
  if (!read_unit_colour(value, "shadow_tint", out.shadow_tint)) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.sky.cloud_layer.shadow_tint",
                          "'environment.sky.cloud_layer.shadow_tint' must be [r, g, b, a] (sRGB) with rgb in [0, 1] "
                          "(what the blocked sunlight keeps), got " +
                              environment_value_text(value, "shadow_tint"),
                          "black = [0, 0, 0, 1] (HDRP Shadow Tint's default): the blocked light is gone; a blue grey "
                          "keeps a cool shade");
  }
  if (!read_unit_colour(value, "tint", out.tint)) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.sky.cloud_layer.tint",
                          "'environment.sky.cloud_layer.tint' must be [r, g, b, a] (sRGB) with rgb in [0, 1] (the "
                          "cloud's albedo), got " +
                              environment_value_text(value, "tint"),
                          "an sRGB colour, white = [1, 1, 1, 1]; brighten the whole sky with environment.sky.energy");
  }
  // Altitude is the middle of the slab, so half the thickness lies above it: altitude 3 and
  // thickness 1 put the top at 3.5 km. This has to follow the number loop, which fills both
  // values; where one was refused or left out, its default enters the sum.
  const double top = static_cast<double>(out.altitude) + static_cast<double>(out.thickness) * 0.5;
  // A top that just touches the limit is refused too: with the top at 3.5 km, an atmosphere of 3.5
  // km gives a finding and one of 4 km does not. The values stay stored either way.
  if (static_cast<double>(atmosphere_height) <= top) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.sky.cloud_layer.altitude",
                          "the cloud layer's top (altitude " + format_f(out.altitude) +
                              " + thickness / 2) is above the atmosphere (atmosphere_height " +
                              format_f(atmosphere_height) + " km)",
                          "lower altitude / thickness, or raise environment.sky.atmosphere_height");
  }
}

// Separates two failures by their codes: ".missing" when there are no bytes at all, ".invalid"
// when the header check turns them down. On success `diag` is left untouched.
bool load_sky_cloud_layer(const std::vector<uint8_t>* bytes, const std::string& path, Scene3DDiag& diag) {
  if (bytes == nullptr) {
    make_scene3d_diag(diag, "scene3d.environment.sky.missing", "environment.sky.cloud_layer.texture",
                      "'" + path + "' could not be read",
                      "check the path (project-root relative, e.g. assets/sky/clouds.png) and that the file is "
                      "committed; leave texture out for procedural clouds");
    return false;
  }
  // The header reader wants somewhere to put the size, but this function has no further use for
  // it; `reason` is what ends up in the message.
  int32_t width = 0, height = 0;
  std::string reason;
  if (read_cloud_map_header(bytes->data(), bytes->size(), width, height, reason)) return true;
  make_scene3d_diag(diag, "scene3d.environment.sky.invalid", "environment.sky.cloud_layer.texture",
                    "'" + path + "': " + reason,
                    "a PNG cloud map in latlong layout of the upper hemisphere (row 0 = the zenith, the last row = the "
                    "horizon; 4:1 keeps its texels square), at most 8192 wide");
  return false;
}

}  // namespace game
