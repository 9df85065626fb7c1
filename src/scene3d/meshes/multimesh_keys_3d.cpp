/*
 * Parses a MultiMeshInstance3D's JSON properties into a MultiMeshSpec3D and stops at the first bad
 * value with a filled diagnostic. parse_multimesh_keys is the entry: it resets the spec, reads the
 * instance and scatter lists, then the node's visibility range, the chunk size and last the lods,
 * whose begins are checked against the range already in the spec. On failure the spec may hold a
 * part of the input, so it is fit for use only after a true result. reject_multimesh_keys_on_mesh
 * covers the other node types and refuses the per-instance keys on them.
 */
#include "scene3d/meshes/multimesh_keys_3d.h"

#include <array>
#include <cstdio>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/math/basis.h"
#include "core/math/transform3d.h"
#include "scene3d/materials/gltf_material_block.h"
#include "scene3d/meshes/multimesh_entry_readers.h"
#include "scene3d/scatter/scatter_expand_3d.h"
#include "scene3d/scatter/scatter_placement_3d.h"

namespace game {

namespace {

using Json = nlohmann::json;

// Degrees to radians as the node transforms take them (pi / 180 in single precision).
constexpr double kDegreesToRadians = 0.01745329238474369;

// The longest finite float prints as a sign, 39 digits, a point and 6 decimals, 47 characters, so
// 64 bytes hold the text and its end.
std::string six_decimals(float value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
  return text;
}

bool read_vec3_value(const Json& value, Vec3d& out) {
  static constexpr std::array<const char*, 3> kNames = {"x", "y", "z"};
  double v[3];
  if (!read_json_double_array(value, kNames, v)) return false;
  out = Vec3d{v[0], v[1], v[2]};
  return true;
}

// Fills the node's band and fade mode. It has to run before read_lods, which compares the level
// begins with the values stored here.
bool read_range_keys(const Json& d, MultiMeshSpec3D& spec, Scene3DDiag& diag) {
  struct RangeKey {
    const char* key;
    float MultiMeshSpec3D::*field;
  };
  static constexpr RangeKey kKeys[] = {
      {"visibility_range_begin", &MultiMeshSpec3D::visibility_range_begin},
      {"visibility_range_begin_margin", &MultiMeshSpec3D::visibility_range_begin_margin},
      {"visibility_range_end", &MultiMeshSpec3D::visibility_range_end},
      {"visibility_range_end_margin", &MultiMeshSpec3D::visibility_range_end_margin},
  };
  for (const RangeKey& k : kKeys) {
    // Only kJsonInvalid stops the parse; an absent key leaves the field at the default of the
    // freshly reset spec.
    if (json_read_float_in_range(d, k.key, &(spec.*k.field), 0.0f, 10000000.0f) == kJsonInvalid) {
      make_invalid_value_diag(diag, d, k.key, "a number >= 0 (metres; 0 = off, godot's default)");
      return false;
    }
  }
  if (const auto it = d.find("visibility_range_fade_mode"); it != d.end()) {
    // get<std::string> would throw on a number or an object, so the type is tested first; such a
    // value matches neither mode and ends in the error below.
    const std::string text = it->is_string() ? it->get<std::string>() : std::string();
    if (text == "self" || text == "disabled") {
      spec.fade_self = text == "self";
    } else {
      make_scene3d_diag(diag, "scene3d.visibility_range_fade_mode.invalid", "visibility_range_fade_mode",
                        "'visibility_range_fade_mode' must be \"disabled\" | \"self\", got " + it->dump(),
                        text == "dependencies"
                            ? "a MultiMeshInstance3D's range is per instance and its LODs are its own `lods` — use "
                              "\"self\"; \"dependencies\" (fade the HLOD detail that names this node as its "
                              "visibility_parent) is the other drawables' (docs/open-world.md LOD)"
                            : "\"self\" dithers each instance in / out over the margins; \"disabled\" (the default) "
                              "switches at the distances");
      return false;
    }
  }
  // Zero means no limit, so the order is tested only with both ends set: begin 50 with end 0
  // passes, begin 50 with end 50 fails.
  if (spec.visibility_range_end > 0.0f && spec.visibility_range_begin > 0.0f &&
      !(spec.visibility_range_end > spec.visibility_range_begin)) {
    make_scene3d_diag(diag, "scene3d.visibility_range_end.invalid", "visibility_range_end",
                      "'visibility_range_end' must be greater than 'visibility_range_begin'",
                      "instances show between begin and end (0 = no limit on that side)");
    return false;
  }
  return true;
}

// Appends the levels from near to far, each checked against the one before it; the first bad entry
// ends the read and leaves the earlier ones in spec.lods.
bool read_lods(const Json& d, MultiMeshSpec3D& spec, Scene3DDiag& diag) {
  const auto it = d.find("lods");
  if (it == d.end()) return true;
  if (!it->is_array()) {
    make_invalid_value_diag(diag, d, "lods", "an array of {\"mesh\", \"visibility_range_begin\"}");
    return false;
  }
  // The first level is held to the node's own begin, or to 0 when that is off.
  float previous = spec.visibility_range_begin > 0.0f ? spec.visibility_range_begin : 0.0f;
  for (size_t i = 0; i < it->size(); ++i) {
    MultiMeshLodSpec3D lod;
    if (!read_multimesh_lod((*it)[i], i, lod, diag)) return false;
    const float begin = lod.visibility_range_begin;
    // With a node range of 10 to 100, begins 30 and 60 pass; a second 30 fails because equal
    // begins would leave a level an empty band, and 100 fails at the far end. An end of 0 sets no
    // upper limit.
    if (!(begin > previous) || (spec.visibility_range_end > 0.0f && !(begin < spec.visibility_range_end))) {
      make_scene3d_diag(diag, "scene3d.lods.invalid", "lods[" + std::to_string(i) + "].visibility_range_begin",
                        "LOD begins must rise along lods[] and stay inside the node's visibility range (got " +
                            six_decimals(begin) + " after " + six_decimals(previous) + ")",
                        "order lods[] from near to far; each begin > the one before (and > the node's "
                        "visibility_range_begin, < its visibility_range_end)");
      return false;
    }
    spec.lods.push_back(std::move(lod));
    previous = begin;
  }
  return true;
}

}  // namespace

Scene3DDiag make_scene3d_diag_copy(const std::string& code, const std::string& key, const std::string& detail,
                                   const std::string& fix) {
  return Scene3DDiag{code, key, detail, fix};
}

// The result is false in every case, so a caller can fill diag and leave in one statement. For
// label instances[2] and key scale the reported key is instances[2].scale; expected serves both
// the detail and the fix.
bool instance_key_invalid(const std::string& label, const char* key, const char* expected, Scene3DDiag& diag) {
  diag = make_scene3d_diag_copy("scene3d.instances.invalid", label + "." + key,
                                "'" + std::string(key) + "' of " + label + " must be " + expected,
                                std::string("write it as ") + expected);
  return false;
}

// Checks the shape and the key names first, then reads the values and bakes position, rotation and
// scale into out.rows. Colour is stored before custom is read, so out can be partly written on
// failure; parse_multimesh_keys drops it then.
bool read_multimesh_instance(const Json& value, size_t index, MultiMeshInstanceData3D& out, Scene3DDiag& diag) {
  const std::string label = "instances[" + std::to_string(index) + "]";
  if (!value.is_object()) {
    make_scene3d_diag(diag, "scene3d.instances.invalid", label, label + " must be an object",
                      "write {\"position\": [x, y, z], \"rotation\": [x, y, z], \"scale\": [x, y, z], \"color\": [r, "
                      "g, b, a], \"custom\": [a, b, c, d]} (every key optional)");
    return false;
  }
  static constexpr std::array<std::string_view, 5> kAllowed = {"position", "rotation", "scale", "color", "custom"};
  if (!check_entry_keys(value, kAllowed, "instances", label, diag)) return false;

  Vec3d position{0, 0, 0}, rotation{0, 0, 0}, scale{1, 1, 1};
  struct VectorKey {
    const char* key;
    const char* expected;
    Vec3d* out;
  };
  const VectorKey vectors[] = {
      {"position", "[x, y, z] numbers (metres, the node's space)", &position},
      {"rotation", "[x, y, z] numbers (degrees, Euler YXZ like a Node3D)", &rotation},
      {"scale", "[x, y, z] numbers", &scale},
  };
  for (const VectorKey& k : vectors) {
    const auto it = value.find(k.key);
    if (it != value.end() && !read_vec3_value(*it, *k.out)) return instance_key_invalid(label, k.key, k.expected, diag);
  }
  if (const auto it = value.find("color"); it != value.end()) {
    Color c;
    if (!read_color_value(*it, c)) {
      return instance_key_invalid(label, "color", "[r, g, b, a] (sRGB, a in 0..1; multiplies the vertex colour)",
                                  diag);
    }
    out.color[0] = c.r;
    out.color[1] = c.g;
    out.color[2] = c.b;
    out.color[3] = c.a;
  }
  if (const auto it = value.find("custom"); it != value.end() && !read_custom_vec4(*it, out.custom)) {
    return instance_key_invalid(label, "custom", "1 to 4 numbers (SurfaceInput.instance_custom; missing ones 0)",
                                diag);
  }
  // Degrees become radians here, 90 giving about 1.5707963. Rotation and scale share the basis and
  // the position is the origin; with the three vector keys absent this is the identity.
  Transform3D t;
  t.basis = Basis::from_euler_yxz_scaled(
      Vec3d{rotation.x * kDegreesToRadians, rotation.y * kDegreesToRadians, rotation.z * kDegreesToRadians}, scale);
  t.origin = position;
  instance_rows_from_transform(t, out.rows);
  return true;
}

// Reads one level: mesh and begin are required, the margin is optional. The begin is checked here
// on its own; the order along the list is left to read_lods.
bool read_multimesh_lod(const Json& value, size_t index, MultiMeshLodSpec3D& out, Scene3DDiag& diag) {
  const std::string label = "lods[" + std::to_string(index) + "]";
  auto fail = [&](const std::string& key, std::string detail, std::string fix) {
    make_scene3d_diag(diag, "scene3d.lods.invalid", key, std::move(detail), std::move(fix));
    return false;
  };
  if (!value.is_object()) {
    return fail(label, label + " must be an object",
                "write {\"mesh\": \"assets/rock_lod1.glb\", \"visibility_range_begin\": 30}");
  }
  static constexpr std::array<std::string_view, 3> kAllowed = {"mesh", "visibility_range_begin",
                                                               "visibility_range_begin_margin"};
  if (!check_entry_keys(value, kAllowed, "lods", label, diag)) return false;
  const auto mesh = value.find("mesh");
  if (mesh == value.end()) {
    return fail(label + ".mesh", label + " needs a 'mesh'",
                "add \"mesh\": a primitive ({\"primitive\": \"box\", ...}) or a glTF path, the same kind as the "
                "node's own mesh");
  }
  if (!read_mesh_path_key(*mesh, out.mesh, diag)) {
    // The mesh reader is not told which entry it reads, so its key gets the entry's label in
    // front; with no key set, entry 1 reports lods[1].mesh.
    diag.key = label + "." + (diag.key.empty() ? std::string("mesh") : diag.key);
    return false;
  }
  // Comparing with kJsonRead makes an absent key fail too, unlike the margin below, and the lower
  // bound 0.0001 shuts out 0.
  if (json_read_float_in_range(value, "visibility_range_begin", &out.visibility_range_begin, 0.0001f,
                               10000000.0f) != kJsonRead) {
    return fail(label + ".visibility_range_begin",
                label + " needs 'visibility_range_begin' > 0 (metres: where this mesh takes over from the one before "
                        "it)",
                "add \"visibility_range_begin\": <m> (rising along lods[])");
  }
  if (json_read_float_in_range(value, "visibility_range_begin_margin", &out.visibility_range_begin_margin, 0.0f,
                               10000000.0f) == kJsonInvalid) {
    return fail(label + ".visibility_range_begin_margin", "'visibility_range_begin_margin' must be a number >= 0",
                "the crossfade runs over [begin - margin, begin + margin] with \"visibility_range_fade_mode\": "
                "\"self\"");
  }
  return true;
}

// A d that is not an object yields the default spec and true, without reaching the check for an
// empty node further down.
bool parse_multimesh_keys(const Json& d, MultiMeshSpec3D& spec, Scene3DDiag& diag) {
  spec = MultiMeshSpec3D{};
  if (!d.is_object()) return true;
  if (d.contains("multimesh")) {
    make_scene3d_diag(diag, "scene3d.multimesh.unsupported", "multimesh",
                      "'multimesh' is godot's resource; Tavric writes the instances on the node",
                      "use \"mesh\" + \"instances\": [{\"position\": [x, y, z], ...}] and / or \"scatter\": "
                      "[{\"surface\": \"../Ground\", \"density\": 4, ...}]");
    return false;
  }
  if (const auto it = d.find("instances"); it != d.end()) {
    if (!it->is_array()) {
      make_invalid_value_diag(diag, d, "instances", "an array of {position, rotation, scale, color, custom} objects");
      return false;
    }
    // The size is tested before the reserve and the reading, so an oversized list costs neither. A
    // list of exactly kMultiMeshInstanceCap entries passes, and instances placed by scatter are
    // not counted here.
    if (it->size() > kMultiMeshInstanceCap) {
      make_scene3d_diag(diag, "scene3d.multimesh.too_many_instances", "instances",
                        std::to_string(it->size()) + " instances, more than " + std::to_string(kMultiMeshInstanceCap) +
                            " per node",
                        "split them over several MultiMeshInstance3D nodes");
      return false;
    }
    spec.instances.reserve(it->size());
    for (size_t i = 0; i < it->size(); ++i) {
      // A fresh object per entry, so that keys one entry omits do not carry over from the entry
      // before.
      MultiMeshInstanceData3D instance;
      if (!read_multimesh_instance((*it)[i], i, instance, diag)) return false;
      spec.instances.push_back(instance);
    }
  }
  if (const auto it = d.find("scatter"); it != d.end()) {
    if (!it->is_array()) {
      make_invalid_value_diag(diag, d, "scatter",
                              "an array of rule objects ([{\"surface\": \"../Ground\", \"density\": 4, ...}])");
      return false;
    }
    for (size_t i = 0; i < it->size(); ++i) {
      ScatterRule3D rule;
      if (!read_scatter_rule((*it)[i], static_cast<int>(i), rule, diag)) return false;
      spec.scatter.push_back(std::move(rule));
    }
  }
  // The parsed lists are tested, not the keys, so "instances": [] without scatter fails just like
  // a node that names neither.
  if (spec.instances.empty() && spec.scatter.empty()) {
    make_scene3d_diag(diag, "scene3d.multimesh.empty", "instances",
                      "a MultiMeshInstance3D needs 'instances' or 'scatter' (it would draw nothing)",
                      "add \"instances\": [{\"position\": [x, y, z]}, ...] or \"scatter\": [{\"surface\": \"../Ground\", "
                      "\"density\": 4}]");
    return false;
  }
  if (!read_range_keys(d, spec, diag)) return false;
  if (json_read_float_in_range(d, "chunk_size", &spec.chunk_size, 0.5f, 4096.0f) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, "chunk_size", "a number in [0.5, 4096] (metres; default 16)");
    return false;
  }
  return read_lods(d, spec, diag);
}

// True means nothing to refuse, which covers the multimesh type itself and a d that is not an
// object. The order of kKeys decides which key is reported when several are present.
bool reject_multimesh_keys_on_mesh(const Json& d, const std::string& type_name, Scene3DDiag& diag) {
  if (type_name == "MultiMeshInstance3D" || !d.is_object()) return true;
  static constexpr const char* kKeys[] = {"instances",
                                          "scatter",
                                          "lods",
                                          "visibility_range_begin",
                                          "visibility_range_begin_margin",
                                          "visibility_range_end",
                                          "visibility_range_end_margin",
                                          "visibility_range_fade_mode",
                                          "chunk_size"};
  for (const char* key : kKeys) {
    const std::string k = key;
    // Keys starting with visibility_range_ pass, since other drawables have a range for the whole
    // node; that leaves instances, scatter, lods and chunk_size to refuse.
    if (!d.contains(k) || k.starts_with("visibility_range_")) continue;
    const std::string code = "scene3d." + k + ".unsupported";
    make_scene3d_diag(diag, code.c_str(), k,
                      "'" + k + "' is not a " + type_name +
                          " property (Tavric reads it on a MultiMeshInstance3D: per instance)",
                      "make the node a MultiMeshInstance3D (its \"mesh\" drawn at every instance), or remove the key");
    return false;
  }
  return true;
}

}  // namespace game
