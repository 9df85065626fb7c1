/*
 * Measures how far a clip's root bone travels and turns over a span of clip time, and takes such
 * motion out of a pose. A looping span is cut at the clip's ends and the pieces go in order
 * through one accumulator, whose turn so far steers each later step.
 */
#include "anim3d/root_motion.h"

#include <algorithm>
#include <cmath>

#include "assets/clip_track_3d.h"

namespace game {
namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr int32_t kMaxWholeSegments = 64;

bool yaw_axes(uint8_t axes) { return axes == kRootMotionXzYaw || axes == kRootMotionXyzYaw; }
bool horizontal_axes(uint8_t axes) { return axes == kRootMotionXzYaw || axes == kRootMotionXz; }

// Sums the root bone's motion over spans of clip time.
struct RootMotionAccumulator {
  const SkinTrack3D* translation = nullptr;
  const SkinTrack3D* rotation = nullptr;
  Vec3d rest_translation;
  Vec3d up;
  uint8_t axes = 0;
  bool yaw_mode = false;
  float rest_yaw = 0.0f;
  Vec3d position;
  float yaw = 0.0f;

  Vec3d position_at(double t) const {
    return translation != nullptr ? sample_vector_track(*translation, static_cast<float>(t)) : rest_translation;
  }

  void segment(double a, double b) {
    Vec3d d = position_at(b) - position_at(a);
    if (horizontal_axes(axes)) d -= up * d.dot(up);
    if (!yaw_mode) {
      position += d;
      return;
    }
    const float ya = yaw_of(sample_rotation_track(*rotation, static_cast<float>(a)), up);
    const float yb = yaw_of(sample_rotation_track(*rotation, static_cast<float>(b)), up);
    // The step is taken in the clip's facing at its start; turn it into the
    // facing accumulated so far.
    const float theta = rest_yaw + yaw - ya;
    if (theta != 0.0f) d = quat_rotate_vector(Quat::from_axis_angle(up, theta), d);
    position += d;
    // Updated only after d is turned, since d belongs to the facing at a. Going from 170 to -170
    // degrees counts as 20, so one segment adds at most half a turn.
    yaw += wrap_angle(yb - ya);
  }
};

}  // namespace

float wrap_angle(float x) {
  if (!std::isfinite(x)) return 0.0f;
  float b = std::fmod(x + kPi, kTwoPi);
  // Moves 0 to the upper end, so -pi comes out as pi.
  if (b <= 0.0f) b += kTwoPi;
  return b - kPi;
}

float yaw_of(const Quat& q, const Vec3d& up) {
  const float s = static_cast<float>(q.x * up.x + q.y * up.y + q.z * up.z);
  // A half turn about an axis perpendicular to up has no defined yaw.
  if (s == 0.0f && q.w == 0.0) return 0.0f;
  return wrap_angle(static_cast<float>(2.0 * std::atan2(static_cast<double>(s), q.w)));
}

Vec3d quat_rotate_vector(const Quat& q, const Vec3d& v) {
  const Vec3d u{q.x, q.y, q.z};
  const Vec3d t = u.cross(v);
  return v + (t * q.w + u.cross(t)) * 2.0;
}

Vec3d remove_root_translation(const Vec3d& v, const Vec3d& rest, const Vec3d& up, uint8_t axes) {
  if (axes == kRootMotionXyzYaw || axes == kRootMotionXyz) return rest;
  // Keeps only the offset along up: with Y up, v (3, 1.2, 4) and rest (0, 1, 0) give (0, 1.2, 0).
  if (horizontal_axes(axes)) return rest + up * (v - rest).dot(up);
  return v;
}

Quat remove_root_yaw(const Quat& q, const Quat& rest, const Vec3d& up, uint8_t axes) {
  if (!yaw_axes(axes)) return q;
  const float m = yaw_of(rest, up) - yaw_of(q, up);
  if (m == 0.0f) return q;
  return (Quat::from_axis_angle(up, m) * q).normalized();
}

RootMotionDelta3D clip_root_motion(const SkinClip3D& clip, int32_t bone, const BonePose3D& rest, double previous_time,
                                   double sample_time, int32_t loops, const Vec3d& up, uint8_t axes) {
  RootMotionAccumulator acc;
  for (const SkinTrack3D& c : clip.tracks) {
    if (c.bone != bone) continue;
    if (c.path == 0) acc.translation = &c;
    if (c.path == 1) acc.rotation = &c;
  }
  if (acc.translation == nullptr && acc.rotation == nullptr) return {};
  acc.rest_translation = rest.translation;
  acc.up = up;
  acc.axes = axes;
  acc.yaw_mode = yaw_axes(axes) && acc.rotation != nullptr;
  acc.rest_yaw = acc.yaw_mode ? yaw_of(rest.rotation, up) : 0.0f;
  const double len = clip.duration;
  double start = previous_time;
  if (loops != 0 && len > 0.0) {
    if (loops > 0) {
      // With length 2, a move from 1.5 to 0.5 over 2 loops sums 1.5 to 2, 0 to 2 and 0 to 0.5, so
      // the jump back at each wrap is not counted as motion.
      acc.segment(previous_time, len);
      for (int32_t i = 0, n = std::min(loops - 1, kMaxWholeSegments); i < n; ++i) acc.segment(0.0, len);
      start = 0.0;
    } else {
      acc.segment(previous_time, 0.0);
      // Widened first because negating the lowest int32_t would overflow.
      const int32_t n = static_cast<int32_t>(std::min(-static_cast<int64_t>(loops) - 1, int64_t{kMaxWholeSegments}));
      for (int32_t i = 0; i < n; ++i) acc.segment(len, 0.0);
      start = len;
    }
  }
  acc.segment(start, sample_time);
  RootMotionDelta3D out;
  out.yaw = acc.yaw;
  Vec3d p = acc.position;
  // Expresses the travel relative to the facing reached at the end of the span.
  if (acc.yaw_mode && acc.yaw != 0.0f) p = quat_rotate_vector(Quat::from_axis_angle(up, -acc.yaw), p);
  out.x = p.x;
  out.y = p.y;
  out.z = p.z;
  return out;
}

}  // namespace game
