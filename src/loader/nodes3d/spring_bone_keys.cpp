/*
 * Creates the spring bone simulator and its collision shapes by type name and fills them from
 * scene JSON. A simulator is read from the outside in: the node's own keys, then its chains, then
 * the joint overrides of a chain, with a growing prefix such as "settings[0].joints[2]." that
 * places a problem in the scene. Besides checking values, the chain reader refuses keys that would
 * have no effect beside the other keys, so switches such as extend_end_bone or center_from are
 * read before what depends on them. Reading stops at the first problem, which fills one
 * diagnostic, and values stored before it remain.
 */
#include "loader/nodes3d/spring_bone_keys.h"

#include <array>
#include <cfloat>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/vocab/vocab_hint.h"
#include "scene3d/skeleton/spring_bone_collision_3d.h"
#include "scene3d/skeleton/spring_bone_simulator_3d.h"

namespace game {

namespace {

using Json = nlohmann::json;

// Appended to messages of the chain and joint readers, hence the leading space.
constexpr const char* kDocs = " (docs/combat.md\u300cSPRING\u300d)";
constexpr float kDegree = 0.01745329238474369f;
// Compared with a squared length, so vectors shorter than about 1e-6 count as having no direction.
constexpr float kZeroSquared = 1e-12f;

// The keys a chain may have; read_spring_setting refuses others before it reads values, so a new
// key must be added here as well as to its reader. The size must match the entries: spare slots
// would be null pointers, which is_one_of cannot compare with a string.
constexpr std::array<const char*, 20> kSettingKeys = {
    "root_bone_name", "end_bone_name",   "extend_end_bone",       "end_bone_direction",
    "end_bone_length", "center_from",    "center_node",           "center_bone_name",
    "radius",          "stiffness",      "drag",                  "gravity",
    "gravity_direction", "rotation_axis", "rotation_axis_vector", "individual_config",
    "joints",          "enable_all_child_collisions", "collisions", "exclude_collisions"};
// The same gate for the entries of "joints". The message in read_spring_joint spells this list out
// by hand and has to follow it.
constexpr std::array<const char*, 8> kJointKeys = {"bone_name", "radius",        "stiffness",
                                                   "drag",      "gravity",       "gravity_direction",
                                                   "rotation_axis", "rotation_axis_vector"};

constexpr const char* kAxisForm =
    "\"X\" | \"Y\" | \"Z\" | \"all\" | \"custom\" (godot's: a hinge about the bone's local axis, \"all\" = free, "
    "\"custom\" = rotation_axis_vector)";

// N is deduced, so one function serves both tables. Comparing with a std::string compares the text
// and not the pointers.
template <size_t N>
bool is_one_of(const std::string& key, const std::array<const char*, N>& keys) {
  for (const char* k : keys) {
    if (key == k) return true;
  }
  return false;
}

// The offending value as text for a message, or "(absent)" when the key is not there.
std::string value_text(const Json& d, const std::string& name) {
  const auto it = d.find(name);
  return it == d.end() ? std::string("(absent)") : diag_value_text(*it);
}

// Reports a value of the wrong form. The lookup uses the bare name while the message uses the full
// place, such as "settings[0].radius". It returns false so that a reader can fail with a single
// return statement.
bool setting_value(Scene3DDiag& diag, const Json& d, const std::string& prefix, const std::string& name,
                   const std::string& expected) {
  make_scene3d_diag(diag, "scene3d.settings.invalid", prefix + name,
                    "'" + prefix + name + "' must be " + expected + ", got " + value_text(d, name),
                    "write '" + name + "' as " + expected + kDocs);
  return false;
}

// Reports a key that is unknown or that conflicts with other keys. It shares its code with
// setting_value, but the caller words the detail and the fix, since the value itself may be well
// formed.
bool setting_rule(Scene3DDiag& diag, const std::string& prefix, const std::string& name, const std::string& detail,
                  const std::string& fix) {
  make_scene3d_diag(diag, "scene3d.settings.invalid", prefix + name, detail, fix);
  return false;
}

// Reads into a copy of the current value, so `out` is untouched when the key is invalid.
bool read_setting_bool(const Json& d, const std::string& prefix, const char* name, const char* expected, bool& out,
                       Scene3DDiag& diag) {
  bool v = out;
  if (json_read_bool(d, name, &v) == kJsonInvalid) return setting_value(diag, d, prefix, name, expected);
  out = v;
  return true;
}

// Stores the index of the name in `names`; for the chain's fields that order has to match the
// constants the index is compared with, such as kSpringCenterNode.
bool read_setting_enum(const Json& d, const std::string& prefix, const char* name,
                       const std::vector<std::string>& names, const char* expected, uint8_t& out, Scene3DDiag& diag) {
  int32_t v = out;
  if (json_read_enum(d, name, names, &v) == kJsonInvalid) return setting_value(diag, d, prefix, name, expected);
  out = static_cast<uint8_t>(v);
  return true;
}

// A finite number from 0 up to the largest float.
bool read_nonneg_float(const Json& d, const std::string& prefix, const char* name, const char* what,
                       std::optional<float>& out, Scene3DDiag& diag) {
  float v = 0.0f;
  const JsonReadResult r = json_read_float_in_range(d, name, &v, 0.0f, FLT_MAX);
  if (r == kJsonInvalid) return setting_value(diag, d, prefix, name, std::string("a number >= 0 (") + what + ")");
  // An absent key leaves the optional empty, so the caller can tell an explicit 0 from no value at
  // all.
  if (r == kJsonRead) out = v;
  return true;
}

// Stored normalised; a vector too short to have a direction is refused.
bool read_nonzero_vec3(const Json& d, const std::string& prefix, const char* name, const char* what,
                       std::optional<Vec3d>& out, Scene3DDiag& diag) {
  Vec3d v;
  const JsonReadResult r = json_read_vec3(d, name, &v);
  // Has to come before the length test, because without the key `v` holds nothing from the scene
  // and must not be judged.
  if (r == kJsonAbsent) return true;
  // [0, 0, 1e-7] has a squared length of 1e-14 and is refused; [0, 0, 0.001] has 1e-6, passes, and
  // is stored as [0, 0, 1].
  if (r == kJsonInvalid || v.length_squared() < static_cast<double>(kZeroSquared))
    return setting_value(diag, d, prefix, name, std::string("[x, y, z], not zero (") + what + ")");
  out = v.normalized();
  return true;
}

// The joint values present under `prefix`, as overrides.
bool read_joint_params(const Json& d, const std::string& prefix, SpringJointConfig& out, Scene3DDiag& diag) {
  // Used for a chain's own values and for a single joint. Results go into optionals, so this
  // function needs no defaults: the chain reader fills gaps from its defaults, and a joint entry
  // keeps them empty.
  if (!read_nonneg_float(d, prefix, "radius", "m, the joint's sphere against the collisions", out.radius, diag) ||
      !read_nonneg_float(d, prefix, "stiffness", "the pull back to the animated pose", out.stiffness, diag) ||
      !read_nonneg_float(d, prefix, "drag", "the fraction of the velocity lost per tick", out.drag, diag))
    return false;
  // Gravity may be negative, which pulls against gravity_direction, so it cannot go through
  // read_nonneg_float.
  float gravity = 0.0f;
  const JsonReadResult g = json_read_float_in_range(d, "gravity", &gravity, -FLT_MAX, FLT_MAX);
  if (g == kJsonInvalid)
    return setting_value(diag, d, prefix, "gravity",
                         "a number (m/s along gravity_direction; a velocity, not an acceleration)");
  if (g == kJsonRead) out.gravity = gravity;
  if (!read_nonzero_vec3(d, prefix, "gravity_direction", "world", out.gravity_direction, diag)) return false;
  // The index is the stored axis. "custom" is index 4 and has to equal kSpringAxisCustom, which
  // both callers test against.
  static const std::vector<std::string> kAxes = {"X", "Y", "Z", "all", "custom"};
  int32_t axis = 0;
  const JsonReadResult a = json_read_enum(d, "rotation_axis", kAxes, &axis);
  if (a == kJsonInvalid) return setting_value(diag, d, prefix, "rotation_axis", kAxisForm);
  if (a == kJsonRead) out.rotation_axis = static_cast<uint8_t>(axis);
  // The vector is read whatever the axis is. Whether it has any use depends on the axis in force,
  // which the callers know and this function does not.
  return read_nonzero_vec3(d, prefix, "rotation_axis_vector", "the bone's local axis", out.rotation_axis_vector, diag);
}

bool refuse_unused_axis_vector(Scene3DDiag& diag, const std::string& prefix) {
  return setting_rule(diag, prefix, "rotation_axis_vector",
                      "rotation_axis_vector does nothing unless rotation_axis is \"custom\"",
                      "remove it, or set \"rotation_axis\": \"custom\"");
}

// Reads one entry of "joints". `setting_axis` is the axis of the chain, which applies when the
// joint names none itself.
bool read_spring_joint(const Json& d, const std::string& key, uint8_t setting_axis, SpringJointConfig& entry,
                       Scene3DDiag& diag) {
  if (!d.is_object()) {
    make_scene3d_diag(diag, "scene3d.settings.invalid", key, "'" + key + "' must be an object",
                      "write {} or {\"stiffness\": 0.5, ...}");
    return false;
  }
  const std::string prefix = key + ".";
  // Unknown keys are looked for before any value is read, so a misspelt key is reported ahead of a
  // bad value. With nlohmann's default object the keys come in sorted order, so the first one by
  // name is reported.
  for (const auto& [name, value] : d.items()) {
    if (is_one_of(name, kJointKeys)) continue;
    std::string detail = "'" + name +
                         "' is not a key of a joint (bone_name, radius, stiffness, drag, gravity, gravity_direction, "
                         "rotation_axis, rotation_axis_vector)";
    const std::string hint = vocab_hint("spring", name);
    // An empty hint means there is nothing to add to the message.
    if (!hint.empty()) detail += "; " + hint;
    return setting_rule(diag, prefix, name, detail, "remove it");
  }
  // Optional, and stored without being compared with the chain's bones, since no skeleton is at
  // hand here.
  if (const auto it = d.find("bone_name"); it != d.end()) {
    if (!it->is_string() || it->get_ref<const std::string&>().empty())
      return setting_value(diag, d, prefix, "bone_name", "the chain's bone at this position (a check)");
    entry.bone_name = it->get<std::string>();
  }
  if (!read_joint_params(d, prefix, entry, diag)) return false;
  // A joint that gives just a vector passes when the chain's axis is "custom" and fails when it is
  // "Y". A rotation_axis in the joint itself takes precedence, so "custom" there passes under any
  // chain axis.
  if (entry.rotation_axis_vector && entry.rotation_axis.value_or(setting_axis) != kSpringAxisCustom)
    return refuse_unused_axis_vector(diag, prefix);
  return true;
}

// Handles a key that belongs to one center_from mode. When the mode is selected the key is
// required and must be a non-empty string; otherwise its mere presence is an error, whatever its
// value.
bool read_center_key(const Json& d, const std::string& prefix, const char* name, const char* mode, bool selected,
                     const char* placeholder, std::string& out, Scene3DDiag& diag) {
  const auto it = d.find(name);
  if (!selected) {
    if (it == d.end()) return true;
    return setting_rule(diag, prefix, name,
                        "'" + std::string(name) + "' does nothing unless center_from is \"" + mode + "\"",
                        "remove it, or set center_from");
  }
  if (it == d.end()) {
    make_scene3d_diag(diag, "scene3d.settings.missing", prefix + name,
                      "center_from \"" + std::string(mode) + "\" needs '" + name + "'",
                      "add \"" + std::string(name) + "\": " + placeholder);
    return false;
  }
  if (!it->is_string() || it->get_ref<const std::string&>().empty())
    return setting_value(diag, d, prefix, name, placeholder);
  out = it->get<std::string>();
  return true;
}

bool read_nodepath_list(const Json& d, const std::string& prefix, const char* name, std::vector<std::string>& out,
                        Scene3DDiag& diag) {
  const auto it = d.find(name);
  if (it == d.end()) return true;
  if (!it->is_array()) return setting_value(diag, d, prefix, name, "an array of NodePaths from the simulator");
  // The whole list is checked before anything is added, so a bad entry leaves `out` as it was. An
  // empty array passes and adds nothing.
  for (const Json& e : *it) {
    if (!e.is_string() || e.get_ref<const std::string&>().empty())
      return setting_value(diag, d, prefix, name, "an array of NodePaths from the simulator (non-empty strings)");
  }
  for (const Json& e : *it) out.push_back(e.get<std::string>());
  return true;
}

// "%f" gives six decimals, so 0.5 becomes "0.500000". The buffer has room for the largest float,
// which needs 39 digits before the point.
std::string printf_float(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", static_cast<double>(v));
  return buf;
}

// For keys directly on the node, so the diagnostic carries no "settings[i]." prefix. The upper
// bound FLT_MAX leaves just the lower bound of 0 as a real limit.
bool read_node_float(const Json& d, const char* key, float& field, const char* expected, Scene3DDiag& diag) {
  float v = field;
  if (json_read_float_in_range(d, key, &v, 0.0f, FLT_MAX) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, key, expected);
    return false;
  }
  field = v;
  return true;
}

bool read_inside(const Json& d, bool& field, Scene3DDiag& diag) {
  bool v = field;
  if (json_read_bool(d, "inside", &v) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, "inside", "true or false (true = keep the joints inside)");
    return false;
  }
  field = v;
  return true;
}

}  // namespace

// Also the gate of create_spring_bone_node: a type that is missing here is not created even if a
// branch for it exists there.
bool is_spring_bone_type(std::string_view type) {
  return type == "SpringBoneSimulator3D" || type == "SpringBoneCollisionSphere3D" ||
         type == "SpringBoneCollisionCapsule3D" || type == "SpringBoneCollisionPlane3D";
}

std::unique_ptr<Node3D> create_spring_bone_node(std::string_view type, const std::string& name) {
  if (!is_spring_bone_type(type)) return nullptr;
  if (type == "SpringBoneSimulator3D") return std::make_unique<SpringBoneSimulator3D>(name);
  if (type == "SpringBoneCollisionSphere3D") return std::make_unique<SpringBoneCollisionSphere3D>(name);
  if (type == "SpringBoneCollisionCapsule3D") return std::make_unique<SpringBoneCollisionCapsule3D>(name);
  if (type == "SpringBoneCollisionPlane3D") return std::make_unique<SpringBoneCollisionPlane3D>(name);
  // Reached when a type is listed in is_spring_bone_type but has no branch above.
  return nullptr;
}

// Picks the reader by the node's actual class and not by a type string. A node of neither kind
// counts as read well, with nothing touched.
bool read_spring_node_block(const Json& d, Node& node, Scene3DDiag& diag) {
  if (auto* simulator = dynamic_cast<SpringBoneSimulator3D*>(&node))
    return read_spring_simulator_block(d, *simulator, diag);
  if (dynamic_cast<SpringBoneCollision3D*>(&node)) return read_spring_collision_block(d, node, diag);
  return true;
}

// Stores the node's own keys one after another, then replaces the chain list. A problem in
// "settings" is found after active, influence and external_force have been applied.
bool read_spring_simulator_block(const Json& d, SpringBoneSimulator3D& m, Scene3DDiag& diag) {
  bool active = m.active();
  if (json_read_bool(d, "active", &active) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, "active", "true or false (godot's; false = the modifier is skipped)");
    return false;
  }
  m.set_active(active);
  float influence = m.influence;
  if (json_read_float_in_range(d, "influence", &influence, 0.0f, 1.0f) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, "influence",
                            "a number in [0, 1] (godot's: 0 = the pose before the modifier, 1 = its result)");
    return false;
  }
  m.influence = influence;
  Vec3d force = m.external_force;
  if (json_read_vec3(d, "external_force", &force) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, "external_force", "[x, y, z] numbers (world m/s: a wind; godot's external_force)");
    return false;
  }
  m.external_force = force;
  // Unlike the keys above, "settings" is required. A `d` that is no object is reported in the same
  // way as a missing key.
  const auto it = d.is_object() ? d.find("settings") : d.end();
  if (!d.is_object() || it == d.end()) {
    make_scene3d_diag(diag, "scene3d.settings.missing", "settings",
                      "a SpringBoneSimulator3D needs 'settings' (one chain each, godot settings/<i>/...)",
                      "add \"settings\": [{\"root_bone_name\": \"cloak_0\", \"end_bone_name\": \"cloak_5\"}]");
    return false;
  }
  if (!it->is_array() || it->empty()) {
    make_invalid_value_diag(diag, d, "settings", "a non-empty array of chains ({root_bone_name, end_bone_name, ...})");
    return false;
  }
  // Cleared after the array itself has passed, so a missing or malformed "settings" keeps the old
  // list. If the third chain is bad, the first two remain in the new list.
  m.settings.clear();
  for (size_t i = 0; i < it->size(); ++i) {
    // A fresh object per chain, so nothing carries over from the chain before.
    SpringBoneSetting setting;
    if (!read_spring_setting((*it)[i], i, setting, diag)) return false;
    m.settings.push_back(std::move(setting));
  }
  return true;
}

// Fills one chain. The order of the steps matters: unknown keys first, then the required bones,
// then the switches, followed by the keys whose use depends on them. `s` may be partly filled on
// false; read_spring_simulator_block then drops it.
bool read_spring_setting(const Json& d, size_t index, SpringBoneSetting& s, Scene3DDiag& diag) {
  const std::string key = "settings[" + std::to_string(index) + "]";
  if (!d.is_object()) {
    make_scene3d_diag(diag, "scene3d.settings.invalid", key, "'" + key + "' must be an object",
                      "write {\"root_bone_name\": \"...\", \"end_bone_name\": \"...\"}");
    return false;
  }
  const std::string prefix = key + ".";
  for (const auto& [name, value] : d.items()) {
    if (is_one_of(name, kSettingKeys)) continue;
    const std::string hint = vocab_hint("spring", name);
    return setting_rule(diag, prefix, name,
                        "'" + name + "' is not a key of a SpringBoneSimulator3D setting" +
                            (hint.empty() ? std::string(kDocs) : " (" + hint + ")"),
                        "remove it (per-joint values: individual_config + joints)");
  }
  // One loop checks both ends of the chain, so the root is reported before the end bone. The
  // target field is picked by comparing text through string_view, because comparing the two char
  // pointers would not reliably compare the names.
  for (const char* name : {"root_bone_name", "end_bone_name"}) {
    const auto it = d.find(name);
    if (it == d.end()) {
      make_scene3d_diag(diag, "scene3d.settings.missing", prefix + name,
                        "a SpringBoneSimulator3D setting needs '" + std::string(name) + "'",
                        "add \"" + std::string(name) + "\": \"<a bone of the parent mesh's skeleton>\"");
      return false;
    }
    if (!it->is_string() || it->get_ref<const std::string&>().empty())
      return setting_value(diag, d, prefix, name, "a bone name of the parent mesh's skeleton");
    (name == std::string_view("root_bone_name") ? s.root_bone_name : s.end_bone_name) = it->get<std::string>();
  }
  if (!read_setting_bool(d, prefix, "extend_end_bone", "true or false (a virtual tail after the end bone)",
                         s.extend_end_bone, diag))
    return false;
  // The position in this list is stored in end_bone_direction: "+X" is 0 and "from_parent" is 6.
  static const std::vector<std::string> kDirections = {"+X", "-X", "+Y", "-Y", "+Z", "-Z", "from_parent"};
  if (!read_setting_enum(d, prefix, "end_bone_direction", kDirections,
                         "\"+X\" | \"-X\" | \"+Y\" | \"-Y\" | \"+Z\" | \"-Z\" | \"from_parent\" (the virtual tail's "
                         "direction in the end bone's space; godot default from_parent)",
                         s.end_bone_direction, diag))
    return false;
  // Read through an optional so that a chain without the key keeps the length it started with.
  std::optional<float> length;
  if (!read_nonneg_float(d, prefix, "end_bone_length", "the virtual tail's length", length, diag)) return false;
  if (length) s.end_bone_length = *length;
  // Tests the length in force and not the key, so leaving the key out fails as well if the
  // starting length is not above 0. It has to follow both reads.
  if (s.extend_end_bone && !(s.end_bone_length > 0.0f)) {
    return setting_rule(diag, prefix, "end_bone_length",
                        "extend_end_bone is true but end_bone_length is " + printf_float(s.end_bone_length) +
                            ": the tail would not exist (godot makes no tail for a length of 0)",
                        "set \"end_bone_length\" to the tail's length (e.g. the last bone's length)");
  }
  // Asks whether the keys are present and not what they hold, because a written value may equal
  // the default. With both present, end_bone_length is the one reported.
  if (!s.extend_end_bone && (d.contains("end_bone_length") || d.contains("end_bone_direction"))) {
    return setting_rule(diag, prefix, d.contains("end_bone_length") ? "end_bone_length" : "end_bone_direction",
                        "end_bone_direction / end_bone_length do nothing unless extend_end_bone is true",
                        "set \"extend_end_bone\": true, or remove them");
  }
  static const std::vector<std::string> kCentres = {"world_origin", "node", "bone"};
  // The || chain runs left to right, so center_from is already stored when the `selected`
  // arguments of the two calls after it are computed. With "bone", a center_node key is refused
  // and center_bone_name is required.
  if (!read_setting_enum(d, prefix, "center_from", kCentres,
                         "\"world_origin\" | \"node\" | \"bone\" (the space the inertia is measured in; godot default "
                         "world_origin)",
                         s.center_from, diag) ||
      !read_center_key(d, prefix, "center_node", "node", s.center_from == kSpringCenterNode,
                       "\"<a NodePath from the simulator to a Node3D>\"", s.center_node, diag) ||
      !read_center_key(d, prefix, "center_bone_name", "bone", s.center_from == kSpringCenterBone,
                       "\"<a bone of the parent mesh's skeleton>\"", s.center_bone_name, diag))
    return false;

  // Overlays the values found on the chain's defaults: if the scene gives just "drag": 0.4, drag
  // becomes 0.4 and the other parameters keep their values.
  SpringJointConfig values;
  if (!read_joint_params(d, prefix, values, diag)) return false;
  SpringJointParams& p = s.defaults;
  p.radius = values.radius.value_or(p.radius);
  p.stiffness = values.stiffness.value_or(p.stiffness);
  p.drag = values.drag.value_or(p.drag);
  p.gravity = values.gravity.value_or(p.gravity);
  p.gravity_direction = values.gravity_direction.value_or(p.gravity_direction);
  p.rotation_axis = values.rotation_axis.value_or(p.rotation_axis);
  p.rotation_axis_vector = values.rotation_axis_vector.value_or(p.rotation_axis_vector);
  // Uses the merged axis, so a vector with no rotation_axis key is judged by the default axis. It
  // needs `values` as well, since the merged vector no longer shows whether the scene wrote one.
  if (values.rotation_axis_vector && p.rotation_axis != kSpringAxisCustom) return refuse_unused_axis_vector(diag, prefix);

  if (!read_setting_bool(d, prefix, "individual_config", "true or false (per-joint values in joints)",
                         s.individual_config, diag))
    return false;
  // "joints" may be absent even when individual_config is true; the list then stays empty.
  if (const auto it = d.find("joints"); it != d.end()) {
    if (!s.individual_config) {
      return setting_rule(diag, prefix, "joints",
                          "joints does nothing unless individual_config is true (godot overwrites the joints with the "
                          "setting's values)",
                          "set \"individual_config\": true, or remove joints");
    }
    if (!it->is_array()) return setting_value(diag, d, prefix, "joints", "an array of objects, one per joint");
    for (size_t j = 0; j < it->size(); ++j) {
      // Starts empty, so the entry records just what this joint overrides. p.rotation_axis is
      // passed along after the merge above, which makes it the axis the chain really has.
      SpringJointConfig entry;
      if (!read_spring_joint((*it)[j], prefix + "joints[" + std::to_string(j) + "]", p.rotation_axis, entry, diag))
        return false;
      s.joints.push_back(std::move(entry));
    }
  }
  // Read before the two list checks because it decides which of the lists has an effect: the deny
  // list when true, the allow list when false.
  if (!read_setting_bool(d, prefix, "enable_all_child_collisions",
                         "true or false (true = every collision child, minus exclude_collisions)",
                         s.enable_all_child_collisions, diag))
    return false;
  // Presence alone is refused, so an empty "collisions" array fails here too.
  if (s.enable_all_child_collisions && d.contains("collisions")) {
    return setting_rule(diag, prefix, "collisions",
                        "collisions (the allow list) does nothing while enable_all_child_collisions is true",
                        "set \"enable_all_child_collisions\": false, or use exclude_collisions");
  }
  if (!s.enable_all_child_collisions && d.contains("exclude_collisions")) {
    return setting_rule(diag, prefix, "exclude_collisions",
                        "exclude_collisions (the deny list) does nothing while enable_all_child_collisions is false",
                        "list the collisions to use in \"collisions\" instead");
  }
  // After the checks above at most one of the two keys can be present, and the call for the other
  // returns true without adding anything.
  return read_nodepath_list(d, prefix, "collisions", s.collisions, diag) &&
         read_nodepath_list(d, prefix, "exclude_collisions", s.exclude_collisions, diag);
}

// Reads what the collision shapes share, then the keys of the actual shape. Any other node returns
// true unread.
bool read_spring_collision_block(const Json& d, Node& node, Scene3DDiag& diag) {
  auto* c = dynamic_cast<SpringBoneCollision3D*>(&node);
  if (!c) return true;
  // The guard is for the direct lookup of bone_name, which must not dereference an iterator taken
  // from something that is no object.
  if (d.is_object()) {
    if (const auto it = d.find("bone_name"); it != d.end()) {
      if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
        make_invalid_value_diag(diag, d, "bone_name", "a bone name of the simulator's skeleton");
        return false;
      }
      c->bone_name = it->get<std::string>();
    }
  }
  Vec3d offset = c->position_offset;
  const JsonReadResult po = json_read_vec3(d, "position_offset", &offset);
  if (po == kJsonInvalid) {
    make_invalid_value_diag(diag, d, "position_offset", "[x, y, z] metres (along the bone's rotation)");
    return false;
  }
  c->position_offset = offset;
  // Not seeded from the node: the field is a quaternion and the key holds Euler angles. That is
  // why the result is stored after an actual read alone.
  Vec3d degrees;
  const JsonReadResult ro = json_read_vec3(d, "rotation_offset", &degrees);
  if (ro == kJsonInvalid) {
    make_invalid_value_diag(diag, d, "rotation_offset",
                            "[x, y, z] numbers (degrees, Euler YXZ like a Node3D's rotation; godot stores a "
                            "Quaternion)");
    return false;
  }
  if (ro == kJsonRead) {
    // Converts in double before building the quaternion; [0, 90, 0] becomes a turn of about 1.5708
    // radians about Y.
    const double k = static_cast<double>(kDegree);
    c->rotation_offset = Quat::from_euler_yxz(Vec3d{degrees.x * k, degrees.y * k, degrees.z * k});
  }
  // Depends on the keys being written and not on their values, so an explicit [0, 0, 0] without a
  // bone is refused too. It comes after bone_name has been read, and a name the node already had
  // also counts. When both offsets are present, position_offset is named.
  if ((po == kJsonRead || ro == kJsonRead) && c->bone_name.empty()) {
    make_scene3d_diag(diag, "scene3d.position_offset.unused", po == kJsonRead ? "position_offset" : "rotation_offset",
                      "position_offset / rotation_offset move the collision from its BONE, and bone_name is not set",
                      "set \"bone_name\", or place the collision with \"position\" / \"rotation\" instead");
    return false;
  }
  if (auto* sphere = dynamic_cast<SpringBoneCollisionSphere3D*>(c)) {
    return read_node_float(d, "radius", sphere->radius, "a number >= 0 (metres)", diag) &&
           read_inside(d, sphere->inside, diag);
  }
  if (auto* capsule = dynamic_cast<SpringBoneCollisionCapsule3D*>(c)) {
    if (!read_node_float(d, "radius", capsule->radius, "a number >= 0 (metres)", diag) ||
        !read_node_float(d, "height", capsule->height, "a number >= 0 (metres, end to end along the node's Y)", diag))
      return false;
    // Compares the values in force, so changing just the radius can clash with the default height.
    // A height of 1.0 with radius 0.6 fails, as 1.0 < 1.2; with radius 0.5 it passes, and the two
    // caps then meet with no straight part between them.
    if (capsule->height < 2.0f * capsule->radius) {
      make_scene3d_diag(diag, "scene3d.height.invalid", "height",
                        "a SpringBoneCollisionCapsule3D's height (" + printf_float(capsule->height) +
                            ") is less than 2 x radius (" + printf_float(capsule->radius) +
                            "); godot would silently change one of them",
                        "make height >= 2 * radius (height is end to end, the caps included)");
      return false;
    }
    return read_inside(d, capsule->inside, diag);
  }
  // Reached by a collision that is neither sphere nor capsule, such as the plane, which has no
  // keys here beyond the shared ones.
  return true;
}

}  // namespace game
