#pragma once
// The pieces of root motion: how much of a clip's root bone moved over a
// span of clip time, and how that motion is taken out of the drawn pose.
#include <cstdint>

#include "anim3d/animation_mixer_3d.h"

namespace game {

// Into (-pi, pi]; 0 for a value that is not finite.
float wrap_angle(float x);
// The turn of `q` about the unit axis `up`, in (-pi, pi].
float yaw_of(const Quat& q, const Vec3d& up);
// Rotates `v` by the unit quaternion `q`.
Vec3d quat_rotate_vector(const Quat& q, const Vec3d& v);

// The bone's translation with the motion the axes mode reports removed.
Vec3d remove_root_translation(const Vec3d& v, const Vec3d& rest, const Vec3d& up, uint8_t axes);
// The bone's rotation with its turn about up taken back to the rest facing
// in the yaw modes.
Quat remove_root_yaw(const Quat& q, const Quat& rest, const Vec3d& up, uint8_t axes);

// The motion of `bone` in `clip` from previous_time to sample_time across
// `loops` wraps (negative backward; at most 64 whole lengths are summed).
RootMotionDelta3D clip_root_motion(const SkinClip3D& clip, int32_t bone, const BonePose3D& rest, double previous_time,
                                   double sample_time, int32_t loops, const Vec3d& up, uint8_t axes);

}  // namespace game
