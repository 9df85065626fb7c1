#pragma once
// The editor's line overlay: the ground grid, the helper lines of cameras,
// joints and navigation regions, the selection's box and helpers and the
// translation gizmo. Everything is world-space segments handed to the
// renderer's 3D line pass, one submission per kind and colour.
#include <cstdint>
#include <vector>

#include "core/math/gizmo_lines.h"
#include "core/math/transform3d.h"
#include "core/math/vec2.h"

namespace game {

class Camera3D;
class Node3D;
class Renderer;

// The colours of the overlay, with whether each is depth-tested.
namespace overlay_color {
inline constexpr Color kGridMinor{0.38f, 0.38f, 0.38f, 0.5f};
inline constexpr Color kGridMajor{0.56f, 0.56f, 0.56f, 0.5f};
inline constexpr Color kAxisX{0.96f, 0.2f, 0.32f, 1.0f};
inline constexpr Color kAxisY{0.53f, 0.84f, 0.01f, 1.0f};
inline constexpr Color kAxisZ{0.16f, 0.55f, 0.96f, 1.0f};
inline constexpr Color kCamera{0.8f, 0.4f, 0.8f, 1.0f};
inline constexpr Color kJoint{0.5f, 0.8f, 1.0f, 1.0f};
inline constexpr Color kNavigation{0.5f, 1.0f, 1.0f, 0.6f};
inline constexpr Color kSelection{1.0f, 0.5f, 0.0f, 1.0f};
inline constexpr Color kSelectionHidden{1.0f, 0.5f, 0.0f, 0.3f};
inline constexpr Color kCollision{0.0f, 0.6f, 0.7f, 1.0f};
}  // namespace overlay_color

// The ground grid in the plane y = 0, lines 1 apart.
struct GridLines {
  std::vector<DebugLine3D> minor;
  std::vector<DebugLine3D> major;
  std::vector<DebugLine3D> x_axis;
  std::vector<DebugLine3D> z_axis;
};

// Majors every 10 out to R = max(10, ceil(outer / 10) * 10), minors out to
// F = clamp(ceil(inner / 10) * 10, 10, R), around the centre snapped to tens;
// the lines through the world axes come separately.
GridLines build_grid_lines(const Vec3d& centre, float inner, float outer);

// The helper lines of a frame, one list per kind; each non-empty list goes
// to the renderer as one submission.
struct OverlayLines {
  std::vector<DebugLine3D> cameras;     // depth-tested
  std::vector<DebugLine3D> joints;      // overlay
  std::vector<DebugLine3D> navigation;  // overlay
  std::vector<DebugLine3D> selected;    // the selected light or camera, overlay
  std::vector<DebugLine3D> collision;   // collision shapes of the selection, overlay
  std::vector<DebugLine3D> gizmo;       // the selected node's own gizmo, depth-tested
  Color gizmo_color{1.0f, 1.0f, 1.0f, 1.0f};

  void clear();
  void submit(Renderer& renderer) const;
};

// Submits `lines` in one colour; nothing for an empty list.
void submit_overlay_lines(Renderer& renderer, const std::vector<DebugLine3D>& lines, const Color& color,
                          bool depth_tested);

// Camera frustums, hinge and slider joints and navigation meshes of one
// visible node of the tree.
void collect_joint_helper_lines(Node3D& node, float aspect, OverlayLines& lines);
// One node of the selected subtree: the selected light's or camera's helper,
// any collision shape, or the selected node's own gizmo (drawn in the view
// plane of the camera's `right` and `up`).
void collect_node_helper_lines(Node3D& node, const Node3D* selected, float aspect, OverlayLines& lines,
                               const Vec3d& right, const Vec3d& up);

void append_camera_frustum_lines(Camera3D& camera, float aspect, std::vector<DebugLine3D>& lines);
void append_triangle_lines(const Transform3D& t, const Vec3d (&points)[3], std::vector<DebugLine3D>& lines);
void append_quad_lines(const Transform3D& t, const Vec3d (&points)[4], std::vector<DebugLine3D>& lines);
// Angles in radians about the joint's Z axis.
void append_hinge_lines(const Transform3D& t, bool use_limit, float lower, float upper,
                        std::vector<DebugLine3D>& lines);
// Limits along the joint's X axis.
void append_slider_lines(const Transform3D& t, float lower, float upper, std::vector<DebugLine3D>& lines);

inline constexpr int kGizmoArrowSegments = 21;
// One translation arrow along world axis 0, 1 or 2 from `origin`, sized by
// `scale`: a thickened shaft and an eight-sided cone.
void append_axis_gizmo_lines(const Vec3d& origin, float scale, int axis, std::vector<DebugLine3D>& lines);

}  // namespace game
