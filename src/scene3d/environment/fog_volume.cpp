/*
 * Reads a fog volume's settings from JSON and passes them, with the node's transform, to the
 * renderer. Parsing fills in the defaults, then reads size, shape and material in that order and
 * stops at the first fault, which it describes in the single diag. The settings reach the node
 * through a plain copy, and each render call copies the node's fields into a record. After a
 * failed parse the settings can be a mix of defaults and values already read, so they are only
 * meaningful when the result is true.
 */
#include "scene3d/environment/fog_volume.h"

#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "scene3d/environment/effect_keys_3d.h"

#include "core/scene3d_block_keys.h"
#include "core/vocab/vocab_hint.h"
#include "renderer/renderer.h"

namespace game {

namespace {

using Json = nlohmann::json;

// The material keys in reading order (also the order the fix lists them in).
constexpr std::array<std::string_view, 5> kMaterialKeys = {"density", "albedo", "emission", "height_falloff",
                                                          "edge_fade"};

// Returns false in every case, so a caller can report and fail in one return statement. `key` must
// be the bare name: it is looked up in `material` for the "got" text, and the prefix is added
// here.
bool material_diag(Scene3DDiag& diag, const Json& material, const char* key, const char* expected, const char* fix) {
  const std::string k = std::string("material.") + key;
  make_scene3d_diag(diag, "scene3d.fog_volume.material.invalid", k,
                    "'" + k + "' must be " + expected + ", got " + member_value_text(material, key), fix);
  return false;
}

bool read_material(const Json& material, FogVolumeSettings& out, Scene3DDiag& diag) {
  // Unknown keys are looked for before any value is read, so a misspelt key is the one reported
  // even when a known key also holds a bad value.
  const std::string unknown = find_unknown_key(material, kMaterialKeys);
  if (!unknown.empty()) {
    std::string detail = "'material." + unknown + "' is not a FogMaterial key";
    const std::string hint = vocab_hint("fog_material", unknown);
    if (!hint.empty()) detail += " (" + hint + ")";
    make_scene3d_diag(diag, "scene3d.fog_volume.unknown_key", "material." + unknown, detail,
                      "use one of: density, albedo, emission, height_falloff, edge_fade");
    return false;
  }
  // Only an invalid value fails; an absent key leaves the default that the caller put in `out`.
  // The same holds for the keys below.
  if (json_read_float_in_range(material, "density", &out.density, -1024.0f, 1024.0f) == kJsonInvalid) {
    return material_diag(diag, material, "density", "a number in [-1024, 1024] (1 / m)",
                         "the extinction the volume adds per metre (godot default 1; negative = clears the "
                         "environment's fog inside it)");
  }
  if (json_read_color(material, "albedo", &out.albedo) == kJsonInvalid) {
    return material_diag(diag, material, "albedo", "[r, g, b, a] (sRGB)", "the colour the volume scatters light with");
  }
  if (json_read_color(material, "emission", &out.emission) == kJsonInvalid) {
    return material_diag(diag, material, "emission", "[r, g, b, a] (sRGB)",
                         "light the volume gives off (x its density; black = none)");
  }
  if (json_read_float_in_range(material, "height_falloff", &out.height_falloff, 0.0f, 1024.0f) == kJsonInvalid) {
    return material_diag(diag, material, "height_falloff", "a number in [0, 1024]",
                         "density x exp2(-height_falloff x (y - the node's y)): thins the fog upward");
  }
  if (json_read_float_in_range(material, "edge_fade", &out.edge_fade, 0.0f, 1024.0f) == kJsonInvalid) {
    return material_diag(diag, material, "edge_fade", "a number in [0, 1024]",
                         "how softly the density falls to 0 at the shape's edge (godot default 0.1)");
  }
  return true;
}

}  // namespace

bool parse_fog_volume(const Json& object, FogVolumeSettings& out, Scene3DDiag& diag) {
  // The defaults come before the object test, so input that is not an object still leaves usable
  // settings and counts as success. They also replace whatever a reused `out` held before.
  out.size = {2.0, 2.0, 2.0};
  out.shape = kFogVolumeBox;
  out.density = 1.0f;
  out.albedo = {1.0f, 1.0f, 1.0f, 1.0f};
  out.emission = {0.0f, 0.0f, 0.0f, 1.0f};
  out.height_falloff = 0.0f;
  out.edge_fade = 0.1f;
  if (!object.is_object()) return true;

  if (json_read_box_size(object, "size", &out.size) == kJsonInvalid) {
    make_scene3d_diag(diag, "scene3d.fog_volume.size.invalid", "size",
                      "a FogVolume's 'size' must be [x, y, z] metres, each > 0, got " + member_value_text(object, "size"),
                      "write \"size\": [4, 2, 4] (godot FogVolume.size, default [2, 2, 2]; \"shape\": \"world\" "
                      "ignores it)");
    return false;
  }
  // The index in this list is cast straight to FogVolumeShape, so the names must follow that
  // enum's numbering: "box" is 3 and "world" is 4.
  static const std::vector<std::string> kShapes = {"ellipsoid", "cone", "cylinder", "box", "world"};
  int32_t shape = 0;
  const JsonReadResult shape_read = json_read_enum(object, "shape", kShapes, &shape);
  // An absent shape keeps the box set above. Without this test the initial 0 would be cast, and a
  // volume with no shape would become an ellipsoid.
  if (shape_read != kJsonAbsent) {
    if (shape_read != kJsonRead) {
      make_scene3d_diag(diag, "scene3d.fog_volume.shape.invalid", "shape",
                        "a FogVolume's 'shape' must be \"ellipsoid\", \"cone\", \"cylinder\", \"box\" or \"world\", "
                        "got " + member_value_text(object, "shape"),
                        "\"box\" (default, godot's), \"ellipsoid\" for a soft blob, \"world\" for fog everywhere (size "
                        "unused)");
      return false;
    }
    out.shape = static_cast<FogVolumeShape>(shape);
  }
  const auto material = object.find("material");
  if (material == object.end()) return true;
  if (!material->is_object()) {
    make_scene3d_diag(diag, "scene3d.fog_volume.material.invalid", "material",
                      "a FogVolume's 'material' must be an object (godot FogMaterial), got " +
                          diag_value_text(*material),
                      "write {\"density\": 1, \"albedo\": [1, 1, 1, 1]} (a custom fog shader is not in Tavric)");
    return false;
  }
  return read_material(*material, out, diag);
}

// A setting added to the parser must also be copied here and in render_3d, or it never reaches the
// renderer.
void FogVolume::apply_settings(const FogVolumeSettings& s) {
  size = s.size;
  shape = s.shape;
  density = s.density;
  albedo = s.albedo;
  emission = s.emission;
  height_falloff = s.height_falloff;
  edge_fade = s.edge_fade;
}

void FogVolume::render_3d(Renderer& renderer) {
  FogVolumeRecord3D r;
  // The transform is fetched at each submission, so the record follows the node's current place,
  // while size is passed on as authored with no scale applied here.
  r.transform = get_global_transform();
  r.size = size;
  r.shape = shape;
  r.density = density;
  r.albedo = albedo;
  r.emission = emission;
  r.height_falloff = height_falloff;
  r.edge_fade = edge_fade;
  renderer.submit_fog_volume(r);
}

bool FogVolume::get_world_aabb(const WorldAabbContext* /*context*/, AABB& out) {
  // A world volume has no bounds to give: the result is false and `out` stays untouched, so a
  // caller may use `out` only after true.
  if (shape == kFogVolumeWorld) return false;
  // The bounds come from the transform and size alone, so an ellipsoid, cone or cylinder gets the
  // same box as a box volume of that size.
  out = decal_world_aabb(get_global_transform(), size);
  return true;
}

}  // namespace game
