#pragma once
// The view of the 2D world: follows its own global position with optional
// drag margins, limits and exponential smoothing.
#include "core/math/transform2d.h"
#include "scene/nodes2d/node2d.h"

namespace game {

class Camera2D : public Node2D {
 public:
  explicit Camera2D(std::string name = {});

  void exit_tree() override;

  void make_current();
  bool is_current() const;
  void reset_smoothing() { snap_next = true; }
  // Called for the current camera with the scaled frame time and the tree's viewport size.
  void update_position(float dt, Vec2 viewport);
  // Top-left world corner of the view plus offset.
  Vec2 view_origin(Vec2 viewport, float angle);
  // World to screen.
  Transform2D canvas_transform(Vec2 viewport);
  Vec2 screen_center();

  Vec2 zoom{1.0f, 1.0f};
  Vec2 offset{0.0f, 0.0f};
  bool position_smoothing_enabled = false;
  float position_smoothing_speed = 5.0f;
  bool limit_enabled = true;
  float limit_left = -10000000.0f;
  float limit_top = -10000000.0f;
  float limit_right = 10000000.0f;
  float limit_bottom = 10000000.0f;
  bool limit_smoothed = false;
  bool drag_horizontal_enabled = false;
  bool drag_vertical_enabled = false;
  float drag_left_margin = 0.2f;
  float drag_top_margin = 0.2f;
  float drag_right_margin = 0.2f;
  float drag_bottom_margin = 0.2f;
  Vec2 drag_target{0.0f, 0.0f};
  Vec2 smoothed_position{0.0f, 0.0f};
  bool snap_next = true;

 private:
  // Screen pixels to world, for the given viewport.
  Transform2D camera_transform(Vec2 viewport);
  Vec2 global_origin() { return get_global_transform().origin; }
  Vec2 centre_for_view();
};

}  // namespace game
