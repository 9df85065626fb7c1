// The 3D world's swept queries: a shape cast along a segment, and the
// motion test of a body (depenetration, the swept cast of each convex
// entry, the contacts where it stops) with the move built on it.
#include <algorithm>
#include <cmath>

#include "physics/bullet_shapes_3d.h"
#include "physics/bullet_world_3d.h"
#include "physics/shape_cast_3d.h"

namespace game {
namespace {

using BodyRecord = PhysicsServer3D::BodyRecord;

constexpr int kRecoveryPasses = 4;
constexpr float kRecoveryShare = 0.4f;  // of each contact's depth, per pass

}  // namespace

ShapeCastHit3D PhysicsServer3D::cast_shape(const BodyShape3D& shape, const Vec3d& from, const Vec3d& to,
                                           uint64_t layer_and_mask) {
  const Vec3d motion = to - from;
  if (!bullet_ || !(motion.length() > 0.0) || shape.is_concave()) return {};
  flush();
  const std::shared_ptr<btCollisionShape> built = to_bullet_shape(shape, false);
  if (!built || !built->isConvex()) return {};
  const auto& convex = static_cast<const btConvexShape&>(*built);
  btTransform start;
  start.setIdentity();
  start.setOrigin(to_bullet(from));
  QueryFilter3D filter;
  filter.collision_layer = static_cast<uint32_t>(layer_and_mask);
  filter.collision_mask = static_cast<uint32_t>(layer_and_mask >> 32);
  float safe = 1.0f, unsafe = 1.0f;
  const btCollisionObject* body = nullptr;
  cast_motion(bullet_->world, convex, start, to_bullet(motion), filter, safe, unsafe, true, &body);
  if (!(unsafe < 1.0f) || !body) return {};

  ShapeCastHit3D out;
  out.collider = id_of(body);
  out.safe_fraction = safe;
  out.unsafe_fraction = unsafe;
  // The contact just past the first touch.
  btCollisionObject probe;
  probe.setCollisionShape(built.get());
  btTransform touch = start;
  touch.setOrigin(to_bullet(from + motion * static_cast<double>(unsafe + 1e-5f)));
  probe.setWorldTransform(touch);
  std::vector<ProbeContact3D> contacts;
  probe_contacts(bullet_->world, probe, *body, {0, false, 32}, contacts);
  const auto deepest = std::min_element(contacts.begin(), contacts.end(),
                                        [](const auto& a, const auto& b) { return a.distance < b.distance; });
  if (deepest != contacts.end()) {
    out.point = from_bullet(deepest->on_other);
    out.normal = from_bullet(deepest->normal);
    out.shape = deepest->other_entry;
  } else {
    out.point = from + motion * static_cast<double>(unsafe);
    out.normal = (-motion).normalized();
  }
  out.hit = true;
  return out;
}

bool PhysicsServer3D::body_test_motion(uint32_t id, const Transform3D& from, const Vec3d& motion,
                                       const MotionParams3D& params, MotionResult3D& result) {
  result = MotionResult3D{};
  flush();
  const BodyRecord* r = record(id);
  if (!r || !r->combined_shape || !bullet_) {
    result.travel = motion;
    return false;
  }
  btCollisionWorld& world = bullet_->world;
  const float margin = params.margin < 1e-4f ? 1e-4f : params.margin;
  const int max = std::clamp(params.max_collisions, 1, MotionResult3D::kMaxCollisions);
  const Transform3D pose{from.basis.orthonormalized(), from.origin};

  QueryFilter3D filter;
  filter.collision_layer = r->collision_layer;
  filter.collision_mask = r->collision_mask;
  filter.exclude_a = id;
  filter.exclude_b = params.exclude_body;
  if (r->bullet_body) {
    filter.joints = &joint_pairs_;
    filter.group_body = id;
  }

  // The body's shape as a probe outside the world; the record stands behind
  // it so that contacts name the probe's entries.
  btCollisionObject probe;
  probe.setCollisionShape(r->combined_shape.get());
  probe.setUserPointer(const_cast<BodyRecord*>(r));
  auto place_probe = [&](const Vec3d& origin) {
    probe.setWorldTransform(to_bullet_transform(Transform3D{pose.basis, origin} * r->mass_frame));
  };

  // Out of whatever lies within the margin, a share of each depth per pass.
  Vec3d recovery;
  bool depenetrated = false;
  std::vector<ProbeContact3D> contacts;
  for (int pass = 0; pass < kRecoveryPasses; ++pass) {
    place_probe(pose.origin + recovery);
    contacts.clear();
    probe_world_contacts(world, probe, filter, {margin, true, 32}, contacts);
    if (contacts.empty()) break;
    depenetrated = true;
    btVector3 step(0, 0, 0);
    for (const ProbeContact3D& c : contacts) {
      const btVector3 n = -c.normal;  // into the other body
      const float d1 = static_cast<float>(n.dot(c.on_probe + n * margin + step));
      const float d2 = static_cast<float>(n.dot(c.on_other));
      const float depth = d1 - d2;
      if (depth > 0.0f) step -= n * static_cast<double>(depth * kRecoveryShare);
    }
    if (step.isZero()) break;
    recovery += from_bullet(step);
  }

  // The swept cast of each convex entry from the recovered pose.
  float safe = 1.0f, unsafe = 1.0f;
  bool collided = false;
  const Transform3D recovered{pose.basis, pose.origin + recovery};
  for (size_t i = 0; i < r->built_shapes.size() && i < r->shapes.size(); ++i) {
    const btCollisionShape* shape = r->built_shapes[i].get();
    if (!shape || !shape->isConvex()) continue;
    float safe_i = 1.0f, unsafe_i = 1.0f;
    const btTransform start = to_bullet_transform(recovered * r->shapes[i].transform);
    collided |= cast_motion(world, static_cast<const btConvexShape&>(*shape), start, to_bullet(motion), filter, safe_i,
                            unsafe_i, false);
    safe = std::min(safe, safe_i);
    unsafe = std::min(unsafe, unsafe_i);
  }

  // The contacts facing the motion, deepest first, with the probe's origin
  // at `origin`.
  int count = 0;
  auto gather = [&](const Vec3d& origin) {
    place_probe(origin);
    contacts.clear();
    probe_world_contacts(world, probe, filter, {margin, true, 1024}, contacts);
    // Equal depths keep the order they were found in.
    std::stable_sort(contacts.begin(), contacts.end(),
                     [](const ProbeContact3D& a, const ProbeContact3D& b) { return a.distance < b.distance; });
    if (max == 1 && contacts.size() > 1) contacts.resize(1);
    const double motion_length = motion.length();
    const Vec3d direction = motion_length > 0.0 ? motion / motion_length : Vec3d{};
    for (const ProbeContact3D& c : contacts) {
      if (count >= max) break;
      const float depth = static_cast<float>(-c.distance) + margin;
      if (!(depth > 0.0f)) continue;
      const Vec3d normal = from_bullet(c.normal);
      if (motion_length > 0.0 && normal.dot(direction) >= -1e-5) continue;  // only contacts facing the motion
      MotionCollision3D& out = result.collisions[static_cast<size_t>(count++)];
      out.normal = normal;
      out.position = from_bullet(c.on_other);
      out.depth = depth;
      out.collider = id_of(c.other);
      out.collider_shape = c.other_entry;
      out.local_shape = c.probe_entry;
      out.collider_velocity = body_point_velocity(out.collider, out.position);
    }
  };
  if (collided || (depenetrated && params.recovery_as_collision)) {
    gather(recovered.origin + motion * static_cast<double>(safe));
    // The bisection may stop further from the obstacle than the margin
    // reaches: the contacts are then taken where the body first touches, so
    // a motion that hits something never reports a free path.
    if (count == 0 && collided && unsafe < 1.0f) gather(recovered.origin + motion * static_cast<double>(unsafe));
  }
  result.depenetrated = depenetrated;
  if (count > 0) {
    result.collision_count = count;
    result.travel = motion * static_cast<double>(safe) + recovery;
    result.remainder = motion - motion * static_cast<double>(safe);
    result.safe_fraction = safe;
    result.unsafe_fraction = unsafe;
    return true;
  }
  result.travel = motion + recovery;
  return false;
}

bool PhysicsServer3D::move_and_collide(uint32_t id, const Vec3d& motion, const MotionParams3D& params,
                                       MotionResult3D& result, bool test_only, bool cancel_sliding) {
  const BodyRecord* r = record(id);
  if (!r) {
    result = MotionResult3D{};
    result.travel = motion;
    return false;
  }
  const Transform3D current = r->transform;
  const bool collided = body_test_motion(id, current, motion, params, result);
  if (cancel_sliding) {
    const float length = static_cast<float>(motion.length());
    float precision = 0.001f;
    if (collided) precision += (result.unsafe_fraction - result.safe_fraction) * length;
    const bool deep = collided && result.collisions[0].depth > precision + params.margin;
    if (!deep) {
      const Vec3d direction = length > 1e-5f ? motion / static_cast<double>(length) : Vec3d{};
      const float projected = static_cast<float>(result.travel.dot(direction));
      if ((result.travel - direction * static_cast<double>(projected)).length() < precision + params.margin) {
        result.travel = direction * static_cast<double>(projected);
        result.remainder = motion - result.travel;
      }
    }
  }
  if (!test_only) set_body_transform(id, {current.basis, current.origin + result.travel});
  return collided;
}

}  // namespace game
