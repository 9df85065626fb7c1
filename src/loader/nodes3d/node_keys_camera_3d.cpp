/*
 * Reads a Camera3D descriptor into a camera: projection, numeric ranges, the far/near comparison,
 * the "current" wish and last the follow block. read_camera_3d_keys writes the projection and
 * ranges straight into the camera, so a failure can leave it half changed and the caller has to
 * discard it. parse_camera_follow instead gathers its values in locals and stores them together at
 * the end.
 */
#include "loader/nodes3d/node_keys_camera_3d.h"

#include <array>
#include <cstdio>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/scene3d_block_keys.h"
#include "scene/nodes3d/camera_3d.h"

namespace game {

namespace {

using Json = nlohmann::json;

// One numeric key with its bounds and the camera field it fills. `expected` is separate text shown
// to the user, so a changed bound needs its wording changed as well.
struct RangeKey {
  const char* key;
  float min;
  float max;
  const char* expected;
  float Camera3D::*field;
};

// Read in this order; "size" is checked even for a perspective camera, so a
// later switch to orthographic never meets a bad value.
constexpr RangeKey kRangeKeys[] = {
    {"fov", 1.0f, 179.0f, "a number in [1, 179] (vertical field of view, degrees)", &Camera3D::fov},
    {"size", 0.0001f, 1000000.0f, "a number > 0 (orthographic visible height, metres)", &Camera3D::size},
    {"near", 0.00001f, 1000000.0f, "a number > 0 (metres)", &Camera3D::near_plane},
    {"far", 0.00001f, 10000000.0f, "a number > near (metres)", &Camera3D::far_plane},
};

// Six decimals as in "%f", so 0.05 becomes "0.050000". The buffer is ample: the largest float
// needs 39 digits before the point, 47 characters with sign and decimals.
std::string fixed6(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", static_cast<double>(v));
  return buf;
}

}  // namespace

bool fail_follow(Scene3DDiag& diag, std::string key, std::string detail) {
  make_scene3d_diag(diag, "scene3d.follow.invalid", std::move(key), std::move(detail),
                    "write \"follow\": {\"target\": \"../Player\", \"offset\": [0, 6, 9], \"smoothing_speed\": 5, "
                    "\"look_at\": true}");
  return false;
}

bool parse_camera_follow(const Json& d, Camera3D& camera, Scene3DDiag& diag) {
  if (!d.is_object()) return true;
  const auto it = d.find("follow");
  if (it == d.end()) return true;
  const Json& follow = *it;
  if (!follow.is_object()) {
    return fail_follow(diag, "follow", "'follow' must be an object, got " + diag_value_text(follow));
  }
  static constexpr std::array<std::string_view, 4> kFollowKeys = {"target", "offset", "smoothing_speed", "look_at"};
  // Checked before the values, so a misspelled "ofset" is reported by name instead of leaving the
  // offset silently at zero.
  if (const std::string unknown = find_unknown_key(follow, kFollowKeys); !unknown.empty()) {
    return fail_follow(diag, "follow." + unknown, "'" + unknown + "' is not a follow key");
  }
  const auto target = follow.find("target");
  // The target is the one required key. With {"target": "../Player"} alone, the camera gets a zero
  // offset, smoothing 0 and look_at false, whatever its constructor had set.
  if (target == follow.end() || !target->is_string() || target->get_ref<const std::string&>().empty()) {
    return fail_follow(diag, "follow.target", "`target` must be a NodePath string (from the camera)");
  }
  Vec3d offset{};
  if (json_read_vec3(follow, "offset", &offset) == kJsonInvalid) {
    return fail_follow(diag, "follow.offset", "`offset` must be [x, y, z] metres (world)");
  }
  float speed = 0.0f;
  if (json_read_float_in_range(follow, "smoothing_speed", &speed, 0.0f, 1000000.0f) == kJsonInvalid) {
    return fail_follow(diag, "follow.smoothing_speed", "`smoothing_speed` must be a number >= 0 (1/s, 0 = no smoothing)");
  }
  bool look_at = false;
  if (json_read_bool(follow, "look_at", &look_at) == kJsonInvalid) {
    return fail_follow(diag, "follow.look_at", "`look_at` must be true or false");
  }
  // Taken whole: nothing above wrote to the camera.
  camera.follow_path = target->get<std::string>();
  camera.follow_offset = offset;
  camera.follow_smoothing = speed;
  camera.follow_look_at = look_at;
  return true;
}

bool read_camera_3d_keys(const Json& d, Camera3D& camera, bool& current, Scene3DDiag& diag) {
  static const std::vector<std::string> kProjections = {"perspective", "orthographic"};
  // A wider local is needed because the reader writes an int32_t and the field is a uint8_t.
  // Starting from the camera's own value gives the later assignment something valid to store back.
  int32_t projection = camera.projection;
  if (json_read_enum(d, "projection", kProjections, &projection) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, "projection", "\"perspective\" | \"orthographic\"");
    return false;
  }
  camera.projection = static_cast<uint8_t>(projection);
  for (const RangeKey& k : kRangeKeys) {
    if (json_read_float_in_range(d, k.key, &(camera.*k.field), k.min, k.max) == kJsonInvalid) {
      make_invalid_value_diag(diag, d, k.key, k.expected);
      return false;
    }
  }
  // Given or defaults: "near": 300 alone meets the default far.
  if (!(camera.far_plane > camera.near_plane)) {
    // Equal planes fail too, and the negated comparison also catches NaN. For "near": 300 alone
    // the text reads 'far' (200.000000) must be greater than 'near' (300.000000).
    make_scene3d_diag(diag, "scene3d.far.invalid", "far",
                      "'far' (" + fixed6(camera.far_plane) + ") must be greater than 'near' (" +
                          fixed6(camera.near_plane) + ")",
                      "raise far or lower near (defaults near 0.05, far 200)");
    return false;
  }
  // Reset first, so a value the caller left in the variable cannot pass for a wish in the
  // descriptor.
  current = false;
  if (json_read_bool(d, "current", &current) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, "current", "true or false");
    return false;
  }
  return parse_camera_follow(d, camera, diag);
}

}  // namespace game
