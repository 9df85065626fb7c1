/*
 * Moves the viewpoint after its follow target and converts between screen pixels and world space.
 * update_follow resolves the target through get_follow_target, by cached node id first and by path
 * second, then places the camera and optionally turns it. Changing the target or becoming current
 * sets snap_next, and the next update that finds a target jumps there and clears it. render_view
 * and the pixel conversions take scale out of the basis, so a scaled node does not stretch the
 * view.
 */
#include "scene/nodes3d/camera_3d.h"

#include <cmath>

#include "core/json_line.h"
#include "platform/log.h"
#include "scene/scene_tree.h"

namespace game {

Camera3D::Camera3D(std::string name) : Node3D(std::move(name)) {}

void Camera3D::exit_tree_3d() {
  if (tree() && tree()->current_camera_3d() == this) tree()->set_current_camera_3d(nullptr);
}

bool Camera3D::make_current() {
  if (!tree()) return false;
  // A camera that was not current may lag far behind its target, so it jumps on its next update;
  // calling this on the current camera leaves its smoothing undisturbed.
  if (tree()->current_camera_3d() != this) snap_next = true;
  tree()->set_current_camera_3d(this);
  return true;
}

bool Camera3D::is_current() const { return tree() && tree()->current_camera_3d() == this; }

void Camera3D::set_follow_target(Node* node) {
  // With the path left in place, a freed target would fall back to whatever node the old path
  // names.
  follow_path.clear();
  follow_target_id = node ? node->node_id() : 0;
  snap_next = true;
}

Node3D* Camera3D::get_follow_target() {
  if (!tree()) return nullptr;
  if (follow_target_id != 0) {
    if (auto* n = dynamic_cast<Node3D*>(tree()->find_node(follow_target_id))) return n;
    follow_target_id = 0;
  }
  if (follow_path.empty()) return nullptr;
  auto* n = dynamic_cast<Node3D*>(get_node(follow_path));
  if (n) follow_target_id = n->node_id();
  return n;
}

void Camera3D::update_follow(float dt) {
  if (follow_target_id == 0 && follow_path.empty()) return;
  Node3D* target = get_follow_target();
  if (target) {
    unresolved_reported = false;
    const Vec3d t = tree()->interpolated_global_transform(*target).origin;
    Vec3d desired = t + follow_offset;
    const Transform3D g = get_global_transform();
    if (!snap_next && follow_smoothing > 0.0f) {
      // The exponential weight does not depend on how time is cut into frames: smoothing 5 and dt
      // 0.1 give 1 - e^-0.5, about 0.39 of the gap, and two steps of 0.05 cover the same share. A
      // zero dt holds the camera still.
      const double w = dt > 0.0f ? 1.0 - std::exp(-static_cast<double>(follow_smoothing) * dt) : 0.0;
      desired = g.origin + (desired - g.origin) * w;
    }
    snap_next = false;
    set_global_transform(Transform3D{g.basis, desired});
    // Must come after the move, because look_at aims from the node's present position.
    if (follow_look_at) look_at(t, Vec3d{0.0, 1.0, 0.0});
    return;
  }
  if (unresolved_reported) return;
  // The flag keeps a path that stays unresolved from logging on every frame; finding a target
  // rearms it.
  unresolved_reported = true;
  platform::log_warning(
      "%s", JsonLine()
                .str("code", "scene3d.camera.follow.target_unresolved")
                .str("fix",
                     "the follow target is gone (freed) or the path does not name a Node3D; set "
                     "camera.follow_target again or fix follow.target")
                .str("node", name())
                .str("target", follow_path)
                .build()
                .c_str());
}

Mat4d Camera3D::projection_matrix(double aspect) const {
  if (projection == kOrthographic) return Mat4d::orthographic_size(size, aspect, near_plane, far_plane);
  return Mat4d::perspective(fov, aspect, near_plane, far_plane);
}

RenderView3D Camera3D::render_view(double aspect) {
  Transform3D g = get_global_transform();
  g.basis = g.basis.orthonormalized();
  return RenderView3D(g, projection_matrix(aspect), projection == kOrthographic, near_plane, far_plane);
}

CameraRay Camera3D::project_ray(Vec2 s, Vec2 viewport) {
  const Transform3D g = get_global_transform();
  const Basis b = g.basis.orthonormalized();
  const Vec3d forward = (-b.z_axis).normalized();
  if (viewport.x <= 0.0f || viewport.y <= 0.0f) return {g.origin, forward};
  if (projection == kOrthographic) {
    const double h = size;
    const double w = static_cast<double>(size) * viewport.x / viewport.y;
    // Pixels become offsets from the view centre: with size 10 and a viewport of 800 x 400, w is
    // 20, so pixel (600, 100) gives a = 5 and c = 2.5.
    const double a = static_cast<double>(s.x) / viewport.x * w - w * 0.5;
    const double c = (1.0 - static_cast<double>(s.y) / viewport.y) * h - h * 0.5;
    return {g.origin + b.x_axis * a + b.y_axis * c - b.z_axis * static_cast<double>(near_plane), forward};
  }
  const Vec2 half = projection_matrix(static_cast<double>(viewport.x) / viewport.y).get_near_half_extents();
  const Vec3d local = Vec3d{(static_cast<double>(s.x) / viewport.x * 2.0 - 1.0) * half.x,
                            ((1.0 - static_cast<double>(s.y) / viewport.y) * 2.0 - 1.0) * half.y,
                            -static_cast<double>(near_plane)}
                          .normalized();
  return {g.origin, (b * local).normalized()};
}

ScreenPoint Camera3D::unproject(const Vec3d& p, Vec2 viewport) {
  const Transform3D g = get_global_transform();
  const Basis b = g.basis.orthonormalized();
  const Vec3d f = (-g.basis.z_axis).normalized();
  ScreenPoint out;
  // Anything nearer than the near plane counts as behind, so with near_plane 0.05 a point 0.03
  // ahead does too.
  out.behind = static_cast<double>(near_plane) > (p - g.origin).dot(f);
  if (viewport.x <= 0.0f || viewport.y <= 0.0f) return out;
  const Vec3d v = b.transposed() * (p - g.origin);
  const Vec4d c = projection_matrix(static_cast<double>(viewport.x) / viewport.y) * Vec4d{v.x, v.y, v.z, 1.0};
  if (c.w != 0.0) {
    out.x = static_cast<float>((c.x / c.w * 0.5 + 0.5) * viewport.x);
    out.y = static_cast<float>((0.5 - c.y / c.w * 0.5) * viewport.y);
  }
  return out;
}

std::optional<Vec3d> Camera3D::screen_to_ground(Vec2 s, double plane_y, Vec2 viewport) {
  const CameraRay ray = project_ray(s, viewport);
  if (std::fabs(ray.dir.y) < static_cast<double>(1e-6f)) return std::nullopt;
  const float t = static_cast<float>(plane_y - ray.origin.y) / static_cast<float>(ray.dir.y);
  // A negative t puts the plane behind the ray: from y = 10 with dir.y = -0.5, plane 0 gives t =
  // 20, while plane 20 gives -20 and no point.
  if (t < 0.0f) return std::nullopt;
  return ray.origin + ray.dir * static_cast<double>(t);
}

const char* projection_name(uint8_t projection) { return projection == 1 ? "orthographic" : "perspective"; }

namespace {

bool check_follow_targets(Node* node, const std::string& scene_path) {
  bool ok = true;
  if (auto* cam = dynamic_cast<Camera3D*>(node); cam && !cam->follow_path.empty() && !cam->get_follow_target()) {
    ok = false;
    platform::log_error(
        "%s", JsonLine()
                  .str("code", "scene3d.camera.follow.target.invalid")
                  .str("detail", "'" + cam->follow_path + "' does not name a Node3D (relative to the camera)")
                  .str("file", scene_path)
                  .str("fix",
                       "write the NodePath from the camera, e.g. \"../Player\" for a sibling, or \"/World/Player\" "
                       "from the root")
                  .str("key", "follow.target")
                  .str("node", cam->name())
                  .build()
                  .c_str());
  }
  // The recursive call stands left of && so that an earlier failure cannot short-circuit it and
  // hide further bad cameras.
  for (const auto& c : node->children()) ok = check_follow_targets(c.get(), scene_path) && ok;
  return ok;
}

}  // namespace

// The nodes must already be in the tree: get_follow_target returns null without one, and a camera
// with a path would be reported.
bool resolve_camera_follow_targets(const std::vector<Node*>& top_level, const std::string& scene_path) {
  bool ok = true;
  for (Node* n : top_level) {
    if (n) ok = check_follow_targets(n, scene_path) && ok;
  }
  return ok;
}

}  // namespace game
