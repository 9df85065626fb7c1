#pragma once
// The Bullet side of the 3D world, shared by the world's own files (steps,
// queries, the motion test). Inside the physics library only.
#include <btBulletDynamicsCommon.h>

#include "physics/physics_server_3d.h"

namespace game {

inline const PhysicsServer3D::BodyRecord* record_of(const btCollisionObject* object) {
  return static_cast<const PhysicsServer3D::BodyRecord*>(object->getUserPointer());
}

inline uint32_t id_of(const btCollisionObject* object) { return static_cast<uint32_t>(object->getUserIndex()); }

// The Bullet world and its parts, alive from the first body to the last.
struct PhysicsServer3D::Bullet {
  // The pair rule: one side moving, both masks seeing the other's layer, no
  // joint between them.
  struct PairFilter : btOverlapFilterCallback {
    const JointPairs* joints = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
      const auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
      const auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
      const PhysicsServer3D::BodyRecord* ra = record_of(a);
      const PhysicsServer3D::BodyRecord* rb = record_of(b);
      if (!ra || !rb) return false;
      const CollisionLayers3D la{ra->kind != PhysicsServer3D::Static, ra->collision_layer, ra->collision_mask};
      const CollisionLayers3D lb{rb->kind != PhysicsServer3D::Static, rb->collision_layer, rb->collision_mask};
      return bodies_may_collide(la, lb) && !joints->joined(id_of(a), id_of(b));
    }
  };

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  PairFilter filter;
};

}  // namespace game
