/*
 * Builds the 3D physics nodes and moves their scene keys from JSON into the node objects.
 * read_physics_node_3d calls read_physics_keys_3d, which picks a reader from the class of the
 * built object, not from a type string, and then logs the collected warnings. The small read_*_key
 * helpers share one contract: an absent key passes and the current value stands, an invalid one
 * fills the diag and returns false. Reading stops at the first failure, so there is one error per
 * node, and keys read before it may already be stored in the refused node.
 */
#include "loader/nodes3d/node_keys_physics_3d.h"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/json_line.h"
#include "core/scene3d_block_keys.h"
#include "scene/bodies/joint_3d.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/nodes3d/ray_cast_3d.h"

namespace game {

namespace {

using Json = nlohmann::json;

// Shared by the mask keys of bodies, characters and rays; the upper end is 2^32 - 1, the largest
// uint32_t.
constexpr const char* kBitMask = "an integer bit mask in [0, 4294967295]";
// Pi / 180: scene files give angles in degrees and the nodes keep radians, so 45 becomes about
// 0.7854.
constexpr float kDegreesToRadians = 0.017453292f;

// The fix text for a malformed material. An Area3D gets a different one, since there the key has
// to go.
const char* const kMaterialFix =
    "write \"physics_material\": {\"friction\": 1.0, \"bounce\": 0.0} (friction >= 0, bounce in [0, 1])";

// The class names in the order construction asks them.
constexpr std::array<std::string_view, 9> kPhysicsTypes = {
    "CollisionShape3D", "StaticBody3D",     "CharacterBody3D", "Area3D",        "RayCast3D",
    "RigidBody3D",      "AnimatableBody3D", "HingeJoint3D",    "SliderJoint3D",
};

// Tests only for the invalid result, so absent and read both pass. Callers load `out` with the
// current mask first, and that value stands when the key is absent.
bool read_mask(const Json& d, const char* key, uint32_t& out, Scene3DDiag& error) {
  if (json_read_u32(d, key, &out) != kJsonInvalid) return true;
  make_invalid_value_diag(error, d, key, kBitMask);
  return false;
}

// Both numbers are read into locals and set together at the end, so a refused material leaves the
// body's friction and bounce as they were.
bool read_physics_material(const Json& d, PhysicsCollisionObject3D& body, Scene3DDiag& error) {
  const auto it = d.find("physics_material");
  if (it == d.end()) return true;
  // Decided before the value is looked at: even an empty object is refused on an Area3D.
  if (body.body_kind() == PhysicsServer3D::Area) {
    make_scene3d_diag(error, "scene3d.physics_material.invalid", "physics_material",
                      "an Area3D has no contacts, so no physics material", "remove it");
    return false;
  }
  const Json& m = *it;
  if (!m.is_object()) {
    make_scene3d_diag(error, "scene3d.physics_material.invalid", "physics_material",
                      "'physics_material' must be an object, got " + diag_value_text(m), kMaterialFix);
    return false;
  }
  static constexpr std::string_view kKeys[] = {"bounce", "friction"};
  // Unknown members are refused rather than skipped, so a misspelt "bounse" is reported instead of
  // leaving bounce at its old value.
  const std::string unknown = find_unknown_key(m, kKeys);
  if (!unknown.empty()) {
    make_scene3d_diag(error, "scene3d.physics_material.invalid", "physics_material." + unknown,
                      "'" + unknown + "' is not a physics_material key (friction / bounce)", kMaterialFix);
    return false;
  }
  // Seeded from the body, so {"bounce": 0.5} alone changes bounce and keeps the friction.
  float friction = body.friction();
  float bounce = body.bounce();
  bool bad = json_read_float_in_range(m, "friction", &friction, 0.0f, 1000000.0f) == kJsonInvalid;
  // Skipped once friction has failed. Either failure ends in the same message, which prints the
  // whole object.
  if (!bad) bad = json_read_float_in_range(m, "bounce", &bounce, 0.0f, 1.0f) == kJsonInvalid;
  if (bad) {
    make_scene3d_diag(error, "scene3d.physics_material.invalid", "physics_material",
                      "friction must be a number >= 0 and bounce a number in [0, 1], got " + diag_value_text(m),
                      kMaterialFix);
    return false;
  }
  body.set_friction(friction);
  body.set_bounce(bounce);
  return true;
}

// A child's string member; any other value counts as absent.
std::string string_member(const Json& object, const char* key, const char* fallback) {
  // Used on children that have not been read yet, so a wrong type must not throw: "name": 5 gives
  // the fallback. Callers check that `object` is an object first.
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The range is checked in degrees and the conversion comes after. An absent key leaves `radians`
// alone, so a class default already in radians is not converted a second time.
bool read_angle(const Json& d, const char* key, float& radians, const char* expected, Scene3DDiag& error) {
  float degrees = 0.0f;
  switch (json_read_float_in_range(d, key, &degrees, 0.0f, 180.0f)) {
    case kJsonRead: radians = degrees * kDegreesToRadians; return true;
    case kJsonInvalid: make_invalid_value_diag(error, d, key, expected); return false;
    default: return true;
  }
}

// `out` is usually the live field or a member of a working record. Nothing ties `expected` to
// `min` and `max`, so a changed limit needs its text changed at the call too.
bool read_float_key(const Json& d, const char* key, float& out, float min, float max, const char* expected,
                    Scene3DDiag& error) {
  if (json_read_float_in_range(d, key, &out, min, max) != kJsonInvalid) return true;
  make_invalid_value_diag(error, d, key, expected);
  return false;
}

bool read_int_key(const Json& d, const char* key, int32_t& out, int32_t min, int32_t max, const char* expected,
                  Scene3DDiag& error) {
  if (json_read_int_in_range(d, key, &out, min, max) != kJsonInvalid) return true;
  make_invalid_value_diag(error, d, key, expected);
  return false;
}

bool read_bool_key(const Json& d, const char* key, bool& out, const char* expected, Scene3DDiag& error) {
  if (json_read_bool(d, key, &out) != kJsonInvalid) return true;
  make_invalid_value_diag(error, d, key, expected);
  return false;
}

// Success and presence are separate answers: an absent key returns true with `present` false. It
// is written on both passing paths, so a caller can reuse one flag for several keys.
bool read_vec3_key(const Json& d, const char* key, Vec3d& out, bool& present, const char* expected,
                   Scene3DDiag& error) {
  switch (json_read_vec3(d, key, &out)) {
    case kJsonRead: present = true; return true;
    case kJsonInvalid: make_invalid_value_diag(error, d, key, expected); return false;
    default: present = false; return true;
  }
}

// Stores the position of the matched name, so the order of `names` must follow the numeric values
// of the field. The cast to uint8_t limits a list to 256 names.
bool read_enum_key(const Json& d, const char* key, const std::vector<std::string>& names, uint8_t& out,
                   const char* expected, Scene3DDiag& error) {
  int32_t index = 0;
  switch (json_read_enum(d, key, names, &index)) {
    case kJsonRead: out = static_cast<uint8_t>(index); return true;
    case kJsonInvalid: make_invalid_value_diag(error, d, key, expected); return false;
    default: return true;
  }
}

// "path" holds the scene file and "node" the node's name, while "key" is the scene key that the
// warning is about.
void log_physics_warning(const Scene3DDiag& w, const std::string& scene_path, const std::string& node_name) {
  JsonLine line;
  line.str("code", w.code).str("detail", w.detail).str("fix", w.fix).str("key", w.key);
  line.str("node", node_name).str("path", scene_path);
  log_json_line(platform::LogPriority::Warning, line);
}

}  // namespace

// kPhysicsTypes and the chain in make_physics_node_3d must list the same names. A name only in the
// array would pass this test and then get a null node.
bool is_physics_node_3d_type(std::string_view type) {
  for (std::string_view t : kPhysicsTypes) {
    if (type == t) return true;
  }
  return false;
}

// The node comes back with its class defaults only; its scene keys are applied by a separate call
// to read_physics_node_3d.
std::unique_ptr<Node3D> make_physics_node_3d(std::string_view type, const std::string& name) {
  if (type == "CollisionShape3D") return std::make_unique<CollisionShape3D>(name);
  if (type == "StaticBody3D") return std::make_unique<StaticBody3D>(name);
  if (type == "CharacterBody3D") return std::make_unique<CharacterBody3D>(name);
  if (type == "Area3D") return std::make_unique<Area3D>(name);
  if (type == "RayCast3D") return std::make_unique<RayCast3D>(name);
  if (type == "RigidBody3D") return std::make_unique<RigidBody3D>(name);
  if (type == "AnimatableBody3D") return std::make_unique<AnimatableBody3D>(name);
  if (type == "HingeJoint3D") return std::make_unique<HingeJoint3D>(name);
  if (type == "SliderJoint3D") return std::make_unique<SliderJoint3D>(name);
  return nullptr;
}

// The class tests run from shape to body to ray to joint. A node of none of these classes has
// nothing to read here and passes.
bool read_physics_keys_3d(const Json& d, Node3D& node, Scene3DDiag& error, std::vector<Scene3DDiag>& warnings,
                          const MeshResolver3D* resolver) {
  if (auto* shape = dynamic_cast<CollisionShape3D*>(&node)) {
    // A `d` that is not an object takes the same path as a missing key. The shape is the one key a
    // CollisionShape3D cannot do without.
    const auto it = d.is_object() ? d.find("shape") : d.end();
    if (it == d.end()) {
      make_scene3d_diag(error, "scene3d.shape.missing", "shape", "a CollisionShape3D needs a `shape`",
                        "add \"shape\": {\"kind\": \"box\", \"size\": [1, 1, 1]} (box / sphere / capsule / cylinder "
                        "/ convex / trimesh)");
      return false;
    }
    return read_collision_shape_3d(*it, shape->shape, shape->mesh_source, error, resolver);
  }
  // Each body gets the shared keys and the shape check first, then the keys of its own class. A
  // body that is neither a CharacterBody3D nor a RigidBody3D is finished after the shared part.
  if (auto* body = dynamic_cast<PhysicsCollisionObject3D*>(&node)) {
    if (!read_body_keys_3d(d, *body, error) || !check_body_shapes_3d(d, *body, error, warnings)) return false;
    if (auto* character = dynamic_cast<CharacterBody3D*>(body)) return read_character_body_keys_3d(d, *character, error);
    if (auto* rigid = dynamic_cast<RigidBody3D*>(body)) return read_rigid_body_keys_3d(d, *rigid, error);
    return true;
  }
  if (auto* ray = dynamic_cast<RayCast3D*>(&node)) return read_raycast_keys_3d(d, *ray, error);
  if (auto* joint = dynamic_cast<Joint3D*>(&node)) return read_joint_keys_3d(d, *joint, error);
  return true;
}

bool read_physics_node_3d(const Json& d, Node3D& node, const std::string& scene_path, const std::string& node_name,
                          Scene3DDiag& error, const MeshResolver3D* resolver) {
  std::vector<Scene3DDiag> warnings;
  const bool ok = read_physics_keys_3d(d, node, error, warnings, resolver);
  // Logged whatever `ok` says: a RigidBody3D with no shape child and a bad "mass" gives both the
  // warning line and the error.
  for (const Scene3DDiag& w : warnings) log_physics_warning(w, scene_path, node_name);
  return ok;
}

// The masks sit behind accessors, so each goes through a local seeded from the getter; with the
// key absent the setter just gets the old value back. The layer is already set when the mask
// fails.
bool read_body_keys_3d(const Json& d, PhysicsCollisionObject3D& body, Scene3DDiag& error) {
  uint32_t layer = body.collision_layer();
  if (!read_mask(d, "collision_layer", layer, error)) return false;
  body.set_collision_layer(layer);
  uint32_t mask = body.collision_mask();
  if (!read_mask(d, "collision_mask", mask, error)) return false;
  body.set_collision_mask(mask);
  // Tested before the material is read, so a top-level "friction" refuses the body even beside a
  // valid "physics_material".
  if (d.is_object() && d.contains("friction")) {
    make_scene3d_diag(error, "physics3d.body.friction_key", "friction",
                      "a 3D body takes its friction in `physics_material` (godot PhysicsMaterial)",
                      "write \"physics_material\": {\"friction\": 0.5, \"bounce\": 0}");
    return false;
  }
  return !d.is_object() || read_physics_material(d, body, error);
}

// Works from the JSON of the children, not from child nodes, so it does not depend on the children
// having been built.
bool check_body_shapes_3d(const Json& d, const PhysicsCollisionObject3D& body, Scene3DDiag& error,
                          std::vector<Scene3DDiag>& warnings) {
  const uint8_t kind = body.body_kind();
  // Rigid bodies and areas are known by their kind, but a character body is asked for by class.
  // For the other bodies the loop only counts shapes.
  const bool convex_only = kind == PhysicsServer3D::Rigid || kind == PhysicsServer3D::Area ||
                           dynamic_cast<const CharacterBody3D*>(&body) != nullptr;
  int shapes = 0;
  const auto children = d.is_object() ? d.find("children") : d.end();
  if (children != d.end() && children->is_array()) {
    for (const Json& child : *children) {
      // Only direct children count: a CollisionShape3D below a plain Node3D child is not seen, and
      // the body then gets the no-shape warning.
      if (!child.is_object() || string_member(child, "type", "") != "CollisionShape3D") continue;
      // Counted before the convex test, so that bodies which accept a trimesh still get a right
      // count for the warning below.
      ++shapes;
      if (!convex_only) continue;
      const auto shape = child.find("shape");
      // A child whose `shape` is missing or not an object is passed over here; a missing one is
      // refused when the child itself goes through read_physics_keys_3d.
      if (shape == child.end() || !shape->is_object() || string_member(*shape, "kind", "") != "trimesh") continue;
      // The key names the child at fault, such as "children.Hull.shape"; a child without a string
      // name shows as "children.CollisionShape3D.shape".
      make_scene3d_diag(error, "physics3d.shape.unsupported_for_body",
                        "children." + string_member(child, "name", "CollisionShape3D") + ".shape",
                        "a trimesh is concave: a RigidBody3D / CharacterBody3D / Area3D takes convex shapes only",
                        "use box / sphere / capsule / cylinder, or {\"kind\": \"convex\", \"mesh\": ...} (the mesh's "
                        "hull); trimeshes go on a StaticBody3D / AnimatableBody3D");
      return false;
    }
  }
  // A warning and not an error, so the body still loads.
  if (shapes == 0) {
    warnings.push_back({"physics3d.body.no_shape", "children",
                        "the body has no direct CollisionShape3D child: it collides with nothing",
                        "add a CollisionShape3D child with a `shape`"});
  }
  return true;
}

// Most keys are read straight into the body's fields, so when a later key fails the earlier ones
// keep their new values.
bool read_character_body_keys_3d(const Json& d, CharacterBody3D& body, Scene3DDiag& error) {
  // The order is the stored value: "grounded" is 0 and "floating" is 1, and in kLeave "do_nothing"
  // is 2. Reordering either list changes what existing scenes load as.
  static const std::vector<std::string> kModes = {"grounded", "floating"};
  static const std::vector<std::string> kLeave = {"add_velocity", "add_upward_velocity", "do_nothing"};
  if (!read_enum_key(d, "motion_mode", kModes, body.motion_mode, "\"grounded\" | \"floating\"", error)) return false;

  Vec3d up;
  // Two refusals for one key: a value that is not a vector, and a vector that set_up_direction
  // turns down. The setter's result has to be checked, or the second kind would pass unnoticed.
  switch (json_read_vec3(d, "up_direction", &up)) {
    case kJsonInvalid: make_invalid_value_diag(error, d, "up_direction", "[x, y, z] non-zero"); return false;
    case kJsonRead:
      if (!body.set_up_direction(up)) {
        make_invalid_value_diag(error, d, "up_direction",
                                "[x, y, z] non-zero (a floating body has no up: use motion_mode floating)");
        return false;
      }
      break;
    default: break;
  }
  // The && chain stops at the first bad key, which keeps `error` on that key. The minimum of
  // 0.0001 makes a zero safe_margin an error, and max_slides needs at least 1.
  return read_angle(d, "floor_max_angle", body.floor_max_angle, "degrees in [0, 180] (default 45)", error) &&
         read_angle(d, "wall_min_slide_angle", body.wall_min_slide_angle, "degrees in [0, 180] (default 15)", error) &&
         read_float_key(d, "floor_snap_length", body.floor_snap_length, 0.0f, 1000.0f, "metres >= 0 (default 0.1)",
                        error) &&
         read_float_key(d, "safe_margin", body.safe_margin, 0.0001f, 1000.0f, "metres >= 0.0001 (default 0.001)",
                        error) &&
         read_int_key(d, "max_slides", body.max_slides, 1, 64, "an integer in [1, 64] (default 6)", error) &&
         read_bool_key(d, "floor_stop_on_slope", body.floor_stop_on_slope, "true or false", error) &&
         read_bool_key(d, "floor_block_on_wall", body.floor_block_on_wall, "true or false", error) &&
         read_bool_key(d, "slide_on_ceiling", body.slide_on_ceiling, "true or false", error) &&
         read_enum_key(d, "platform_on_leave", kLeave, body.platform_on_leave,
                       "\"add_velocity\" | \"add_upward_velocity\" | \"do_nothing\"", error) &&
         read_mask(d, "platform_floor_layers", body.platform_floor_layers, error) &&
         read_mask(d, "platform_wall_layers", body.platform_wall_layers, error);
}

// Reads the two paths, which all joints share, then the limit of the joint's own class. The paths
// are only stored here, not resolved, so one that names no node is not noticed at this point.
bool read_joint_keys_3d(const Json& d, Joint3D& joint, Scene3DDiag& error) {
  static constexpr const char* kPathExpected = "a NodePath string from the joint (\"../Door\")";
  const std::pair<const char*, std::string*> paths[] = {{"node_a", &joint.node_a}, {"node_b", &joint.node_b}};
  for (const auto& [key, path] : paths) {
    const auto it = d.is_object() ? d.find(key) : d.end();
    if (it == d.end()) continue;
    if (!it->is_string()) {
      make_invalid_value_diag(error, d, key, kPathExpected);
      return false;
    }
    *path = it->get<std::string>();
  }
  // Tests the fields and not the keys, so {"node_a": ""} with no node_b is refused just like a
  // joint that names neither.
  if (joint.node_a.empty() && joint.node_b.empty()) {
    make_scene3d_diag(error, "physics3d.joint.no_body", "node_b",
                      "a joint needs node_a or node_b (the one left out is the world)",
                      "add \"node_b\": \"../Door\" (the body that moves; node_a = its anchor, left out = the world)");
    return false;
  }
  if (auto* hinge = dynamic_cast<HingeJoint3D*>(&joint)) {
    // The other joint's limit key is refused by name, so a limit written under the wrong key is
    // not silently ignored. The slider does the same with angular_limit.
    if (d.contains("linear_limit")) {
      make_scene3d_diag(error, "scene3d.linear_limit.invalid", "linear_limit",
                        "a HingeJoint3D turns: its limit is angular_limit", "use \"angular_limit\"");
      return false;
    }
    const auto it = d.find("angular_limit");
    if (it == d.end()) return true;
    const Json& limit = *it;
    const char* code = "scene3d.angular_limit.invalid";
    const char* fix =
        "write \"angular_limit\": {\"enable\": true, \"lower\": -90, \"upper\": 90} (degrees, lower <= upper, "
        "within [-180, 180])";
    if (!limit.is_object()) {
      make_scene3d_diag(error, code, "angular_limit", "'angular_limit' must be an object, got " + diag_value_text(limit),
                        fix);
      return false;
    }
    static constexpr std::string_view kKeys[] = {"enable", "lower", "upper"};
    const std::string unknown = find_unknown_key(limit, kKeys);
    if (!unknown.empty()) {
      make_scene3d_diag(error, code, "angular_limit." + unknown,
                        "'" + unknown + "' is not an angular_limit key (enable / lower / upper)", fix);
      return false;
    }
    HingeParams3D& p = hinge->params;
    // Seeded from the stored flag: bounds given without "enable" are stored but do not switch the
    // limit on or off.
    bool enable = p.use_limit != 0;
    bool ok = json_read_bool(limit, "enable", &enable) != kJsonInvalid;
    if (ok) p.use_limit = enable ? 1 : 0;
    // The stored radians as degrees, so an absent bound keeps its value.
    float lower = p.lower * (180.0f / 3.1415927f);
    float upper = p.upper * (180.0f / 3.1415927f);
    // The order is tested on the merged pair, so a lone bound is compared with the stored other
    // one: with a stored upper of 0, {"lower": 30} is refused. Equal bounds pass.
    ok = ok && json_read_float_in_range(limit, "lower", &lower, -180.0f, 180.0f) != kJsonInvalid &&
         json_read_float_in_range(limit, "upper", &upper, -180.0f, 180.0f) != kJsonInvalid && lower <= upper;
    if (!ok) {
      make_scene3d_diag(error, code, "angular_limit",
                        "enable must be a bool, lower / upper degrees in [-180, 180] with lower <= upper, got " +
                            diag_value_text(limit),
                        fix);
      return false;
    }
    // Back to radians only after all checks, so a refused limit leaves both bounds as they were;
    // -90 is stored as about -1.5708.
    p.lower = lower * (3.1415927f / 180.0f);
    p.upper = upper * (3.1415927f / 180.0f);
    return true;
  }
  if (auto* slider = dynamic_cast<SliderJoint3D*>(&joint)) {
    if (d.contains("angular_limit")) {
      make_scene3d_diag(error, "scene3d.angular_limit.invalid", "angular_limit",
                        "a SliderJoint3D slides: its limit is linear_limit", "use \"linear_limit\"");
      return false;
    }
    const auto it = d.find("linear_limit");
    if (it == d.end()) return true;
    const Json& limit = *it;
    const char* code = "scene3d.linear_limit.invalid";
    const char* fix =
        "write \"linear_limit\": {\"lower_distance\": -1, \"upper_distance\": 1} (metres along the joint's X; "
        "lower > upper = no limit)";
    if (!limit.is_object()) {
      make_scene3d_diag(error, code, "linear_limit", "'linear_limit' must be an object, got " + diag_value_text(limit),
                        fix);
      return false;
    }
    static constexpr std::string_view kKeys[] = {"lower_distance", "upper_distance"};
    const std::string unknown = find_unknown_key(limit, kKeys);
    if (!unknown.empty()) {
      make_scene3d_diag(error, code, "linear_limit." + unknown,
                        "'" + unknown + "' is not a linear_limit key (lower_distance / upper_distance)", fix);
      return false;
    }
    // Lower above upper is the no-limit form, so the order is not checked.
    SliderParams3D& p = slider->params;
    // Metres need no conversion, so these go straight into the params. If upper_distance is
    // refused, lower_distance has already been stored.
    if (json_read_float_in_range(limit, "lower_distance", &p.lower, -1000000.0f, 1000000.0f) == kJsonInvalid ||
        json_read_float_in_range(limit, "upper_distance", &p.upper, -1000000.0f, 1000000.0f) == kJsonInvalid) {
      make_scene3d_diag(error, code, "linear_limit",
                        "lower_distance / upper_distance must be numbers (metres), got " + diag_value_text(limit), fix);
      return false;
    }
  }
  // Reached by a slider that passed, with or without a limit, and by a joint of any other class,
  // for which only the paths are read.
  return true;
}

// `present` is needed only for the call: the vector is read straight into the field, so an absent
// target_position leaves the ray's own target.
bool read_raycast_keys_3d(const Json& d, RayCast3D& ray, Scene3DDiag& error) {
  bool present = false;
  return read_vec3_key(d, "target_position", ray.target_position, present,
                       "[x, y, z] metres, local (default [0, -1, 0])", error) &&
         read_mask(d, "collision_mask", ray.collision_mask, error) &&
         read_bool_key(d, "exclude_parent", ray.exclude_parent, "true or false", error) &&
         read_bool_key(d, "enabled", ray.enabled, "true or false", error);
}

// Works on a copy of the dynamics record, so a failure before set_dynamics leaves the body
// untouched. A bad velocity is found later, when the new record is already in place.
bool read_rigid_body_keys_3d(const Json& d, RigidBody3D& body, Scene3DDiag& error) {
  static constexpr const char* kLockExpected = "true or false (default false)";
  RigidBodyParams3D p = body.dynamics();
  // The record keeps its flags as integers while the JSON reader needs a bool, so can_sleep and
  // freeze go through a local and back.
  bool can_sleep = p.can_sleep != 0;
  bool lock_rotation = false;
  if (!read_float_key(d, "mass", p.mass, 0.000001f, 1000000000.0f, "kilograms > 0 (default 1)", error) ||
      !read_float_key(d, "gravity_scale", p.gravity_scale, -1000.0f, 1000.0f, "a number (default 1; 0 = floats)",
                      error) ||
      !read_float_key(d, "linear_damp", p.linear_damp, 0.0f, 1000000.0f,
                      "1/s >= 0 (default 0, added to physics_3d.default_linear_damp)", error) ||
      !read_float_key(d, "angular_damp", p.angular_damp, 0.0f, 1000000.0f,
                      "1/s >= 0 (default 0, added to physics_3d.default_angular_damp)", error) ||
      !read_bool_key(d, "can_sleep", can_sleep, "true or false (default true)", error) ||
      !read_bool_key(d, "lock_rotation", lock_rotation, kLockExpected, error)) {
    return false;
  }
  p.can_sleep = can_sleep ? 1 : 0;
  // Bits 0 to 2 lock linear x, y, z and bits 3 to 5 angular x, y, z, so 8 | 16 | 32 is all
  // rotation. With "axis_lock_linear_y" added, the bits become 56 | 2 = 58.
  if (lock_rotation) p.lock_bits |= 8 | 16 | 32;
  // The position in this array is the bit number, so the order must not change: index 4, angular
  // y, sets bit 16.
  static constexpr const char* kLocks[] = {"axis_lock_linear_x",  "axis_lock_linear_y",  "axis_lock_linear_z",
                                           "axis_lock_angular_x", "axis_lock_angular_y", "axis_lock_angular_z"};
  for (int i = 0; i < 6; ++i) {
    bool locked = false;
    if (!read_bool_key(d, kLocks[i], locked, kLockExpected, error)) return false;
    // Locks are only added: "axis_lock_angular_x": false does not undo "lock_rotation": true, nor
    // a bit already in the record.
    if (locked) p.lock_bits |= static_cast<uint8_t>(1u << i);
  }
  // 63 is all six bits, reached by six single locks or by lock_rotation with the three linear ones
  // (56 | 7). "freeze" is read after this, so it does not lift the refusal.
  if ((p.lock_bits & 63) == 63) {
    make_scene3d_diag(error, "physics3d.rigid.all_axes_locked", "axis_lock_linear_x",
                      "every linear and angular axis is locked: the body could not move at all",
                      "use \"freeze\": true for a body that should not move");
    return false;
  }
  bool freeze = p.freeze != 0;
  if (!read_bool_key(d, "freeze", freeze, kLockExpected, error)) return false;
  p.freeze = freeze ? 1 : 0;
  // The order is the stored value: "static" is 0 and "kinematic" is 1.
  static const std::vector<std::string> kFreezeModes = {"static", "kinematic"};
  if (!read_enum_key(d, "freeze_mode", kFreezeModes, p.freeze_mode, "\"static\" | \"kinematic\" (default static)",
                     error)) {
    return false;
  }
  // From here on the new record is on the body; the velocities are not part of it and have their
  // own setters.
  body.set_dynamics(p);

  Vec3d v;
  // One vector and one flag serve both velocities, because read_vec3_key sets the flag anew for
  // each. A setter is called only for a key that is there, so an absent one leaves the body's
  // velocity alone.
  bool present = false;
  if (!read_vec3_key(d, "linear_velocity", v, present, "[x, y, z] m/s (the initial velocity)", error)) return false;
  if (present) body.set_linear_velocity(v);
  if (!read_vec3_key(d, "angular_velocity", v, present, "[x, y, z] rad/s (the initial spin)", error)) return false;
  if (present) body.set_angular_velocity(v);
  return true;
}

}  // namespace game
