#pragma once
// The state of editor mode: an orbit camera in place of the scene's own
// Camera3D, the selection, the translation gizmo's drag and the messages
// queued for the studio. The editor never writes a node: a gizmo drag comes
// back as "editor_edit" messages that the studio applies (it owns undo and
// save). Angles are radians here and degrees on the wire.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/math/aabb.h"
#include "core/math/mat4.h"
#include "core/math/plane.h"
#include "core/math/transform3d.h"
#include "core/math/vec2.h"
#include "scene/nodes3d/editor_view.h"

namespace game {

class Node;
class Node3D;
class SceneTree;

struct PickRay {
  Vec3d origin;
  Vec3d direction{0.0, 0.0, -1.0};  // unit length
};

struct PickHit {
  Node3D* node = nullptr;
  std::string path;
  float distance = 0.0f;
};

struct GizmoAnchor {
  Vec3d origin;
  float scale = 0.0f;
  bool valid = false;
};

struct GizmoDrag {
  bool active = false;
  bool moved = false;  // at least one "move" edit was queued
  int32_t axis = -1;
  uint32_t drag_id = 0;
  std::string node_path;
  Vec3d anchor;
  Vec3d start_origin;
  Vec3d start_position;
  Transform3D parent_inverse;
  bool has_parent = false;
  PickRay start_ray;
  Vec3d last_value;  // rounded
};

// Modifier mask of a pointer press (either key of each pair).
inline constexpr uint32_t kEditorModAlt = 1;
inline constexpr uint32_t kEditorModShift = 2;
inline constexpr uint32_t kEditorModCtrl = 4;
inline constexpr uint32_t kEditorModMeta = 8;

class EditorSession : public EditorView {
 public:
  enum PointerMode : uint8_t { kIdle = 0, kOrbit = 1, kPan = 2, kDolly = 3, kLook = 4, kGizmoDrag = 5, kClick = 6 };
  enum Tool : uint8_t { kMoveTool = 0, kViewTool = 1 };

  // ---- camera -----------------------------------------------------------
  Transform3D camera_transform() const override;
  Mat4d projection(float aspect) const;
  CameraView3D camera_view(float aspect) const override;
  Vec3d camera_right() const;
  Vec3d camera_up() const;
  Vec3d camera_forward() const;  // unit length

  void orbit(float dx, float dy);
  void look(float dx, float dy);
  void pan(float dx, float dy);
  void dolly(float amount);
  void wheel(float steps);
  void zoom(float steps);
  void zoom_by(float factor);
  void frame_bounds(const AABB& box);
  bool frame_node(SceneTree& tree, const std::string& path);
  bool frame_selection(SceneTree& tree);
  // Applies a studio "set" message; on failure `error` names the first
  // invalid member and nothing is written.
  bool set_camera(const nlohmann::json& message, std::string& error);
  nlohmann::json camera_state_json() const;
  // The queued messages, oldest first, then at most one camera state.
  std::vector<nlohmann::json> take_outgoing();
  void mark_camera_changed();

  // ---- pointer and keys (canvas points for rays, window points for deltas)
  void on_pointer_down(SceneTree& tree, Vec2 canvas, Vec2 window, int button, uint32_t mods);
  void on_pointer_move(SceneTree& tree, Vec2 canvas, Vec2 window);
  void on_pointer_up(SceneTree& tree, Vec2 canvas, Vec2 window, int button);
  // Key names compare case-insensitively; true when the key was used.
  bool on_key(SceneTree& tree, const std::string& key_name, bool down);
  void set_tool(uint8_t new_tool);

  // ---- overlay -----------------------------------------------------------
  void draw_overlay(Renderer& renderer, SceneTree& tree, const CameraView3D& view) override;

  // ---- picking and selection -------------------------------------------
  PickRay screen_ray(Vec2 canvas) const;
  // False behind the camera, nearer than the near plane or without a viewport.
  bool project_to_screen(const Vec3d& world, Vec2 viewport, Vec2& out) const;
  std::optional<PickHit> pick(SceneTree& tree, Vec2 canvas) const;
  std::optional<PickHit> select(SceneTree& tree, Vec2 canvas);
  int hover(SceneTree& tree, Vec2 canvas);
  void set_selection_path(const std::string& path);
  Node3D* selected_node(SceneTree& tree) const;

  // ---- gizmo -------------------------------------------------------------
  GizmoAnchor gizmo_anchor(SceneTree& tree) const;
  bool begin_gizmo_drag(SceneTree& tree, Vec2 canvas);
  void update_drag(SceneTree& tree, Vec2 canvas);
  void end_drag(SceneTree& tree);
  void cancel_drag();
  void cancel_drag_hook(SceneTree& tree);
  const char* drag_axis_name() const;
  void send_edit(const std::string& phase, const Vec3d& value);

  // ---- state, in order ---------------------------------------------------
  Vec3d target;
  float pitch = 0.5f;
  float yaw = -0.5f;
  float distance = 4.0f;
  float fov = 70.0f;
  float near = 0.05f;
  float far = 4000.0f;
  float viewport_width = 0.0f;
  float viewport_height = 0.0f;
  bool studio_connected = false;
  bool no_studio_warned = false;
  uint8_t tool = kMoveTool;
  std::string selection_path;
  uint8_t pointer_mode = kIdle;
  int32_t pointer_button = 0;
  Vec2 last_pointer;
  Vec2 press_point;
  bool space_held = false;
  int32_t hovered_handle = -1;
  GizmoDrag drag;
  uint32_t next_drag_id = 1;
  bool camera_changed = false;
  bool frame_all_pending = false;
  std::vector<nlohmann::json> outgoing;

 private:
  // The allowed distance range [lo, hi] for the near and far planes.
  void distance_limits(float& lo, float& hi) const;
};

// Reads one optional number member of a camera message into `value`: absent
// keeps it; not a finite number or outside [minimum, maximum] fails with the
// error text.
bool read_camera_op_number(const nlohmann::json& message, const char* name, float minimum, float maximum,
                           float& value, std::string& error);

// Slab test; a ray starting inside the box does not hit it. `t` is the entry
// distance.
bool ray_intersects_aabb(const PickRay& ray, const AABB& box, float& t);

// "/" for the root, else "/" and the names below the root joined by "/".
std::string node_path_string(const Node* node);

// Pre-order over a node and all its descendants, visible or not: merges the
// world bounds of every Node3D that has them into `box`.
void accumulate_world_bounds(const CameraView3D* view, Node* node, AABB& box, bool& found);

// Gizmo axis (0..2) under the ray, -1 for none; the later axis wins ties.
int hit_test_gizmo_handles(const GizmoAnchor& anchor, const PickRay& ray);
// Distance between the ray (as a 1e6-long segment) and a segment, with the
// distance along the ray and the segment parameter.
float ray_segment_distance(const PickRay& ray, const Vec3d& a, const Vec3d& b, float& ray_t, float& segment_t);
// The displacement along `axis` between where the two rays meet the plane
// that holds the axis and faces the camera; false when there is none.
bool drag_along_axis(const Vec3d& axis, const Vec3d& anchor, const Vec3d& forward, const PickRay& start_ray,
                     const PickRay& ray, Vec3d& displacement);
bool ray_plane_intersect(const Plane& plane, const PickRay& ray, Vec3d& point);
// Millimetres: single precision, three decimals, halves away from zero, no -0.
Vec3d round_vec3d(const Vec3d& v);

}  // namespace game
