/*
 * Keeps a record for each body and area and mirrors the bodies into Bullet lazily: shape edits
 * only mark a record, and flush builds what is marked, bodies before joints. A step passes on
 * gravity, flushes, hands kinematic targets to Bullet, simulates one tick, reads the dynamic poses
 * back and then recomputes area overlaps. Areas get no Bullet body; their shapes serve as
 * temporary probes. A record holds the pose of the body's own frame while Bullet holds that of its
 * centre of mass, and mass_frame converts between the two.
 */
#include "physics/physics_server_3d.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include "core/json_line.h"
#include "physics/bullet_shapes_3d.h"
#include "physics/bullet_world_3d.h"
#include "platform/log.h"

namespace game {
namespace {

using Motion = PhysicsBodyBackend3D::Motion;

btScalar combined_friction(const btCollisionObject* a, const btCollisionObject* b) {
  return combine_friction(static_cast<float>(a->getFriction()), static_cast<float>(b->getFriction()));
}

btScalar combined_restitution(const btCollisionObject* a, const btCollisionObject* b) {
  return combine_restitution(static_cast<float>(a->getRestitution()), static_cast<float>(b->getRestitution()));
}

using BodyRecord = PhysicsServer3D::BodyRecord;

// The motion the record asks for, where bullet_motion reads what the live body has now;
// apply_rigid_params compares the two. A freeze_mode other than 1 freezes as static, and static
// bodies and areas take the default.
Motion motion_of(const BodyRecord& r) {
  switch (r.kind) {
    case PhysicsServer3D::Kinematic: return Motion::Kinematic;
    case PhysicsServer3D::Rigid:
      if (!r.rigid.freeze) return Motion::Dynamic;
      return r.rigid.freeze_mode == 1 ? Motion::Kinematic : Motion::Static;
    default: return Motion::Static;
  }
}

// Contacts on a mesh's or height field's shared edges take the faces' normal
// (bodies whose shape is one are flagged for it when built).
bool smooth_internal_edges(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                           const btCollisionObjectWrapper* b, int part_b, int index_b) {
  // Bullet expects the mesh side as the first wrapper, with the part and triangle index that
  // belong to it, so b goes before a.
  btAdjustInternalEdgeContacts(cp, b, a, part_b, index_b);
  return true;
}

Motion bullet_motion(const btRigidBody& b) {
  if (b.isStaticObject()) return Motion::Static;
  return b.isKinematicObject() ? Motion::Kinematic : Motion::Dynamic;
}

// Needs ids in ascending order, which holds because create_body appends from a rising counter. An
// absent id changes nothing, so remove_body can try all three lists without looking at the kind.
void erase_sorted(std::vector<uint32_t>& ids, uint32_t id) {
  const auto it = std::lower_bound(ids.begin(), ids.end(), id);
  if (it != ids.end() && *it == id) ids.erase(it);
}

// The area side of an overlap test: the layer rule both ways, and contacts
// that touch or cut (Bullet also reports points a margin apart).
struct AreaContacts : btCollisionWorld::ContactResultCallback {
  const btCollisionObject* probe = nullptr;
  uint32_t layer = 0;
  uint32_t mask = 0;
  std::vector<uint32_t>* hits = nullptr;  // null: any hit is enough
  bool hit = false;

  // contactTest asks this for each candidate, but contactPairTest does not, which is why
  // collect_contacts checks the layers itself before it compares two areas.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const BodyRecord* r = record_of(object);
    return r != nullptr && layers_see_each_other(layer, mask, r->collision_layer, r->collision_mask);
  }

  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                           const btCollisionObjectWrapper* b, int, int) override {
    if (cp.getDistance() > 0) return 0;
    hit = true;
    if (hits) {
      // The probe can arrive on either side, so the hit is whichever object is not the probe. One
      // body may be added several times, once per contact point or shape; collect_contacts removes
      // the repeats.
      const btCollisionObject* other = a->getCollisionObject() == probe ? b->getCollisionObject() : a->getCollisionObject();
      hits->push_back(id_of(other));
    }
    return 0;
  }
};

// Calls `fn` with each convex built shape of an area as a stand-alone object
// at its world pose, until `fn` answers true; true when one did.
template <class Fn>
bool any_area_probe(const BodyRecord& area, Fn&& fn) {
  // Both bounds are needed: between a shape edit and the next flush the two lists can differ in
  // length. After clear_body_shapes, for instance, shapes is empty while built_shapes still holds
  // the old ones.
  for (size_t i = 0; i < area.built_shapes.size() && i < area.shapes.size(); ++i) {
    btCollisionShape* shape = area.built_shapes[i].get();
    if (!shape || !shape->isConvex()) continue;
    btCollisionObject probe;
    probe.setCollisionShape(shape);
    probe.setWorldTransform(to_bullet_transform(area.transform * area.shapes[i].transform));
    if (fn(probe)) return true;
  }
  return false;
}

}  // namespace

float angle_between(const Vec3d& a, const Vec3d& b) {
  // Takes unit vectors. Rounding can push their dot product slightly past 1, where acos would give
  // NaN, hence the clamp.
  return static_cast<float>(std::acos(std::clamp(a.dot(b), -1.0, 1.0)));
}

std::string physics3d_diagnostic_line(std::string_view code, std::string_view detail, std::string_view fix) {
  return JsonLine().str("code", code).str("detail", detail).str("fix", fix).build();
}

PhysicsServer3D::PhysicsServer3D() = default;

PhysicsServer3D::~PhysicsServer3D() {
  // Constraints point at the bodies: they go first.
  for (auto& [id, j] : joints_) release_constraint(j);
  if (!bullet_) return;
  for (auto& [id, r] : bodies_) {
    if (!r.bullet_body) continue;
    // The Bullet world is a member and is destroyed only after this destructor body, so each body
    // must leave it before being deleted, or the world would still list a dead pointer.
    bullet_->world.removeRigidBody(r.bullet_body);
    delete r.bullet_body;
    r.bullet_body = nullptr;
  }
}

void PhysicsServer3DDeleter::operator()(PhysicsServer3D* world) const { destroy_physics_server_3d(world); }

PhysicsServer3DPtr make_physics_server_3d() { return PhysicsServer3DPtr(new PhysicsServer3D()); }

void destroy_physics_server_3d(PhysicsServer3D* world) { delete world; }

void PhysicsServer3D::ensure_system() {
  if (bullet_) return;
  bullet_ = std::make_unique<Bullet>();
  bullet_->filter.joints = &joint_pairs_;
  bullet_->world.getPairCache()->setOverlapFilterCallback(&bullet_->filter);
  // step may have stored a gravity while there was no Bullet world; it takes effect here.
  bullet_->world.setGravity(to_bullet(gravity_));
  // Bullet's combiners are process-wide; every world uses the same two.
  gCalculateCombinedFrictionCallback = combined_friction;
  gCalculateCombinedRestitutionCallback = combined_restitution;
  gContactAddedCallback = smooth_internal_edges;
}

void PhysicsServer3D::release_system_if_empty() {
  // A joint record outlives its bodies (both sides the world): the world
  // stays until it goes too.
  if (!bullet_ || !bodies_.empty() || !joints_.empty()) return;
  // Gravity and the id counters survive this, so a world built later does not hand out the ids of
  // earlier bodies or joints.
  bullet_.reset();
  joint_pairs_.clear();
  dirty_ = false;
}

PhysicsServer3D::BodyRecord* PhysicsServer3D::record(uint32_t id) {
  const auto it = bodies_.find(id);
  return it == bodies_.end() ? nullptr : &it->second;
}

const PhysicsServer3D::BodyRecord* PhysicsServer3D::record(uint32_t id) const {
  const auto it = bodies_.find(id);
  return it == bodies_.end() ? nullptr : &it->second;
}

const PhysicsServer3D::BodyRecord* PhysicsServer3D::find_body(uint32_t id) const { return record(id); }

// Makes only the record. The Bullet body appears at a flush once the record has a shape that can
// be built, so callers must expect bullet_body to be null until then.
uint32_t PhysicsServer3D::create_body(uint8_t kind) {
  ensure_system();
  const uint32_t id = next_body_id_++;
  BodyRecord& r = bodies_[id];
  r.kind = kind;
  if (kind == Kinematic) kinematic_ids_.push_back(id);
  if (kind == Area) area_ids_.push_back(id);
  if (kind == Rigid) rigid_ids_.push_back(id);
  return id;
}

void PhysicsServer3D::remove_body(uint32_t id) {
  const auto it = bodies_.find(id);
  if (it == bodies_.end()) return;
  // Must run before detach_joints: it copies the last simulated pose into the record, and
  // detach_joints uses that pose to anchor the remaining side in world space.
  destroy_bullet_body(it->second);
  detach_joints(id, it->second);
  erase_sorted(kinematic_ids_, id);
  erase_sorted(area_ids_, id);
  erase_sorted(rigid_ids_, id);
  bodies_.erase(it);
  release_system_if_empty();
}

bool PhysicsServer3D::add_body_shape(uint32_t id, const BodyShape3D& shape, const Transform3D& local) {
  BodyRecord* r = record(id);
  if (!r) return false;
  // Bullet gives triangle meshes and height fields no usable inertia for a dynamic body, and the
  // area probes skip shapes that are not convex.
  if (shape.is_concave() && (r->kind == Rigid || r->kind == Area)) return false;
  const bool payload_missing = (shape.kind == BodyShape3D::Convex && !shape.convex) ||
                               (shape.kind == BodyShape3D::Trimesh && !shape.trimesh) ||
                               (shape.kind == BodyShape3D::Heightfield && !shape.heightfield);
  if (payload_missing) return false;
  // Orthonormalising drops scale and shear from the local basis, leaving the rigid transform that
  // Bullet works with.
  r->shapes.push_back({shape, {local.basis.orthonormalized(), local.origin}});
  r->needs_rebuild = true;
  dirty_ = true;
  return true;
}

void PhysicsServer3D::clear_body_shapes(uint32_t id) {
  BodyRecord* r = record(id);
  if (!r) return;
  r->shapes.clear();
  r->needs_rebuild = true;
  dirty_ = true;
}

int PhysicsServer3D::body_shape_count(uint32_t id) const {
  const BodyRecord* r = record(id);
  return r ? static_cast<int>(r->shapes.size()) : 0;
}

const BodyShapeEntry3D* PhysicsServer3D::body_shape(uint32_t id, int index) const {
  const BodyRecord* r = record(id);
  if (!r || index < 0 || index >= static_cast<int>(r->shapes.size())) return nullptr;
  return &r->shapes[static_cast<size_t>(index)];
}

void PhysicsServer3D::set_body_node(uint32_t id, Node* node) {
  if (BodyRecord* r = record(id)) r->owner = node;
}

Node* PhysicsServer3D::body_node(uint32_t id) const {
  const BodyRecord* r = record(id);
  return r ? r->owner : nullptr;
}

Transform3D PhysicsServer3D::body_transform(uint32_t id) const {
  const BodyRecord* r = record(id);
  return r ? r->transform : Transform3D{};
}

// Needs a live Bullet body. With also_previous the pose is a jump: start and end of the motion
// agree, so no velocity comes of it. Without it Bullet keeps the old start pose and can still see
// a move between the two.
void PhysicsServer3D::place_bullet_body(BodyRecord& r, const Transform3D& t, bool also_previous) {
  btRigidBody* b = r.bullet_body;
  const btTransform pose = to_bullet_transform(t * r.mass_frame);
  b->setWorldTransform(pose);
  if (also_previous) b->setInterpolationWorldTransform(pose);
  // Overlap tests between steps read the broad phase.
  bullet_->world.updateSingleAabb(b);
}

void PhysicsServer3D::wake(BodyRecord& r) {
  btRigidBody* b = r.bullet_body;
  // Forced, because setActivationState leaves a body that is in DISABLE_DEACTIVATION as it is.
  // Resetting the timer gives the body its full waiting time before it may sleep again.
  b->forceActivationState(r.rigid.can_sleep ? ACTIVE_TAG : DISABLE_DEACTIVATION);
  b->setDeactivationTime(0);
}

bool PhysicsServer3D::moves_dynamically(const BodyRecord& r) const { return r.kind == Rigid && !r.rigid.freeze; }

void PhysicsServer3D::set_body_transform(uint32_t id, const Transform3D& t) {
  BodyRecord* r = record(id);
  // The pose read back from Bullet may not survive orthonormalising bit for
  // bit: handing it back unchanged must still cost nothing.
  if (!r || t == r->transform) return;
  const Transform3D pose{t.basis.orthonormalized(), t.origin};
  // Compared a second time because a pose that differed only in scale is equal once
  // orthonormalised.
  if (pose == r->transform) return;
  r->transform = pose;
  if (r->bullet_body) {
    const Motion m = motion_of(*r);
    if (m == Motion::Kinematic) {
      // The step moves it there from the applied pose.
      place_bullet_body(*r, pose, false);
      // applied_transform is left behind here: step finds the pending move by comparing it with
      // transform.
      return;
    }
    place_bullet_body(*r, pose, true);
    if (m == Motion::Dynamic) wake(*r);
  }
  r->applied_transform = pose;
}

void PhysicsServer3D::refilter(BodyRecord& r) {
  // Out of the broad phase and back: its cached pairs go, and its overlaps
  // are found anew under the new rule (a resting pair would not be found
  // again by cleaning alone).
  bullet_->world.removeRigidBody(r.bullet_body);
  bullet_->world.addRigidBody(r.bullet_body);
}

void PhysicsServer3D::set_body_layers(uint32_t id, uint32_t collision_layer, uint32_t collision_mask) {
  BodyRecord* r = record(id);
  // Leaving early on unchanged layers matters, since refilter takes the body out of the world and
  // throws away its cached pairs.
  if (!r || (r->collision_layer == collision_layer && r->collision_mask == collision_mask)) return;
  r->collision_layer = collision_layer;
  r->collision_mask = collision_mask;
  if (r->bullet_body) refilter(*r);
}

std::pair<uint32_t, uint32_t> PhysicsServer3D::body_layers(uint32_t id) const {
  const BodyRecord* r = record(id);
  return r ? std::pair{r->collision_layer, r->collision_mask} : std::pair{1u, 1u};
}

void PhysicsServer3D::set_body_friction(uint32_t id, float friction) {
  BodyRecord* r = record(id);
  if (!r) return;
  r->friction = friction > 0.0f ? friction : 0.0f;  // NaN too becomes 0
  if (r->bullet_body) r->bullet_body->setFriction(r->friction);
}

void PhysicsServer3D::set_body_bounce(uint32_t id, float bounce) {
  BodyRecord* r = record(id);
  if (!r) return;
  // NaN fails the comparison and becomes 0; 1.8 becomes 1.
  r->bounce = bounce > 0.0f ? std::min(bounce, 1.0f) : 0.0f;
  if (r->bullet_body) r->bullet_body->setRestitution(r->bounce);
}

void PhysicsServer3D::set_body_dynamics(uint32_t id, const RigidBodyParams3D& params) {
  BodyRecord* r = record(id);
  if (!r || r->kind != Rigid) return;
  r->rigid = params;
  apply_rigid_params(*r);
}

void PhysicsServer3D::set_body_velocity(uint32_t id, const Vec3d& v, bool angular) {
  BodyRecord* r = record(id);
  if (!r || r->kind != Rigid) return;
  (angular ? r->angular_velocity : r->linear_velocity) = v;
  // Without a Bullet body, or while frozen, the value stays in the record, and rebuild_body hands
  // it to the next body built as dynamic.
  if (!r->bullet_body || r->rigid.freeze) return;
  if (angular) {
    r->bullet_body->setAngularVelocity(to_bullet(v));
  } else {
    r->bullet_body->setLinearVelocity(to_bullet(v));
  }
  wake(*r);
}

Vec3d PhysicsServer3D::body_velocity(uint32_t id, bool angular) const {
  const BodyRecord* r = record(id);
  if (!r) return {};
  // The live body is read first because steps do not write velocities back to the record; its copy
  // is refreshed only by set_body_velocity and when the Bullet body is destroyed.
  if (r->bullet_body) {
    return from_bullet(angular ? r->bullet_body->getAngularVelocity() : r->bullet_body->getLinearVelocity());
  }
  if (r->kind != Rigid) return {};
  return angular ? r->angular_velocity : r->linear_velocity;
}

Vec3d PhysicsServer3D::body_point_velocity(uint32_t id, const Vec3d& point) const {
  const BodyRecord* r = record(id);
  if (!r || !r->bullet_body || bullet_motion(*r->bullet_body) == Motion::Static) return {};
  const btRigidBody* b = r->bullet_body;
  // Bullet wants the offset from the centre of mass in world axes and returns linear velocity plus
  // spin cross offset. A body that spins at 2 rad/s about y without travelling gives (0, 0, -2) at
  // offset (1, 0, 0).
  return from_bullet(b->getVelocityInLocalPoint(to_bullet(point) - b->getCenterOfMassPosition()));
}

// Returns null unless the id is an unfrozen rigid body with a Bullet body. The flush lets an
// impulse given right after add_body_shape find its body; the record pointer taken before it stays
// valid because flush neither adds nor removes records.
PhysicsServer3D::BodyRecord* PhysicsServer3D::moving_rigid(uint32_t id) {
  BodyRecord* r = record(id);
  if (!r || r->kind != Rigid) return nullptr;
  flush();
  return r->bullet_body && !r->rigid.freeze ? r : nullptr;
}

void PhysicsServer3D::apply_body_impulse(uint32_t id, const Vec3d& impulse, const Vec3d& offset) {
  BodyRecord* r = moving_rigid(id);
  if (!r) return;
  btRigidBody* b = r->bullet_body;
  // The offset counts from the body's origin, but Bullet wants the arm from the centre of mass.
  // With origin (0, 1, 0), offset (1, 0, 0) and centre (0.5, 1, 0) the arm is (0.5, 0, 0).
  b->applyImpulse(to_bullet(impulse), to_bullet(r->transform.origin + offset) - b->getCenterOfMassPosition());
  wake(*r);
}

void PhysicsServer3D::apply_body_torque_impulse(uint32_t id, const Vec3d& impulse) {
  BodyRecord* r = moving_rigid(id);
  if (!r) return;
  r->bullet_body->applyTorqueImpulse(to_bullet(impulse));
  wake(*r);
}

void PhysicsServer3D::set_body_sleeping(uint32_t id, bool sleeping) {
  BodyRecord* r = moving_rigid(id);
  if (!r) return;
  if (!sleeping) {
    wake(*r);
    return;
  }
  // A body put to sleep stops, as one that fell asleep by itself.
  btRigidBody* b = r->bullet_body;
  b->setLinearVelocity(btVector3(0, 0, 0));
  b->setAngularVelocity(btVector3(0, 0, 0));
  b->forceActivationState(ISLAND_SLEEPING);
}

bool PhysicsServer3D::is_body_sleeping(uint32_t id) const {
  const BodyRecord* r = record(id);
  if (!r || !r->bullet_body) return false;
  // A static body never simulates: it counts as asleep.
  return bullet_motion(*r->bullet_body) == Motion::Static || !r->bullet_body->isActive();
}

PhysicsBodyBackend3D PhysicsServer3D::body_backend(uint32_t id) const {
  PhysicsBodyBackend3D out;
  const BodyRecord* r = record(id);
  if (!r || !r->bullet_body) return out;
  out.motion = bullet_motion(*r->bullet_body);
  if (r->combined_shape && r->combined_shape->isCompound()) {
    out.compound_children = static_cast<const btCompoundShape*>(r->combined_shape.get())->getNumChildShapes();
  }
  return out;
}

void PhysicsServer3D::flush() {
  if (!dirty_ || !bullet_) return;
  for (auto& [id, r] : bodies_) {
    if (r.needs_rebuild) rebuild_body(id, r);
  }
  // Joints after every body, so both sides have their new Bullet bodies.
  for (auto& [id, j] : joints_) {
    if (j.pending) build_joint(j);
  }
  // Cleared last, because rebuild_body raises the flag again through drop_joint_constraints when
  // the body has joints.
  dirty_ = false;
}

void PhysicsServer3D::build_combined_shape(BodyRecord& r) {
  std::vector<size_t> built;
  for (size_t i = 0; i < r.built_shapes.size(); ++i) {
    // A null slot is a shape without a Bullet counterpart. It stays in the list so that indices
    // still match r.shapes.
    if (r.built_shapes[i]) built.push_back(i);
  }
  if (built.empty()) return;
  const bool rigid = r.kind == Rigid;
  // A lone shape without a local offset needs no compound, and mass_frame stays the identity.
  if (built.size() == 1 && r.shapes[built[0]].transform == Transform3D{}) {
    r.combined_shape = r.built_shapes[built[0]];
    btVector3 inertia(0, 0, 0);
    // Computed for mass 1. configure_motion multiplies by the real mass, so a new mass needs no
    // rebuild: a unit inertia of 0.4 at mass 5 becomes 2.
    if (rigid) r.combined_shape->calculateLocalInertia(1.0, inertia);
    r.unit_inertia = from_bullet(inertia);
    return;
  }
  auto compound = std::make_shared<btCompoundShape>(true, static_cast<int>(built.size()));
  for (size_t i : built) {
    compound->addChildShape(to_bullet_transform(r.shapes[i].transform), r.built_shapes[i].get());
    // Maps a compound child back to its shape entry. If the middle one of three shapes was not
    // built, the list is 0, 2.
    r.compound_entries.push_back(static_cast<int>(i));
  }
  if (rigid) {
    // Mass shared by volume; Bullet's body frame becomes the centre of mass
    // on the principal axes, and the children move to stay where they were.
    double total = 0.0;
    for (size_t i : built) total += shape_volume_3d(r.shapes[i].shape);
    std::vector<btScalar> masses;
    for (size_t i : built) {
      // Volumes 3 and 1 give masses 0.75 and 0.25. When no shape has volume, each gets an equal
      // share, which avoids dividing by zero. The shares add up to 1, so the resulting inertia is
      // again for unit mass.
      masses.push_back(total > 0.0 ? shape_volume_3d(r.shapes[i].shape) / total : 1.0 / static_cast<double>(built.size()));
    }
    btTransform principal;
    btVector3 inertia;
    compound->calculatePrincipalAxisTransform(masses.data(), principal, inertia);
    const btTransform to_child = principal.inverse();
    const int n = compound->getNumChildShapes();
    for (int k = 0; k < n; ++k) {
      // The last argument makes Bullet recompute the compound's bounds, which is needed only once,
      // after the final child has moved.
      compound->updateChildTransform(k, to_child * compound->getChildTransform(k), k + 1 == n);
    }
    r.mass_frame = from_bullet_transform(principal);
    r.unit_inertia = from_bullet(inertia);
  }
  r.combined_shape = compound;
}

void PhysicsServer3D::rebuild_body(uint32_t id, BodyRecord& r) {
  r.needs_rebuild = false;
  // Its joints are rebuilt against the new Bullet body (also a first one).
  drop_joint_constraints(r);
  // The old Bullet body goes before the shapes it points at.
  if (r.kind != Area) destroy_bullet_body(r);
  r.built_shapes.clear();
  r.combined_shape.reset();
  r.compound_entries.clear();
  r.mass_frame = {};
  r.unit_inertia = {};
  const bool rigid = r.kind == Rigid;
  for (const BodyShapeEntry3D& entry : r.shapes) r.built_shapes.push_back(to_bullet_shape(entry.shape, rigid));
  if (r.kind == Area) return;  // areas keep their shapes for the overlap tests only
  build_combined_shape(r);
  if (!r.combined_shape) return;
  // Past the limit the record stays without a Bullet body. needs_rebuild is already false, so
  // another attempt comes only after a further shape edit.
  if (bullet_body_count_ >= kMaxBodies) {
    const std::string line = physics3d_diagnostic_line(
        "physics3d.body.limit",
        "Jolt refused a body: the world holds " + std::to_string(kMaxBodies) + " bodies at most",
        "remove bodies or raise kMaxBodies (physics_server_3d)");
    platform::log(platform::LogCategory::Application, platform::LogPriority::Error, "%s", line.c_str());
    return;
  }
  // Mass 0 only holds the place until configure_motion sets the real values. There is no motion
  // state, so poses are written to and read from the body directly.
  btRigidBody::btRigidBodyConstructionInfo info(0.0, nullptr, r.combined_shape.get());
  info.m_startWorldTransform = to_bullet_transform(r.transform * r.mass_frame);
  info.m_friction = r.friction;
  info.m_restitution = r.bounce;
  auto* b = new btRigidBody(info);
  // Bullet keeps the record's address, so a record must not move in memory while its body lives.
  b->setUserPointer(&r);
  b->setUserIndex(static_cast<int>(id));
  const int type = r.combined_shape->getShapeType();
  if (type == TRIANGLE_MESH_SHAPE_PROXYTYPE || type == TERRAIN_SHAPE_PROXYTYPE) {
    // Bullet calls the contact-added callback only for pairs in which an object carries this flag;
    // without it smooth_internal_edges would not run.
    b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  }
  r.bullet_body = b;
  ++bullet_body_count_;
  // Has to precede addRigidBody, which reads the static flag to choose its lists and gives the
  // world's gravity to a dynamic body not yet marked as carrying its own.
  configure_motion(r, true);
  bullet_->world.addRigidBody(b);
  // Restores the velocities that destroy_bullet_body saved, so changing the shapes of a moving
  // body does not stop it.
  if (motion_of(r) == Motion::Dynamic) {
    b->setLinearVelocity(to_bullet(r.linear_velocity));
    b->setAngularVelocity(to_bullet(r.angular_velocity));
  }
  r.applied_transform = r.transform;
}

void PhysicsServer3D::destroy_bullet_body(BodyRecord& r) {
  if (!r.bullet_body || !bullet_) return;
  drop_joint_constraints(r);
  btRigidBody* b = r.bullet_body;
  // Only here is the simulation ahead of the record. The pose read is that of the centre of mass,
  // and the inverse mass_frame turns it back into the body's own. rebuild_body must therefore call
  // this before it resets mass_frame.
  if (moves_dynamically(r)) {
    r.linear_velocity = from_bullet(b->getLinearVelocity());
    r.angular_velocity = from_bullet(b->getAngularVelocity());
    r.transform = from_bullet_transform(b->getWorldTransform()) * r.mass_frame.affine_inverse();
  }
  bullet_->world.removeRigidBody(b);
  delete b;
  r.bullet_body = nullptr;
  --bullet_body_count_;
}

void PhysicsServer3D::configure_motion(BodyRecord& r, bool motion_changed) {
  btRigidBody* b = r.bullet_body;
  const Motion m = motion_of(r);
  const bool dynamic = m == Motion::Dynamic;
  if (dynamic) {
    const double mass = r.rigid.mass;
    b->setMassProps(mass, to_bullet(r.unit_inertia * mass));
  } else {
    b->setMassProps(0.0, btVector3(0, 0, 0));
  }
  // Comes after setMassProps, which marks a body of zero mass as static; a kinematic body has to
  // lose that mark again.
  int flags = b->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  if (m == Motion::Static) flags |= btCollisionObject::CF_STATIC_OBJECT;
  if (m == Motion::Kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  b->setCollisionFlags(flags);
  // Each body carries its own gravity (the world's times its scale).
  b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  // setMassProps changes the local inertia; the world-space tensor has to be brought up to date
  // with it.
  b->updateInertiaTensor();
  if (dynamic) {
    // Bits 0 to 2 lock movement along x, y and z, bits 3 to 5 turning about them. A value of 5
    // gives the linear factor (0, 1, 0). All six set (63) is treated as no lock at all.
    const uint8_t locks = (r.rigid.lock_bits & 63) == 63 ? 0 : r.rigid.lock_bits;
    auto free_axis = [locks](int bit) { return (locks & (1 << bit)) ? 0.0 : 1.0; };
    b->setLinearFactor(btVector3(free_axis(0), free_axis(1), free_axis(2)));
    b->setAngularFactor(btVector3(free_axis(3), free_axis(4), free_axis(5)));
    b->setDamping(bullet_damping_factor(static_cast<double>(default_linear_damp_) + r.rigid.linear_damp),
                  bullet_damping_factor(static_cast<double>(default_angular_damp_) + r.rigid.angular_damp));
    // Bullet stores gravity as a force, so the mass must already be set. The flag set above keeps
    // the world from replacing this value.
    b->setGravity(to_bullet(gravity_ * static_cast<double>(r.rigid.gravity_scale)));
    if (!r.rigid.can_sleep) {
      b->forceActivationState(DISABLE_DEACTIVATION);
    } else if (b->getActivationState() == DISABLE_DEACTIVATION) {
      // Lifts only the ban on sleeping; a body that is asleep stays asleep.
      b->forceActivationState(ACTIVE_TAG);
    }
    return;
  }
  b->setLinearFactor(btVector3(1, 1, 1));
  b->setAngularFactor(btVector3(1, 1, 1));
  b->setDamping(0.0, 0.0);
  b->setGravity(btVector3(0, 0, 0));
  // The rest is for a body that has just become static or kinematic: it loses its old velocity,
  // and its previous pose is set to the current one so that the next step sees no leftover move.
  if (!motion_changed) return;
  b->setLinearVelocity(btVector3(0, 0, 0));
  b->setAngularVelocity(btVector3(0, 0, 0));
  b->setInterpolationWorldTransform(b->getWorldTransform());
  b->setInterpolationLinearVelocity(btVector3(0, 0, 0));
  b->setInterpolationAngularVelocity(btVector3(0, 0, 0));
  b->forceActivationState(ACTIVE_TAG);
}

void PhysicsServer3D::apply_rigid_params(BodyRecord& r) {
  btRigidBody* b = r.bullet_body;
  if (!b) return;
  const Motion m = motion_of(r);
  if (bullet_motion(*b) == m) {
    // With the motion type unchanged, the new values are set in place and the body keeps its
    // contacts.
    configure_motion(r, false);
    return;
  }
  // Bullet keeps static and moving bodies in different lists: out and back in.
  bullet_->world.removeRigidBody(b);
  configure_motion(r, true);
  bullet_->world.addRigidBody(b);
  r.applied_transform = r.transform;
  if (m == Motion::Dynamic) wake(r);
}

void PhysicsServer3D::set_default_damping(float linear, float angular) {
  default_linear_damp_ = linear;
  default_angular_damp_ = angular;
  // at() finds every id because create_body and remove_body change the list and the map together.
  for (uint32_t id : rigid_ids_) apply_rigid_params(bodies_.at(id));
}

void PhysicsServer3D::step(float dt, const Vec3d& gravity) {
  const auto started = std::chrono::steady_clock::now();
  if (!(gravity == gravity_)) {
    gravity_ = gravity;
    if (bullet_) {
      bullet_->world.setGravity(to_bullet(gravity_));
      for (uint32_t id : rigid_ids_) {
        BodyRecord& r = bodies_.at(id);
        // Frozen bodies are skipped; they get the current gravity from configure_motion once
        // unfrozen.
        if (r.bullet_body && moves_dynamically(r)) {
          r.bullet_body->setGravity(to_bullet(gravity_ * static_cast<double>(r.rigid.gravity_scale)));
        }
      }
    }
  }
  // The negated test also catches NaN. Overlaps are still refreshed, but nothing is flushed and
  // the step counters stand still.
  if (!bullet_ || !(dt > 0.0f)) {
    collect_contacts();
    return;
  }
  flush();

  // Kinematic moves: from the applied pose to the target over the tick, so
  // Bullet gives the body the velocity that reaches it and pushes what it meets.
  std::vector<BodyRecord*> moved;
  auto start_move = [&](uint32_t id) {
    BodyRecord& r = bodies_.at(id);
    if (!r.bullet_body || motion_of(r) != Motion::Kinematic) return;
    btRigidBody* b = r.bullet_body;
    // Zeroed first, so that a kinematic body that has reached its target does not keep pushing
    // with the last tick's velocity.
    b->setLinearVelocity(btVector3(0, 0, 0));
    b->setAngularVelocity(btVector3(0, 0, 0));
    if (r.transform == r.applied_transform) return;
    // Bullet takes a kinematic body's velocity from its move only while it
    // is awake, and an awake one wakes what rests on it.
    b->forceActivationState(ACTIVE_TAG);
    b->setDeactivationTime(0);
    // Bullet derives the velocity from the interpolation pose to the world pose over dt: a move of
    // 0.1 in a tick of 0.02 s gives 5 units per second.
    b->setInterpolationWorldTransform(to_bullet_transform(r.applied_transform * r.mass_frame));
    b->setWorldTransform(to_bullet_transform(r.transform * r.mass_frame));
    moved.push_back(&r);
  };
  for (uint32_t id : kinematic_ids_) start_move(id);
  // Catches rigid bodies frozen as kinematic; start_move returns at once for the others.
  for (uint32_t id : rigid_ids_) start_move(id);

  // With 0 substeps Bullet advances by exactly one step of dt and keeps no time accumulator of its
  // own.
  bullet_->world.stepSimulation(dt, 0);

  for (BodyRecord* r : moved) {
    // Setting the start pose to the end pose completes the move; otherwise the next tick would see
    // the same distance again.
    place_bullet_body(*r, r->transform, true);
    r->applied_transform = r->transform;
  }
  for (uint32_t id : rigid_ids_) {
    BodyRecord& r = bodies_.at(id);
    if (!r.bullet_body || r.rigid.freeze) continue;
    r.transform = from_bullet_transform(r.bullet_body->getWorldTransform());
    // Skipped for an identity mass_frame, so a simple body keeps Bullet's pose without further
    // rounding.
    if (!(r.mass_frame == Transform3D{})) r.transform = r.transform * r.mass_frame.affine_inverse();
    r.applied_transform = r.transform;
  }
  // Has to follow the read-back, because area overlaps are to reflect where this tick left the
  // bodies.
  collect_contacts();

  ++step_count_;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  last_step_ms_ = ms;
  ++timed_steps_;
  total_step_ms_ += ms;
  max_step_ms_ = std::max(max_step_ms_, ms);
}

void PhysicsServer3D::collect_contacts() {
  for (uint32_t id : area_ids_) {
    BodyRecord& area = bodies_.at(id);
    area.overlapping_bodies.clear();
    if (!bullet_) continue;
    any_area_probe(area, [&](btCollisionObject& probe) {
      AreaContacts contacts;
      contacts.probe = &probe;
      contacts.layer = area.collision_layer;
      contacts.mask = area.collision_mask;
      contacts.hits = &area.overlapping_bodies;
      bullet_->world.contactTest(&probe, contacts);
      // Answering false keeps any_area_probe going, so every convex shape of the area adds its
      // hits.
      return false;
    });
    std::vector<uint32_t>& hits = area.overlapping_bodies;
    // Sorting comes first because unique removes only neighbouring repeats: 7, 3, 7 becomes 3, 7.
    std::sort(hits.begin(), hits.end());
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
  }
  // Every list is emptied before the pair loop, since a hit writes to both areas; clearing inside
  // the loop would lose earlier finds.
  for (uint32_t id : area_ids_) bodies_.at(id).overlapping_areas.clear();
  if (!bullet_ || area_ids_.size() < 2) return;
  // Each area's world box first: the exact test runs only where boxes meet,
  // so many areas apart cost a box check a pair.
  std::vector<std::pair<btVector3, btVector3>> boxes(area_ids_.size());
  std::vector<char> has_box(area_ids_.size(), 0);
  for (size_t i = 0; i < area_ids_.size(); ++i) {
    const BodyRecord& a = bodies_.at(area_ids_[i]);
    for (size_t k = 0; k < a.built_shapes.size() && k < a.shapes.size(); ++k) {
      const btCollisionShape* shape = a.built_shapes[k].get();
      if (!shape || !shape->isConvex()) continue;
      btVector3 lo;
      btVector3 hi;
      shape->getAabb(to_bullet_transform(a.transform * a.shapes[k].transform), lo, hi);
      // The first convex shape sets the box and later ones widen it. An area without one keeps
      // has_box at 0 and is left out of the pair loop.
      if (!has_box[i]) {
        boxes[i] = {lo, hi};
        has_box[i] = 1;
      } else {
        boxes[i].first.setMin(lo);
        boxes[i].second.setMax(hi);
      }
    }
  }
  for (size_t i = 0; i < area_ids_.size(); ++i) {
    if (!has_box[i]) continue;
    BodyRecord& a = bodies_.at(area_ids_[i]);
    // Starting at i + 1 tests each pair once. As area_ids_ is ascending, both overlap lists come
    // out ascending too, without a sort.
    for (size_t j = i + 1; j < area_ids_.size(); ++j) {
      if (!has_box[j] || !TestAabbAgainstAabb2(boxes[i].first, boxes[i].second, boxes[j].first, boxes[j].second)) {
        continue;
      }
      BodyRecord& b = bodies_.at(area_ids_[j]);
      if (!layers_see_each_other(a.collision_layer, a.collision_mask, b.collision_layer, b.collision_mask)) continue;
      if (!areas_overlap(a, b)) continue;
      a.overlapping_areas.push_back(area_ids_[j]);
      b.overlapping_areas.push_back(area_ids_[i]);
    }
  }
}

// Tries each convex shape of a against those of b and stops at the first contact. hits stays null
// because the caller needs only yes or no. Layers are not looked at here.
bool PhysicsServer3D::areas_overlap(const BodyRecord& a, const BodyRecord& b) const {
  return any_area_probe(a, [&](btCollisionObject& pa) {
    return any_area_probe(b, [&](btCollisionObject& pb) {
      AreaContacts any;
      any.probe = &pa;
      bullet_->world.contactPairTest(&pa, &pb, any);
      return any.hit;
    });
  });
}

const std::vector<uint32_t>& PhysicsServer3D::area_overlapping_bodies(uint32_t id) const {
  const BodyRecord* r = record(id);
  // An unknown id or a body that is no area gets a shared list. For an area the reference is to
  // the record's own list, which the next collect_contacts rewrites and remove_body destroys.
  return r && r->kind == Area ? r->overlapping_bodies : no_ids_;
}

const std::vector<uint32_t>& PhysicsServer3D::area_overlapping_areas(uint32_t id) const {
  const BodyRecord* r = record(id);
  return r && r->kind == Area ? r->overlapping_areas : no_ids_;
}

}  // namespace game
