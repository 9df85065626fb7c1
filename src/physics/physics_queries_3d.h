#pragma once
// The requests and answers of the 3D world's queries: rays, shape casts and
// the motion test of a body. A result whose hit flag is false says nothing
// else; queries never report errors.
#include <array>
#include <cstdint>
#include <vector>

#include "core/math/vec3d.h"

namespace game {

struct RayQuery3D {
  Vec3d from;
  Vec3d to;  // the ray is the segment from -> to
  uint32_t collision_layer = 0xFFFFFFFFu;
  uint32_t collision_mask = 0xFFFFFFFFu;
  std::vector<uint32_t> exclude;  // body or area ids never reported
  bool collide_with_bodies = true;
  bool collide_with_areas = false;
};

struct RayHit3D {
  uint32_t collider = 0;
  int32_t shape = 0;  // the hit entry of the collider's shape list
  Vec3d point;
  Vec3d normal;  // unit, facing the ray's start
  float distance = 0.0f;
  bool hit = false;
};

struct ShapeCastHit3D {
  uint32_t collider = 0;
  int32_t shape = 0;
  float safe_fraction = 1.0f;    // largest tested fraction touching nothing
  float unsafe_fraction = 1.0f;  // smallest tested fraction touching the collider
  Vec3d point;
  Vec3d normal;  // unit, from the collider towards the cast shape
  bool hit = false;
};

struct MotionParams3D {
  float margin = 0.001f;  // below 1e-4 taken as 1e-4
  int32_t max_collisions = 1;  // clamped to [1, 32]
  // Report contacts even when the motion hits nothing, if the depenetration
  // found something.
  bool recovery_as_collision = false;
  uint32_t exclude_body = 0;  // 0 or an unknown id: none
};

struct MotionCollision3D {
  Vec3d normal;    // unit, from the other body towards the moving one
  Vec3d position;  // on the other body
  float depth = 0.0f;  // penetration plus margin at the stopping point
  uint32_t collider = 0;
  int32_t collider_shape = 0;
  int32_t local_shape = 0;
  Vec3d collider_velocity;  // zero for a static body
};

struct MotionResult3D {
  static constexpr int kMaxCollisions = 32;

  Vec3d travel;     // the depenetration plus the safe part of the motion
  Vec3d remainder;  // the part of the motion not travelled
  float safe_fraction = 1.0f;
  float unsafe_fraction = 1.0f;
  bool depenetrated = false;
  int32_t collision_count = 0;
  std::array<MotionCollision3D, kMaxCollisions> collisions{};
};

}  // namespace game
