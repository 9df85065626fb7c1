// Picking and selection: the ray through a canvas point, the hit test of each
// node kind, the nearest hit in pre-order and the selection it makes.
#include <cmath>
#include <limits>

#include "editor/editor_session.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/node.h"
#include "scene/nodes3d/node3d.h"
#include "scene/scene_tree.h"
#include "scene3d/lighting/light_3d.h"

namespace game {
namespace {

// A node without bounds (a camera, a light) is hit within this many canvas points of
// its projected origin.
constexpr float kIconPickRadius = 14.0f;

struct PickVisitor {
  const EditorSession* session = nullptr;
  PickRay ray;
  Transform3D camera;
  Vec2 point;
  Vec2 viewport;
  std::optional<PickHit> best;
};

// Distance of a hit on `node`, or nothing.
std::optional<float> pick_distance(PickVisitor& v, Node3D& node) {
  double t = 0.0;
  const int own = node.intersect_ray(v.ray.origin, v.ray.direction, t);
  if (own == Node3D::kRayHit) return static_cast<float>(t);
  if (own == Node3D::kRayMissed) return std::nullopt;
  // Camera-facing bounds (particle quads) face the editor camera.
  const WorldAabbContext view{v.camera};
  AABB box;
  if (node.get_world_aabb(&view, box)) {
    box.position = box.position - Vec3d{0.001, 0.001, 0.001};
    box.size = box.size + Vec3d{0.002, 0.002, 0.002};
    float hit = 0.0f;
    if (ray_intersects_aabb(v.ray, box, hit)) return hit;
    return std::nullopt;
  }
  if (dynamic_cast<Camera3D*>(&node) == nullptr && dynamic_cast<Light3D*>(&node) == nullptr) return std::nullopt;
  const Vec3d origin = node.get_global_transform().origin;
  Vec2 projected;
  if (!v.session->project_to_screen(origin, v.viewport, projected)) return std::nullopt;
  if ((projected - v.point).length() > kIconPickRadius) return std::nullopt;
  return static_cast<float>(v.camera.origin.distance_to(origin));
}

void pick_node_by_ray(PickVisitor& v, Node3D& node) {
  const std::optional<float> d = pick_distance(v, node);
  if (!d) return;
  if (v.best && !(*d < v.best->distance)) return;
  v.best = PickHit{&node, {}, *d};
}

void walk(PickVisitor& v, Node* node) {
  if (auto* n3 = dynamic_cast<Node3D*>(node)) {
    if (!n3->visible()) return;
    pick_node_by_ray(v, *n3);
  }
  for (size_t i = 0; i < node->child_count(); ++i) walk(v, node->child(i));
}

}  // namespace

PickRay EditorSession::screen_ray(Vec2 canvas) const {
  const Transform3D cam = camera_transform();
  PickRay ray;
  ray.origin = cam.origin;
  const float w = viewport_width;
  const float h = viewport_height;
  if (!(w > 0.0f) || !(h > 0.0f)) {
    ray.direction = camera_forward();
    return ray;
  }
  const Vec2 half = projection(w / h).get_near_half_extents();
  const Vec3d v = Vec3d{(static_cast<double>(canvas.x) / w * 2.0 - 1.0) * half.x,
                        ((1.0 - static_cast<double>(canvas.y) / h) * 2.0 - 1.0) * half.y, -static_cast<double>(near)}
                      .normalized();
  ray.direction = (cam.basis.x_axis * v.x + cam.basis.y_axis * v.y + cam.basis.z_axis * v.z).normalized();
  return ray;
}

bool EditorSession::project_to_screen(const Vec3d& world, Vec2 viewport, Vec2& out) const {
  const Transform3D cam = camera_transform();
  const Vec3d rel = world - cam.origin;
  if (rel.dot(camera_forward()) < near) return false;
  if (!(viewport.x > 0.0f) || !(viewport.y > 0.0f)) return false;
  const Vec4d clip = projection(viewport.x / viewport.y) *
                     Vec4d{rel.dot(cam.basis.x_axis), rel.dot(cam.basis.y_axis), rel.dot(cam.basis.z_axis), 1.0};
  if (clip.w == 0.0) return false;
  out.x = static_cast<float>((clip.x / clip.w * 0.5 + 0.5) * viewport.x);
  out.y = static_cast<float>((0.5 - clip.y / clip.w * 0.5) * viewport.y);
  return true;
}

std::optional<PickHit> EditorSession::pick(SceneTree& tree, Vec2 canvas) const {
  if (tree.root() == nullptr || !(viewport_width > 0.0f) || !(viewport_height > 0.0f)) return std::nullopt;
  PickVisitor v;
  v.session = this;
  v.ray = screen_ray(canvas);
  v.camera = camera_transform();
  v.point = canvas;
  v.viewport = {viewport_width, viewport_height};
  walk(v, tree.root());
  if (v.best) v.best->path = node_path_string(v.best->node);
  return v.best;
}

std::optional<PickHit> EditorSession::select(SceneTree& tree, Vec2 canvas) {
  std::optional<PickHit> hit = pick(tree, canvas);
  const std::string path = hit ? hit->path : std::string();
  if (path != selection_path) {
    cancel_drag();
    selection_path = path;
    hovered_handle = -1;
  }
  nlohmann::json message = {{"type", "editor_selection"}};
  if (hit) {
    message["node_path"] = hit->path;
    message["distance"] = hit->distance;
  } else {
    message["node_path"] = nullptr;
  }
  outgoing.push_back(std::move(message));
  return hit;
}

int EditorSession::hover(SceneTree& tree, Vec2 canvas) {
  if (drag.active) return hovered_handle;
  const GizmoAnchor anchor = gizmo_anchor(tree);
  hovered_handle = anchor.valid ? hit_test_gizmo_handles(anchor, screen_ray(canvas)) : -1;
  return hovered_handle;
}

void EditorSession::set_selection_path(const std::string& path) {
  if (path == selection_path) return;
  cancel_drag();
  selection_path = path;
  hovered_handle = -1;
}

Node3D* EditorSession::selected_node(SceneTree& tree) const {
  if (selection_path.empty() || tree.root() == nullptr) return nullptr;
  return dynamic_cast<Node3D*>(tree.root()->get_node(selection_path));
}

bool ray_intersects_aabb(const PickRay& ray, const AABB& box, float& t) {
  // The pick ray's origin is compared in single precision.
  const Vec3d origin{static_cast<float>(ray.origin.x), static_cast<float>(ray.origin.y),
                     static_cast<float>(ray.origin.z)};
  double entry = 0.0;
  if (!ray_intersects_aabb(origin, ray.direction, box, entry)) return false;
  t = static_cast<float>(entry);
  return true;
}

std::string node_path_string(const Node* node) {
  if (node == nullptr) return {};
  std::vector<const std::string*> names;
  for (const Node* n = node; n->parent() != nullptr; n = n->parent()) names.push_back(&n->name());
  std::string path;
  for (size_t i = names.size(); i-- > 0;) path += "/" + *names[i];
  return path.empty() ? "/" : path;
}

void accumulate_world_bounds(const CameraView3D* view, Node* node, AABB& box, bool& found) {
  if (node == nullptr) return;
  WorldAabbContext context;
  if (view != nullptr) context.camera = view->transform;
  if (auto* n3 = dynamic_cast<Node3D*>(node)) {
    AABB own;
    if (n3->get_world_aabb(view != nullptr ? &context : nullptr, own)) {
      if (!found) {
        box = own;
        found = true;
      } else {
        box.expand_to(own.position);
        box.expand_to(own.position + own.size);
      }
    }
  }
  for (size_t i = 0; i < node->child_count(); ++i) accumulate_world_bounds(view, node->child(i), box, found);
}

}  // namespace game
