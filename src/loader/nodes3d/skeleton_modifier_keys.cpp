/*
 * Turns a scene node's JSON into the settings of a pose modifier: the type name picks the node to
 * create, and a later read fills the fields of the class the node turns out to be. The readers of
 * one class are small one-key readers joined by &&, so the order of a chain is the order in which
 * problems are found. A key reader stores its value after the value has passed, but fields stored
 * earlier in the chain stay changed when a later key fails. The returned bool tells the caller
 * whether the diagnostic was filled.
 */
#include "loader/nodes3d/skeleton_modifier_keys.h"

#include <nlohmann/json.hpp>

#include "anim/ease.h"
#include "scene3d/skeleton/align_up_modifier_3d.h"
#include "scene3d/skeleton/look_at_modifier_3d.h"
#include "scene3d/skeleton/two_bone_ik_3d.h"

namespace game {

namespace {

using Json = nlohmann::json;

// Radians in one degree: multiply to go from scene to field, divide to go back. 90 * kDegree is
// about 1.5708.
constexpr float kDegree = 0.017453292f;

// These form strings are the "expected" part of the diagnostics. They repeat ranges and names that
// the readers below hold as arguments, so a changed range or name list has to be changed here too.
constexpr const char* kActiveForm = "true or false (godot's; false = the modifier is skipped)";
constexpr const char* kInfluenceForm =
    "a number in [0, 1] (godot's: 0 = the pose before the modifier, 1 = its result)";
constexpr const char* kDampForm = "a number in [0, 1] (the fraction of the limit where the damping starts; 1 = none)";
constexpr const char* kForwardForm =
    "\"+X\" | \"-X\" | \"+Y\" | \"-Y\" | \"+Z\" | \"-Z\" (the bone's local axis that faces the target; godot default "
    "\"+Z\")";
constexpr const char* kPrimaryForm =
    "\"X\" | \"Y\" | \"Z\" (the bone's local axis it turns about first; godot default \"Y\")";
constexpr const char* kEaseForm =
    "an Ease name (\"linear\", \"in_out_sine\", \"out_cubic\", ... as Tween takes; not cubic_bezier) \u2014 godot's "
    "transition_type + ease_type in one";
constexpr const char* kDurationForm = "seconds >= 0 (the move to a new target; 0 = at once, godot's default)";
// The ease id read_ease_key refuses although its name parses. It has to stay equal to the id
// parse_ease_name gives for cubic_bezier.
constexpr uint8_t kCubicBezier = 31;

// Reads into a copy that starts as the current value, so an invalid key leaves the field as it was
// and an absent one stores the same value back.
bool read_flag(const Json& d, const char* key, const char* form, bool& field, Scene3DDiag& diag) {
  bool value = field;
  if (json_read_bool(d, key, &value) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, key, form);
    return false;
  }
  field = value;
  return true;
}

// Works on a copy like read_flag. The message does not derive the range from lo and hi, so `form`
// has to state it.
bool read_float_key(const Json& d, const char* key, float& field, float lo, float hi, const char* form,
                    Scene3DDiag& diag) {
  float value = field;
  if (json_read_float_in_range(d, key, &value, lo, hi) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, key, form);
    return false;
  }
  field = value;
  return true;
}

// Stores the position of the matched name in `names`, so the order of that list is part of the
// meaning of the field: with the forward axes, "-Y" is stored as 3.
bool read_enum_key(const Json& d, const char* key, const std::vector<std::string>& names, uint8_t& field,
                   const char* form, Scene3DDiag& diag) {
  int32_t index = field;
  if (json_read_enum(d, key, names, &index) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, key, form);
    return false;
  }
  // The narrowing loses nothing as long as a list has no more than 256 names.
  field = static_cast<uint8_t>(index);
  return true;
}

// `active` goes through its setter while `influence` is a plain field. A bad influence is found
// after active has already been applied.
bool read_base_keys(const Json& d, SkeletonModifier3D& m, Scene3DDiag& diag) {
  bool active = m.active();
  if (!read_flag(d, "active", kActiveForm, active, diag)) return false;
  m.set_active(active);
  return read_float_key(d, "influence", m.influence, 0.0f, 1.0f, kInfluenceForm, diag);
}

// All five names are required. && stops at the first failure, so with both the root and the pole
// missing the diagnostic names root_bone_name.
bool read_two_bone_ik_keys(const Json& d, TwoBoneIK3D& ik, Scene3DDiag& diag) {
  const char* cls = "TwoBoneIK3D";
  return read_required_name_key(d, "root_bone_name", ik.root_bone_name, diag, cls,
                                "\"<the thigh / upper arm bone>\"") &&
         read_required_name_key(d, "middle_bone_name", ik.middle_bone_name, diag, cls,
                                "\"<the calf / forearm bone>\"") &&
         read_required_name_key(d, "end_bone_name", ik.end_bone_name, diag, cls, "\"<the foot / hand bone>\"") &&
         read_required_name_key(d, "target_node", ik.target_path, diag, cls,
                                "\"<a NodePath from the modifier to the Node3D the end bone reaches for>\" (godot's "
                                "TwoBoneIK3D needs a target)") &&
         read_required_name_key(d, "pole_node", ik.pole_path, diag, cls,
                                "\"<a NodePath to a Node3D in front of the knee / behind the elbow>\" (godot's "
                                "TwoBoneIK3D requires a pole target)");
}

// The key is optional: without it the field keeps its value. It does not use read_enum_key because
// the names belong to the ease parser and not to a list here.
bool read_ease_key(const Json& d, int& field, Scene3DDiag& diag) {
  if (!d.is_object()) return true;
  const auto it = d.find("ease");
  if (it == d.end()) return true;
  uint8_t id = 0;
  // The order of the tests matters: get_ref throws on a value that is not a string, and id means
  // nothing until the parse has succeeded.
  if (!it->is_string() || !parse_ease_name(it->get_ref<const std::string&>(), id) || id == kCubicBezier) {
    make_invalid_value_diag(diag, d, "ease", kEaseForm);
    return false;
  }
  field = id;
  return true;
}

// Angle limits and damping are read and checked even when use_angle_limitation or
// symmetry_limitation is false, so a bad number is reported although the switches are off. The
// whole-range limits accept up to 360 degrees, the one-sided positive and negative ones up to 180.
bool read_look_at_keys(const Json& d, LookAtModifier3D& m, Scene3DDiag& diag) {
  // The index in these lists is what the modifier stores, so reordering them changes the meaning
  // of existing scenes.
  static const std::vector<std::string> kForward = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};
  static const std::vector<std::string> kAxes = {"X", "Y", "Z"};
  LookAtLimits& l = m.limits;
  return read_required_name_key(d, "bone_name", m.bone_name, diag, "LookAtModifier3D",
                                "\"<the bone that turns, e.g. the head>\"") &&
         read_node_path_key(d, "target_node", m.target_path, diag,
                            "a NodePath from the modifier to the Node3D to look at") &&
         read_enum_key(d, "forward_axis", kForward, m.forward_axis, kForwardForm, diag) &&
         read_enum_key(d, "primary_rotation_axis", kAxes, m.primary_rotation_axis, kPrimaryForm, diag) &&
         read_flag(d, "use_secondary_rotation", "true or false", m.use_secondary_rotation, diag) &&
         read_flag(d, "relative", "true or false", m.relative, diag) &&
         read_flag(d, "use_angle_limitation", "true or false", l.use_limitation, diag) &&
         read_flag(d, "symmetry_limitation", "true or false", l.symmetry, diag) &&
         read_float_key(d, "duration", m.duration, 0.0f, 1000000.0f, kDurationForm, diag) &&
         read_ease_key(d, m.ease, diag) &&
         read_angle_degrees_key(d, "primary_limit_angle", l.primary_limit, 360, diag) &&
         read_damp_threshold_key(d, "primary_damp_threshold", l.primary_damp, diag) &&
         read_angle_degrees_key(d, "primary_positive_limit_angle", l.primary_positive_limit, 180, diag) &&
         read_damp_threshold_key(d, "primary_positive_damp_threshold", l.primary_positive_damp, diag) &&
         read_angle_degrees_key(d, "primary_negative_limit_angle", l.primary_negative_limit, 180, diag) &&
         read_damp_threshold_key(d, "primary_negative_damp_threshold", l.primary_negative_damp, diag) &&
         read_angle_degrees_key(d, "secondary_limit_angle", l.secondary_limit, 360, diag) &&
         read_damp_threshold_key(d, "secondary_damp_threshold", l.secondary_damp, diag) &&
         read_angle_degrees_key(d, "secondary_positive_limit_angle", l.secondary_positive_limit, 180, diag) &&
         read_damp_threshold_key(d, "secondary_positive_damp_threshold", l.secondary_positive_damp, diag) &&
         read_angle_degrees_key(d, "secondary_negative_limit_angle", l.secondary_negative_limit, 180, diag) &&
         read_damp_threshold_key(d, "secondary_negative_damp_threshold", l.secondary_negative_damp, diag);
}

bool read_align_up_keys(const Json& d, AlignUpModifier3D& m, Scene3DDiag& diag) {
  if (!read_required_name_key(d, "bone_name", m.bone_name, diag, "AlignUpModifier3D",
                              "\"<the bone to lay on the ground, e.g. the foot>\""))
    return false;
  // Starts from the current direction, so without the key the setter below gets the value the
  // modifier already had.
  Vec3d up = m.up_direction();
  const JsonReadResult r = json_read_vec3(d, "up_direction", &up);
  // The setter can refuse a vector that read well, and both failures give the same diagnostic. The
  // || keeps an invalid read from reaching the setter.
  if (r == kJsonInvalid || !m.set_up_direction(up)) {
    make_invalid_value_diag(diag, d, "up_direction",
                            "[x, y, z], not zero (world: the ground's normal under the bone; default [0, 1, 0])");
    return false;
  }
  return true;
}

}  // namespace

// A new modifier class needs its name here, a branch in create_skeleton_modifier and a branch in
// read_skeleton_modifier_keys.
bool is_skeleton_modifier_type(std::string_view type) {
  return type == "TwoBoneIK3D" || type == "LookAtModifier3D" || type == "AlignUpModifier3D";
}

std::unique_ptr<Node3D> create_skeleton_modifier(std::string_view type, const std::string& name) {
  if (type == "TwoBoneIK3D") return std::make_unique<TwoBoneIK3D>(name);
  if (type == "LookAtModifier3D") return std::make_unique<LookAtModifier3D>(name);
  if (type == "AlignUpModifier3D") return std::make_unique<AlignUpModifier3D>(name);
  return nullptr;
}

// Tells an absent key from a bad one by the diagnostic: without "bone_name" the code is
// "scene3d.bone_name.missing", while an empty or non-string value goes through
// make_invalid_value_diag. A `d` that is no object counts as missing the key.
bool read_required_name_key(const Json& d, const char* key, std::string& field, Scene3DDiag& diag,
                            const char* class_name, const std::string& expected) {
  const auto it = d.is_object() ? d.find(key) : d.end();
  if (!d.is_object() || it == d.end()) {
    make_scene3d_diag(diag, ("scene3d." + std::string(key) + ".missing").c_str(), key,
                      "a " + std::string(class_name) + " needs '" + key + "'",
                      "add \"" + std::string(key) + "\": " + expected);
    return false;
  }
  if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
    make_invalid_value_diag(diag, d, key, expected);
    return false;
  }
  field = it->get<std::string>();
  return true;
}

// The optional counterpart of read_required_name_key: an absent key keeps the field, but a key
// that is present must hold a non-empty string. The path is stored as text and not resolved here.
bool read_node_path_key(const Json& d, const char* key, std::string& field, Scene3DDiag& diag,
                        const std::string& expected) {
  if (!d.is_object()) return true;
  const auto it = d.find(key);
  if (it == d.end()) return true;
  if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
    make_invalid_value_diag(diag, d, key, expected);
    return false;
  }
  field = it->get<std::string>();
  return true;
}

// The reader works in degrees and the field in radians, so the current value is converted first.
// With a maximum of 180, a scene value of 90 is stored as about 1.5708.
bool read_angle_degrees_key(const Json& d, const char* key, float& radians, int max_degrees, Scene3DDiag& diag) {
  float degrees = radians / kDegree;
  const JsonReadResult r = json_read_float_in_range(d, key, &degrees, 0.0f, static_cast<float>(max_degrees));
  if (r == kJsonInvalid) {
    make_invalid_value_diag(diag, d, key,
                            "degrees in [0, " + std::to_string(max_degrees) +
                                "] (godot stores radians; the scene JSON's 3D angles are degrees)");
    return false;
  }
  // Stores after an actual read alone, so a default does not pass through two roundings on its way
  // to degrees and back.
  if (r == kJsonRead) radians = degrees * kDegree;
  return true;
}

bool read_damp_threshold_key(const Json& d, const char* key, float& field, Scene3DDiag& diag) {
  return read_float_key(d, key, field, 0.0f, 1.0f, kDampForm, diag);
}

// The base keys are read before the class is known, so a modifier that matches none of the three
// casts still gets active and influence and counts as read well.
bool read_skeleton_modifier_keys(const Json& d, Node& node, Scene3DDiag& diag) {
  auto* modifier = dynamic_cast<SkeletonModifier3D*>(&node);
  if (!modifier) return true;
  if (!read_base_keys(d, *modifier, diag)) return false;
  if (auto* ik = dynamic_cast<TwoBoneIK3D*>(modifier)) return read_two_bone_ik_keys(d, *ik, diag);
  if (auto* look = dynamic_cast<LookAtModifier3D*>(modifier)) return read_look_at_keys(d, *look, diag);
  if (auto* align = dynamic_cast<AlignUpModifier3D*>(modifier)) return read_align_up_keys(d, *align, diag);
  return true;
}

}  // namespace game
