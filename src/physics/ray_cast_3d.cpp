// The 3D world's ray casts: bodies through Bullet's ray test, areas shape
// by shape, and one body alone.
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "physics/bullet_shapes_3d.h"
#include "physics/bullet_world_3d.h"
#include "physics/shape_cast_3d.h"

namespace game {
namespace {

using BodyRecord = PhysicsServer3D::BodyRecord;

// The closest hit along the ray, back faces of triangles ignored, and a
// convex shape holding the ray's start passed over (convex shapes are not
// solid to rays). Optionally the layer rule and an exclusion list.
struct ClosestRay : btCollisionWorld::ClosestRayResultCallback {
  ClosestRay(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {
    m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
  }

  // Replaces Bullet's own group and mask test: an unfiltered ray accepts everything, while a
  // filtered one needs a body record that passes the layer rule and an id absent from the
  // exclusion list. Only the world-wide rayTest asks this; rayTestSingle goes straight to the
  // shape it is given.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (!filtered) return true;
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const BodyRecord* r = record_of(object);
    if (!r || !layers_see_each_other(layer, mask, r->collision_layer, r->collision_mask)) return false;
    return exclude == nullptr || std::find(exclude->begin(), exclude->end(), id_of(object)) == exclude->end();
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& hit, bool normal_in_world) override {
    const btCollisionObject* object = hit.m_collisionObject;
    const btCollisionShape* shape = override_shape ? override_shape : object->getCollisionShape();
    btTransform pose = override_shape ? override_pose : object->getWorldTransform();
    int child = -1;
    // Bullet reports a compound's child with shape part -1 and the child's index in the triangle
    // field. A triangle hit keeps its own part and index instead, so child stays -1 and hit_entry
    // has to search for it.
    if (hit.m_localShapeInfo && hit.m_localShapeInfo->m_shapePart == -1 && shape->isCompound()) {
      child = hit.m_localShapeInfo->m_triangleIndex;
      const auto* compound = static_cast<const btCompoundShape*>(shape);
      pose = pose * compound->getChildTransform(child);
      shape = compound->getChildShape(child);
    }
    if (shape->isConvex() && starts_inside(hit, normal_in_world, static_cast<const btConvexShape&>(*shape), pose)) {
      // Returning the closest fraction unchanged drops this hit without shortening the ray, so
      // whatever lies beyond the shape holding the start can still be found.
      return m_closestHitFraction;
    }
    const btScalar fraction = ClosestRayResultCallback::addSingleResult(hit, normal_in_world);
    // Set after the base class has stored the hit, so the index belongs to the same hit as the
    // stored fraction and normal. A passed-over shape leaves it alone.
    hit_child = child;
    return fraction;
  }

  // Decides by the signed distance from the ray's start, taken as a sphere of radius 0, to the
  // shape: negative means inside. The normal test comes first and spares ordinary entries that
  // costlier solve; for a hit almost at the start the normal is not consulted and the distance
  // decides.
  bool starts_inside(const btCollisionWorld::LocalRayResult& hit, bool normal_in_world, const btConvexShape& shape,
                     const btTransform& pose) const {
    const btVector3 normal = normal_in_world ? hit.m_hitNormalLocal
                                             : hit.m_collisionObject->getWorldTransform().getBasis() * hit.m_hitNormalLocal;
    // An entry through the surface faces the ray: only other hits may come
    // from a start inside.
    if (hit.m_hitFraction > 1e-9 && normal.dot(m_rayToWorld - m_rayFromWorld) < 0) return false;
    btGjkEpaSolver2::sResults results;
    return btGjkEpaSolver2::SignedDistance(m_rayFromWorld, 0, &shape, pose, results) < 0;
  }

  bool filtered = false;
  uint32_t layer = 0;
  uint32_t mask = 0;
  // Borrowed from the query, which must outlive the ray; null excludes nothing.
  const std::vector<uint32_t>* exclude = nullptr;
  // Set when the ray is cast against one shape alone (rayTestSingle).
  const btCollisionShape* override_shape = nullptr;
  // Bullet's default constructor leaves this uninitialised, so it may be read only while
  // override_shape is set.
  btTransform override_pose;
  int hit_child = -1;
};

// Turns the normal against the ray: with direction (0, -1, 0), a normal of (0, -1, 0) has dot
// product 1 and becomes (0, 1, 0). A normal too short to normalise gives straight up rather than a
// division by zero.
Vec3d facing_normal(const btVector3& normal, const btVector3& direction) {
  btVector3 n = normal;
  if (n.dot(direction) > 0) n = -n;
  return n.length2() > 1.1754944e-38 ? from_bullet(n.normalized()) : Vec3d{0, 1, 0};
}

// The ray against one shape of one object (a body's own shape, an area's
// entry or a compound's child).
void ray_against(ClosestRay& ray, const btCollisionObject& object, const btCollisionShape& shape,
                 const btTransform& pose) {
  btTransform from, to;
  from.setIdentity();
  to.setIdentity();
  from.setOrigin(ray.m_rayFromWorld);
  to.setOrigin(ray.m_rayToWorld);
  // The overrides must be in place before the test, because addSingleResult reads them during it
  // to find the shape and pose that were hit. They stay set after this function returns.
  ray.override_shape = &shape;
  ray.override_pose = pose;
  btCollisionWorld::rayTestSingle(from, to, const_cast<btCollisionObject*>(&object), &shape, pose, ray);
}

// The entry of a compound body whose child was hit; a mesh or height-field
// child leaves the triangle in the hit, so its child is found again.
int hit_entry(const ClosestRay& ray, const btCollisionObject& object) {
  const btCollisionShape* shape = object.getCollisionShape();
  if (!shape->isCompound()) return 0;
  if (ray.hit_child >= 0) return entry_of_child(object, ray.hit_child);
  const auto* compound = static_cast<const btCompoundShape*>(shape);
  // Stays the answer if none of the repeated casts hits.
  int best_child = 0;
  btScalar best = std::numeric_limits<btScalar>::max();
  for (int i = 0; i < compound->getNumChildShapes(); ++i) {
    const btCollisionShape* child = compound->getChildShape(i);
    // Convex children report their own index through hit_child, so only the others can have caused
    // a hit without one.
    if (child->isConvex()) continue;
    // A fresh ray for each child starts with its full reach, so one child's hit cannot hide
    // another's. The nearest wins, the lower child index on ties.
    ClosestRay again(ray.m_rayFromWorld, ray.m_rayToWorld);
    ray_against(again, object, *child, object.getWorldTransform() * compound->getChildTransform(i));
    if (again.hasHit() && again.m_closestHitFraction < best) {
      best = again.m_closestHitFraction;
      best_child = i;
    }
  }
  return entry_of_child(object, best_child);
}

RayHit3D ray_hit_from_body(const ClosestRay& ray, const Vec3d& from, float length) {
  RayHit3D out;
  const btCollisionObject* object = ray.m_collisionObject;
  if (!object || !record_of(object)) return out;
  const btVector3 direction = ray.m_rayToWorld - ray.m_rayFromWorld;
  out.collider = id_of(object);
  out.shape = hit_entry(ray, *object);
  out.point = from + from_bullet(direction * ray.m_closestHitFraction);
  out.normal = facing_normal(ray.m_hitNormalWorld, direction);
  // The fraction runs from 0 at the start to 1 at the end: a hit at 0.25 of a ray 10 long is 2.5
  // away.
  out.distance = length * static_cast<float>(ray.m_closestHitFraction);
  out.hit = true;
  return out;
}

}  // namespace

btCollisionWorld* PhysicsServer3D::bullet_collision_world() { return bullet_ ? &bullet_->world : nullptr; }

RayHit3D PhysicsServer3D::cast_ray(const RayQuery3D& query) {
  const float length = static_cast<float>((query.to - query.from).length());
  // Written as a negation so that a NaN length is refused along with zero.
  if (!(length > 0.0f) || !bullet_ || (!query.collide_with_bodies && !query.collide_with_areas)) return {};
  flush();
  RayHit3D out;
  // Bodies and areas compete by hit fraction along the same ray. Without a body hit this maximum
  // lets the first area hit win.
  btScalar best = std::numeric_limits<btScalar>::max();
  const btVector3 from = to_bullet(query.from), to = to_bullet(query.to);
  if (query.collide_with_bodies) {
    ClosestRay ray(from, to);
    ray.filtered = true;
    ray.layer = query.collision_layer;
    ray.mask = query.collision_mask;
    ray.exclude = &query.exclude;
    bullet_->world.rayTest(from, to, ray);
    if (ray.hasHit()) {
      out = ray_hit_from_body(ray, query.from, length);
      best = ray.m_closestHitFraction;
    }
  }
  if (!query.collide_with_areas) return out;
  for (uint32_t id : area_ids_) {
    if (std::find(query.exclude.begin(), query.exclude.end(), id) != query.exclude.end()) continue;
    // at() throws for an unknown id, so area_ids_ must list only ids present in bodies_.
    const BodyRecord& area = bodies_.at(id);
    if (area.built_shapes.empty()) continue;
    if (!layers_see_each_other(query.collision_layer, query.collision_mask, area.collision_layer, area.collision_mask)) {
      continue;
    }
    // Index i pairs a built shape with the entry that holds its local transform, so the loop ends
    // with the shorter list.
    for (size_t i = 0; i < area.built_shapes.size() && i < area.shapes.size(); ++i) {
      const btCollisionShape* shape = area.built_shapes[i].get();
      if (!shape || !shape->isConvex()) continue;
      btCollisionObject probe;
      probe.setCollisionShape(const_cast<btCollisionShape*>(shape));
      const btTransform pose = to_bullet_transform(area.transform * area.shapes[i].transform);
      probe.setWorldTransform(pose);
      ClosestRay ray(from, to);
      ray_against(ray, probe, *shape, pose);
      // The strict comparison keeps the earlier hit on ties: with a body at 0.5, an area at 0.5 is
      // ignored and one at 0.3 replaces it.
      if (!ray.hasHit() || !(ray.m_closestHitFraction < best)) continue;
      best = ray.m_closestHitFraction;
      const btVector3 direction = to - from;
      out.collider = id;
      // Areas are cast shape by shape, so the list index is the entry itself and needs no mapping
      // from compound children.
      out.shape = static_cast<int32_t>(i);
      out.point = query.from + from_bullet(direction * best);
      out.normal = facing_normal(ray.m_hitNormalWorld, direction);
      out.distance = static_cast<float>(best) * length;
      out.hit = true;
    }
  }
  return out;
}

// Unpacks the layer from the low 32 bits and the mask from the high 32: 0x0000000200000001 gives
// layer 1 and mask 2. An exclude_id of 0 excludes nothing, and the remaining query fields keep
// their defaults.
RayHit3D PhysicsServer3D::cast_ray_simple(const Vec3d& from, const Vec3d& to, uint64_t layer_and_mask,
                                          uint32_t exclude_id) {
  RayQuery3D query;
  query.from = from;
  query.to = to;
  query.collision_layer = static_cast<uint32_t>(layer_and_mask);
  query.collision_mask = static_cast<uint32_t>(layer_and_mask >> 32);
  if (exclude_id != 0) query.exclude.push_back(exclude_id);
  return cast_ray(query);
}

// Casts against one body regardless of layers, since no filter is set. An unknown id, a record
// without a Bullet body and a ray of no length all answer with a miss.
RayHit3D PhysicsServer3D::cast_ray_body(uint32_t id, const Vec3d& from, const Vec3d& to) {
  const float length = static_cast<float>((to - from).length());
  if (!(length > 0.0f) || !bullet_) return {};
  flush();
  const BodyRecord* r = record(id);
  if (!r || !r->bullet_body) return {};
  ClosestRay ray(to_bullet(from), to_bullet(to));
  // Passing the body's whole shape as the override keeps compound handling the same as in a world
  // cast, so the hit child can still be mapped to its entry.
  ray_against(ray, *r->bullet_body, *r->bullet_body->getCollisionShape(), r->bullet_body->getWorldTransform());
  ray.override_shape = nullptr;
  if (!ray.hasHit()) return {};
  return ray_hit_from_body(ray, from, length);
}

}  // namespace game
