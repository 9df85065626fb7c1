/*
 * Turns the node's position, zoom, limits, drag margins and smoothing into the transform of the 2D
 * view. update_position steps the drag target and then the smoothed position; view_origin derives
 * the view's corner from the result, and camera_transform adds rotation and zoom. While snap_next
 * is set, the node's own position is used, until the next update clears the flag.
 */
#include "scene/nodes2d/camera_2d.h"

#include <algorithm>
#include <cmath>

#include "scene/scene_tree.h"

namespace game {
namespace {

// Keeps a view of `extent` starting at `corner` inside [lo, hi]; a range
// narrower than the view centres it.
float clamp_to_limits(float corner, float extent, float lo, float hi) {
  // With limits 0 to 100 and an extent of 200 the corner becomes -50, so the view spans -50 to 150
  // around the middle.
  if (lo > hi - extent) return (lo + hi - extent) * 0.5f;
  if (corner < lo) return lo;
  if (corner + extent > hi) return hi - extent;
  return corner;
}

}  // namespace

Camera2D::Camera2D(std::string name) : Node2D(std::move(name)) {}

void Camera2D::exit_tree() {
  // Without this the tree would keep pointing at a camera that has left it.
  if (tree() && tree()->current_camera_2d() == this) tree()->set_current_camera_2d(nullptr);
}

void Camera2D::make_current() {
  if (!tree()) return;
  // Only a real switch snaps; calling this again on the current camera leaves its smoothing
  // undisturbed.
  if (tree()->current_camera_2d() != this) snap_next = true;
  tree()->set_current_camera_2d(this);
}

bool Camera2D::is_current() const { return tree() && tree()->current_camera_2d() == this; }

Vec2 Camera2D::centre_for_view() {
  const bool follows_smoothly = position_smoothing_enabled || drag_horizontal_enabled || drag_vertical_enabled;
  return (snap_next || !follows_smoothly) ? global_origin() : smoothed_position;
}

Vec2 Camera2D::view_origin(Vec2 size, float angle) {
  const Vec2 centre = centre_for_view();
  Vec2 half{size.x * 0.5f / zoom.x, size.y * 0.5f / zoom.y};
  if (angle != 0.0f) {
    const float c = std::cos(angle), s = std::sin(angle);
    // The corner lies half an extent back along the view's rotated axes, so the half extent is
    // turned by the same angle.
    half = Vec2{half.x * c - half.y * s, half.y * c + half.x * s};
  }
  Vec2 corner = centre - half;
  // With both kinds of smoothing on, update_position has clamped the drag target instead, and the
  // view eases towards the limit.
  if (limit_enabled && !(position_smoothing_enabled && limit_smoothed)) {
    const float width = 2.0f * (centre.x - corner.x);
    const float height = 2.0f * (centre.y - corner.y);
    corner.x = clamp_to_limits(corner.x, width, limit_left, limit_right);
    corner.y = clamp_to_limits(corner.y, height, limit_top, limit_bottom);
  }
  // Added after the clamp, so the offset can carry the view past the limits.
  return corner + offset;
}

Transform2D Camera2D::camera_transform(Vec2 size) {
  const Transform2D g = get_global_transform();
  const float angle = std::atan2(g.x_axis.y, g.x_axis.x);
  return Transform2D::from_rotation_scale(view_origin(size, angle), angle, Vec2{1.0f / zoom.x, 1.0f / zoom.y});
}

Transform2D Camera2D::canvas_transform(Vec2 size) { return camera_transform(size).affine_inverse(); }

Vec2 Camera2D::screen_center() {
  const Vec2 size = tree() ? tree()->viewport_size_2d() : Vec2{0.0f, 0.0f};
  return camera_transform(size).xform(Vec2{size.x * 0.5f, size.y * 0.5f});
}

void Camera2D::update_position(float dt, Vec2 size) {
  const Vec2 p = global_origin();
  if (snap_next) {
    drag_target = p;
    smoothed_position = p;
    snap_next = false;
    return;
  }
  const Vec2 half{size.x * 0.5f / zoom.x, size.y * 0.5f / zoom.y};
  if (drag_horizontal_enabled) {
    // The target moves only when the node pulls it: with p.x 100, half.x 200 and both margins 0.2,
    // it is held within 60 to 140, so a target of 0 becomes 60.
    drag_target.x = std::max(std::min(drag_target.x, p.x + half.x * drag_left_margin), p.x - half.x * drag_right_margin);
  } else {
    drag_target.x = p.x;
  }
  if (drag_vertical_enabled) {
    drag_target.y = std::max(std::min(drag_target.y, p.y + half.y * drag_top_margin), p.y - half.y * drag_bottom_margin);
  } else {
    drag_target.y = p.y;
  }
  if (limit_enabled && limit_smoothed) {
    const Vec2 corner = drag_target - half;
    drag_target.x = clamp_to_limits(corner.x, 2.0f * half.x, limit_left, limit_right) + half.x;
    drag_target.y = clamp_to_limits(corner.y, 2.0f * half.y, limit_top, limit_bottom) + half.y;
  }
  if (position_smoothing_enabled) {
    // The exponential weight makes the easing independent of frame rate: for a fixed target, two
    // half steps land where one full step does. Speed 5 and dt 0.1 cover about 39% of the gap.
    const float w = dt > 0.0f ? 1.0f - std::exp(-std::max(position_smoothing_speed, 0.0f) * dt) : 0.0f;
    smoothed_position = smoothed_position + (drag_target - smoothed_position) * w;
  } else {
    smoothed_position = drag_target;
  }
}

}  // namespace game
