#pragma once
// The narrow-phase pieces of the 3D world's queries: the query filter, the
// swept shape, the contact gathering and the bisected swept cast. Inside the
// physics library only: it includes Bullet's headers.
#include <cstdint>
#include <vector>

#include <btBulletCollisionCommon.h>

#include "physics/layer_filter_3d.h"
#include "physics/physics_server_3d.h"

namespace game {

// Which bodies a shape query sees: the layer rule both ways, two excluded
// bodies, and (when `joints` is set) none joined to `group_body`.
struct QueryFilter3D {
  uint32_t collision_layer = 0xFFFFFFFFu;
  uint32_t collision_mask = 0xFFFFFFFFu;
  uint32_t exclude_a = 0;  // engine ids; 0 excludes nothing
  uint32_t exclude_b = 0;
  const JointPairs* joints = nullptr;
  uint32_t group_body = 0;

  bool sees_layers(const PhysicsServer3D::BodyRecord& r) const {
    return layers_see_each_other(collision_layer, collision_mask, r.collision_layer, r.collision_mask);
  }
  // The body filter alone (exclusions and joints).
  bool accepts(uint32_t id) const {
    if (id == exclude_a || id == exclude_b) return false;
    return joints == nullptr || !joints->joined(group_body, id);
  }
};

// A convex shape swept along a motion: its support point in direction d is
// the wrapped shape's, plus the motion when motion . d > 0 (the Minkowski
// sum of the shape and the segment it travels). The motion is in the
// shape's own frame.
class MotionShape3D final : public btConvexInternalShape {
 public:
  explicit MotionShape3D(const btConvexShape& inner);
  void set_motion(const btVector3& local_motion) { motion_ = local_motion; }

  btVector3 localGetSupportingVertexWithoutMargin(const btVector3& dir) const override;
  void batchedUnitVectorGetSupportingVertexWithoutMargin(const btVector3* dirs, btVector3* out,
                                                         int count) const override;
  void getAabb(const btTransform& t, btVector3& aabb_min, btVector3& aabb_max) const override;
  btScalar getMargin() const override { return inner_.getMargin(); }
  void setMargin(btScalar) override {}
  void calculateLocalInertia(btScalar, btVector3& inertia) const override { inertia.setZero(); }
  const char* getName() const override { return "MotionShape"; }

 private:
  const btConvexShape& inner_;
  btVector3 motion_{0, 0, 0};
};

// One contact between a probe and a body of the world, the probe's side
// first. `normal` is unit and points from the body towards the probe;
// `distance` is negative when they overlap.
struct ProbeContact3D {
  const btCollisionObject* other = nullptr;
  btVector3 on_probe;
  btVector3 on_other;
  btVector3 normal;
  btScalar distance = 0;
  int probe_entry = 0;  // shape-list entries (0 unless the side is a compound)
  int other_entry = 0;
};

// How a probe meets the world: contacts up to `max_distance` apart, the
// back faces of triangles left out (those whose plane has the probe's
// origin behind it), edge contacts of meshes smoothed when asked.
struct ContactQuery3D {
  btScalar max_distance = 0;
  bool smooth_edges = false;
  size_t capacity = 32;  // stop once this many were found
};

// Contacts of the probe (placed, with its shape set; not in the world) with
// one body.
void probe_contacts(btCollisionWorld& world, btCollisionObject& probe, const btCollisionObject& body,
                    const ContactQuery3D& query, std::vector<ProbeContact3D>& out);
// Contacts of the probe with every body the filter sees, bodies in
// ascending id order.
void probe_world_contacts(btCollisionWorld& world, btCollisionObject& probe, const QueryFilter3D& filter,
                          const ContactQuery3D& query, std::vector<ProbeContact3D>& out);

// The entry of the body's shape list a hit sub-shape belongs to: the
// compound child's entry, 0 when the body's shape is not a compound.
int entry_of_child(const btCollisionObject& body, int child);

// How far `shape` placed at `start` can move by `motion` before it touches
// a body the filter sees: bodies found around the swept box, each bisected
// 4 to 16 times (more for longer motions). `safe` is the largest fraction
// found free, `unsafe` the smallest found touching; the closest body (lower
// id on ties) goes to `hit_object` when given. With skip_initial_overlap a
// body already touched at the start is passed over (and a zero motion
// answers false). True when any bisection saw a collision.
bool cast_motion(btCollisionWorld& world, const btConvexShape& shape, const btTransform& start,
                 const btVector3& motion, const QueryFilter3D& filter, float& safe, float& unsafe,
                 bool skip_initial_overlap, const btCollisionObject** hit_object = nullptr);

// Bisection steps of a motion `length` metres long: log2 of the length in
// millimetres, within [4, 16].
int motion_bisection_steps(float length);

}  // namespace game
