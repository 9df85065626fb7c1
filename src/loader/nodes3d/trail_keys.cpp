/*
 * Moves the keys of a Trail3D from JSON into the node and its style, and hands the texture back as
 * a path without loading it. Only the two attachments are required; any other absent key leaves
 * the current value alone. The optional readers follow one pattern: find the key, check its type,
 * check its range, and write the output only at the end, so a refused value never replaces a good
 * one. The first problem is packed by make_trail_diag and ends the whole read. Earlier keys stay
 * applied to the node.
 */
#include "loader/nodes3d/trail_keys.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "particles/particle_values.h"
#include "scene3d/boards/trail_3d.h"

namespace game {
namespace {

using Json = nlohmann::json;

// The numbers in this text repeat the bounds given in read_trail_keys, so the two have to change
// together.
constexpr const char* kLifetimeFix =
    "seconds a segment lasts, in [0.01, 20] (Roblox's range; a sword swing reads well at 0.2 .. 0.4)";
constexpr const char* kColorFix =
    "write 'color' as [r, g, b, a] or {\"gradient\": [[0, [1, 0.8, 0.4, 1]], [1, [1, 0.2, 0, 1]]]} (stops [t, "
    "colour] over the segment's age / lifetime; sRGB, rgb may exceed 1, a in [0, 1]; the particles' gradient "
    "spelling)";
// Keys inside [0, 1] are not enough, because steep slopes can carry the curve past them between
// two keys. That is why read_curve tests the samples.
constexpr const char* kCurveRangeFix = "keep every value in [0, 1] (flatten a curve's slopes so it does not overshoot)";
constexpr const char* kTextureModeFix =
    "\"stretch\" (texture_length repeats over the band), \"wrap\" (one repeat every texture_length metres from the "
    "blade) or \"static\" (stamped in the world)";
constexpr const char* kTextureLengthFix =
    "a number > 0 (stretch: repeats over the band; wrap / static: metres per repeat)";
constexpr const char* kTextureFix = "a project-relative PNG (\"assets/fx/slash.png\"); leave it out for a solid band";
constexpr const char* kEnabledFix =
    "true (default) records the band from the start; false waits for trail.enabled = true (an attack window)";

std::string attachment_fix(const std::string& key) {
  return "add \"" + key +
         "\": a NodePath to an empty Node3D on the blade (attachment0 = its root, attachment1 = its tip), from the "
         "trail (\"../Tip\") or from the root (\"/World/Hero/Sword/Tip\")";
}

std::string curve_fix(const std::string& key) {
  return "write '" + key +
         "' as a number in [0, 1] or {\"curve\": {\"keys\": [[0, 0, 0, 0], [1, 1, 0, 0]]}} (keys [t, value, "
         "in_slope, out_slope] over the segment's age / lifetime: t 0 = new, 1 = about to vanish; the particles' "
         "curve spelling)";
}

// A bound or a reached value as the JSON number of its single-precision
// value widened to double (0.01 prints as 0.009999999776482582, 20 as 20.0).
std::string float_text(float v) { return Json(static_cast<double>(v)).dump(); }

// The pointer leads into `d` and is good only while `d` lives unchanged. A key written as null is
// found, so it meets the type checks instead of counting as absent. If `d` is no object, every key
// is absent and the read ends at the missing attachment0.
const Json* find_key(const Json& d, const char* key) {
  if (!d.is_object()) return nullptr;
  const auto it = d.find(key);
  return it == d.end() ? nullptr : &*it;
}

// Unlike the other readers, this one treats absence as an error, with its own problem word:
// "missing" for no key, "invalid" for a wrong type or an empty string. Whether the path leads to a
// node is not tested here.
bool read_attachment(const Json& d, const std::string& key, std::string& out, Scene3DDiag& diag) {
  const Json* v = find_key(d, key.c_str());
  if (!v) {
    diag = make_trail_diag(key, "missing", "a Trail3D spans two attachments and '" + key + "' is not written",
                           attachment_fix(key));
    return false;
  }
  // The type test has to come first, since get_ref throws when the value is no string.
  if (!v->is_string() || v->get_ref<const std::string&>().empty()) {
    diag = make_trail_diag(key, "invalid", "'" + key + "' must be a NodePath string, got " + diag_value_text(*v),
                           attachment_fix(key));
    return false;
  }
  out = v->get<std::string>();
  return true;
}

// Both bounds are inclusive. The text pointers are not owned, so they must outlive the call;
// string literals do.
struct NumberKey {
  const char* key;
  float min;
  float max;
  const char* fix;
};

bool read_number(const Json& d, const NumberKey& k, float& out, Scene3DDiag& diag) {
  const Json* v = find_key(d, k.key);
  if (!v) return true;
  const std::string key = k.key;
  if (!json_is_finite_number(*v)) {
    diag = make_trail_diag(key, "invalid", "'" + key + "' must be a number, got " + diag_value_text(*v), k.fix);
    return false;
  }
  // Tested in double precision: a value past the float range is out of range
  // (every range lies inside it, so a value that passes narrows finite).
  const double value = v->get<double>();
  // The bounds are floats widened to double. For lifetime, a written 0.01 passes because the
  // widened minimum is 0.009999999776482582, just below it; 20 passes exactly and 20.001 is
  // refused.
  if (value < static_cast<double>(k.min) || value > static_cast<double>(k.max)) {
    diag = make_trail_diag(key, "out_of_range",
                           "'" + key + "' is " + diag_value_text(*v) + ", outside [" + float_text(k.min) + ", " +
                               float_text(k.max) + "]",
                           k.fix);
    return false;
  }
  out = static_cast<float>(value);
  return true;
}

// The finite test is needed for rgb because NaN < 0 is false, so a NaN channel would otherwise
// pass. [2, 0.5, 0, 1] is valid, while [1, 1, 1, 1.5] fails on its alpha.
bool is_valid_trail_color(const ParticleRgba& c) {
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(c[k]) || c[k] < 0.0f) return false;
  }
  return std::isfinite(c[3]) && c[3] >= 0.0f && c[3] <= 1.0f;
}

bool read_color(const Json& d, ParticleGradient& out, Scene3DDiag& diag) {
  const Json* v = find_key(d, "color");
  if (!v) return true;
  // Tested before the shared particle reader runs, so a random mode gets this reason whatever that
  // reader would make of it.
  if (v->is_object() && v->contains("random")) {
    diag = make_trail_diag("color", "invalid", "'color' takes no random mode (a trail is one band, not particles)",
                           kColorFix);
    return false;
  }
  ParticleGradient g;
  ParticleDiags findings;
  // A finding refuses the colour even when the reader returned true. The reader may also fail
  // without a finding, so the message falls back to a fixed text instead of calling front() on an
  // empty list.
  if (!read_particle_gradient_property(*v, "color", g, findings) || !findings.empty()) {
    diag = make_trail_diag("color", "invalid", findings.empty() ? "'color' is malformed" : findings.front().message,
                           kColorFix);
    return false;
  }
  // Mode 2 is judged by its samples, every other mode by the single colour.
  const bool valid = g.mode == 2 ? std::all_of(g.samples.begin(), g.samples.end(), is_valid_trail_color)
                                 : is_valid_trail_color(g.color);
  if (!valid) {
    diag = make_trail_diag("color", "out_of_range",
                           "'color' needs finite rgb >= 0 (above 1 = overbright) and alpha in [0, 1]", kColorFix);
    return false;
  }
  out = std::move(g);
  return true;
}

bool read_curve(const Json& d, const std::string& key, ParticleCurve& out, Scene3DDiag& diag) {
  const Json* v = find_key(d, key.c_str());
  if (!v) return true;
  if (v->is_object() && (v->contains("random") || v->contains("random_curves"))) {
    diag = make_trail_diag(key, "invalid", "'" + key + "' takes no random mode (a trail is one band, not particles)",
                           curve_fix(key));
    return false;
  }
  ParticleCurve c;
  ParticleDiags findings;
  if (!read_particle_curve_property(*v, key, c, findings) || !findings.empty()) {
    diag = make_trail_diag(key, "invalid", findings.empty() ? "'" + key + "' is malformed" : findings.front().message,
                           curve_fix(key));
    return false;
  }
  // Outside mode 2 both ends stay at the constant, so one range test serves both forms. The empty
  // test below matters because min_element would return end(), which must not be dereferenced.
  float smallest = c.value;
  float largest = c.value;
  if (c.mode == 2 && !c.samples.empty()) {
    smallest = *std::min_element(c.samples.begin(), c.samples.end());
    largest = *std::max_element(c.samples.begin(), c.samples.end());
    // A NaN sample hides from min / max: look for one explicitly.
    if (std::any_of(c.samples.begin(), c.samples.end(), [](float s) { return !std::isfinite(s); })) {
      // The NaN makes the finite test below fail, so one bad sample refuses the whole curve and
      // shows up in the message.
      smallest = std::numeric_limits<float>::quiet_NaN();
    }
  }
  // The small margin forgives rounding in the samples: 1.00005 passes and 1.01 is refused. Nothing
  // is clamped, so a stored curve can lie up to about 0.0001 outside [0, 1].
  if (!std::isfinite(smallest) || !std::isfinite(largest) || smallest < -0.0001f || largest > 1.0001f) {
    diag = make_trail_diag(key, "out_of_range",
                           "'" + key + "' reaches " + float_text(smallest) + " .. " + float_text(largest) +
                               ", outside [0, 1]",
                           kCurveRangeFix);
    return false;
  }
  out = std::move(c);
  return true;
}

bool read_texture_mode(const Json& d, TrailTextureMode& out, Scene3DDiag& diag) {
  const Json* v = find_key(d, "texture_mode");
  if (!v) return true;
  if (!v->is_string()) {
    diag = make_trail_diag("texture_mode", "invalid", "'texture_mode' must be a string, got " + diag_value_text(*v),
                           kTextureModeFix);
    return false;
  }
  // A reference into the JSON, not a copy. The match is exact, so "Wrap" is refused.
  const std::string& s = v->get_ref<const std::string&>();
  if (s == "stretch") {
    out = TrailTextureMode::Stretch;
  } else if (s == "wrap") {
    out = TrailTextureMode::Wrap;
  } else if (s == "static") {
    out = TrailTextureMode::Static;
  } else {
    diag = make_trail_diag("texture_mode", "invalid", "'texture_mode' is " + diag_value_text(*v), kTextureModeFix);
    return false;
  }
  return true;
}

bool read_texture_length(const Json& d, float& out, Scene3DDiag& diag) {
  const Json* v = find_key(d, "texture_length");
  if (!v) return true;
  // This key does not go through read_number because its lower bound is open: 0 itself must be
  // refused, and a NumberKey range includes its ends.
  float narrowed = 0.0f;
  if (!json_is_finite_number(*v) || !narrow_to_float(v->get<double>(), &narrowed)) {
    diag = make_trail_diag("texture_length", "invalid", "'texture_length' must be a number, got " + diag_value_text(*v),
                           kTextureLengthFix);
    return false;
  }
  // Checked after narrowing too: a tiny positive double stored as 0 would repeat nowhere.
  if (!(v->get<double>() > 0.0) || !(narrowed > 0.0f)) {
    diag = make_trail_diag("texture_length", "out_of_range", "'texture_length' is " + diag_value_text(*v) + ", not > 0",
                           kTextureLengthFix);
    return false;
  }
  out = narrowed;
  return true;
}

}  // namespace

bool is_trail_type(std::string_view type) { return type == "Trail3D"; }

std::unique_ptr<Node3D> create_trail(std::string_view type, const std::string& name) {
  if (!is_trail_type(type)) return nullptr;
  return std::make_unique<Trail3D>(name);
}

// A lifetime of 50 gives key "lifetime" and problem "out_of_range", hence the code
// "trail.lifetime.out_of_range".
Scene3DDiag make_trail_diag(const std::string& key, const std::string& problem, const std::string& detail,
                            const std::string& fix) {
  Scene3DDiag diag;
  diag.code = "trail." + key + "." + problem;
  diag.key = key;
  diag.detail = detail;
  diag.fix = fix;
  return diag;
}

bool read_trail_keys(const Json& d, Node& node, std::string& texture_path, Scene3DDiag& diag) {
  // Cleared before the cast, so a caller that reuses one string does not carry an earlier trail's
  // path over to a node of another class.
  texture_path.clear();
  auto* trail = dynamic_cast<Trail3D*>(&node);
  if (!trail) return true;
  // The order of the calls decides which problem is reported: with attachment1 missing and a bad
  // lifetime, only the attachment is named.
  if (!read_attachment(d, "attachment0", trail->attachment0, diag)) return false;
  if (!read_attachment(d, "attachment1", trail->attachment1, diag)) return false;
  // A reference, so the style readers write straight into the node.
  TrailStyle& style = trail->style;
  if (!read_number(d, {"lifetime", 0.01f, 20.0f, kLifetimeFix}, style.lifetime, diag)) return false;
  if (!read_color(d, style.color, diag)) return false;
  if (!read_curve(d, "transparency", style.transparency, diag)) return false;
  if (!read_curve(d, "width_scale", style.width_scale, diag)) return false;
  static const NumberKey kLightEmission{"light_emission", 0.0f, 1.0f,
                                        "0 = normal blending, 1 = additive (a glowing slash), in [0, 1]"};
  static const NumberKey kBrightness{"brightness", 0.0f, 10000.0f,
                                     "x the linear colour, in [0, 10000] (above 1 blooms with rendering.hdr)"};
  // The upper limit keeps the length finite and well inside the float range. The hint mentions
  // only ">= 0", but the diagnostic's detail prints both bounds.
  static const NumberKey kMinLength{"min_length", 0.0f, 1000000.0f,
                                    "metres an attachment moves before a new sample, >= 0 (default 0.028)"};
  static const NumberKey kMaxLength{"max_length", 0.0f, 1000000.0f, "metres of band at most, >= 0 (0 = no limit)"};
  if (!read_number(d, kLightEmission, trail->light_emission, diag)) return false;
  if (!read_number(d, kBrightness, trail->brightness, diag)) return false;
  if (!read_number(d, kMinLength, trail->min_length, diag)) return false;
  if (!read_number(d, kMaxLength, style.max_length, diag)) return false;
  if (!read_texture_mode(d, style.texture_mode, diag)) return false;
  if (!read_texture_length(d, style.texture_length, diag)) return false;
  if (const Json* v = find_key(d, "texture")) {
    if (!v->is_string() || v->get_ref<const std::string&>().empty()) {
      diag = make_trail_diag("texture", "invalid", "'texture' must be a PNG path, got " + diag_value_text(*v),
                             kTextureFix);
      return false;
    }
    texture_path = v->get<std::string>();
  }
  if (const Json* v = find_key(d, "enabled")) {
    if (!v->is_boolean()) {
      diag = make_trail_diag("enabled", "invalid", "'enabled' must be true or false, got " + diag_value_text(*v),
                             kEnabledFix);
      // Only this check can fail after the texture path was filled. Clearing it again keeps the
      // rule that a false return leaves no path behind.
      texture_path.clear();
      return false;
    }
    // Reached only when every other key was accepted. Without the key there is no call, and the
    // node keeps its own default.
    trail->set_enabled(v->get<bool>());
  }
  return true;
}

}  // namespace game
