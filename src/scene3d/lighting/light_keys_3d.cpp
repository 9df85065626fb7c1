/*
 * Reads a light's JSON keys into an existing light node, stopping with a diagnostic at the first
 * key that does not fit. parse_light_properties first refuses the keys that belong to other kinds
 * of light, then reads the common keys, then those of the light's own kind. An absent key is not
 * an error. Values are stored as the reading proceeds, so after a false result the light may
 * already hold some of the new values.
 */
#include "scene3d/lighting/light_keys_3d.h"

#include <array>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "renderer/render3d/lighting/light_records_3d.h"
#include "scene3d/lighting/light_3d.h"

namespace game {
namespace {

using Json = nlohmann::json;

// Keys a kind of light refuses, tested row by row before anything is read.
struct RefusedKeys {
  // Five entries fit the longest row, the cascade keys; shorter rows are padded with nullptr,
  // which refuse_keys skips.
  std::array<const char*, 5> keys;
  const char* why;
  const char* fix;
};

constexpr RefusedKeys kDirectionalFalloff = {
    {"range", "attenuation", "spot_angle", "spot_angle_attenuation", nullptr},
    "a directional light reaches everywhere with no falloff",
    "remove it (use an OmniLight3D / SpotLight3D for a local light)"};
constexpr RefusedKeys kDirectionalFade = {
    {"distance_fade_enabled", "distance_fade_begin", "distance_fade_shadow", "distance_fade_length", nullptr},
    "a directional light has no position to fade out from (godot: the light LOD pertains to omni / spot lights "
    "only)",
    "remove it; the sun's far shadow ends at project.json rendering.shadow.max_distance"};
constexpr RefusedKeys kCascades = {
    {"directional_shadow_mode", "directional_shadow_split_1", "directional_shadow_split_2",
     "directional_shadow_split_3", "directional_shadow_blend_splits"},
    "only the DirectionalLight3D splits its shadow map into cascades (an omni light's shadow is its six cube faces, "
    "a spot's one map of its cone)",
    "remove it; project.json rendering.shadow.positional_atlas_size sizes the omni / spot maps"};
// Tested for omni lights only, because a spot light reads both of these keys.
constexpr RefusedKeys kCone = {{"spot_angle", "spot_angle_attenuation", nullptr, nullptr, nullptr},
                               "an omni light shines in every direction",
                               "use a SpotLight3D for a cone of light"};

// True means that no key of the row is present. Presence alone is enough to refuse: {"range":
// null} on a directional light fails as well. With several refused keys, the first in row order is
// reported.
bool refuse_keys(const Json& d, const RefusedKeys& row, const char* class_name, Scene3DDiag& diag) {
  if (!d.is_object()) return true;
  for (const char* key : row.keys) {
    if (key == nullptr || !d.contains(key)) continue;
    make_unsupported_key_diag(diag, key, class_name, row.why, row.fix);
    return false;
  }
  return true;
}

// Both a read and an absent key return true; only a value of the wrong type fills the diagnostic.
bool read_light_bool(const Json& d, const char* key, bool& out, const char* expected, Scene3DDiag& diag) {
  if (json_read_bool(d, key, &out) != kJsonInvalid) return true;
  make_invalid_value_diag(diag, d, key, expected);
  return false;
}

// 0.1 becomes "0.100000". The largest finite float has 39 digits before the point, so with sign,
// point, six decimals and terminator it needs 48 of the 64 bytes.
std::string six_decimals(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", static_cast<double>(v));
  return buf;
}

constexpr const char* kTrueOrFalse = "true or false";
constexpr const char* kShadowColorExpected =
    "[r, g, b, 1] (sRGB, rgb in [0, 1]: the colour the blocked light keeps; alpha must be 1 \xE2\x80\x94 the strength "
    "is shadow_opacity)";
constexpr const char* kModeExpected =
    "\"orthogonal\" (one map, the default) | \"parallel_2_splits\" | \"parallel_4_splits\" (godot's PSSM cascades)";
constexpr const char* kSplitExpected =
    "a number in (0, 1) (where the split ends, as a fraction of the shadowed view depth near .. "
    "rendering.shadow.max_distance)";
// The order must match the `splits` array in parse_directional_shadow_keys, which is indexed
// alongside it.
constexpr std::array<const char*, 3> kSplitKeys = {"directional_shadow_split_1", "directional_shadow_split_2",
                                                   "directional_shadow_split_3"};

bool read_common_keys(const Json& d, Light3D& light, Scene3DDiag& diag) {
  // Read into a copy and stored only when accepted, so a refused colour leaves the light's own
  // untouched.
  Color c = light.color;
  if (json_read_color(d, "color", &c) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, "color", "[r, g, b, a] (sRGB, rgb >= 0)");
    return false;
  }
  light.color = c;
  // The chain stops at the first failure, so `diag` is filled once. Each reader is handed the
  // light's field itself, so the keys before the failing one stay applied.
  if (!read_light_number(d, "energy", light.energy, 0.0f, 10000.0f, "a number >= 0 (multiplier, 1 = as authored)",
                         diag) ||
      !read_light_bool(d, "shadow", light.shadow, kTrueOrFalse, diag) ||
      !read_light_number(d, "shadow_blur", light.shadow_blur, 0.0f, 4.0f,
                         "a number in [0, 4] (the shadow map's filter radius in texels: 0 = one hard tap, 1 = the 3x3 "
                         "PCF (default), above 1 = softer)",
                         diag) ||
      !read_light_number(d, "shadow_opacity", light.shadow_opacity, 0.0f, 1.0f,
                         "a number in [0, 1] (how much light the shadow blocks: 1 = all (default), 0 = none)", diag)) {
    return false;
  }
  // A shadow keeps some of the light's colour; how much is shadow_opacity,
  // so the colour itself must be opaque.
  Color shadow_color = light.shadow_color;
  // The opaque test also runs when the key is absent, on the colour the light already has; the
  // default, black with alpha 1, passes. [0.2, 0, 0, 0.5] reads as a colour but is refused for its
  // alpha.
  if (json_read_color(d, "shadow_color", &shadow_color) == kJsonInvalid || !Color::is_valid_opaque(shadow_color)) {
    make_invalid_value_diag(diag, d, "shadow_color", kShadowColorExpected);
    return false;
  }
  light.shadow_color = shadow_color;
  return true;
}

// range, attenuation and the distance fade of omni and spot lights.
bool read_positional_keys(const Json& d, float& range, float& attenuation, Light3D& light, Scene3DDiag& diag) {
  // Range and attenuation are passed by reference because omni and spot lights each declare their
  // own, while the fade fields live in Light3D. The reader's range includes its ends, so the small
  // lower limit is what enforces "> 0": a range of 0 is refused.
  return read_light_number(d, "range", range, 0.0001f, 1000000.0f, "a number > 0 (metres)", diag) &&
         read_light_number(d, "attenuation", attenuation, 0.0f, 8.0f,
                           "a number in [0, 8] (distance exponent: 1 = godot's default, 2 = inverse square)", diag) &&
         read_light_bool(d, "distance_fade_enabled", light.distance_fade_enabled,
                         "true or false (true fades the light out from distance_fade_begin over "
                         "distance_fade_length; beyond, it is not in the frame)",
                         diag) &&
         read_light_number(d, "distance_fade_begin", light.distance_fade_begin, 0.0f, 100000.0f,
                           "a number in [0, 100000] (metres from the camera where the light starts to fade; godot's "
                           "default 40)",
                           diag) &&
         read_light_number(d, "distance_fade_shadow", light.distance_fade_shadow, 0.0f, 100000.0f,
                           "a number in [0, 100000] (metres from the camera where its shadow starts to fade; godot's "
                           "default 50)",
                           diag) &&
         read_light_number(d, "distance_fade_length", light.distance_fade_length, 0.0f, 100000.0f,
                           "a number in [0, 100000] (metres the light and its shadow fade over; beyond, the light is "
                           "not drawn; godot's default 10)",
                           diag);
}

// Relies on read_common_keys having run, since the last check needs the final value of `shadow`.
// With shadow on, 89.9 degrees passes and 90 is refused; with it off, angles up to 180 are
// accepted. Writing the test as !(angle < 90) makes a NaN angle fail too.
bool read_spot_keys(const Json& d, SpotLight3D& spot, Scene3DDiag& diag) {
  if (!read_light_number(d, "spot_angle", spot.spot_angle, 0.001f, 180.0f,
                         "a number in (0, 180] (the cone's half angle, degrees)", diag) ||
      !read_light_number(d, "spot_angle_attenuation", spot.spot_angle_attenuation, 0.001f, 128.0f,
                         "a number in (0, 128] (1 = linear falloff to the rim)", diag)) {
    return false;
  }
  // One perspective shadow map covers less than a half space.
  if (spot.shadow && !(spot.spot_angle < 90.0f)) {
    make_scene3d_diag(diag, "scene3d.shadow.spot_angle", "shadow",
                      "a SpotLight3D with shadow: true needs spot_angle below 90 degrees (one perspective shadow map "
                      "cannot see a 180-degree cone), got " +
                          six_decimals(spot.spot_angle),
                      "narrow spot_angle below 90, turn shadow off, or use an OmniLight3D (its shadow covers every "
                      "direction)");
    return false;
  }
  return true;
}

}  // namespace

// Builds the code from the key: "range" on a sun gives "scene3d.range.unsupported" and a message
// starting "'range' is not a DirectionalLight3D property".
Scene3DDiag& make_unsupported_key_diag(Scene3DDiag& out, const std::string& key, const std::string& class_name,
                                       const std::string& why, const std::string& fix) {
  const std::string code = "scene3d." + key + ".unsupported";
  return make_scene3d_diag(out, code.c_str(), key, "'" + key + "' is not a " + class_name + " property: " + why, fix);
}

// `expected` is the wording shown to the user and is not derived from `min` and `max`, so a change
// of limits needs a change of text at the call.
bool read_light_number(const Json& d, const char* key, float& out, float min, float max, const char* expected,
                       Scene3DDiag& diag) {
  if (json_read_float_in_range(d, key, &out, min, max) != kJsonInvalid) return true;
  make_invalid_value_diag(diag, d, key, expected);
  return false;
}

// The refusals come before any read, so a key of another kind leaves the light unchanged. Errors
// found later do not give that guarantee.
bool parse_light_properties(const Json& d, Light3D& light, Scene3DDiag& diag) {
  const char* class_name = light_class_name(light);
  // At most one of these casts succeeds; when both are null the light is taken to be an omni.
  auto* sun = dynamic_cast<DirectionalLight3D*>(&light);
  auto* spot = dynamic_cast<SpotLight3D*>(&light);
  if (sun != nullptr) {
    if (!refuse_keys(d, kDirectionalFalloff, class_name, diag) || !refuse_keys(d, kDirectionalFade, class_name, diag)) {
      return false;
    }
  } else {
    // Omni and spot lights both refuse the cascade keys; the cone keys are then refused for omni
    // alone.
    if (!refuse_keys(d, kCascades, class_name, diag)) return false;
    if (spot == nullptr && !refuse_keys(d, kCone, class_name, diag)) return false;
  }
  // Must come before the spot keys, because read_spot_keys compares the angle with the shadow flag
  // read here.
  if (!read_common_keys(d, light, diag)) return false;
  if (sun != nullptr) return parse_directional_shadow_keys(d, *sun, diag);
  if (spot != nullptr) {
    return read_positional_keys(d, spot->range, spot->attenuation, light, diag) && read_spot_keys(d, *spot, diag);
  }
  // An unchecked cast that holds only while Light3D has exactly three concrete kinds. A fourth
  // needs its own branch above, or this would treat it as an omni, which is undefined behaviour.
  auto& omni = static_cast<OmniLight3D&>(light);
  return read_positional_keys(d, omni.range, omni.attenuation, light, diag);
}

bool parse_directional_shadow_keys(const Json& d, DirectionalLight3D& light, Scene3DDiag& diag) {
  // The mode is read before the splits because it sets how many cascades they are validated for.
  // It is stored at once, so it stays changed even if a split is refused afterwards.
  if (d.is_object() && d.contains("directional_shadow_mode")) {
    const Json& v = d["directional_shadow_mode"];
    uint8_t mode = 0;
    // The type test must come first: get<std::string>() throws on a JSON value that is not a
    // string.
    if (!v.is_string() || !parse_shadow_mode(v.get<std::string>(), mode)) {
      make_invalid_value_diag(diag, d, "directional_shadow_mode", kModeExpected);
      return false;
    }
    light.directional_shadow_mode = mode;
  }
  // Starts from the light's current splits so that keys left out still take part in the check. On
  // a default light, writing only directional_shadow_split_2 as 0.6 gives 0.1 / 0.6 / 0.5 to
  // validate.
  std::array<float, 3> splits = {light.directional_shadow_split_1, light.directional_shadow_split_2,
                                 light.directional_shadow_split_3};
  for (size_t i = 0; i < kSplitKeys.size(); ++i) {
    // The reader takes the closed range; the ends themselves cut no cascade.
    if (json_read_float_in_range(d, kSplitKeys[i], &splits[i], 0.0f, 1.0f) == kJsonInvalid ||
        !(splits[i] > 0.0f && splits[i] < 1.0f)) {
      make_invalid_value_diag(diag, d, kSplitKeys[i], kSplitExpected);
      return false;
    }
  }
  std::string message;
  if (!validate_shadow_splits(splits[0], splits[1], splits[2], shadow_cascade_count(light.directional_shadow_mode),
                              message)) {
    // The order error concerns the three values together, so it is attached to the first split key
    // the object contains, which need not be the one out of order. If only the second is written,
    // the code is "scene3d.directional_shadow_split_2.order"; if none is, the first key is named.
    const char* key = kSplitKeys[0];
    for (const char* k : kSplitKeys) {
      if (d.is_object() && d.contains(k)) {
        key = k;
        break;
      }
    }
    const std::string code = std::string("scene3d.") + key + ".order";
    make_scene3d_diag(diag, code.c_str(), key,
                      "the directional shadow splits are " + six_decimals(splits[0]) + " / " + six_decimals(splits[1]) +
                          " / " + six_decimals(splits[2]) + ": " + message,
                      "write increasing fractions in (0, 1), e.g. godot's 0.1 / 0.2 / 0.5");
    return false;
  }
  // The three splits are stored together only after the whole set has passed, so the light never
  // ends up with a mix of old and new fractions.
  light.directional_shadow_split_1 = splits[0];
  light.directional_shadow_split_2 = splits[1];
  light.directional_shadow_split_3 = splits[2];
  return read_light_bool(d, "directional_shadow_blend_splits", light.directional_shadow_blend_splits, kTrueOrFalse,
                         diag);
}

}  // namespace game
