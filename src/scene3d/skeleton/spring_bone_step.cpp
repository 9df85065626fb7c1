// One fixed step of every resolved chain: Verlet integration of the joint
// tails in the chain's centre space, the hinge, the bone lengths and the
// colliders, then the chain bones turned toward their new tails.
#include <cmath>

#include "scene/scene_tree.h"
#include "scene3d/skeleton/spring_bone_collision_3d.h"
#include "scene3d/skeleton/spring_bone_simulator_3d.h"

namespace game {

namespace {

bool near_zero(const Vec3d& v) { return std::abs(v.x) < 1e-5 && std::abs(v.y) < 1e-5 && std::abs(v.z) < 1e-5; }

bool orthonormal(const Basis& b) {
  constexpr double kEps = 1e-12;
  const Vec3d& x = b.x_axis;
  const Vec3d& y = b.y_axis;
  const Vec3d& z = b.z_axis;
  return std::abs(x.length_squared() - 1.0) < kEps && std::abs(y.length_squared() - 1.0) < kEps &&
         std::abs(z.length_squared() - 1.0) < kEps && std::abs(x.dot(y)) < kEps && std::abs(x.dot(z)) < kEps &&
         std::abs(y.dot(z)) < kEps && x.cross(y).dot(z) > 0.0;
}

// The unit rotation of a basis. Bone and node bases are rotations far more
// often than not: those skip the orthonormalisation, which would leave them
// as they are to rounding.
Quat unit_rotation(const Basis& m) {
  if (!orthonormal(m)) return basis_rotation(m);
  const double trace = m.at(0, 0) + m.at(1, 1) + m.at(2, 2);
  Quat q;
  if (trace > 0.0) {
    const double r = std::sqrt(trace + 1.0), f = 0.5 / r;
    q = {(m.at(2, 1) - m.at(1, 2)) * f, (m.at(0, 2) - m.at(2, 0)) * f, (m.at(1, 0) - m.at(0, 1)) * f, r * 0.5};
  } else {
    return basis_rotation(m);
  }
  return q.normalized();
}

// Reused by every simulator and step: nothing is allocated once they have grown.
struct StepScratch {
  std::vector<SpringBoneCollision3D*> colliders;
  std::vector<SpringCollisionShape> shapes;
  std::vector<uint8_t> fresh;
};

StepScratch& step_scratch() {
  thread_local StepScratch scratch;
  return scratch;
}

bool contains(const std::vector<uint64_t>& ids, uint64_t id) {
  for (uint64_t i : ids) {
    if (i == id) return true;
  }
  return false;
}

void update_bone_global(SkeletonModifierContext& c, int32_t bone) {
  if (!c.has_bone(bone)) return;
  const auto b = static_cast<size_t>(bone);
  const Transform3D local = bone_pose_to_transform(c.working_pose[b]);
  const int32_t parent = c.skin.bones[b].parent;
  c.global_poses[b] = c.has_bone(parent) ? c.global_poses[static_cast<size_t>(parent)] * local : local;
}

// The global poses of the working pose after a chain turned: the chain's
// own were updated joint by joint, so only the bones hanging below them
// (and not in the chain) are left, the same as a full refresh would give.
void refresh_below_chain(SkeletonModifierContext& c, const SpringBoneSetting& s, std::vector<uint8_t>& fresh) {
  const size_t n = c.skin.bones.size();
  if (c.global_poses.size() != n || c.working_pose.size() != n) {
    c.update_global_poses();
    return;
  }
  // 1: turned by this chain (already up to date); 2: below one of those.
  fresh.assign(n, 0);
  for (int32_t b : s.chain) fresh[static_cast<size_t>(b)] = 1;
  for (size_t i = 0; i < n; ++i) {
    if (fresh[i] == 1) continue;
    const int32_t parent = c.skin.bones[i].parent;
    if (parent < 0 || static_cast<size_t>(parent) >= i || fresh[static_cast<size_t>(parent)] == 0) continue;
    fresh[i] = 2;
    update_bone_global(c, static_cast<int32_t>(i));
  }
}

Vec3d virtual_tail_direction(const SkeletonModifierContext& c, const SpringBoneSetting& s) {
  switch (s.end_bone_direction) {
    case 0: return {1.0, 0.0, 0.0};
    case 1: return {-1.0, 0.0, 0.0};
    case 2: return {0.0, 1.0, 0.0};
    case 3: return {0.0, -1.0, 0.0};
    case 4: return {0.0, 0.0, 1.0};
    case 5: return {0.0, 0.0, -1.0};
    default: break;
  }
  const auto end = static_cast<size_t>(s.end_index);
  const Quat rest = c.skin.bones[end].rest.rotation.normalized();
  return rest.conjugate().xform(c.working_pose[end].translation).normalized();
}

void init_joints(const SkeletonModifierContext& c, SpringBoneSetting& s, const Transform3D& s2c) {
  const size_t n = s.chain.size();
  for (size_t k = 0; k < n; ++k) {
    SpringJointState& j = s.joint_states[k];
    j = SpringJointState{};
    const Vec3d a = axis_vector_of(s.joint_params[k]);
    const Transform3D& g = c.global_poses[static_cast<size_t>(s.chain[k])];
    if (k + 1 < n) {
      const Vec3d r = c.skin.bones[static_cast<size_t>(s.chain[k + 1])].rest.translation;
      if (near_zero(r)) continue;
      j.active = true;
      j.cur_tail = s2c.xform(g.xform(r));
      j.axis = remove_axis_component(a, r.normalized());
      j.length = static_cast<float>(r.length());
    } else {
      if (!s.extend_end_bone || !(s.end_bone_length > 0.0f)) continue;
      const Vec3d t = virtual_tail_direction(c, s);
      if (near_zero(t)) continue;
      j.active = true;
      j.axis = remove_axis_component(a, t.normalized());
      j.length = s.end_bone_length;
      j.cur_tail = s2c.xform(g.xform(t * static_cast<double>(s.end_bone_length)));
    }
    j.prev_tail = j.cur_tail;
  }
  s.reset_pending = false;
}

// The bone lengths of the animated pose this tick (an animation may scale or move them).
void refresh_joint_axes(const SkeletonModifierContext& c, SpringBoneSetting& s) {
  const size_t n = s.chain.size();
  for (size_t k = 0; k < n; ++k) {
    SpringJointState& j = s.joint_states[k];
    if (!j.active) continue;
    const Vec3d a = axis_vector_of(s.joint_params[k]);
    if (k + 1 < n) {
      const Vec3d r = c.working_pose[static_cast<size_t>(s.chain[k + 1])].translation;
      if (near_zero(r)) continue;
      j.axis = remove_axis_component(a, r.normalized());
      j.length = static_cast<float>(r.length());
    } else if (s.extend_end_bone) {
      const Vec3d t = virtual_tail_direction(c, s);
      if (near_zero(t)) continue;
      j.axis = remove_axis_component(a, t.normalized());
      j.length = s.end_bone_length;
    }
  }
}

struct SettingFrame {
  Transform3D s2c;
  bool s2c_rotation = false;  // its basis is a pure rotation: qT = qS2C x qG
  Transform3D c2s;
  Quat q_s2c;
  Quat q_b;
  Vec3d external;  // centre space
};

Vec3d hinge(const SpringJointParams& p, const Vec3d& head, const Quat& qt, const Vec3d& next) {
  if (p.rotation_axis == kSpringAxisAll) return next;
  return head + qt.xform(remove_axis_component(axis_vector_of(p), qt.conjugate().xform(next - head)));
}

Vec3d keep_length(const Vec3d& head, const Vec3d& next, float length) {
  return head + (next - head).normalized() * static_cast<double>(length);
}

void step_joint(SkeletonModifierContext& c, const SettingFrame& f, const std::vector<SpringCollisionShape>& shapes,
                int32_t bone, const SpringJointParams& p, SpringJointState& s) {
  const auto b = static_cast<size_t>(bone);
  const Transform3D& g = c.global_poses[b];
  const Quat qg = unit_rotation(g.basis);
  const Vec3d head = f.s2c.xform(g.origin);
  const Quat qt = f.s2c_rotation ? (f.q_s2c * qg).normalized() : unit_rotation(f.s2c.basis * g.basis);
  // The scale of the bone, the mesh and the centre stretch the chain with them.
  const float length = static_cast<float>(static_cast<double>(s.length) *
                                          (f.s2c.basis * (g.basis * s.axis.normalized())).length());
  const Vec3d force = f.q_b.xform(p.gravity_direction * static_cast<double>(p.gravity)) + f.external;
  const Vec3d animated = qg.xform(s.axis);  // skeleton space
  const Vec3d rest = f.q_s2c.xform(animated);
  const double dt = static_cast<double>(c.delta);
  Vec3d next = s.cur_tail + (s.cur_tail - s.prev_tail) * static_cast<double>(1.0f - p.drag) +
               rest * static_cast<double>(p.stiffness * c.delta) + force * dt;
  next = keep_length(head, hinge(p, head, qt, next), length);
  for (const SpringCollisionShape& shape : shapes) {
    next = keep_length(head, hinge(p, head, qt, collide_point(shape, p.radius, next)), length);
  }
  s.prev_tail = s.cur_tail;
  s.cur_tail = next;

  const Vec3d from = animated.normalized();
  const Vec3d to = (f.c2s.basis * (next - head)).normalized();
  const double d = from.dot(to);
  const float fd = static_cast<float>(d);
  const Vec3d cross = from.cross(to);
  // A tail on its head, or straight opposite the animated direction, has
  // no turn to take: the previous one stays.
  const bool degenerate = fd == -1.0f || std::abs(fd + 1.0f) < std::max(1e-5f, std::abs(fd) * 1e-5f) ||
                          near_zero(cross);
  if (!degenerate) {
    float angle = static_cast<float>(std::atan2(cross.length(), d));
    if (std::abs(angle) < 1e-5f) angle = 0.0f;
    s.rotation = Quat::from_axis_angle(cross / cross.length(), static_cast<double>(angle));
  }
  const Quat global = s.rotation * qg;
  const int32_t parent = c.skin.bones[b].parent;
  const Quat local = c.has_bone(parent)
                         ? unit_rotation(c.global_poses[static_cast<size_t>(parent)].basis).conjugate() * global
                         : global;
  c.set_bone_rotation(bone, local.normalized());
  update_bone_global(c, bone);
}

// The world transform of the chain's centre.
Transform3D centre_of(const SpringBoneSimulator3D& sim, const SkeletonModifierContext& c, const SpringBoneSetting& s) {
  switch (s.center_from) {
    case kSpringCenterNode: {
      // A centre node freed since ready: the mesh stands in.
      if (Node3D* n = sim.find_node_3d(s.center_node_id)) return n->get_global_transform();
      return c.mesh_transform;
    }
    case kSpringCenterBone:
      if (c.has_bone(s.center_bone_index))
        return c.mesh_transform * c.global_poses[static_cast<size_t>(s.center_bone_index)];
      return c.mesh_transform;
    default: return Transform3D{};
  }
}

bool usable(const SkeletonModifierContext& c, const SpringBoneSetting& s) {
  if (s.chain.empty() || s.joint_states.size() != s.chain.size() || s.joint_params.size() != s.chain.size())
    return false;
  for (int32_t b : s.chain) {
    if (!c.has_bone(b) || static_cast<size_t>(b) >= c.skin.bones.size()) return false;
  }
  return true;
}

}  // namespace

Vec3d axis_vector_of(const SpringJointParams& p) {
  switch (p.rotation_axis) {
    case 0: return {1.0, 0.0, 0.0};
    case 1: return {0.0, 1.0, 0.0};
    case 2: return {0.0, 0.0, 1.0};
    case kSpringAxisCustom: return p.rotation_axis_vector;
    default: return {};
  }
}

Vec3d remove_axis_component(const Vec3d& axis, const Vec3d& v) {
  if (static_cast<float>(axis.length_squared()) < 1e-5f) return v;
  const Vec3d n = axis.normalized();
  const float h = static_cast<float>(v.length());
  const Vec3d u = h == 0.0f ? Vec3d{} : v / static_cast<double>(h);
  return (u - n * u.dot(n)) * static_cast<double>(h);
}

void SpringBoneSimulator3D::apply_modifier(SkeletonModifierContext& c) {
  applied_ = false;
  if (!skinned_parent()) return;
  StepScratch& scratch = step_scratch();
  scratch.colliders.clear();
  for (const std::unique_ptr<Node>& child : children()) {
    auto* collider = dynamic_cast<SpringBoneCollision3D*>(child.get());
    if (collider && collider->is_inside_tree()) scratch.colliders.push_back(collider);
  }
  // Colliders that follow a bone take its rotation and position, never its scale.
  for (SpringBoneCollision3D* collider : scratch.colliders) {
    if (collider->bone_index < 0 || static_cast<size_t>(collider->bone_index) >= c.global_poses.size()) continue;
    const Transform3D x = c.mesh_transform * c.global_poses[static_cast<size_t>(collider->bone_index)];
    const Quat q = unit_rotation(x.basis);
    collider->set_global_transform(
        Transform3D{Basis::from_quat(q * collider->rotation_offset), x.origin + q.xform(collider->position_offset)});
  }
  for (SpringBoneSetting& s : settings) {
    if (!s.resolved || !usable(c, s)) continue;
    const Transform3D centre = centre_of(*this, c, s);
    const Transform3D b = centre.affine_inverse();
    SettingFrame f;
    f.s2c = b * c.mesh_transform;
    f.c2s = f.s2c.affine_inverse();
    if (s.reset_pending) init_joints(c, s, f.s2c);
    refresh_joint_axes(c, s);
    scratch.shapes.clear();
    for (SpringBoneCollision3D* collider : scratch.colliders) {
      const uint64_t id = collider->node_id();
      const bool take = s.enable_all_child_collisions ? !contains(s.exclude_ids, id) : contains(s.include_ids, id);
      if (take) scratch.shapes.push_back(collider->collide(b));
    }
    f.q_s2c = unit_rotation(f.s2c.basis);
    f.s2c_rotation = orthonormal(f.s2c.basis);
    f.q_b = unit_rotation(b.basis);
    f.external = f.q_b.xform(external_force);
    for (size_t k = 0; k < s.chain.size(); ++k) {
      const int32_t bone = s.chain[k];
      if (k > 0) update_bone_global(c, bone);  // its parent turned at k - 1
      if (s.joint_states[k].active) step_joint(c, f, scratch.shapes, bone, s.joint_params[k], s.joint_states[k]);
    }
    refresh_below_chain(c, s, scratch.fresh);
    applied_ = true;
  }
}

}  // namespace game
