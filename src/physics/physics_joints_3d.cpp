// Hinge and slider joints of the 3D world: records kept by the world, built
// into Bullet constraints lazily at flush and again whenever a side's Bullet
// body is rebuilt.
#include <btBulletDynamicsCommon.h>

#include "physics/bullet_shapes_3d.h"
#include "physics/bullet_world_3d.h"
#include "physics/physics_server_3d.h"

namespace game {

uint32_t PhysicsServer3D::create_hinge_joint(uint32_t body_a, uint32_t body_b, const Transform3D& frame,
                                             const HingeParams3D& params) {
  ensure_system();
  JointRecord j;
  j.kind = Hinge;
  j.body_a = body_a;
  j.body_b = body_b;
  j.hinge_use_limit = params.use_limit;
  j.hinge_lower = params.lower;
  j.hinge_upper = params.upper;
  const uint32_t id = insert_joint(std::move(j), frame);
  release_system_if_empty();
  return id;
}

uint32_t PhysicsServer3D::create_slider_joint(uint32_t body_a, uint32_t body_b, const Transform3D& frame,
                                              const SliderParams3D& params) {
  ensure_system();
  JointRecord j;
  j.kind = Slider;
  j.body_a = body_a;
  j.body_b = body_b;
  j.slider_lower = params.lower;
  j.slider_upper = params.upper;
  const uint32_t id = insert_joint(std::move(j), frame);
  release_system_if_empty();
  return id;
}

uint32_t PhysicsServer3D::insert_joint(JointRecord joint, const Transform3D& frame) {
  BodyRecord* a = joint.body_a != 0 ? record(joint.body_a) : nullptr;
  BodyRecord* b = joint.body_b != 0 ? record(joint.body_b) : nullptr;
  if ((joint.body_a != 0 && !a) || (joint.body_b != 0 && !b)) return 0;
  if (!a && !b) return 0;
  if (joint.body_a == joint.body_b) return 0;
  const Transform3D world{frame.basis.orthonormalized(), frame.origin};
  // Each side keeps the anchor fixed in its own body from now on.
  joint.frame_a = a ? a->transform.affine_inverse() * world : world;
  joint.frame_b = b ? b->transform.affine_inverse() * world : world;
  joint.constraint = nullptr;
  joint.pending = true;
  const uint32_t id = next_joint_id_++;
  if (a) a->joints.push_back(id);
  if (b) b->joints.push_back(id);
  if (a && b) {
    const bool was_joined = joint_pairs_.joined(joint.body_a, joint.body_b);
    joint_pairs_.add(joint.body_a, joint.body_b);
    if (!was_joined) refilter_pair(*a, *b);
  }
  joints_.emplace(id, std::move(joint));
  dirty_ = true;
  return id;
}

void PhysicsServer3D::refilter_pair(BodyRecord& a, BodyRecord& b) {
  // Bullet asks the pair filter only when a pair first appears: two bodies
  // that already touch (or already overlap unpaired) are looked at again by
  // taking one of them through the broad phase, the moving one when it can.
  const bool b_first = b.bullet_body && (b.kind != Static || !a.bullet_body);
  if (BodyRecord& r = b_first ? b : a; r.bullet_body) refilter(r);
}

void PhysicsServer3D::release_constraint(JointRecord& j) {
  if (!j.constraint) return;
  if (bullet_) bullet_->world.removeConstraint(j.constraint);
  delete j.constraint;
  j.constraint = nullptr;
}

void PhysicsServer3D::remove_joint(uint32_t id) {
  const auto it = joints_.find(id);
  if (it == joints_.end()) return;
  JointRecord& j = it->second;
  release_constraint(j);
  for (uint32_t body : {j.body_a, j.body_b}) {
    if (BodyRecord* r = body != 0 ? record(body) : nullptr) std::erase(r->joints, id);
  }
  if (j.body_a != 0 && j.body_b != 0) {
    joint_pairs_.remove(j.body_a, j.body_b);
    BodyRecord* a = record(j.body_a);
    BodyRecord* b = record(j.body_b);
    if (a && b && !joint_pairs_.joined(j.body_a, j.body_b)) refilter_pair(*a, *b);
  }
  joints_.erase(it);
  release_system_if_empty();
}

const PhysicsServer3D::JointRecord* PhysicsServer3D::find_joint(uint32_t id) const {
  const auto it = joints_.find(id);
  return it == joints_.end() ? nullptr : &it->second;
}

void PhysicsServer3D::drop_joint_constraints(BodyRecord& r) {
  for (uint32_t id : r.joints) {
    const auto it = joints_.find(id);
    if (it == joints_.end()) continue;
    release_constraint(it->second);
    it->second.pending = true;
    dirty_ = true;
  }
}

void PhysicsServer3D::detach_joints(uint32_t id, BodyRecord& r) {
  for (uint32_t joint_id : r.joints) {
    const auto it = joints_.find(joint_id);
    if (it == joints_.end()) continue;
    JointRecord& j = it->second;
    release_constraint(j);
    if (j.body_a != 0 && j.body_b != 0) joint_pairs_.remove(j.body_a, j.body_b);
    // The removed side becomes the world: its frame moves to world space with
    // the body's last pose, so the joint stays anchored where the body was.
    if (j.body_a == id) {
      j.frame_a = r.transform * j.frame_a;
      j.body_a = 0;
    }
    if (j.body_b == id) {
      j.frame_b = r.transform * j.frame_b;
      j.body_b = 0;
    }
    j.pending = false;
  }
  r.joints.clear();
}

void PhysicsServer3D::build_joint(JointRecord& j) {
  j.pending = false;
  release_constraint(j);
  if (j.body_a == 0 && j.body_b == 0) return;
  // A side's frame as Bullet reads it: relative to its centre of mass, or
  // the world frame itself for the fixed body.
  btRigidBody* bodies[2] = {nullptr, nullptr};
  btTransform frames[2];
  const uint32_t ids[2] = {j.body_a, j.body_b};
  const Transform3D* joint_frames[2] = {&j.frame_a, &j.frame_b};
  for (int side = 0; side < 2; ++side) {
    if (ids[side] == 0) {
      bodies[side] = &btTypedConstraint::getFixedBody();
      frames[side] = to_bullet_transform(*joint_frames[side]);
      continue;
    }
    BodyRecord* r = record(ids[side]);
    if (!r || !r->bullet_body || r->kind == Area) return;
    bodies[side] = r->bullet_body;
    frames[side] = to_bullet_transform(r->mass_frame.affine_inverse() * *joint_frames[side]);
  }
  btTypedConstraint* c = nullptr;
  if (j.kind == Hinge) {
    // Frame A as reference measures B's turn about A's axis with the
    // right-hand sign, the sign the limits are given in.
    auto* hinge = new btHingeConstraint(*bodies[0], *bodies[1], frames[0], frames[1], true);
    if (j.hinge_use_limit && j.hinge_lower <= j.hinge_upper) hinge->setLimit(j.hinge_lower, j.hinge_upper);
    c = hinge;
  } else {
    auto* slider = new btSliderConstraint(*bodies[0], *bodies[1], frames[0], frames[1], true);
    // Bullet leaves an axis free when its lower limit is above the upper.
    slider->setLowerLinLimit(j.slider_lower);
    slider->setUpperLinLimit(j.slider_upper);
    slider->setLowerAngLimit(0.0);
    slider->setUpperAngLimit(0.0);
    c = slider;
  }
  j.constraint = c;
  bullet_->world.addConstraint(c);
  for (int side = 0; side < 2; ++side) {
    if (ids[side] != 0) bodies[side]->activate(true);
  }
}

}  // namespace game
