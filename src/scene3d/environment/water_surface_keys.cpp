// The WaterSurface3D's scene keys: the surface, its generated or explicit
// waves, the ripples and the water's colours, each refused with its own
// diagnostic at the first problem.
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/vocab/vocab_hint.h"
#include "scene3d/environment/effect_keys_3d.h"
#include "scene3d/environment/water_surface_3d.h"

namespace game {

namespace {

using Json = nlohmann::json;

constexpr const char* kDirectionHelp =
    "the way the crests travel, like environment.wind.direction (e.g. [1, 0.3]); leave it out to follow the wind";
constexpr const char* kWaveExample = "{\"direction\": [1, 0], \"wavelength\": 8, \"amplitude\": 0.3, \"steepness\": 0.5}";

// Returns false in every case, so a parser can fill the diagnostic and leave in one return
// statement.
bool fail(Scene3DDiag& diag, const std::string& code, const std::string& key, const std::string& detail,
          const std::string& fix) {
  make_scene3d_diag(diag, code.c_str(), key, detail, fix);
  return false;
}

// One row of a table of plain number keys: the accepted range, whether the lower bound itself is
// refused, and the help shown on failure.
struct NumberKey {
  const char* key;
  float min;
  float max;
  bool exclusive;
  const char* help;
};

// Row i of `keys` is stored through the member pointer fields[i], so both arrays need `count`
// entries in the same order. Reading stops at the first bad value; fields read before it keep
// their new values.
bool read_numbers(const Json& o, const NumberKey* keys, size_t count, WaterSurfaceSettings& s,
                  float WaterSurfaceSettings::* const* fields, Scene3DDiag& diag) {
  for (size_t i = 0; i < count; ++i) {
    const NumberKey& k = keys[i];
    if (!read_water_number(o, k.key, k.min, k.max, k.help, s.*fields[i], diag, k.exclusive)) return false;
  }
  return true;
}

}  // namespace

bool read_water_number(const Json& object, const char* key, float min, float max, const char* help, float& out,
                       Scene3DDiag& diag, bool exclusive_min) {
  float v = 0.0f;
  // The value goes into a local first, so `out` keeps its default when the key is absent or
  // refused.
  const JsonReadResult r = json_read_float_in_range(object, key, &v, min, max);
  if (r == kJsonAbsent) return true;
  // The range reader accepts min itself, so an exclusive lower bound needs this second test. A
  // vertex_spacing of 0 lies in [0, 64] but fails v > 0, and the message then shows the range as
  // (0, 64].
  if (r == kJsonRead && !(exclusive_min && !(v > min))) {
    out = v;
    return true;
  }
  const std::string k = key;
  return fail(diag, "scene3d.water." + k + ".invalid", k,
              "a WaterSurface3D's '" + k + "' must be a number in " + (exclusive_min ? "(" : "[") +
                  format_diag_number(min) + ", " + format_diag_number(max) + "], got " +
                  member_value_text(object, key),
              help);
}

bool read_water_color(const Json& object, const char* key, Color& out, const char* help, Scene3DDiag& diag) {
  Color c;
  const JsonReadResult r = json_read_color(object, key, &c);
  if (r == kJsonRead) out = c;
  // Absent and read both count as success. Only a value that is present but malformed goes on to
  // the diagnostic, and `out` is untouched then.
  if (r != kJsonInvalid) return true;
  const std::string k = key;
  return fail(diag, "scene3d.water." + k + ".invalid", k,
              "a WaterSurface3D's '" + k + "' must be an sRGB colour [r, g, b, a], got " +
                  member_value_text(object, key),
              help);
}

bool read_water_direction(const Json& object, const char* key, Vec2& out, bool& was_set, Scene3DDiag& diag,
                          const std::string& message_key) {
  Vec2 v;
  const JsonReadResult r = json_read_vec2(object, key, &v);
  if (r == kJsonAbsent) return true;
  // A zero vector has no direction and would divide by a length of 0 below, so it is refused like
  // a malformed value.
  if (r == kJsonRead && (v.x != 0.0f || v.y != 0.0f)) {
    // The squares are summed in double because the square of a very small or very large float can
    // underflow to 0 or overflow. [3, 4] has length 5 and is stored as [0.6, 0.8].
    const double len = std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y);
    out = {static_cast<float>(v.x / len), static_cast<float>(v.y / len)};
    // Raised only for a direction that was really read, so later code can tell a written direction
    // from the default one.
    was_set = true;
    return true;
  }
  // The value is looked up under `key` but named by `message_key`: a wave passes "direction" for
  // the first and a path such as "waves[0].direction" for the second.
  return fail(diag, "scene3d.water." + message_key + ".invalid", message_key,
              "a WaterSurface3D's '" + message_key + "' must be [x, z] on the ground plane, not [0, 0], got " +
                  member_value_text(object, key),
              kDirectionHelp);
}

// The number keys of a wave share one diagnostic code; the path in `k`, such as "waves[2].phase",
// tells which wave and key failed. `range` is only text, so it must be kept equal to the limits
// the caller passes to the reader.
bool water_wave_number_diag(Scene3DDiag& diag, const Json& element, const std::string& prefix, const char* key,
                            const char* range, const char* help) {
  const std::string k = prefix + "." + key;
  return fail(diag, "scene3d.water.waves.invalid", k,
              "'" + k + "' must be a number in " + range + ", got " + member_value_text(element, key), help);
}

// Checks run from shape to content: an object, no unknown key, the required keys, then each value.
// `out` is written as the values are read, so after a false return it may be half filled and must
// be dropped.
bool parse_water_wave(const Json& element, int index, WaterWave& out, Scene3DDiag& diag) {
  const std::string prefix = "waves[" + std::to_string(index) + "]";
  if (!element.is_object()) {
    return fail(diag, "scene3d.water.waves.invalid", prefix,
                "'" + prefix + "' must be an object, got " + diag_value_text(element), kWaveExample);
  }
  // Unknown keys are looked for before missing ones, so a misspelt "amplitud" is reported by its
  // own name instead of as a missing amplitude. A new wave key must be added to this list or it is
  // refused here.
  for (const auto& [key, value] : element.items()) {
    if (key == "direction" || key == "wavelength" || key == "amplitude" || key == "steepness" || key == "phase") {
      continue;
    }
    std::string detail = "'" + prefix + "." + key + "' is not a wave key";
    const std::string hint = vocab_hint("node3d", key);
    if (!hint.empty()) detail += " (" + hint + ")";
    return fail(diag, "scene3d.water.waves.invalid", prefix + "." + key, detail,
                "a wave is {\"direction\": [x, z], \"wavelength\": m, \"amplitude\": m, \"steepness\": 0..1, "
                "\"phase\": radians}");
  }
  // Presence is checked here because the direction reader treats an absent key as success and
  // would silently leave the preset direction in place.
  if (!element.contains("direction") || !element.contains("wavelength") || !element.contains("amplitude")) {
    return fail(diag, "scene3d.water.waves.invalid", prefix,
                "'" + prefix + "' needs direction, wavelength and amplitude, got " + diag_value_text(element),
                "{\"direction\": [1, 0], \"wavelength\": 8, \"amplitude\": 0.3} (steepness 0.5 and phase 0 when "
                "absent)");
  }
  Vec2 direction{out.direction[0], out.direction[1]};
  // The reader needs a flag to raise, but a wave has no use for it, since its direction is
  // required.
  bool set = false;
  if (!read_water_direction(element, "direction", direction, set, diag, prefix + ".direction")) return false;
  out.direction[0] = direction.x;
  out.direction[1] = direction.y;
  // For a required number anything but a successful read is a failure, unlike steepness and phase
  // below.
  if (json_read_float_in_range(element, "wavelength", &out.wavelength, 0.01f, 4096.0f) != kJsonRead) {
    return water_wave_number_diag(diag, element, prefix, "wavelength", "[0.01, 4096] m", "crest to crest, metres");
  }
  if (json_read_float_in_range(element, "amplitude", &out.amplitude, 0.0f, 64.0f) != kJsonRead) {
    return water_wave_number_diag(diag, element, prefix, "amplitude", "[0, 64] m",
                                  "half the crest-to-trough height, metres");
  }
  // Steepness and phase are optional: an absent key leaves the caller's preset, and only a bad
  // value is refused.
  if (json_read_float_in_range(element, "steepness", &out.steepness, 0.0f, 1.0f) == kJsonInvalid) {
    return water_wave_number_diag(diag, element, prefix, "steepness", "[0, 1]",
                                  "0 = a rounded sine, 1 = the sharpest crest that does not loop");
  }
  if (json_read_float_in_range(element, "phase", &out.phase, -1000.0f, 1000.0f) == kJsonInvalid) {
    return water_wave_number_diag(diag, element, prefix, "phase", "[-1000, 1000] radians", "where the wave starts");
  }
  return true;
}

// Checks run in a fixed order and stop at the first problem, so one call reports one diagnostic.
// Values are written into `s` on the way, and a false return can leave it partly filled.
bool parse_water_surface(const Json& o, WaterSurfaceSettings& s, Scene3DDiag& diag, int shading_model) {
  s = WaterSurfaceSettings{};
  // Tested before any key, so a project with the wrong shading model gets this message and not one
  // about a key.
  if (shading_model != 1) {
    return fail(diag, "scene3d.water.needs_pbr", "type",
                "a WaterSurface3D is a PBR surface (its reflection, refraction and Fresnel), but the project's "
                "rendering.shading_model is \"lambert\"",
                "set \"shading_model\": \"pbr\" in project.json rendering (or draw a calm pond as a MeshInstance3D "
                "plane with a material in a lambert project)");
  }
  Vec3d rotation{};
  // The 32-bit float nearest 0.0001: a tilt written as 0.0001 is refused.
  constexpr double kLevel = 0.00009999999747378752;
  // Only tilt is judged: [0, 90, 0] passes and [5, 0, 0] is refused. An absent rotation passes
  // too.
  if (json_read_vec3(o, "rotation", &rotation) == kJsonRead &&
      (std::fabs(rotation.x) > kLevel || std::fabs(rotation.z) > kLevel)) {
    return fail(diag, "scene3d.water.rotation.invalid", "rotation",
                "a WaterSurface3D is level (its waves rise along +Y): it turns about Y only, got " +
                    member_value_text(o, "rotation"),
                "write \"rotation\": [0, <degrees>, 0]");
  }
  if (o.is_object() && o.contains("size")) {
    Vec2 size;
    // The limits are written as negated ranges so that a NaN, for which every comparison is false,
    // is refused as well.
    if (json_read_vec2(o, "size", &size) != kJsonRead || !(size.x > 0.0f && size.x <= 65536.0f) ||
        !(size.y > 0.0f && size.y <= 65536.0f)) {
      return fail(diag, "scene3d.water.size.invalid", "size",
                  "a WaterSurface3D's 'size' must be [x, z] metres, each in (0, 65536], got " +
                      member_value_text(o, "size"),
                  "the surface's extent, centred on the node (e.g. a pond [12, 8], a lake [200, 200])");
    }
    s.size = size;
  }
  if (!read_water_number(o, "vertex_spacing", 0.0f, 64.0f,
                         "metres between the surface's vertices (absent = an eighth of the shortest wave); the grid "
                         "keeps at most 1024 cells a side",
                         s.vertex_spacing, diag, true)) {
    return false;
  }
  // Records that a key is present, whatever its value: writing wave_height at its default still
  // counts as asking for the generated waves and conflicts with an explicit list.
  bool generated = false;
  for (const char* k : {"wave_height", "wave_length", "wave_direction", "choppiness"}) {
    generated = generated || (o.is_object() && o.contains(k));
  }
  // The reads are chained with ||, so the first failure skips the rest and its diagnostic stays in
  // place. They run before the conflict test, so a bad wave_height is reported ahead of a clash
  // with 'waves'.
  if (!read_water_number(o, "wave_height", 0.0f, 64.0f,
                         "metres from trough to crest of the longest wave (0 = a calm surface: only the ripples move)",
                         s.wave_height, diag, false) ||
      !read_water_number(o, "wave_length", 0.0f, 4096.0f,
                         "metres from crest to crest of the longest wave (the shorter ones follow it)", s.wave_length,
                         diag, true) ||
      !read_water_direction(o, "wave_direction", s.wave_direction, s.wave_direction_set, diag, "wave_direction") ||
      !read_water_number(o, "choppiness", 0.0f, 1.0f,
                         "how sharp the crests are (Gerstner's steepness: 0 = rounded, 1 = the sharpest without "
                         "loops; HDRP's choppiness)",
                         s.choppiness, diag, false)) {
    return false;
  }
  if (o.is_object() && o.contains("waves")) {
    if (generated) {
      return fail(diag, "scene3d.water.waves.conflict", "waves",
                  "'waves' lists every wave itself, but the node also writes the generated set's keys (wave_height / "
                  "wave_length / wave_direction / choppiness)",
                  "keep one: the explicit 'waves', or the four keys that generate six waves");
    }
    // Indexing a const json object with a missing key is undefined, so this relies on the
    // contains() test above.
    const Json& waves = o["waves"];
    // An empty list is refused too: a calm surface is written as wave_height 0 and not as no
    // waves.
    if (!waves.is_array() || waves.empty() || waves.size() > static_cast<size_t>(kMaxWaterWaves)) {
      return fail(diag, "scene3d.water.waves.invalid", "waves",
                  "'waves' must be an array of 1 to " + std::to_string(kMaxWaterWaves) + " waves, got " +
                      diag_value_text(waves),
                  std::string("[") + kWaveExample + "]");
    }
    for (size_t i = 0; i < waves.size(); ++i) {
      // Each element starts from a fresh default wave, so an optional key left out of one wave
      // cannot pick up the value of the wave before it.
      WaterWave w;
      if (!parse_water_wave(waves[i], static_cast<int>(i), w, diag)) return false;
      // The list starts empty because `s` was reset at the top, and the waves keep their order in
      // the file.
      s.waves.push_back(w);
    }
  }
  if (!read_water_number(o, "ripple_strength", 0.0f, 4.0f,
                         "how much the small ripples tilt the surface (0 = a mirror between the waves)",
                         s.ripple_strength, diag, false) ||
      !read_water_number(o, "ripple_scale", 0.0f, 100.0f,
                         "metres from crest to crest of the longest ripple (the finer ones follow)", s.ripple_scale,
                         diag, true)) {
    return false;
  }
  if (o.is_object() && o.contains("ripple_normal_texture")) {
    const Json& t = o["ripple_normal_texture"];
    // The type test must come first, since get_ref throws on a value that is not a string.
    if (!t.is_string() || t.get_ref<const std::string&>().empty()) {
      return fail(diag, "scene3d.water.ripple_normal_texture.invalid", "ripple_normal_texture",
                  "'ripple_normal_texture' must be a project-relative PNG path, got " + diag_value_text(t),
                  "a tiling tangent-space normal map (OpenGL +Y), e.g. \"assets/water/ripples_n.png\"; leave it out "
                  "for the procedural ripples");
    }
    s.ripple_normal_texture = t.get<std::string>();
  }
  Vec2 flow;
  const JsonReadResult fr = json_read_vec2(o, "flow", &flow);
  if (fr == kJsonInvalid) {
    return fail(diag, "scene3d.water.flow.invalid", "flow",
                "a WaterSurface3D's 'flow' must be [x, z] m/s, got " + member_value_text(o, "flow"),
                "a river's surface velocity (the ripples and the foam drift with it), e.g. [0.6, 0]");
  }
  // Stored as written and not normalised, because its length is the speed: [0.6, 0] is 0.6 m/s
  // along x. Unlike a wave direction, [0, 0] is accepted and means no drift.
  if (fr == kJsonRead) s.flow = flow;
  if (!read_water_color(o, "scattering_color", s.scattering_color,
                        "the colour deep water takes (HDRP scatteringColor), sRGB", diag) ||
      !read_water_color(o, "refraction_color", s.refraction_color,
                        "what is left of the light after absorption_distance metres of water (HDRP refractionColor), "
                        "sRGB",
                        diag) ||
      !read_water_color(o, "foam_color", s.foam_color, "the foam's colour, sRGB", diag)) {
    return false;
  }
  // Rows pair by index with kTailFields below. A new key needs a row here, a member pointer at the
  // same position there, and a higher count in the read_numbers call.
  static constexpr NumberKey kTail[] = {
      {"absorption_distance", 0.0f, 1000.0f, true,
       "metres of water after which the light left is refraction_color (HDRP absorptionDistance): small = murky, "
       "large = clear"},
      {"roughness", 0.0f, 1.0f, false, "the surface's roughness between the ripples (0.02-0.06 for water)"},
      {"refraction_strength", 0.0f, 4.0f, false,
       "how much the surface bends what lies under it (1 = water's index of refraction, 0 = straight through)"},
      {"shore_foam", 0.0f, 16.0f, false,
       "metres of water depth over which foam gathers at the shore and around objects (0 = none)"},
      {"crest_foam", 0.0f, 1.0f, false, "foam on the crests that fold (0 = none)"},
  };
  static constexpr float WaterSurfaceSettings::* kTailFields[] = {
      &WaterSurfaceSettings::absorption_distance, &WaterSurfaceSettings::roughness,
      &WaterSurfaceSettings::refraction_strength, &WaterSurfaceSettings::shore_foam,
      &WaterSurfaceSettings::crest_foam};
  // The last step, so its result is the result of the whole parse.
  return read_numbers(o, kTail, 5, s, kTailFields, diag);
}

}  // namespace game
