/*
 * Turns the JSON material block of a terrain into a TerrainLayeredMaterial3D, or refuses it with
 * one diagnostic and a false return. The parser first settles whether the block is a layered one
 * and whether its keys may stand together, then reads the layers one by one, then the splat map
 * and the blend keys. Reading stops at the first refusal, so the order of the checks decides which
 * problem is reported. The key lists near the top drive the checks, some of the fix texts and the
 * stripping of layer keys, so a new key has to be entered there as well as read.
 */
#include "scene3d/terrain/terrain_layered_material.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include <nlohmann/json.hpp>

#include "core/vocab/vocab_hint.h"

namespace game {

namespace {

using Json = nlohmann::json;

// The code for a malformed value or an inconsistent layer; missing layers, a non-PBR project, a
// renamed key and a conflicting key carry codes of their own, written where they are raised.
constexpr const char* kInvalid = "scene3d.terrain.layers.invalid";
constexpr const char* kMaterialPrefix = "material.";

// The keys of one layer, in the order the "use one of" fix lists them.
constexpr const char* kLayerKeys[] = {
    "albedo_texture", "height_texture", "normal_texture", "metallic_roughness_texture", "ao_texture",
    "albedo_color",   "roughness",      "normal_scale",   "ao_strength",                "uv_scale",
    "slope_min",      "slope_max",      "slope_fade",     "height_min",                 "height_max",
    "height_fade",    "noise_scale",    "noise_coverage"};

// The material-level keys of a layered terrain; "terrain_layers" first.
constexpr const char* kMaterialLayerKeys[] = {"terrain_layers",  "splat_map",       "height_blend", "anti_tiling",
                                              "triplanar_slope", "macro_variation", "macro_scale"};

// What a layered terrain keeps of an ordinary material.
constexpr const char* kKeptKeys[] = {"albedo_color", "texture_filter", "cull", "wet_response", "disable_fog"};

template <size_t N>
bool listed(const char* const (&list)[N], const std::string& key) {
  return std::any_of(std::begin(list), std::end(list), [&](const char* k) { return key == k; });
}

template <size_t N>
std::string joined(const char* const (&list)[N]) {
  std::string out;
  for (const char* k : list) {
    if (!out.empty()) out += ", ";
    out += k;
  }
  return out;
}

// Returns false whatever it is given, so a reader can fill the diagnostic and leave in one return
// statement.
bool fail(Scene3DDiag& diag, const char* code, std::string key, std::string detail, std::string fix) {
  make_scene3d_diag(diag, code, std::move(key), std::move(detail), std::move(fix));
  return false;
}

bool has(const Json& object, const char* key) { return object.contains(key); }

// One number key in [min, max]: absent leaves `out`; refused fills the value
// diagnostic. `read`, when given, is set on a read.
bool read_number(const Json& object, const std::string& prefix, const char* name, float min, float max,
                 const char* expected, float& out, Scene3DDiag& diag, bool* read = nullptr) {
  switch (json_read_float_in_range(object, name, &out, min, max)) {
    case kJsonAbsent:
      return true;
    case kJsonRead:
      if (read) *read = true;
      return true;
    default:
      return make_terrain_layer_value_diag(object, prefix, name, expected, diag);
  }
}

// One row per mask key: the member pointer lets a single loop in read_terrain_layer range-check
// and store them all, and `expected` is the wording shown when a value is refused.
struct MaskKey {
  const char* name;
  float TerrainLayerSpec3D::*field;
  float min;
  float max;
  const char* expected;
};

// Far inside the ±1e30 defaults, so a written bound can be told from an open one and still
// compares correctly with it.
constexpr float kMetresLimit = 1000000.0f;

// The fades and noise_scale have minimums above 0, so a written edge has a width and a noise_scale
// of 0 can only be the default, meaning no noise. Reading any row also sets has_mask, so a key
// added here becomes a mask key.
const MaskKey kMaskKeys[] = {
    {"slope_min", &TerrainLayerSpec3D::slope_min, 0.0f, 90.0f, "degrees in [0, 90] (0 = flat)"},
    {"slope_max", &TerrainLayerSpec3D::slope_max, 0.0f, 90.0f, "degrees in [0, 90] (90 = a vertical cliff)"},
    {"slope_fade", &TerrainLayerSpec3D::slope_fade, 0.1f, 90.0f, "degrees in [0.1, 90] (the edges' width)"},
    {"height_min", &TerrainLayerSpec3D::height_min, -kMetresLimit, kMetresLimit,
     "metres in the terrain's local space"},
    {"height_max", &TerrainLayerSpec3D::height_max, -kMetresLimit, kMetresLimit,
     "metres in the terrain's local space"},
    {"height_fade", &TerrainLayerSpec3D::height_fade, 0.01f, kMetresLimit, "metres > 0 (the edges' width)"},
    {"noise_scale", &TerrainLayerSpec3D::noise_scale, 0.01f, kMetresLimit, "metres > 0 (the patches' size)"},
    {"noise_coverage", &TerrainLayerSpec3D::noise_coverage, 0.0f, 1.0f,
     "a number in [0, 1] (roughly the share of the area the patches cover)"},
};

std::string six_decimals(float value) {
  // Enough for any finite float: a sign, 39 digits, a point, six decimals and the terminator come
  // to 48 characters.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", static_cast<double>(value));
  return buf;
}

}  // namespace

bool make_terrain_layer_value_diag(const Json& object, const std::string& prefix, const char* name,
                                   const std::string& expected, Scene3DDiag& diag) {
  const std::string key = prefix + name;
  const auto it = object.is_object() ? object.find(name) : object.end();
  const std::string value = it != object.end() ? diag_value_text(*it) : "(absent)";
  return fail(diag, kInvalid, key, "'" + key + "' must be " + expected + ", got " + value,
              "fix " + key + " (" + expected + ")");
}

bool read_terrain_texture_path(const Json& object, const char* name, const std::string& prefix, std::string& out,
                               Scene3DDiag& diag) {
  const auto it = object.find(name);
  if (it == object.end()) return true;
  // The empty string is refused rather than read as no texture: leaving the key out is the way to
  // say that, and `out` then keeps its value.
  if (it->is_string() && !it->get_ref<const std::string&>().empty()) {
    out = it->get<std::string>();
    return true;
  }
  const std::string key = prefix + name;
  return fail(diag, kInvalid, key,
              "'" + key + "' must be a non-empty project-relative PNG path, got " + diag_value_text(*it),
              "write '" + key + "' as \"assets/terrain/grass_" + name + ".png\"");
}

// The first match wins, and the last return takes every key that is left. For example, 'roughness'
// is told to move into the layers, 'emission_color' matches by its prefix, and 'alpha' gets the
// general sentence that lists the kept keys.
std::string terrain_layer_conflict_fix(const std::string& key) {
  static const char* const kPerLayer[] = {"albedo_texture", "normal_texture", "normal_scale", "metallic_roughness_texture",
                                          "ao_texture",     "ao_strength",    "roughness",    "uv_scale"};
  if (listed(kPerLayer, key)) {
    return "move '" + key + "' into each layer (material.terrain_layers[i]." + key +
           "): a layered terrain's surface is its layers'";
  }
  if (key == "metallic") {
    return "remove 'metallic': terrain layers are dielectric (metallic 0; a metallic_roughness_texture's B channel "
           "multiplies that 0)";
  }
  if (key == "shader" || key == "shader_params") {
    return "remove '" + key +
           "' (a layered terrain draws with the engine's terrain surface), or remove 'layers' and paint the terrain "
           "with the surface shader";
  }
  if (key.rfind("emission", 0) == 0) return "remove '" + key + "': a layered terrain does not emit";
  return "remove '" + key + "': a layered terrain is an opaque surface lit per pixel (it keeps " + joined(kKeptKeys) +
         ")";
}

// Builds a new object and leaves the input untouched; a non-object gives an empty object, so the
// result can always be read as one.
Json strip_terrain_layer_keys(const Json& material) {
  Json out = Json::object();
  if (!material.is_object()) return out;
  for (auto it = material.begin(); it != material.end(); ++it) {
    if (!listed(kMaterialLayerKeys, it.key())) out[it.key()] = it.value();
  }
  return out;
}

bool read_terrain_layer(const Json& layer, int32_t index, TerrainLayerSpec3D& out, Scene3DDiag& diag) {
  const std::string label = "material.terrain_layers[" + std::to_string(index) + "]";
  const std::string prefix = label + ".";
  if (!layer.is_object()) {
    return fail(diag, kInvalid, label, "a terrain layer must be an object, got " + diag_value_text(layer),
                "write {\"albedo_texture\": \"assets/terrain/grass.png\", \"uv_scale\": [32, 32]}");
  }
  // nlohmann's object keeps its keys in a std::map: iteration is sorted.
  for (auto it = layer.begin(); it != layer.end(); ++it) {
    const std::string& k = it.key();
    // One unknown key refuses the whole layer, so a misspelt name is reported instead of silently
    // leaving a default in place.
    if (listed(kLayerKeys, k)) continue;
    std::string detail = "'" + k + "' is not a key of a terrain layer";
    if (k == "metallic") detail += " (terrain layers are dielectric: metallic 0)";
    const std::string hint = vocab_hint("material", k);
    if (!hint.empty()) detail += " (" + hint + ")";
    return fail(diag, kInvalid, prefix + k, detail, "use one of: " + joined(kLayerKeys));
  }
  // Values collect in a local, so a refused layer leaves `out` as it was; the move at the end is
  // the only write to it.
  TerrainLayerSpec3D spec;
  for (auto [name, field] : {std::pair{"albedo_texture", &TerrainLayerSpec3D::albedo_texture},
                             std::pair{"height_texture", &TerrainLayerSpec3D::height_texture},
                             std::pair{"normal_texture", &TerrainLayerSpec3D::normal_texture},
                             std::pair{"metallic_roughness_texture", &TerrainLayerSpec3D::metallic_roughness_texture},
                             std::pair{"ao_texture", &TerrainLayerSpec3D::ao_texture}}) {
    if (!read_terrain_texture_path(layer, name, prefix, spec.*field, diag)) return false;
  }
  if (json_read_color(layer, "albedo_color", &spec.albedo_color) == kJsonInvalid) {
    return make_terrain_layer_value_diag(layer, prefix, "albedo_color", "[r, g, b, a] (sRGB)", diag);
  }
  if (!read_number(layer, prefix, "roughness", 0.0f, 1.0f, "a number in [0, 1] (perceptual, glTF)", spec.roughness,
                   diag) ||
      !read_number(layer, prefix, "normal_scale", -16.0f, 16.0f, "a number in [-16, 16]", spec.normal_scale, diag) ||
      !read_number(layer, prefix, "ao_strength", 0.0f, 1.0f, "a number in [0, 1]", spec.ao_strength, diag)) {
    return false;
  }
  Vec2 uv = spec.uv_scale;
  const JsonReadResult uv_read = json_read_vec2(layer, "uv_scale", &uv);
  // Zero and negative repeats are refused on the local copy, before the value reaches the spec:
  // [32, 0] fails, [0.5, 0.5] passes.
  if (uv_read == kJsonInvalid || (uv_read == kJsonRead && (uv.x <= 0.0f || uv.y <= 0.0f))) {
    return make_terrain_layer_value_diag(layer, prefix, "uv_scale",
                                         "[u, v] numbers > 0 (texture repeats across the whole terrain)", diag);
  }
  spec.uv_scale = uv;
  for (const MaskKey& m : kMaskKeys) {
    if (!read_number(layer, prefix, m.name, m.min, m.max, m.expected, spec.*(m.field), diag, &spec.has_mask)) {
      return false;
    }
  }
  // One-sided ranges pass because the unwritten end is still ±1e30: slope_min 40 alone compares 40
  // with 1e30. Equal ends pass too, while slope_min 50 with slope_max 30 is refused.
  if (spec.slope_min > spec.slope_max) {
    return fail(diag, kInvalid, prefix + "slope_min",
                "'" + prefix + "slope_min' (" + six_decimals(spec.slope_min) + ") is above slope_max (" +
                    six_decimals(spec.slope_max) + ")",
                "write slope_min <= slope_max (degrees: 0 = flat, 90 = vertical)");
  }
  if (spec.height_min > spec.height_max) {
    return fail(diag, kInvalid, prefix + "height_min", "'" + prefix + "height_min' is above height_max",
                "write height_min <= height_max (the terrain's local metres)");
  }
  // Has to come before the fade check below, which relies on noise_coverage not standing alone.
  if (has(layer, "noise_coverage") && !has(layer, "noise_scale")) {
    return fail(diag, kInvalid, prefix + "noise_coverage",
                "'" + prefix + "noise_coverage' has no effect without noise_scale",
                "add \"noise_scale\": 8 (metres per patch) or remove noise_coverage");
  }
  const bool has_range = has(layer, "slope_min") || has(layer, "slope_max") || has(layer, "height_min") ||
                         has(layer, "height_max") || has(layer, "noise_scale");
  // With has_mask set and no range key, only fades can have been written, because a lone
  // noise_coverage has already returned; that is why the reported key is slope_fade or else
  // height_fade.
  if (spec.has_mask && !has_range) {
    return fail(diag, kInvalid, prefix + (has(layer, "slope_fade") ? "slope_fade" : "height_fade"),
                "a fade without its range has no effect",
                "add the range (slope_min / slope_max, height_min / height_max) or remove the fade");
  }
  out = std::move(spec);
  return true;
}

bool parse_terrain_layered_material(const Json& material, TerrainLayeredMaterial3D& out, Scene3DDiag& diag,
                                    bool pbr) {
  // Reset first, so a reused `out` carries no layers over and the early true returns leave
  // `present` false.
  out = TerrainLayeredMaterial3D{};
  if (!material.is_object()) return true;
  if (has(material, "layers")) {
    return fail(diag, "terrain.key.renamed", "material.layers",
                "a Terrain3D's layered material is 'material.terrain_layers' ('layers' is the node's render "
                "layers, アクション戦闘 LIGHTMASK)",
                "rename \"layers\" to \"terrain_layers\" inside the material block");
  }
  if (!has(material, "terrain_layers")) {
    // Without terrain_layers these keys have nothing to act on, so the first one found in list
    // order is refused: splat_map is named before macro_scale.
    for (const char* k : kMaterialLayerKeys) {
      if (!has(material, k)) continue;
      const std::string key = std::string(kMaterialPrefix) + k;
      return fail(diag, "scene3d.terrain.layers.missing", key,
                  "'" + key + "' is a key of a layered terrain material, but the material has no 'terrain_layers'",
                  "add \"terrain_layers\": [{...}, ...] (1 to 4 terrain layers) or remove '" + std::string(k) + "'");
    }
    return true;
  }
  // Comes after the absence test, so a project without PBR can still use ordinary terrain
  // materials.
  if (!pbr) {
    return fail(diag, "scene3d.terrain.layers.needs_pbr", "material.terrain_layers",
                "a layered terrain material is PBR surfaces (metallic-roughness), but the project's "
                "rendering.shading_model is \"lambert\"",
                "set project.json rendering.shading_model to \"pbr\", or give the terrain one material "
                "(albedo_texture / normal_texture) without terrain_layers");
  }
  for (auto it = material.begin(); it != material.end(); ++it) {
    const std::string& k = it.key();
    // Three groups pass: the layered keys, the few ordinary keys that still apply, and $extends.
    // The first other key in sorted order is refused, so metallic is named before shader.
    if (listed(kMaterialLayerKeys, k) || listed(kKeptKeys, k) || k == "$extends") continue;
    return fail(diag, "scene3d.terrain.layers.conflict", kMaterialPrefix + k,
                "'material." + k + "' does not apply to a layered terrain (material.terrain_layers)",
                terrain_layer_conflict_fix(k));
  }
  const Json& list = material["terrain_layers"];
  // The array test comes first because size() also answers for other JSON types: a string has size
  // 1 and would otherwise pass as one layer.
  if (!list.is_array() || list.empty() || list.size() > 4) {
    const std::string got = list.is_array() ? std::to_string(list.size()) + " entries" : diag_value_text(list);
    return fail(diag, kInvalid, "material.terrain_layers",
                "'material.terrain_layers' must be an array of 1 to 4 terrain layers, got " + got,
                "keep at most 4 layers (the splat map's R / G / B / A); layer 0 is the base");
  }
  // Set before the layers are read, so a false return can leave `out` with `present` true and some
  // layers filled; the result counts only when the function returns true.
  out.present = true;
  for (size_t i = 0; i < list.size(); ++i) {
    TerrainLayerSpec3D layer;
    if (!read_terrain_layer(list[i], static_cast<int32_t>(i), layer, diag)) return false;
    out.layers.push_back(std::move(layer));
  }
  if (!read_terrain_texture_path(material, "splat_map", kMaterialPrefix, out.splat_map, diag)) return false;
  if (!read_number(material, kMaterialPrefix, "height_blend", 0.01f, 1.0f,
                   "a number in [0.01, 1] (the blend depth: small = sharp edges that follow the layers' heights, 1 "
                   "= nearly a linear mix)",
                   out.height_blend, diag)) {
    return false;
  }
  // The read gives a position in this list, so "hex" has to stay first: index 0 switches hex
  // tiling on. An absent key keeps the default, which is on.
  static const std::vector<std::string> kAntiTiling = {"hex", "none"};
  int32_t anti_tiling = 0;
  switch (json_read_enum(material, "anti_tiling", kAntiTiling, &anti_tiling)) {
    case kJsonRead:
      out.anti_tiling_hex = anti_tiling == 0;
      break;
    case kJsonInvalid:
      return make_terrain_layer_value_diag(material, kMaterialPrefix, "anti_tiling", "\"hex\" | \"none\"", diag);
    default:
      break;
  }
  Vec2 slope;
  const JsonReadResult triplanar = json_read_vec2(material, "triplanar_slope", &slope);
  // Start must be strictly below end, so the fade between them has a width: [30, 50] is stored,
  // while [45, 45] falls to the refusal below. Triplanar stays off when the key is absent.
  if (triplanar == kJsonRead && 0.0f <= slope.x && slope.x < slope.y && slope.y <= 90.0f) {
    out.triplanar = true;
    out.triplanar_start = slope.x;
    out.triplanar_end = slope.y;
  } else if (triplanar != kJsonAbsent) {
    return make_terrain_layer_value_diag(
        material, kMaterialPrefix, "triplanar_slope",
        "[start, end] degrees, 0 <= start < end <= 90 (the side projections fade in from start and take over at end)",
        diag);
  }
  if (!read_number(material, kMaterialPrefix, "macro_variation", 0.0f, 1.0f,
                   "a number in [0, 1] (how much the large-scale brightness / saturation varies)", out.macro_variation,
                   diag) ||
      !read_number(material, kMaterialPrefix, "macro_scale", 0.1f, kMetresLimit,
                   "metres > 0 (the variation's feature size)", out.macro_scale, diag)) {
    return false;
  }
  // Covers an unwritten macro_variation and an explicit 0 alike. It has to follow the reads
  // because it tests the stored value.
  if (has(material, "macro_scale") && !(out.macro_variation > 0.0f)) {
    return fail(diag, kInvalid, "material.macro_scale", "'material.macro_scale' has no effect without macro_variation > 0",
                "add \"macro_variation\": 0.25 or remove macro_scale");
  }
  return true;
}

}  // namespace game
