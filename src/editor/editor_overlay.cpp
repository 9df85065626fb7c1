/*
 * Draws the editor's line overlay: a ground grid, helper shapes for scene nodes, the selection box
 * and the move arrows. The append and collect functions fill lists of world-space segments, and
 * draw_overlay submits them group by group, each with its colour and depth setting. It walks the
 * whole tree first, then the selected node's subtree, reusing one OverlayLines that must be
 * cleared in between. The arrows come from the same anchor that the drag's hit test uses, so what
 * is drawn is what can be grabbed.
 */
#include "editor/editor_overlay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/math/aabb.h"
#include "editor/editor_session.h"
#include "physics/navigation/navmesh_3d.h"
#include "renderer/debug_lines_3d.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/bodies/joint_3d.h"
#include "scene/nodes3d/node3d.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/lighting/light_3d.h"
#include "scene3d/navigation/navigation_region_3d.h"

namespace game {

namespace {

constexpr double kPi = std::numbers::pi;

// The axis colour of the grid's axis lines and the gizmo's arrows.
Color axis_color(int axis) {
  if (axis == 0) return overlay_color::kAxisX;
  if (axis == 1) return overlay_color::kAxisY;
  return overlay_color::kAxisZ;
}

Vec3d world_axis(int axis) {
  Vec3d e;
  e[axis] = 1.0;
  return e;
}

// A node transform with its basis orthonormalised: helpers keep their size
// on a scaled node.
Transform3D unscaled(const Transform3D& t) { return Transform3D{t.basis.orthonormalized(), t.origin}; }

}  // namespace

// Extents are rounded up to tens and the centre to the nearest ten, so lines stay on whole world
// units as the centre moves. Inner 12, outer 45 and centre x 13 give f = 20, r = 50 and cx = 10:
// major lines every ten from -40 to 60, minor ones every unit from -10 to 30.
GridLines build_grid_lines(const Vec3d& centre, float inner, float outer) {
  GridLines grid;
  const int64_t r = std::max<int64_t>(10, static_cast<int64_t>(std::ceil(outer / 10.0)) * 10);
  const int64_t f = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(inner / 10.0)) * 10, 10, r);
  const double cx = std::round(centre.x / 10.0) * 10.0;
  const double cz = std::round(centre.z / 10.0) * 10.0;
  grid.major.reserve(static_cast<size_t>(2 * (2 * r / 10 + 1)));
  grid.minor.reserve(static_cast<size_t>(4 * (2 * f + 1)));
  for (int64_t i = -r; i <= r; ++i) {
    std::vector<DebugLine3D>* list = nullptr;
    double half = 0.0;
    if (i % 10 == 0) {
      list = &grid.major;
      half = static_cast<double>(r);
    } else if (i >= -f && i <= f) {
      list = &grid.minor;
      half = static_cast<double>(f);
    } else {
      continue;
    }
    const double x = cx + static_cast<double>(i);
    const double z = cz + static_cast<double>(i);
    // The line through world zero is left out because the coloured axis line takes its place; the
    // values are whole, so the exact comparison holds.
    if (x != 0.0) list->push_back({{x, 0.0, cz - half}, {x, 0.0, cz + half}});
    if (z != 0.0) list->push_back({{cx - half, 0.0, z}, {cx + half, 0.0, z}});
  }
  const double rd = static_cast<double>(r);
  // The X axis lies at z = 0, so it is drawn only while that is within r of the centre.
  if (rd >= std::fabs(cz)) grid.x_axis.push_back({{cx - rd, 0.0, 0.0}, {cx + rd, 0.0, 0.0}});
  if (rd >= std::fabs(cx)) grid.z_axis.push_back({{0.0, 0.0, cz - rd}, {0.0, 0.0, cz + rd}});
  return grid;
}

void OverlayLines::clear() {
  cameras.clear();
  joints.clear();
  navigation.clear();
  selected.clear();
  collision.clear();
  gizmo.clear();
  gizmo_color = {1.0f, 1.0f, 1.0f, 1.0f};
}

void OverlayLines::submit(Renderer& renderer) const {
  // Groups passed false skip the depth test and show through the scene; camera frusta and a node's
  // own gizmo are hidden by what stands in front.
  submit_overlay_lines(renderer, cameras, overlay_color::kCamera, true);
  submit_overlay_lines(renderer, joints, overlay_color::kJoint, false);
  submit_overlay_lines(renderer, navigation, overlay_color::kNavigation, false);
  submit_overlay_lines(renderer, selected, overlay_color::kSelection, false);
  submit_overlay_lines(renderer, collision, overlay_color::kCollision, false);
  submit_overlay_lines(renderer, gizmo, gizmo_color, true);
}

void submit_overlay_lines(Renderer& renderer, const std::vector<DebugLine3D>& lines, const Color& color,
                          bool depth_tested) {
  draw_debug_lines_3d(renderer, lines, color, depth_tested ? 1 : 0);
}

void collect_joint_helper_lines(Node3D& node, float aspect, OverlayLines& lines) {
  if (auto* camera = dynamic_cast<Camera3D*>(&node)) {
    append_camera_frustum_lines(*camera, aspect, lines.cameras);
  } else if (auto* hinge = dynamic_cast<HingeJoint3D*>(&node)) {
    append_hinge_lines(node.get_global_transform(), hinge->params.use_limit != 0, hinge->params.lower,
                       hinge->params.upper, lines.joints);
  } else if (auto* slider = dynamic_cast<SliderJoint3D*>(&node)) {
    append_slider_lines(node.get_global_transform(), slider->params.lower, slider->params.upper, lines.joints);
  } else if (auto* region = dynamic_cast<NavigationRegion3D*>(&node)) {
    if (!region->enabled() || !region->navmesh()) return;
    // The list may already hold other regions' lines in world space, so only those added from here
    // on are transformed.
    const size_t first = lines.navigation.size();
    collect_navmesh_lines(*region->navmesh(), lines.navigation);
    const Transform3D t = node.get_global_transform();
    for (size_t i = first; i < lines.navigation.size(); ++i) {
      lines.navigation[i].a = t.xform(lines.navigation[i].a);
      lines.navigation[i].b = t.xform(lines.navigation[i].b);
    }
  }
}

// Collision shapes are drawn for any node of the walk; the light, frustum and own gizmo need the
// selected node itself. With selected null, shapes are all that is left.
void collect_node_helper_lines(Node3D& node, const Node3D* selected, float aspect, OverlayLines& lines,
                               const Vec3d& right, const Vec3d& up) {
  const bool is_selected = &node == selected;
  if (auto* light = dynamic_cast<Light3D*>(&node); light != nullptr && is_selected) {
    light->gizmo_segments(lines.selected);
    return;
  }
  if (auto* camera = dynamic_cast<Camera3D*>(&node); camera != nullptr && is_selected) {
    append_camera_frustum_lines(*camera, aspect, lines.selected);
    return;
  }
  if (auto* shape = dynamic_cast<CollisionShape3D*>(&node)) {
    std::vector<Vec3d> points;
    CollisionShape3D::append_debug_lines(shape->shape, node.get_global_transform(), points);
    // Points come in pairs, one pair per segment; an odd last point is dropped.
    for (size_t i = 0; i + 1 < points.size(); i += 2) lines.collision.push_back({points[i], points[i + 1]});
    return;
  }
  if (!is_selected) return;
  std::vector<DebugLine3D> own;
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  if (node.draw_gizmo(right.normalized(), up.normalized(), own, color) && !own.empty()) {
    lines.gizmo.insert(lines.gizmo.end(), own.begin(), own.end());
    lines.gizmo_color = color;
  }
}

void append_triangle_lines(const Transform3D& t, const Vec3d (&points)[3], std::vector<DebugLine3D>& lines) {
  for (int i = 0; i < 3; ++i) lines.push_back({t.xform(points[i]), t.xform(points[(i + 1) % 3])});
}

void append_quad_lines(const Transform3D& t, const Vec3d (&points)[4], std::vector<DebugLine3D>& lines) {
  for (int i = 0; i < 4; ++i) lines.push_back({t.xform(points[i]), t.xform(points[(i + 1) % 4])});
}

void append_camera_frustum_lines(Camera3D& camera, float aspect, std::vector<DebugLine3D>& lines) {
  const Transform3D t = unscaled(camera.get_global_transform());
  if (camera.projection == Camera3D::kOrthographic) {
    // Size is the full height: size 10 with aspect 1.6 gives d = 5 and f = 8. The box is one unit
    // deep, towards -Z.
    const double d = camera.size / 2.0;
    const double f = d * (aspect > 0.0f ? static_cast<double>(aspect) : 1.0);
    append_quad_lines(t, {{f, d, 0.0}, {f, -d, 0.0}, {-f, -d, 0.0}, {-f, d, 0.0}}, lines);
    append_quad_lines(t, {{f, d, -1.0}, {f, -d, -1.0}, {-f, -d, -1.0}, {-f, d, -1.0}}, lines);
    append_quad_lines(t, {{f, d, 0.0}, {-f, d, 0.0}, {-f, d, -1.0}, {f, d, -1.0}}, lines);
    append_quad_lines(t, {{f, -d, 0.0}, {-f, -d, 0.0}, {-f, -d, -1.0}, {f, -d, -1.0}}, lines);
    const double g = std::min(0.25 * d, f);
    append_triangle_lines(t, {{0.0, 1.5 * d, -1.0}, {g, d, -1.0}, {-g, d, -1.0}}, lines);
    return;
  }
  const double h = static_cast<double>(camera.fov) * kPi / 180.0 / 2.0;
  const double s = std::sin(h);
  const double c = std::cos(h);
  // The larger side is held to sin(h), so the drawing does not grow with the aspect, and the depth
  // shrinks with the height to keep the angle. With fov 90 and aspect 2, w = 0.71, v = 0.35 and z
  // = -0.35, so v / -z is still tan 45 = 1.
  double ax = 1.0;
  double ay = 1.0;
  if (aspect > 1.0f) {
    ay = 1.0 / aspect;
  } else if (aspect > 0.0f) {
    ax = aspect;
  }
  const double w = ax * s;
  const double v = ay * s;
  const double z = -ay * c;
  const Vec3d apex{};
  append_triangle_lines(t, {apex, {w, v, z}, {w, -v, z}}, lines);
  append_triangle_lines(t, {apex, {-w, v, z}, {-w, -v, z}}, lines);
  append_triangle_lines(t, {apex, {w, v, z}, {-w, v, z}}, lines);
  append_triangle_lines(t, {apex, {w, -v, z}, {-w, -v, z}}, lines);
  const double m = std::min(0.25 * s, w);
  append_triangle_lines(t, {{0.0, v + 0.5 * s, z}, {m, v, z}, {-m, v, z}}, lines);
}

void append_hinge_lines(const Transform3D& t, bool use_limit, float lower, float upper,
                        std::vector<DebugLine3D>& lines) {
  lines.push_back({t.xform({0.0, 0.0, 0.5}), t.xform({0.0, 0.0, -0.5})});
  if (!use_limit) return;
  double lo = lower;
  double hi = upper;
  // Reversed limits are drawn as a full circle.
  if (lo > hi) {
    lo = -kPi;
    hi = kPi;
  }
  // The minus makes positive angles turn clockwise seen from +Z: a quarter turn points to -Y.
  auto point = [&](double theta) { return t.xform({0.25 * std::cos(theta), -0.25 * std::sin(theta), 0.0}); };
  const Vec3d centre = t.xform({});
  // Equal limits leave one direction: no arc, and a single spoke to hi.
  if (lo != hi) {
    constexpr int kArcSegments = 32;
    for (int i = 0; i < kArcSegments; ++i) {
      const double a = lo + (hi - lo) * i / kArcSegments;
      const double b = lo + (hi - lo) * (i + 1) / kArcSegments;
      lines.push_back({point(a), point(b)});
    }
    lines.push_back({centre, point(lo)});
  }
  lines.push_back({centre, point(hi)});
}

void append_slider_lines(const Transform3D& t, float lower, float upper, std::vector<DebugLine3D>& lines) {
  lines.push_back({t.xform({0.0, 0.0, 0.5}), t.xform({0.0, 0.0, -0.5})});
  // Reversed limits give no travel to show, so a fixed one-unit line along X is drawn instead.
  // With -1 and 2 the line runs between those, with a half-unit square at each end.
  if (lower > upper) {
    lines.push_back({t.xform({0.5, 0.0, 0.0}), t.xform({-0.5, 0.0, 0.0})});
    return;
  }
  lines.push_back({t.xform({lower, 0.0, 0.0}), t.xform({upper, 0.0, 0.0})});
  for (const double x : {static_cast<double>(lower), static_cast<double>(upper)}) {
    append_quad_lines(t, {{x, -0.25, -0.25}, {x, -0.25, 0.25}, {x, 0.25, 0.25}, {x, 0.25, -0.25}}, lines);
  }
}

// The length goes with hit_test_gizmo_handles: both end at 1.75 times the scale, so changing one
// alone would part the drawn tip from the range that can be grabbed. At scale 2 the tip is 3.5 out
// and the cone's base 2.8.
void append_axis_gizmo_lines(const Vec3d& origin, float scale, int axis, std::vector<DebugLine3D>& lines) {
  const double sc = scale;
  const Vec3d e = world_axis(axis);
  // Taking the next two axes in turn gives two directions at right angles to the arrow: for Y,
  // these are Z and X.
  const Vec3d u = world_axis((axis + 1) % 3);
  const Vec3d p = world_axis((axis + 2) % 3);
  const Vec3d tip = origin + e * (1.75 * sc);
  const Vec3d base = origin + e * (1.4 * sc);
  lines.push_back({origin, tip});
  const double g = 0.015 * sc;
  for (const Vec3d& q : {u * g, u * -g, p * g, p * -g}) lines.push_back({origin + q, base + q});
  const double rho = 0.065 * sc;
  Vec3d ring[8];
  for (int j = 0; j < 8; ++j) {
    const double a = 2.0 * kPi * j / 8.0;
    ring[j] = base + u * (rho * std::cos(a)) + p * (rho * std::sin(a));
  }
  for (int j = 0; j < 8; ++j) {
    lines.push_back({ring[j], tip});
    lines.push_back({ring[j], ring[(j + 1) % 8]});
  }
}

void EditorSession::draw_overlay(Renderer& renderer, SceneTree& tree, const CameraView3D& view) {
  Node* root = tree.root();
  // The flag is cleared before the search, so a scene without bounds uses the request up instead
  // of repeating it on every draw.
  if (frame_all_pending) {
    frame_all_pending = false;
    if (root != nullptr) {
      AABB box;
      bool found = false;
      accumulate_world_bounds(&view, root, box, found);
      if (found) {
        frame_bounds(box);
        camera_changed = true;
      }
    }
  }

  // At distance 12 this asks for inner 12 and outer 24, which become 20 and 30; the clamps keep
  // the line count bounded when zoomed far out.
  const GridLines grid = build_grid_lines(target, std::min(distance, 30.0f), std::clamp(2.0f * distance, 20.0f, 100.0f));
  submit_overlay_lines(renderer, grid.minor, overlay_color::kGridMinor, true);
  submit_overlay_lines(renderer, grid.major, overlay_color::kGridMajor, true);
  submit_overlay_lines(renderer, grid.x_axis, overlay_color::kAxisX, true);
  submit_overlay_lines(renderer, grid.z_axis, overlay_color::kAxisZ, true);

  if (root == nullptr) return;
  const float aspect = viewport_width > 0.0f && viewport_height > 0.0f ? viewport_width / viewport_height : 1.0f;

  OverlayLines lines;
  // Helpers of the whole tree; an invisible Node3D hides its subtree.
  std::vector<Node*> stack{root};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (auto* n3 = dynamic_cast<Node3D*>(n)) {
      if (!n3->visible()) continue;
      collect_joint_helper_lines(*n3, aspect, lines);
    }
    for (size_t i = n->child_count(); i-- > 0;) stack.push_back(n->child(i));
  }
  lines.submit(renderer);

  Node* selected = selection_path.empty() ? nullptr : root->get_node(selection_path);
  if (selected == nullptr) return;

  AABB box;
  bool found = false;
  accumulate_world_bounds(&view, selected, box, found);
  if (found) {
    // The size grows by twice the shift, so the box gains 0.01 on every side and its lines stand
    // clear of the surfaces they enclose.
    box.position = box.position - Vec3d{0.01, 0.01, 0.01};
    box.size = box.size + Vec3d{0.02, 0.02, 0.02};
    const auto edges = box.edges();
    const std::vector<DebugLine3D> box_lines(edges.begin(), edges.end());
    // Twice: solid where visible, faint where the scene hides it.
    submit_overlay_lines(renderer, box_lines, overlay_color::kSelection, true);
    submit_overlay_lines(renderer, box_lines, overlay_color::kSelectionHidden, false);
  }

  // The first walk's lines are already submitted; keeping them would draw them again.
  lines.clear();
  auto* selected3d = dynamic_cast<Node3D*>(selected);
  const Vec3d right = camera_right();
  const Vec3d up = camera_up();
  stack.assign(1, selected);
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    // This walk has no visibility test, so a hidden node in the selection still shows its helpers.
    if (auto* n3 = dynamic_cast<Node3D*>(n)) collect_node_helper_lines(*n3, selected3d, aspect, lines, right, up);
    for (size_t i = n->child_count(); i-- > 0;) stack.push_back(n->child(i));
  }
  lines.submit(renderer);

  const GizmoAnchor anchor = gizmo_anchor(tree);
  if (!anchor.valid) return;
  // During a drag the grabbed axis stays lit whatever the hover says; -1 matches no axis.
  const int highlighted = drag.active ? drag.axis : hovered_handle;
  std::vector<DebugLine3D> arrow;
  for (int axis = 0; axis < 3; ++axis) {
    arrow.clear();
    append_axis_gizmo_lines(anchor.origin, anchor.scale, axis, arrow);
    const Color base = axis_color(axis);
    submit_overlay_lines(renderer, arrow, axis == highlighted ? highlight_color(base) : base, false);
  }
}

}  // namespace game
