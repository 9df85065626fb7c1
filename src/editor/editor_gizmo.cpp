// The translation gizmo: where it stands and how big it is, which handle the
// pointer hits, and a drag's life from press to release or cancel. A drag
// reports "editor_edit" messages; the node itself is never written.
#include <algorithm>
#include <cmath>

#include "editor/editor_session.h"
#include "platform/log.h"
#include "scene/node.h"
#include "scene/nodes3d/node3d.h"
#include "scene/scene_tree.h"

namespace game {
namespace {

constexpr const char* kNoStudioWarning =
    "{\"code\":\"editor.gizmo.no_studio\",\"detail\":\"a gizmo drag needs Tavric Studio (a studio-link client) to "
    "receive editor_edit: the editor never writes a node itself (Studio owns undo and save)\",\"fix\":\"open the "
    "scene in Studio, or move the node with agent-attach set-node-prop (runtime only)\"}";

constexpr double kRayLength = 1e6;

Vec3d world_axis(int axis) {
  Vec3d e;
  e[axis] = 1.0;
  return e;
}

// Divided back in double precision so that the wire shows 0.1, not the
// nearest float to it.
double round_component(double v) {
  const double r = static_cast<double>(std::round(static_cast<float>(v) * 1000.0f)) / 1000.0;
  // Turns negative zero into plain zero, so a value like -0.0001 is reported as 0.
  return r == 0.0 ? 0.0 : r;
}

}  // namespace

// The anchor stays invalid without the move tool, a selected Node3D, a viewport with area or a
// finite origin away from the camera; callers must test valid first.
GizmoAnchor EditorSession::gizmo_anchor(SceneTree& tree) const {
  GizmoAnchor anchor;
  if (tool != kMoveTool) return anchor;
  Node3D* node = selected_node(tree);
  if (node == nullptr) return anchor;
  if (!(viewport_width > 0.0f) || !(viewport_height > 0.0f)) return anchor;
  const Vec3d origin = node->get_global_transform().origin;
  if (!origin.is_finite()) return anchor;
  const Vec3d cam = camera_transform().origin;
  if ((origin - cam).is_zero_approx(1e-5)) return anchor;
  const double h = viewport_height;
  const double depth = std::max(0.0001, std::fabs((origin - cam).dot(camera_forward())));
  const double t = std::tan(static_cast<double>(fov) * 3.14159265358979323846 / 180.0 / 2.0);
  // Keeps the handles the same size on screen at any depth. With h 800, a 90 degree fov and depth
  // 10, one world unit covers 40 of the 800, so the scale is 80 / 40 = 2; heights below 400 shrink
  // the handles.
  anchor.scale = static_cast<float>(80.0 / (h / (t * 2.0 * depth)) * std::min(h, 400.0) / 400.0);
  anchor.origin = origin;
  anchor.valid = true;
  return anchor;
}

// Closest approach of the ray to the segment a to b. The ray is treated as a segment 1e6 long; s
// and t run from 0 to 1, so nothing behind the ray's origin counts.
float ray_segment_distance(const PickRay& ray, const Vec3d& a, const Vec3d& b, float& ray_t, float& segment_t) {
  constexpr double kEps = 1e-12;
  const Vec3d p1 = ray.origin;
  const Vec3d d1 = ray.direction * kRayLength;
  const Vec3d d2 = b - a;
  const Vec3d r = p1 - a;
  const double aa = d1.dot(d1);
  const double e = d2.dot(d2);
  const double f = d2.dot(r);
  double s = 0.0;
  double t = 0.0;
  if (aa <= kEps && e <= kEps) {
    s = t = 0.0;
  } else if (aa <= kEps) {
    t = std::clamp(f / e, 0.0, 1.0);
  } else {
    const double c = d1.dot(r);
    if (e <= kEps) {
      s = std::clamp(-c / aa, 0.0, 1.0);
    } else {
      const double bb = d1.dot(d2);
      const double denom = aa * e - bb * bb;
      s = denom != 0.0 ? std::clamp((bb * f - c * e) / denom, 0.0, 1.0) : 0.0;
      t = (bb * s + f) / e;
      // Once t is clamped to an end of the segment, s no longer fits it and is solved again for
      // that end point.
      if (t < 0.0) {
        t = 0.0;
        s = std::clamp(-c / aa, 0.0, 1.0);
      } else if (t > 1.0) {
        t = 1.0;
        s = std::clamp((bb - c) / aa, 0.0, 1.0);
      }
    }
  }
  const Vec3d c1 = p1 + d1 * s;
  const Vec3d c2 = a + d2 * t;
  ray_t = static_cast<float>(s * kRayLength);
  segment_t = static_cast<float>(t);
  return static_cast<float>(c1.distance_to(c2));
}

// Gives the axis index, or -1 for a miss. At scale 2 a handle runs from 0.4 to 3.5 units out and
// is hit within 0.24; each hit lowers the threshold, so the nearest wins.
int hit_test_gizmo_handles(const GizmoAnchor& anchor, const PickRay& ray) {
  float threshold = 0.12f * anchor.scale;
  int best = -1;
  for (int i = 0; i < 3; ++i) {
    const Vec3d e = world_axis(i);
    const double scale = anchor.scale;
    float ray_t = 0.0f;
    float seg_t = 0.0f;
    const float d = ray_segment_distance(ray, anchor.origin + e * (0.2 * scale), anchor.origin + e * (1.75 * scale),
                                         ray_t, seg_t);
    if (d <= threshold) {
      best = i;
      threshold = d;
    }
  }
  return best;
}

bool ray_plane_intersect(const Plane& plane, const PickRay& ray, Vec3d& point) {
  const float denom = static_cast<float>(plane.normal.dot(ray.direction));
  if (std::fabs(denom) < 1e-6f) return false;
  const double s = (plane.normal.dot(ray.origin) - plane.d) / static_cast<double>(denom);
  // A plane ahead of the ray gives a negative s: from height 5 straight down to y = 0, s is -5. A
  // positive one means the plane is behind.
  if (s > 1e-5) return false;
  point = ray.origin - ray.direction * s;
  return true;
}

bool drag_along_axis(const Vec3d& axis, const Vec3d& anchor, const Vec3d& forward, const PickRay& start_ray,
                     const PickRay& ray, Vec3d& displacement) {
  // The double cross product leaves the reverse of forward's part across the axis, so the plane
  // holds the axis and faces the camera. Looking straight along the axis makes it zero, and no
  // displacement can be found.
  Vec3d n = axis.cross(axis.cross(forward));
  if (n.length_squared() < 1e-12) return false;
  n = n.normalized();
  const Plane plane{n, n.dot(anchor)};
  Vec3d p1;
  Vec3d p0;
  if (!ray_plane_intersect(plane, ray, p1)) return false;
  if (!ray_plane_intersect(plane, start_ray, p0)) return false;
  // Measured from the press ray rather than the previous move, so the grab point is kept and
  // errors do not add up.
  displacement = axis * (p1 - p0).dot(axis);
  return true;
}

Vec3d round_vec3d(const Vec3d& v) { return {round_component(v.x), round_component(v.y), round_component(v.z)}; }

bool EditorSession::begin_gizmo_drag(SceneTree& tree, Vec2 canvas) {
  if (drag.active) cancel_drag();
  const GizmoAnchor anchor = gizmo_anchor(tree);
  if (!anchor.valid) return false;
  const PickRay ray = screen_ray(canvas);
  const int axis = hit_test_gizmo_handles(anchor, ray);
  if (axis < 0) return false;
  // Tested after the hit test, so a press that misses the handles never logs the warning; the flag
  // stops repeats.
  if (!studio_connected) {
    if (!no_studio_warned) {
      no_studio_warned = true;
      platform::log_warning("%s", kNoStudioWarning);
    }
    return false;
  }
  // Not null here, because a valid anchor needs a selected node.
  Node3D* node = selected_node(tree);
  drag = GizmoDrag{};
  drag.active = true;
  drag.moved = false;
  drag.axis = axis;
  drag.drag_id = next_drag_id++;
  drag.node_path = selection_path;
  drag.anchor = anchor.origin;
  drag.start_origin = node->get_global_transform().origin;
  drag.start_position = node->get_position();
  if (auto* parent = dynamic_cast<Node3D*>(node->parent())) {
    drag.has_parent = true;
    drag.parent_inverse = parent->get_global_transform().affine_inverse();
  }
  drag.start_ray = ray;
  // Holds the rounded start, so a move that stays within the rounding sends no edit.
  drag.last_value = round_vec3d(drag.start_position);
  hovered_handle = axis;
  return true;
}

void EditorSession::update_drag(SceneTree& /*tree*/, Vec2 canvas) {
  if (!drag.active) return;
  const PickRay ray = screen_ray(canvas);
  const Vec3d e = world_axis(drag.axis);
  Vec3d delta;
  if (!drag_along_axis(e, drag.anchor, camera_forward(), drag.start_ray, ray, delta)) return;
  const Vec3d global = drag.start_origin + delta;
  // Edits carry a position in the parent's space: under an unrotated, unscaled parent at x = 10, a
  // node at 12 dragged by 1 reaches 13 and is sent as 3.
  const Vec3d local = drag.has_parent ? drag.parent_inverse.xform(global) : global;
  const Vec3d value = round_vec3d(local);
  if (value == drag.last_value) return;
  drag.moved = true;
  drag.last_value = value;
  send_edit("move", value);
}

void EditorSession::end_drag(SceneTree& /*tree*/) {
  if (!drag.active) return;
  // A drag that sent no move ends silently. send_edit reads the drag, so it must run before the
  // reset.
  if (drag.moved) send_edit("end", drag.last_value);
  drag = GizmoDrag{};
}

void EditorSession::cancel_drag() {
  if (!drag.active) return;
  // Carries the position from before the drag, so the receiver can put the node back.
  if (drag.moved) send_edit("cancel", round_vec3d(drag.start_position));
  drag = GizmoDrag{};
  // A drag begun by an editor_drag message does not set pointer_mode, so another gesture's mode is
  // left alone.
  if (pointer_mode == kGizmoDrag) pointer_mode = kIdle;
}

void EditorSession::cancel_drag_hook(SceneTree& /*tree*/) { cancel_drag(); }

const char* EditorSession::drag_axis_name() const {
  if (!drag.active) return nullptr;
  static constexpr const char* kNames[] = {"x", "y", "z"};
  return drag.axis >= 0 && drag.axis < 3 ? kNames[drag.axis] : nullptr;
}

void EditorSession::send_edit(const std::string& phase, const Vec3d& value) {
  outgoing.push_back({{"type", "editor_edit"},
                      {"node_path", drag.node_path},
                      {"prop", "position"},
                      {"value", nlohmann::json::array({value.x, value.y, value.z})},
                      {"phase", phase},
                      {"drag", drag.drag_id}});
}

}  // namespace game
