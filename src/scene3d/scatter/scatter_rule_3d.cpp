/*
 * Reads scatter rules and their exclusions from JSON, checking each value before the expansion
 * relies on it. read_scatter_rule checks the entry's keys, then goes through them in a fixed order
 * with a RuleReader, which pairs each failed read with a diagnostic. Exclusions go through
 * read_scatter_exclusion, which can also be called by itself. Reading stops at the first error, so
 * a false return comes with the diagnostic of that one problem. Whether the rule has any ground is
 * decided last, once both surface and area are known.
 */
#include "scene3d/scatter/scatter_rule_3d.h"

#include <limits>
#include <string_view>

#include <nlohmann/json.hpp>

#include "scene3d/meshes/multimesh_entry_readers.h"

namespace game {

namespace {

using Json = nlohmann::json;

// Handed to check_entry_keys before any value is read. Each key read further down is listed here,
// so a new key has to be added in both places.
constexpr std::string_view kRuleKeys[] = {"seed",       "surface",         "area",     "density", "density_map",
                                          "slope",      "height",          "scale",    "scale_y", "rotation_y",
                                          "align_to_normal", "offset_y",   "color",    "custom",  "exclude"};
constexpr std::string_view kExclusionKeys[] = {"rect", "circle", "path", "width"};

constexpr const char* kRuleFix =
    "write {\"surface\": \"../Ground\", \"density\": 4, \"seed\": 1, ...} (docs/3d-look.md「SCATTER」)";
constexpr const char* kExclusionFix =
    "write an exclusion as {\"rect\": [x0, z0, x1, z1]} | {\"circle\": [x, z, radius]} | "
    "{\"path\": [[x, z], ...], \"width\": m} (the node's x / z)";

// These form texts are noun phrases because RuleReader::invalid puts the same text after both
// "must be" and "write it as".
constexpr const char* kSeedForm = "an integer in [0, 2147483647]";
constexpr const char* kSurfaceForm = "a NodePath from this node (\"../Ground\": a Terrain3D or a MeshInstance3D)";
constexpr const char* kAreaForm = "[x0, z0, x1, z1] with x1 > x0 and z1 > z0 (the node's x / z, m)";
constexpr const char* kDensityForm = "a number in (0, 10000] (instances per square metre)";
constexpr const char* kDensityMapForm =
    "a project-relative PNG (its luminance = the chance a candidate stays, over the surface's extent)";
constexpr const char* kSlopeForm = "[min, max] degrees in [0, 180] (the surface normal from the node's +Y)";
constexpr const char* kHeightForm = "[min, max] metres (the surface point's y in the node's space)";
constexpr const char* kScaleForm = "[min, max] numbers > 0 (a uniform scale per instance)";
constexpr const char* kScaleYForm = "[min, max] numbers > 0 (x the uniform scale, on the instance's y)";
constexpr const char* kRotationForm = "[min, max] degrees (the random yaw about the instance's up)";
constexpr const char* kAlignForm = "a number in [0, 1] (0 = upright, 1 = along the surface normal)";
constexpr const char* kOffsetForm = "a number (metres along the instance's up; negative sinks it)";
constexpr const char* kColorForm =
    "[[r, g, b, a], [r, g, b, a]] (sRGB; each instance mixes the two at random — one colour for all is "
    "the material's albedo_color)";
constexpr const char* kCustomForm = "[[a, b, c, d], [a, b, c, d]] (each component random between the two)";
constexpr const char* kExcludeForm = "an array of {\"rect\"} / {\"circle\"} / {\"path\", \"width\"}";

constexpr float kFloatMax = std::numeric_limits<float>::max();

// Bundles what each key's reader needs. It holds references to the entry and the diagnostic, so it
// must not outlive the call that made it.
struct RuleReader {
  const Json& entry;
  std::string label;  // "scatter[<i>]"
  Scene3DDiag& diag;

  // Returns false in every case, so a reader can report and fail in one return statement. A bad
  // slope in the third rule is reported at "scatter[2].slope".
  bool invalid(const char* key, const char* form) const {
    make_scene3d_diag(diag, "scene3d.scatter.invalid", label + "." + key,
                      "'" + std::string(key) + "' of " + label + " must be " + form, std::string("write it as ") + form);
    return false;
  }
  // Null means the key is absent. A key written with a JSON null still gives a pointer, and then
  // fails the reader's type check instead of counting as left out.
  const Json* find(const char* key) const {
    const auto it = entry.find(key);
    return it == entry.end() ? nullptr : &*it;
  }
  // A non-empty string.
  bool text(const char* key, const char* form, std::string& out) const {
    const Json* v = find(key);
    if (!v) return true;
    if (!v->is_string() || v->get_ref<const std::string&>().empty()) return invalid(key, form);
    out = v->get<std::string>();
    return true;
  }
  bool range(const char* key, float low, float high, const char* form, float (&out)[2]) const {
    return read_float_range(entry, key, low, high, out) || invalid(key, form);
  }
  // Only kJsonInvalid becomes an error; any other outcome of the read passes.
  bool number(const char* key, float low, float high, const char* form, float& out) const {
    return json_read_float_in_range(entry, key, &out, low, high) != kJsonInvalid || invalid(key, form);
  }
};

// The four numbers are collected in a local array first, so a bad area leaves the rule's own
// untouched.
bool read_area(const RuleReader& r, ScatterRule3D& rule) {
  const Json* v = r.find("area");
  if (!v) return true;
  float a[4];
  if (!v->is_array() || v->size() != 4) return r.invalid("area", kAreaForm);
  for (size_t i = 0; i < 4; ++i) {
    if (!json_number_to_float((*v)[i], a[i])) return r.invalid("area", kAreaForm);
  }
  // Zero extents are refused as well: [0, 0, 10, 0] fails because 0 > 0 is false on z. The negated
  // form would also catch a NaN.
  if (!(a[2] > a[0]) || !(a[3] > a[1])) return r.invalid("area", kAreaForm);
  for (int i = 0; i < 4; ++i) rule.area[i] = a[i];
  // Placement compares a candidate with the area only when this flag is set, so the numbers alone
  // have no effect.
  rule.has_area = true;
  return true;
}

// Both colours are parsed before either is stored, so an error in the second does not leave the
// rule with a mixed pair.
bool read_colors(const RuleReader& r, ScatterRule3D& rule) {
  const Json* v = r.find("color");
  if (!v) return true;
  Color c[2];
  if (!v->is_array() || v->size() != 2 || !read_color_value((*v)[0], c[0]) || !read_color_value((*v)[1], c[1])) {
    return r.invalid("color", kColorForm);
  }
  rule.color[0] = c[0];
  rule.color[1] = c[1];
  return true;
}

// The first vector holds the start and the second the end of each component's span; placement
// draws every component on its own channel.
bool read_customs(const RuleReader& r, ScatterRule3D& rule) {
  const Json* v = r.find("custom");
  if (!v) return true;
  float c[2][4];
  if (!v->is_array() || v->size() != 2 || !read_custom_vec4((*v)[0], c[0]) || !read_custom_vec4((*v)[1], c[1])) {
    return r.invalid("custom", kCustomForm);
  }
  for (int k = 0; k < 4; ++k) {
    rule.custom[0][k] = c[0][k];
    rule.custom[1][k] = c[1][k];
  }
  return true;
}

bool bad_exclusion(Scene3DDiag& diag, const std::string& path, std::string detail) {
  make_scene3d_diag(diag, "scene3d.scatter.invalid", path, std::move(detail), kExclusionFix);
  return false;
}

// The first `count` elements of an array, each a number that fits a float.
bool read_numbers(const Json& v, size_t count, float* out) {
  // The size is not checked here, and indexing a const array past its end is undefined, so callers
  // compare the size first. On failure the earlier elements are already written, which is why
  // callers pass local storage.
  for (size_t i = 0; i < count; ++i) {
    if (!json_number_to_float(v[i], out[i])) return false;
  }
  return true;
}

}  // namespace

// Everything is built in a local and moved out at the end, so a failure leaves the caller's
// exclusion as it was.
bool read_scatter_exclusion(const Json& entry, const std::string& path, ScatterExclusion3D& exclusion,
                            Scene3DDiag& diag) {
  if (!entry.is_object()) return bad_exclusion(diag, path, path + " must be an object");
  if (!check_entry_keys(entry, kExclusionKeys, "scatter", path, diag)) return false;
  const bool has_rect = entry.contains("rect"), has_circle = entry.contains("circle"),
             has_path = entry.contains("path");
  // An entry with both rect and circle sums to 2 and an empty object to 0; both are refused. Past
  // this point exactly one shape key exists, which the const lookups below need, since they may
  // not be used on a missing key.
  if (int(has_rect) + int(has_circle) + int(has_path) != 1) {
    return bad_exclusion(diag, path, path + " must name exactly one of rect / circle / path");
  }
  ScatterExclusion3D out;
  if (has_rect) {
    const Json& v = entry["rect"];
    if (!v.is_array() || v.size() != 4) return bad_exclusion(diag, path, "rect must be [x0, z0, x1, z1]");
    // The corners may come in any order, because scatter_exclusion_contains takes the min and max
    // on each axis: [5, 0, 1, 3] covers x from 1 to 5.
    if (!read_numbers(v, 4, out.rect)) return bad_exclusion(diag, path, "rect must be [x0, z0, x1, z1] numbers");
    out.kind = uint8_t(ScatterExclusionKind3D::Rect);
  } else if (has_circle) {
    const Json& v = entry["circle"];
    if (!v.is_array() || v.size() != 3) return bad_exclusion(diag, path, "circle must be [x, z, radius]");
    if (!read_numbers(v, 3, out.circle)) return bad_exclusion(diag, path, "circle must be [x, z, radius] numbers");
    if (!(out.circle[2] > 0.0f)) return bad_exclusion(diag, path, "circle's radius must be > 0");
    out.kind = uint8_t(ScatterExclusionKind3D::Circle);
  } else {
    const Json& v = entry["path"];
    // The containment test walks segments between neighbouring points, so a single point would
    // never exclude anything.
    if (!v.is_array() || v.size() < 2) return bad_exclusion(diag, path, "path must be 2 or more [x, z] points");
    for (const Json& point : v) {
      std::array<float, 2> p{};
      if (!point.is_array() || point.size() != 2 || !read_numbers(point, 2, p.data())) {
        return bad_exclusion(diag, path, "path must be [[x, z], ...] numbers");
      }
      out.points.push_back(p);
    }
    out.kind = uint8_t(ScatterExclusionKind3D::Path);
  }
  // Width is a permitted key for every exclusion, so one beside a rect or circle has to be caught
  // here. A path without it keeps the struct's default. The value is the full width: 3 excludes
  // points up to 1.5 m on either side of the line.
  if (const auto it = entry.find("width"); it != entry.end()) {
    if (!has_path) return bad_exclusion(diag, path, "width belongs to a path");
    float w = 0.0f;
    if (!json_number_to_float(*it, w) || !(w > 0.0f)) {
      return bad_exclusion(diag, path, "width must be a number > 0 (the path's full width, m)");
    }
    out.width = w;
  }
  exclusion = std::move(out);
  return true;
}

// Values go straight into the rule as they are read, so a false return can leave it partly filled.
// Absent keys keep what the caller passed in, and exclusions are appended to those already there;
// a freshly constructed rule is the expected argument.
bool read_scatter_rule(const Json& entry, int index, ScatterRule3D& rule, Scene3DDiag& diag) {
  const std::string label = "scatter[" + std::to_string(index) + "]";
  if (!entry.is_object()) {
    make_scene3d_diag(diag, "scene3d.scatter.invalid", label, label + " must be an object", kRuleFix);
    return false;
  }
  if (!check_entry_keys(entry, kRuleKeys, "scatter", label, diag)) return false;
  const RuleReader r{entry, label, diag};

  if (const Json* v = r.find("seed")) {
    int32_t seed = 0;
    // With no negative seeds, the cast to uint32_t made before hashing keeps the value unchanged.
    if (!json_value_int_in_range(*v, 0, 2147483647, &seed)) return r.invalid("seed", kSeedForm);
    rule.seed = seed;
  }
  if (!r.text("surface", kSurfaceForm, rule.surface)) return false;
  if (!read_area(r, rule)) return false;
  if (!r.number("density", 1e-6f, 10000.0f, kDensityForm, rule.density)) return false;
  if (!r.text("density_map", kDensityMapForm, rule.density_map)) return false;
  if (!r.range("slope", 0.0f, 180.0f, kSlopeForm, rule.slope)) return false;
  // The flag is set only when the key is present, since placement skips the height test without
  // it; the limits themselves may be any finite floats.
  if (r.find("height")) {
    if (!r.range("height", -kFloatMax, kFloatMax, kHeightForm, rule.height)) return false;
    rule.has_height = true;
  }
  if (!r.range("scale", 1e-4f, 10000.0f, kScaleForm, rule.scale)) return false;
  // This multiplies the uniform scale instead of replacing it: a scale of 2 with a scale_y of 1.5
  // gives 2 on x and z and 3 on y.
  if (!r.range("scale_y", 1e-4f, 10000.0f, kScaleYForm, rule.scale_y)) return false;
  if (!r.range("rotation_y", -3600.0f, 3600.0f, kRotationForm, rule.rotation_y)) return false;
  if (!r.number("align_to_normal", 0.0f, 1.0f, kAlignForm, rule.align_to_normal)) return false;
  if (!r.number("offset_y", -10000.0f, 10000.0f, kOffsetForm, rule.offset_y)) return false;
  if (!read_colors(r, rule) || !read_customs(r, rule)) return false;

  if (const Json* v = r.find("exclude")) {
    if (!v->is_array()) return r.invalid("exclude", kExcludeForm);
    for (size_t k = 0; k < v->size(); ++k) {
      ScatterExclusion3D exclusion;
      // The path names the element, such as "scatter[0].exclude[2]", so an error points at one
      // exclusion in the list.
      if (!read_scatter_exclusion((*v)[k], label + ".exclude[" + std::to_string(k) + "]", exclusion, diag)) {
        return false;
      }
      rule.exclusions.push_back(std::move(exclusion));
    }
  }
  // An empty surface string was already refused by text(), so empty here means no surface was
  // named. An area alone is enough and scatters on the node's y = 0 plane; given together with a
  // surface, it limits where on that surface instances may stand.
  if (rule.surface.empty() && !rule.has_area) {
    make_scene3d_diag(diag, "scene3d.scatter.area_missing", label,
                      label + " names no surface and no area: there is nowhere to scatter",
                      "add \"surface\": \"../Ground\" (a Terrain3D / MeshInstance3D) or \"area\": [x0, z0, x1, z1] "
                      "(the node's ground plane y = 0)");
    return false;
  }
  return true;
}

}  // namespace game
