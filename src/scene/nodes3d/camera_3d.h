#pragma once
// The viewpoint of the 3D scene: projection, an optional follow target, and
// conversions between screen pixels and the world.
#include <optional>
#include <string>
#include <vector>

#include "core/math/mat4.h"
#include "renderer/render3d/render_view_3d.h"
#include "scene/nodes3d/node3d.h"

namespace game {


struct CameraRay {
  Vec3d origin;
  Vec3d dir;  // unit length
};

struct ScreenPoint {
  float x = 0.0f;
  float y = 0.0f;
  bool behind = false;
};

class Camera3D : public Node3D {
 public:
  static constexpr uint8_t kPerspective = 0;
  static constexpr uint8_t kOrthographic = 1;

  explicit Camera3D(std::string name = {});

  void exit_tree_3d() override;

  bool make_current();
  bool is_current() const;
  void reset_smoothing() { snap_next = true; }
  void set_follow_target(Node* node);
  Node3D* get_follow_target();
  // Called for the current camera with the scaled frame time.
  void update_follow(float dt);

  Mat4d projection_matrix(double aspect) const;
  RenderView3D render_view(double aspect);
  // Screen points are pixels of `viewport`, origin top-left, y down.
  CameraRay project_ray(Vec2 screen, Vec2 viewport);
  ScreenPoint unproject(const Vec3d& world, Vec2 viewport);
  std::optional<Vec3d> screen_to_ground(Vec2 screen, double plane_y, Vec2 viewport);

  uint8_t projection = kPerspective;
  float fov = 45.0f;
  float size = 10.0f;
  float near_plane = 0.05f;
  float far_plane = 200.0f;
  std::string follow_path;
  Vec3d follow_offset{};
  float follow_smoothing = 0.0f;
  bool follow_look_at = false;
  uint64_t follow_target_id = 0;
  bool snap_next = true;
  bool unresolved_reported = false;
};

const char* projection_name(uint8_t projection);

// After a scene load: every Camera3D whose follow path names no Node3D is
// reported; false when any was.
bool resolve_camera_follow_targets(const std::vector<Node*>& top_level, const std::string& scene_path);

}  // namespace game
