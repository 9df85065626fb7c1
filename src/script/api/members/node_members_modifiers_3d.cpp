// The script members of the skeleton modifiers (switches, weights, targets,
// the align-up normal) and of the spring bones (the wind, the reset, the
// collider sizes). Bone names come from the scene file and are read-only.
#include <cmath>

#include "scene/scene_tree.h"
#include "scene3d/skeleton/align_up_modifier_3d.h"
#include "scene3d/skeleton/look_at_modifier_3d.h"
#include "scene3d/skeleton/spring_bone_collision_3d.h"
#include "scene3d/skeleton/spring_bone_simulator_3d.h"
#include "scene3d/skeleton/two_bone_ik_3d.h"
#include "script/api/members/node_members.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/bind/typed_members.h"
#include "script/nodes/node_handle.h"

namespace game {

using namespace game::luau;

namespace {

const ValueCheck kInfluence{ValueCheck::kInterval, 0.0, 1.0, false,
                            "SkeletonModifier3D.influence (0 = the pose before the modifier, 1 = its result)", nullptr};
const ValueCheck kDuration{ValueCheck::kAtLeast, 0.0, 0.0, false,
                           "LookAtModifier3D.duration (seconds of the move to a new target, 0 = at once)", nullptr};
// Zero passes for the sphere and, below, for the capsule's two sizes; the capsule setters add the
// test that ties height to radius.
const ValueCheck kSphereRadius{ValueCheck::kAtLeast, 0.0, 0.0, false, "SpringBoneCollisionSphere3D.radius (metres)",
                               nullptr};
const ValueCheck kCapsuleRadius{ValueCheck::kAtLeast, 0.0, 0.0, false, "SpringBoneCollisionCapsule3D.radius (metres)",
                                nullptr};
const ValueCheck kCapsuleHeight{ValueCheck::kAtLeast, 0.0, 0.0, false,
                                "SpringBoneCollisionCapsule3D.height (metres, end to end)", nullptr};

// The void* holds a T*, so it has to be cast back to that same T, as the accessors below do. A
// node of another class gives null, which they do not test: they count on a receiver of the class
// they are bound to.
template <class T>
void* cast_to(const NodeView& v) {
  return dynamic_cast<T*>(v.node);
}

// Script vectors carry floats here, so a double can lose digits on the way out: 16777217 is pushed
// as 16777216.
void push_vec3d(lua_State* L, const Vec3d& v) {
  lua_pushvector(L, static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

// Argument 3 as a vector with three finite components, else the message
// with `subject` and the value's Luau type name.
Vec3d check_finite_vector(lua_State* L, const char* subject) {
  // lua_tovector does no conversion, so nil, a number or a table {x, y, z} gives null. The null
  // test stands first because the isfinite tests read through p.
  const float* p = lua_tovector(L, 3);
  if (!p || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
    raise_script_error(L, "%s must be a finite vector (Vec3(x, y, z)), got %s", subject, luau_typename(L, 3));
  return {p[0], p[1], p[2]};
}

// A Node3D or nil for a node-reference member.
const Node3D* check_node3d_or_nil(lua_State* L, const char* subject) {
  // The final true lets nil through as a null node. The dynamic_cast gives null both for nil and
  // for a node of the wrong class, so the line after it looks at node to tell them apart; a null
  // return therefore means nil.
  Node* node = check_node_arg(L, 3, subject, true);
  auto* n3 = dynamic_cast<Node3D*>(node);
  if (node && !n3) raise_script_error(L, "%s must be a Node3D (or nil)", subject);
  return n3;
}

int ik_target_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  push_node_or_nil(L, static_cast<TwoBoneIK3D*>(cast_to<TwoBoneIK3D>(v))->target_node());
  return 1;
}
int ik_target_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  // The argument is checked before set_target_node runs, so a wrong type raises with the old
  // target still in place, while nil hands over null. The pole and look-at setters work the same
  // way.
  static_cast<TwoBoneIK3D*>(cast_to<TwoBoneIK3D>(v))->set_target_node(check_node3d_or_nil(L, "TwoBoneIK3D.target_node"));
  return 1;
}
int ik_pole_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  push_node_or_nil(L, static_cast<TwoBoneIK3D*>(cast_to<TwoBoneIK3D>(v))->pole_node());
  return 1;
}
int ik_pole_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  static_cast<TwoBoneIK3D*>(cast_to<TwoBoneIK3D>(v))->set_pole_node(check_node3d_or_nil(L, "TwoBoneIK3D.pole_node"));
  return 1;
}
int look_target_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  push_node_or_nil(L, static_cast<LookAtModifier3D*>(cast_to<LookAtModifier3D>(v))->target_node());
  return 1;
}
int look_target_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  static_cast<LookAtModifier3D*>(cast_to<LookAtModifier3D>(v))
      ->set_target_node(check_node3d_or_nil(L, "LookAtModifier3D.target_node"));
  return 1;
}

int up_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  push_vec3d(L, static_cast<AlignUpModifier3D*>(cast_to<AlignUpModifier3D>(v))->up_direction());
  return 1;
}
// Makes the same finite test as check_finite_vector but with a message of its own that points at
// the ground normal, then adds a length test.
int up_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const float* p = lua_tovector(L, 3);
  if (!p || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
    raise_script_error(L,
                       "AlignUpModifier3D.up_direction must be a finite vector (the ground's normal, e.g. hit.normal), "
                       "got %s",
                       luau_typename(L, 3));
  }
  const Vec3d up{p[0], p[1], p[2]};
  // A squared length below 1e-12 means a length below 1e-6, too short to give a direction: (0,
  // 0.0000005, 0) has 2.5e-13 and is refused, (0, 0.001, 0) has 1e-6 and passes. The vector goes
  // on as given, so one of length 2 reaches set_up_direction unscaled.
  if (up.length_squared() < 1e-12) {
    raise_script_error(L,
                       "AlignUpModifier3D.up_direction must not be the zero vector (Vec3(0, 1, 0) = the animation's "
                       "angle on flat ground)");
  }
  static_cast<AlignUpModifier3D*>(cast_to<AlignUpModifier3D>(v))->set_up_direction(up);
  return 1;
}

int force_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  push_vec3d(L, static_cast<SpringBoneSimulator3D*>(cast_to<SpringBoneSimulator3D>(v))->external_force);
  return 1;
}
int force_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  // There is no limit on strength: a finite vector of any size is stored, zero included.
  const Vec3d force = check_finite_vector(L, "SpringBoneSimulator3D.external_force (world m/s)");
  static_cast<SpringBoneSimulator3D*>(cast_to<SpringBoneSimulator3D>(v))->external_force = force;
  return 1;
}
// The sphere, capsule and plane classes are bound with SpringBoneCollision3D as their parent, so
// this one accessor pair on the parent covers the offset.
int offset_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  push_vec3d(L, static_cast<SpringBoneCollision3D*>(cast_to<SpringBoneCollision3D>(v))->position_offset);
  return 1;
}
int offset_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const Vec3d offset = check_finite_vector(L, "SpringBoneCollision3D.position_offset (metres along the bone's rotation)");
  static_cast<SpringBoneCollision3D*>(cast_to<SpringBoneCollision3D>(v))->position_offset = offset;
  return 1;
}

// The capsule's pair check: height never below 2 x radius, whichever is set.
int capsule_radius_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  lua_pushnumber(L, static_cast<double>(static_cast<SpringBoneCollisionCapsule3D*>(cast_to<SpringBoneCollisionCapsule3D>(v))->radius));
  return 1;
}
// Holds 2 x radius <= height against the stored height, so growing a capsule takes height first.
// From radius 0.3 and height 1.0, radius = 0.6 raises because 1.2 > 1.0; after height = 1.2 it is
// accepted, since equality passes.
int capsule_radius_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  auto* c = static_cast<SpringBoneCollisionCapsule3D*>(cast_to<SpringBoneCollisionCapsule3D>(v));
  const double value = luau::luaL_checknumber(L, 3);
  apply_value_check(L, value, kCapsuleRadius);
  // The pair test uses the rounded float that will be stored. Doubling a float is exact, so radius
  // 0.6 and height 1.2 meet without a rounding gap.
  const float radius = static_cast<float>(value);
  if (2.0f * radius > c->height) {
    raise_script_error(L,
                       "SpringBoneCollisionCapsule3D.radius %f needs height >= %f (height is %f, end to end with the "
                       "caps); set height first",
                       static_cast<double>(radius), static_cast<double>(2.0f * radius), static_cast<double>(c->height));
  }
  c->radius = radius;
  return 1;
}
int capsule_height_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  lua_pushnumber(L, static_cast<double>(static_cast<SpringBoneCollisionCapsule3D*>(cast_to<SpringBoneCollisionCapsule3D>(v))->height));
  return 1;
}
int capsule_height_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  auto* c = static_cast<SpringBoneCollisionCapsule3D*>(cast_to<SpringBoneCollisionCapsule3D>(v));
  const double value = luau::luaL_checknumber(L, 3);
  apply_value_check(L, value, kCapsuleHeight);
  const float height = static_cast<float>(value);
  if (height < 2.0f * c->radius) {
    raise_script_error(L, "SpringBoneCollisionCapsule3D.height %f is less than 2 x radius (%f); lower radius first",
                       static_cast<double>(height), static_cast<double>(c->radius));
  }
  c->height = height;
  return 1;
}

}  // namespace

// The base class comes first, then the three modifiers that name it as their parent, so active,
// influence and applied are bound once, on SkeletonModifier3D.
void register_skeleton_modifier_classes() {
  using M = SkeletonModifier3D;
  {
    NodeClassBind b("SkeletonModifier3D", "Node3D", cast_to<M>);
    // active is written through set_active, while influence below is stored straight into its
    // field; a direct store here would bypass the setter.
    b.typed_prop<M, bool>(
        "active", +[](M* m) { return m->active(); }, +[](M* m, bool on) { m->set_active(on); });
    b.typed_prop<M, float>(
        "influence", +[](M* m) { return m->influence; }, +[](M* m, float w) { m->influence = w; }, &kInfluence);
    b.typed_prop_read_only<M, bool>(
        "applied", +[](M* m) { return m->applied(); },
        "SkeletonModifier3D.applied is read-only (the modifier stage sets it)");
  }
  {
    using I = TwoBoneIK3D;
    NodeClassBind b("TwoBoneIK3D", "SkeletonModifier3D", cast_to<I>);
    b.typed_prop_read_only<I, std::string>(
        "root_bone_name", +[](I* m) { return m->root_bone_name; },
        "TwoBoneIK3D.root_bone_name is read-only (set it in the scene JSON)");
    b.typed_prop_read_only<I, std::string>(
        "middle_bone_name", +[](I* m) { return m->middle_bone_name; },
        "TwoBoneIK3D.middle_bone_name is read-only (set it in the scene JSON)");
    b.typed_prop_read_only<I, std::string>(
        "end_bone_name", +[](I* m) { return m->end_bone_name; },
        "TwoBoneIK3D.end_bone_name is read-only (set it in the scene JSON)");
    // The question mark in the type string matches the accessors: the getter can push nil and the
    // setter accepts it.
    b.raw_prop("target_node", "Node3D?", ik_target_get, ik_target_set);
    b.raw_prop("pole_node", "Node3D?", ik_pole_get, ik_pole_set);
  }
  {
    using L = LookAtModifier3D;
    // Inside this block L is the modifier class and not a Lua state, as it is in the accessors
    // above.
    NodeClassBind b("LookAtModifier3D", "SkeletonModifier3D", cast_to<L>);
    b.typed_prop_read_only<L, std::string>(
        "bone_name", +[](L* m) { return m->bone_name; },
        "LookAtModifier3D.bone_name is read-only (set it in the scene JSON)");
    b.raw_prop("target_node", "Node3D?", look_target_get, look_target_set);
    b.typed_prop<L, float>(
        "duration", +[](L* m) { return m->duration; }, +[](L* m, float d) { m->duration = d; }, &kDuration);
    b.typed_prop_read_only<L, bool>(
        "is_target_within_limitation", +[](L* m) { return m->is_target_within_limitation; },
        "LookAtModifier3D.is_target_within_limitation is read-only");
    b.typed_prop_read_only<L, bool>(
        "is_interpolating", +[](L* m) { return m->is_interpolating(); },
        "LookAtModifier3D.is_interpolating is read-only");
  }
  {
    using A = AlignUpModifier3D;
    NodeClassBind b("AlignUpModifier3D", "SkeletonModifier3D", cast_to<A>);
    b.typed_prop_read_only<A, std::string>(
        "bone_name", +[](A* m) { return m->bone_name; },
        "AlignUpModifier3D.bone_name is read-only (set it in the scene JSON)");
    // Typed as vector without a question mark: up_set refuses nil, so a script cannot unset the
    // normal and writes Vec3(0, 1, 0) for flat ground instead.
    b.raw_prop("up_direction", "vector", up_get, up_set);
  }
  // MeshInstance3D:get_bone_global_position is bound with the mesh's other queries.
}

// The simulator is bound under SkeletonModifier3D, the class that carries active and influence;
// the collision shapes are bound under Node3D by way of SpringBoneCollision3D, outside that
// branch.
void register_spring_bone_classes() {
  {
    using S = SpringBoneSimulator3D;
    NodeClassBind b("SpringBoneSimulator3D", "SkeletonModifier3D", cast_to<S>);
    b.typed_method<S, void>("reset", {}, +[](S* s) { s->reset(); });
    b.raw_prop("external_force", "vector", force_get, force_set);
  }
  {
    using C = SpringBoneCollision3D;
    NodeClassBind b("SpringBoneCollision3D", "Node3D", cast_to<C>);
    b.typed_prop_read_only<C, std::string>(
        "bone_name", +[](C* c) { return c->bone_name; },
        "SpringBoneCollision3D.bone_name is read-only (set it in the scene JSON)");
    b.raw_prop("position_offset", "vector", offset_get, offset_set);
  }
  {
    using S = SpringBoneCollisionSphere3D;
    NodeClassBind b("SpringBoneCollisionSphere3D", "SpringBoneCollision3D", cast_to<S>);
    // One ValueCheck is enough here, as the sphere has no second size to agree with.
    b.typed_prop<S, float>(
        "radius", +[](S* s) { return s->radius; }, +[](S* s, float r) { s->radius = r; }, &kSphereRadius);
    b.typed_prop<S, bool>(
        "inside", +[](S* s) { return s->inside; }, +[](S* s, bool on) { s->inside = on; });
  }
  {
    using C = SpringBoneCollisionCapsule3D;
    NodeClassBind b("SpringBoneCollisionCapsule3D", "SpringBoneCollision3D", cast_to<C>);
    // Radius and height need raw accessors, because their rule joins two fields and a ValueCheck
    // sees just the value being written.
    b.raw_prop("radius", "number", capsule_radius_get, capsule_radius_set);
    b.raw_prop("height", "number", capsule_height_get, capsule_height_set);
    b.typed_prop<C, bool>(
        "inside", +[](C* c) { return c->inside; }, +[](C* c, bool on) { c->inside = on; });
  }
  // A plane adds nothing of its own; its record lets handles see the class.
  NodeClassBind plane("SpringBoneCollisionPlane3D", "SpringBoneCollision3D", cast_to<SpringBoneCollisionPlane3D>);
}

}  // namespace game
