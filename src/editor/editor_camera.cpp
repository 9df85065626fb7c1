// The editor's orbit camera: its transform and projection, the operations
// that move it, the studio's "set" message and the camera-state message.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/editor_session.h"
#include "scene/node.h"
#include "scene/nodes3d/node3d.h"
#include "scene/scene_tree.h"

namespace game {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kOrbitPerPoint = 0.004363323f;  // a quarter degree
// Just below a quarter turn (about 89.95 degrees), so the view never points exactly straight up or
// down.
constexpr float kPitchLimit = 1.57f;

float to_degrees(float radians) { return radians * 180.0f / kPi; }
float to_radians(float degrees) { return degrees * kPi / 180.0f; }

nlohmann::json vec3d_to_json(const Vec3d& v) { return nlohmann::json::array({v.x, v.y, v.z}); }

// Writes one line. Invalid UTF-8 is replaced instead of making dump throw, which matters because
// the text may quote a received message.
std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Yaw turns about the Y axis and pitch about the X axis; there is no roll. The camera's position
// and its direction getters all use this basis, so they agree.
Basis orbit_basis(float pitch, float yaw) {
  return Basis::from_axis_angle({0.0, 1.0, 0.0}, -static_cast<double>(yaw)) *
         Basis::from_axis_angle({1.0, 0.0, 0.0}, -static_cast<double>(pitch));
}

}  // namespace

// The camera sits `distance` along its own Z axis from the target and looks back along it. With
// both angles 0, the target at the origin and distance 5, it is at (0, 0, 5) facing (0, 0, -1).
Transform3D EditorSession::camera_transform() const {
  Transform3D t;
  t.basis = orbit_basis(pitch, yaw);
  t.origin = target + t.basis.z_axis * static_cast<double>(distance);
  return t;
}

Vec3d EditorSession::camera_right() const { return orbit_basis(pitch, yaw).x_axis; }
Vec3d EditorSession::camera_up() const { return orbit_basis(pitch, yaw).y_axis; }
Vec3d EditorSession::camera_forward() const { return (-orbit_basis(pitch, yaw).z_axis).normalized(); }

Mat4d EditorSession::projection(float aspect) const { return Mat4d::perspective(fov, aspect, near, far, false); }

CameraView3D EditorSession::camera_view(float aspect) const {
  CameraView3D view;
  view.transform = camera_transform();
  view.projection = projection(aspect);
  view.orthographic = false;
  view.near = near;
  view.far = far;
  return view;
}

// The flag makes take_outgoing send the new state. A framing still pending is cancelled, so it
// cannot override the view just chosen.
void EditorSession::mark_camera_changed() {
  camera_changed = true;
  frame_all_pending = false;
}

// Target and distance stay, so the camera moves on a sphere around the target: 90 points turn it
// 22.5 degrees. Pitch is clamped, yaw is unbounded. Like the other drag operations, this does not
// mark the camera changed.
void EditorSession::orbit(float dx, float dy) {
  pitch = std::clamp(pitch + dy * kOrbitPerPoint, -kPitchLimit, kPitchLimit);
  yaw = yaw + dx * kOrbitPerPoint;
}

// Turns the view in place: orbit moves the camera, then the target is shifted by the opposite
// amount, which brings the camera back to where it was.
void EditorSession::look(float dx, float dy) {
  const Vec3d before = camera_transform().origin;
  orbit(dx, dy);
  const Vec3d after = camera_transform().origin;
  target += before - after;
}

// One point shifts the target by distance / 600, so panning slows as the camera gets closer. At
// distance 6, a dx of 100 moves it 1 unit against the camera's X axis.
void EditorSession::pan(float dx, float dy) {
  const Basis b = orbit_basis(pitch, yaw);
  const double h = static_cast<double>(distance) * 0.25;
  const double c = 0.006666667;
  target = target + b.y_axis * (static_cast<double>(dy) * c * h) - b.x_axis * (static_cast<double>(dx) * c * h);
}

// Keeps the target at least four near distances and at most a quarter of the far distance away.
// With near 0.05 and far 4000 the range is 0.2 to 1000. When far is small compared with near, lo
// can exceed hi.
void EditorSession::distance_limits(float& lo, float& hi) const {
  lo = std::max(0.01f, 4.0f * near);
  hi = std::min(10000.0f, far * 0.25f);
}

// A factor above 1 moves away, one below 1 moves closer. NaN, infinity, zero and negative factors
// are ignored.
void EditorSession::zoom_by(float factor) {
  if (!std::isfinite(factor) || !(factor > 0.0f)) return;
  float lo = 0.0f;
  float hi = 0.0f;
  distance_limits(lo, hi);
  // std::clamp is undefined when its bounds are reversed, so the midpoint is used then.
  if (lo > hi) {
    distance = (lo + hi) / 2.0f;
  } else {
    distance = std::clamp(distance * factor, lo, hi);
  }
}

// The two branches are reciprocal, so opposite amounts cancel unless a limit is hit: 8 multiplies
// the distance by 1.1 and -8 divides it by 1.1.
void EditorSession::dolly(float amount) {
  if (amount > 0.0f) {
    zoom_by(1.0f + 0.0125f * amount);
  } else if (amount < 0.0f) {
    zoom_by(1.0f / (1.0f - 0.0125f * amount));
  }
}

// A positive step moves closer: one step takes distance 10 to about 9.26. As a power, two single
// steps equal one step of 2.
void EditorSession::wheel(float steps) {
  if (!std::isfinite(steps) || steps == 0.0f) return;
  zoom_by(std::pow(1.08f, -steps));
}

void EditorSession::zoom(float steps) {
  wheel(steps);
  mark_camera_changed();
}

// Keeps the angles and picks the distance at which the box's bounding sphere fits the field of
// view, plus a tenth. A 2 x 2 x 1 box has radius 1.5; at 60 degrees that gives 1.5 / 0.5 * 1.1 =
// 3.3. The lower bounds on r and s cover a box without size and a field of view near zero.
void EditorSession::frame_bounds(const AABB& box) {
  target = box.position + box.size * 0.5;
  const float r = std::max(0.25f, static_cast<float>(box.size.length() / 2.0));
  const float s = std::max(0.001f, std::sin(to_radians(fov) / 2.0f));
  float d = r / s * 1.1f;
  float lo = 0.0f;
  float hi = 0.0f;
  distance_limits(lo, hi);
  if (d > hi) {
    d = hi;
  } else if (d < lo) {
    d = lo;
  }
  distance = d;
}

// On failure the camera is left as it was. A Node3D without bounds is framed as a unit cube
// centred on its origin; another kind of node without bounds fails.
bool EditorSession::frame_node(SceneTree& tree, const std::string& path) {
  Node* root = tree.root();
  if (root == nullptr) return false;
  Node* node = root->get_node(path);
  if (node == nullptr) return false;
  AABB box;
  bool found = false;
  accumulate_world_bounds(nullptr, node, box, found);
  if (!found) {
    auto* n3 = dynamic_cast<Node3D*>(node);
    if (n3 == nullptr) return false;
    box.position = n3->get_global_transform().origin - Vec3d{0.5, 0.5, 0.5};
    box.size = {1.0, 1.0, 1.0};
  }
  frame_bounds(box);
  mark_camera_changed();
  return true;
}

bool EditorSession::frame_selection(SceneTree& tree) {
  if (selection_path.empty()) return false;
  return frame_node(tree, selection_path);
}

// An absent member counts as success and leaves `value` alone, so callers preload it with the
// current setting.
bool read_camera_op_number(const nlohmann::json& message, const char* name, float minimum, float maximum,
                           float& value, std::string& error) {
  if (!message.is_object()) return true;
  const auto it = message.find(name);
  if (it == message.end()) return true;
  if (!it->is_number() || !std::isfinite(it->get<double>())) {
    error = std::string(name) + " expects a finite number, got " + compact(*it);
    return false;
  }
  const float v = static_cast<float>(it->get<double>());
  // Written as negated comparisons so that a NaN would be refused too.
  if (!(v >= minimum) || !(v <= maximum)) {
    char bounds[128];
    std::snprintf(bounds, sizeof bounds, " must be in [%f, %f], got ", static_cast<double>(minimum),
                  static_cast<double>(maximum));
    error = std::string(name) + bounds + compact(*it);
    return false;
  }
  value = v;
  return true;
}

// All or nothing: every member is read into a local first, so a bad one returns with the camera
// unchanged. Angles in the message are degrees, while yaw and pitch are stored in radians.
bool EditorSession::set_camera(const nlohmann::json& message, std::string& error) {
  float new_yaw = to_degrees(yaw);
  float new_pitch = to_degrees(pitch);
  float new_distance = distance;
  float new_fov = fov;
  float lo = 0.0f;
  float hi = 0.0f;
  distance_limits(lo, hi);
  const float pitch_limit = to_degrees(kPitchLimit);
  if (!read_camera_op_number(message, "yaw", -1000000.0f, 1000000.0f, new_yaw, error)) return false;
  if (!read_camera_op_number(message, "pitch", -pitch_limit, pitch_limit, new_pitch, error)) return false;
  if (!read_camera_op_number(message, "distance", lo, hi, new_distance, error)) return false;
  if (!read_camera_op_number(message, "fov", 1.0f, 179.0f, new_fov, error)) return false;
  Vec3d new_target = target;
  if (message.is_object() && message.contains("target")) {
    const nlohmann::json& t = message["target"];
    bool ok = t.is_array() && t.size() == 3;
    // `ok` is tested before each index, so nothing but an array of three is indexed.
    for (size_t i = 0; ok && i < 3; ++i) ok = t[i].is_number() && std::isfinite(t[i].get<double>());
    if (!ok) {
      error = "target expects [x, y, z] (finite numbers), got " + compact(t);
      return false;
    }
    new_target = {t[0].get<double>(), t[1].get<double>(), t[2].get<double>()};
  }
  target = new_target;
  // Only values that were read are converted back, so an absent angle keeps
  // its exact radians.
  if (message.contains("yaw")) yaw = to_radians(new_yaw);
  if (message.contains("pitch")) pitch = to_radians(new_pitch);
  distance = new_distance;
  fov = new_fov;
  mark_camera_changed();
  return true;
}

// Uses the units set_camera reads. Near, far, position and forward are for information; set_camera
// ignores them.
nlohmann::json EditorSession::camera_state_json() const {
  const Transform3D t = camera_transform();
  nlohmann::json j = nlohmann::json::object();
  j["target"] = vec3d_to_json(target);
  j["yaw"] = to_degrees(yaw);
  j["pitch"] = to_degrees(pitch);
  j["distance"] = distance;
  j["fov"] = fov;
  j["near"] = near;
  j["far"] = far;
  j["position"] = vec3d_to_json(t.origin);
  j["forward"] = vec3d_to_json(camera_forward());
  return j;
}

// Several changes between two calls yield one state message, built now from the latest values and
// placed after the queued messages.
std::vector<nlohmann::json> EditorSession::take_outgoing() {
  std::vector<nlohmann::json> out = std::move(outgoing);
  outgoing.clear();
  if (camera_changed) {
    camera_changed = false;
    nlohmann::json state = camera_state_json();
    state["type"] = "editor_camera_state";
    out.push_back(std::move(state));
  }
  return out;
}

}  // namespace game
