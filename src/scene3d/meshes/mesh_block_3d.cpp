/*
 * Reads an inline primitive mesh in three stages: the kind, the names of the other keys, then the
 * values of that kind. The kind is stored in the spec first, because both the key check and the
 * error texts use it. Value readers share one small object holding the block, the spec and the
 * diagnostic; they return false once they have reported, so they chain with && and || and stop at
 * the first problem. An absent value keeps the spec's default.
 */
#include "scene3d/meshes/mesh_block_3d.h"

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "core/vocab/vocab_hint.h"

namespace game {

namespace {

using Json = nlohmann::json;

// The range reader takes closed bounds, so this tiny value stands in for "> 0": 0.000001 passes
// and 0 is refused.
constexpr float kMinLength = 0.000001f;
constexpr float kMaxLength = 1000000.0f;
constexpr const char* kKindList = "\"box\" | \"plane\" | \"sphere\" | \"cylinder\" | \"capsule\" | \"prism\"";
constexpr const char* kSizeForm = "[x, y, z] numbers > 0 (metres)";

// The position of a name becomes the stored kind, so this order must match PrimitiveKind3D and the
// rows of primitive_key_table.
const std::vector<std::string>& kind_names() {
  static const std::vector<std::string> names = {"box", "plane", "sphere", "cylinder", "capsule", "prism"};
  return names;
}

// The readers of one block for one kind; every reporter fills the
// diagnostic and gives false.
struct MeshKeys {
  // References only, for the length of one parse. `spec` is the same object the readers write to
  // and is used here just for its kind, which must be set beforehand.
  const Json& block;
  const PrimitiveSpec3D& spec;
  Scene3DDiag& diag;

  bool report_mesh_key_invalid(const char* key, const std::string& expected) const {
    const std::string full = std::string("mesh.") + key;
    std::string value = "(absent)";
    if (auto it = block.find(key); it != block.end()) value = diag_value_text(*it);
    make_scene3d_diag(diag, "scene3d.mesh.invalid", full, "'" + full + "' must be " + expected + ", got " + value,
                      "fix " + full + " (" + primitive_kind_name(spec.kind) + ": " + expected + ")");
    return false;
  }
  bool read_float(const char* key, float& out, float min, const char* expected, float max = kMaxLength) const {
    // Only an invalid value reports; an absent one passes and leaves `out` as it was. The
    // reporter's false then becomes the result of the whole expression.
    return json_read_float_in_range(block, key, &out, min, max) != kJsonInvalid ||
           report_mesh_key_invalid(key, expected);
  }
  bool read_int(const char* key, int32_t& out, int32_t min, const char* expected) const {
    // The upper bound of 1024 is the same for every integer key; only the lower one varies.
    return json_read_int_in_range(block, key, &out, min, 1024) != kJsonInvalid ||
           report_mesh_key_invalid(key, expected);
  }
  bool read_bool(const char* key, bool& out) const {
    return json_read_bool(block, key, &out) != kJsonInvalid || report_mesh_key_invalid(key, "true or false");
  }
  // The size test runs after the read, so the defaults pass when absent.
  bool read_size3(double (&out)[3]) const {
    // Starts from the current values, so an absent size copies the defaults back and goes through
    // the same test.
    Vec3d v{out[0], out[1], out[2]};
    if (json_read_vec3(block, "size", &v) == kJsonInvalid) return report_mesh_key_invalid("size", kSizeForm);
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    // [1, 0, 1] is a well-formed vector and gets this far, to be refused for its middle number
    // after it has been copied to `out`.
    if (out[0] > 0.0 && out[1] > 0.0 && out[2] > 0.0) return true;
    return report_mesh_key_invalid("size", kSizeForm);
  }
  bool read_size2(float (&out)[2]) const {
    constexpr const char* kPlaneForm = "[x, z] numbers > 0 (metres; the plane faces +Y)";
    Vec2 v{out[0], out[1]};
    if (json_read_vec2(block, "size", &v) == kJsonInvalid) return report_mesh_key_invalid("size", kPlaneForm);
    out[0] = v.x;
    out[1] = v.y;
    if (out[0] > 0.0f && out[1] > 0.0f) return true;
    return report_mesh_key_invalid("size", kPlaneForm);
  }
};

bool read_sphere(const MeshKeys& k, PrimitiveSpec3D& s) {
  if (!k.read_float("radius", s.sphere_radius, kMinLength, "a number > 0 (metres)")) return false;
  // Must stand between the two reads: radius 0.25 makes the height 0.5, and a written height then
  // replaces it. Done earlier, it would use the default radius.
  s.sphere_height = 2.0f * s.sphere_radius;  // an absent height is twice the radius
  return k.read_float("height", s.sphere_height, kMinLength, "a number > 0 (metres; default = 2 * radius)") &&
         k.read_int("radial_segments", s.sphere_radial_segments, 4, "an integer in [4, 1024]") &&
         k.read_int("rings", s.sphere_rings, 1, "an integer in [1, 1024]");
}

bool read_cylinder(const MeshKeys& k, PrimitiveSpec3D& s) {
  // Either radius may be 0 on its own, which gives a cone; the pair is tested after all keys are
  // read.
  if (!k.read_float("top_radius", s.cylinder_top_radius, 0.0f, "a number >= 0 (metres)") ||
      !k.read_float("bottom_radius", s.cylinder_bottom_radius, 0.0f, "a number >= 0 (metres)") ||
      !k.read_float("height", s.cylinder_height, kMinLength, "a number > 0 (metres)") ||
      !k.read_int("radial_segments", s.cylinder_radial_segments, 4, "an integer in [4, 1024]") ||
      !k.read_int("rings", s.cylinder_rings, 0, "an integer in [0, 1024]") ||
      !k.read_bool("cap_top", s.cylinder_cap_top) || !k.read_bool("cap_bottom", s.cylinder_cap_bottom)) {
    return false;
  }
  if (s.cylinder_top_radius > 0.0f || s.cylinder_bottom_radius > 0.0f) return true;
  // Reported under top_radius although either radius would cure it, since a diagnostic names one
  // key.
  return k.report_mesh_key_invalid("top_radius", "> 0 on at least one end (both radii are 0)");
}

bool read_capsule(const MeshKeys& k, PrimitiveSpec3D& s) {
  if (!k.read_float("radius", s.capsule_radius, kMinLength, "a number > 0 (metres)") ||
      !k.read_float("height", s.capsule_height, kMinLength,
                    "a number > 0 (metres; the TOTAL height, caps included)") ||
      !k.read_int("radial_segments", s.capsule_radial_segments, 4, "an integer in [4, 1024]") ||
      !k.read_int("rings", s.capsule_rings, 0, "an integer in [0, 1024] (per cap and on the side)")) {
    return false;
  }
  // Equality passes: radius 0.5 with height 1 leaves no straight side between the caps. The test
  // needs both values, defaults included, so it comes after the reads.
  if (s.capsule_height >= 2.0f * s.capsule_radius) return true;
  // Two %g numbers and the fixed words stay well under 96 characters; snprintf would cut a longer
  // text, not overrun.
  char numbers[96];
  std::snprintf(numbers, sizeof(numbers), "height %g < 2 x radius %g", static_cast<double>(s.capsule_height),
                static_cast<double>(s.capsule_radius));
  // An author who wrote only a radius, say 1.5, would see a height they never typed; the tail says
  // where it came from.
  const char* tail = k.block.contains("height") ? "" : "; the default height is 2";
  make_scene3d_diag(k.diag, "scene3d.mesh.invalid", "mesh.height",
                    std::string("'mesh.height' is the capsule's TOTAL height, caps included: it must be >= 2 x radius "
                                "(") +
                        numbers + tail + ")",
                    "raise height or lower radius (a character: radius 0.3, height 1.2 \xe2\x80\x94 the same numbers "
                    "as its capsule CollisionShape3D)");
  return false;
}

bool read_kind_keys(const MeshKeys& k, PrimitiveSpec3D& s) {
  // There is no default branch: a number outside the enum reads no keys and falls through to true.
  switch (static_cast<PrimitiveKind3D>(s.kind)) {
    case PrimitiveKind3D::Box: return k.read_size3(s.box_size);
    case PrimitiveKind3D::Plane: return k.read_size2(s.plane_size);
    case PrimitiveKind3D::Sphere: return read_sphere(k, s);
    case PrimitiveKind3D::Cylinder: return read_cylinder(k, s);
    case PrimitiveKind3D::Capsule: return read_capsule(k, s);
    case PrimitiveKind3D::Prism:
      // The only reader to pass its own maximum, since the ridge may lie outside the base by a
      // limited amount on either side.
      return k.read_size3(s.prism_size) &&
             k.read_float("left_to_right", s.prism_left_to_right, -2.0f,
                          "a number in [-2, 2] (the ridge's place: 0 = over the left edge, 0.5 = the middle, 1 = "
                          "over the right edge)",
                          2.0f);
  }
  return true;
}

}  // namespace

// The views point at string literals, so they stay valid for the process. Rows follow the kind
// numbers; a key added to a reader must be added to its row too, or the key check refuses it
// first.
const std::array<std::vector<std::string_view>, 6>& primitive_key_table() {
  static const std::array<std::vector<std::string_view>, 6> table = {{
      {"size"},
      {"size"},
      {"radius", "height", "radial_segments", "rings"},
      {"top_radius", "bottom_radius", "height", "radial_segments", "rings", "cap_top", "cap_bottom"},
      {"radius", "height", "radial_segments", "rings"},
      {"size", "left_to_right"},
  }};
  return table;
}

bool check_primitive_keys(const Json& block, uint8_t kind, Scene3DDiag& diag) {
  const auto& table = primitive_key_table();
  // A kind past the table falls back to row 0, the box, instead of indexing out of range.
  const std::vector<std::string_view>& own = table[kind < table.size() ? kind : 0];
  const std::string kind_name = primitive_kind_name(kind);
  std::string allowed = "primitive";
  for (std::string_view key : own) allowed += ", " + std::string(key);

  auto takes = [](const std::vector<std::string_view>& keys, const std::string& key) {
    for (std::string_view k : keys) {
      if (k == key) return true;
    }
    return false;
  };
  // A JSON object of this type iterates in sorted key order, so of several wrong keys the
  // alphabetically first is reported, not the first one written.
  for (const auto& item : block.items()) {
    const std::string& key = item.key();
    if (key == "primitive" || takes(own, key)) continue;
    // Collects the kinds that do take the key: "cap_top" on a box finds the cylinder row alone,
    // while "rings" finds three. A key found in no row is unknown altogether and gets a vocabulary
    // hint instead, if there is one.
    std::string others;
    for (size_t i = 0; i < table.size(); ++i) {
      if (!takes(table[i], key)) continue;
      if (!others.empty()) others += " / ";
      others += primitive_kind_name(static_cast<uint32_t>(i));
    }
    if (!others.empty()) {
      make_scene3d_diag(diag, "scene3d.mesh.invalid", "mesh." + key,
                        "'mesh." + key + "' is a " + others + " key, but this mesh is a \"" + kind_name + "\" (a " +
                            kind_name + " takes: " + allowed + ")",
                        "remove '" + key +
                            "'. When this node overrides a prefab / $extends base that wrote it, the override merges "
                            "into the base's mesh block and keeps the key: write \"" +
                            key + "\": null next to \"primitive\": \"" + kind_name + "\"");
    } else {
      std::string detail = "'" + key + "' is not a key of a " + kind_name + " mesh";
      if (const std::string hint = vocab_hint("mesh", key); !hint.empty()) detail += " (" + hint + ")";
      make_scene3d_diag(diag, "scene3d.mesh.invalid", "mesh." + key, std::move(detail), "use one of: " + allowed);
    }
    return false;
  }
  return true;
}

bool parse_mesh_block(const Json& block, PrimitiveSpec3D& out, Scene3DDiag& diag) {
  out = PrimitiveSpec3D{};
  if (!block.is_object()) {
    make_scene3d_diag(diag, "scene3d.mesh.invalid", "mesh", "'mesh' must be an object, got " + diag_value_text(block),
                      std::string("write {\"primitive\": ") + kKindList + ", ...}");
    return false;
  }
  int32_t kind = 0;
  // Anything but a successful read fails, so an absent `primitive` is an error and not a box by
  // default.
  if (json_read_enum(block, "primitive", kind_names(), &kind) != kJsonRead) {
    const auto it = block.find("primitive");
    const std::string value = it == block.end() ? "(absent)" : diag_value_text(*it);
    std::string fix;
    // The hint lookup needs a word, so it runs only on a string. Absent values, other types and
    // words without a hint get the general advice below.
    if (it != block.end() && it->is_string()) fix = vocab_hint("mesh_primitive", it->get<std::string>());
    if (fix.empty()) fix = "add \"primitive\": \"box\" (or plane / sphere / cylinder / capsule / prism)";
    make_scene3d_diag(diag, "scene3d.mesh.invalid", "mesh.primitive",
                      std::string("'mesh.primitive' must be one of ") + kKindList + ", got " + value, std::move(fix));
    return false;
  }
  out.kind = static_cast<uint8_t>(kind);
  // Names are checked before values, so a key of another kind is reported even when a size is
  // wrong as well.
  if (!check_primitive_keys(block, out.kind, diag)) return false;
  return read_kind_keys(MeshKeys{block, out, diag}, out);
}

}  // namespace game
