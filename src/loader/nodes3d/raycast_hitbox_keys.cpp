/*
 * Creates the RaycastHitbox3D node and reads its keys: the required ray points, then the optional
 * mask, the two collide flags and the excluded paths. read_raycast_hitbox_keys drives the rest and
 * stops at the first bad key with the diag filled; keys before it are already on the node. Points
 * are parsed by read_hitbox_points into a separate list, so a bad array never replaces the node's
 * points.
 */
#include "loader/nodes3d/raycast_hitbox_keys.h"

#include <nlohmann/json.hpp>

#include "scene3d/boards/raycast_hitbox_3d.h"

namespace game {
namespace {

using Json = nlohmann::json;

// The count is spelled out here and in make_points_diag, while the check uses
// RaycastHitbox3D::kMaxPoints; a new limit has to change the texts as well.
constexpr const char* kPointsForm = "an array of 1..64 [x, y, z] (node-local metres along the blade)";
constexpr const char* kMaskForm = "an integer bit mask in [0, 4294967295] (the layers the rays hit; default 1)";
constexpr const char* kBodiesForm = "true or false (godot true)";
constexpr const char* kAreasForm = "true or false (godot false)";
// One text for all three refusals of "exclude": not an array, an entry that is not a string, and
// an empty string.
constexpr const char* kExcludeForm =
    "an array of NodePaths from the hitbox (\"../../..\", \"/World/Player\") naming bodies / Areas the rays pass "
    "through";

// Takes exactly three numbers, integers included, and writes `out` only when all three passed.
bool read_point(const Json& element, Vec3d& out) {
  if (!element.is_array() || element.size() != 3) return false;
  float c[3];
  for (size_t i = 0; i < 3; ++i) {
    const Json& v = element[i];
    // a boolean is not a number; one past the float range is not finite as a float
    if (!v.is_number() || !narrow_to_float(v.get<double>(), &c[i])) return false;
  }
  out = {c[0], c[1], c[2]};
  return true;
}

// Reads into a local, so the field changes only on success; with the key absent it gets its own
// value back.
bool read_flag(const Json& d, const char* key, const char* form, bool& field, Scene3DDiag& diag) {
  bool value = field;
  if (json_read_bool(d, key, &value) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, key, form);
    return false;
  }
  field = value;
  return true;
}

}  // namespace

bool is_raycast_hitbox_type(std::string_view type) { return type == "RaycastHitbox3D"; }

std::unique_ptr<Node3D> create_raycast_hitbox(std::string_view type, const std::string& name) {
  if (!is_raycast_hitbox_type(type)) return nullptr;
  return std::make_unique<RaycastHitbox3D>(name);
}

// The fix is the same for each bad "points" value; only `detail` differs, naming the whole array
// or one element.
Scene3DDiag make_points_diag(const std::string& detail) {
  Scene3DDiag diag;
  make_scene3d_diag(diag, "scene3d.points.invalid", "points", detail,
                    "write 'points' as an array of 1..64 [x, y, z] (node-local metres along the blade), e.g. "
                    "[[0, 0.1, 0], [0, 0.5, 0], [0, 0.9, 0]]: space them no wider than the thinnest target "
                    "(docs/combat.md\u300cHITBOX\u300d)");
  return diag;
}

// All or nothing: `out` is replaced only when each point passed. Indices in the message count from
// 0, so a bad second point is reported as 'points[1]'.
bool read_hitbox_points(const Json& value, std::vector<Vec3d>& out, Scene3DDiag& diag) {
  if (!value.is_array() || value.empty() || value.size() > RaycastHitbox3D::kMaxPoints) {
    diag = make_points_diag(std::string("'points' must be ") + kPointsForm + ", got " + diag_value_text(value));
    return false;
  }
  std::vector<Vec3d> points(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (!read_point(value[i], points[i])) {
      diag = make_points_diag("'points[" + std::to_string(i) + "]' must be [x, y, z] finite numbers, got " +
                              diag_value_text(value[i]));
      return false;
    }
  }
  out = std::move(points);
  return true;
}

bool read_raycast_hitbox_keys(const Json& d, Node& node, Scene3DDiag& diag) {
  auto* hitbox = dynamic_cast<RaycastHitbox3D*>(&node);
  // A node of another class has none of these keys and passes untouched.
  if (!hitbox) return true;
  const auto points_at = d.is_object() ? d.find("points") : d.end();
  // Also catches a `d` that is not an object, so the lookups further down run on an object.
  if (points_at == d.end()) {
    make_scene3d_diag(diag, "scene3d.points.missing", "points", "a RaycastHitbox3D casts one ray per point and has none",
                      "add \"points\": [[0, 0.1, 0], [0, 0.5, 0], [0, 0.9, 0]] (node-local metres along the blade, "
                      "docs/combat.md\u300cHITBOX\u300d)");
    return false;
  }
  std::vector<Vec3d> points;
  if (!read_hitbox_points(*points_at, points, diag)) return false;
  hitbox->set_points(std::move(points));

  uint32_t mask = hitbox->collision_mask;
  if (json_read_u32(d, "collision_mask", &mask) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, "collision_mask", kMaskForm);
    return false;
  }
  hitbox->collision_mask = mask;
  if (!read_flag(d, "collide_with_bodies", kBodiesForm, hitbox->collide_with_bodies, diag)) return false;
  if (!read_flag(d, "collide_with_areas", kAreasForm, hitbox->collide_with_areas, diag)) return false;

  // Cleared before the key is looked up: an absent "exclude" means an empty list, and reading
  // again replaces the paths instead of adding to them.
  hitbox->exclude_paths.clear();
  const auto exclude = d.find("exclude");
  if (exclude == d.end()) return true;
  if (!exclude->is_array()) {
    make_invalid_value_diag(diag, d, "exclude", kExcludeForm);
    return false;
  }
  for (const Json& path : *exclude) {
    // The string test must come first, because get_ref throws on a value of another type. Paths
    // ahead of a bad entry are already in the list when this returns false.
    if (!path.is_string() || path.get_ref<const std::string&>().empty()) {
      make_invalid_value_diag(diag, d, "exclude", kExcludeForm);
      return false;
    }
    hitbox->exclude_paths.push_back(path.get<std::string>());
  }
  return true;
}

}  // namespace game
