// The script members of the 2D physics nodes: the body base, shapes,
// characters, rigid bodies and areas. Setters store on the node, which
// forwards to its scene tree's 2D world while the body exists.
#include <cmath>

#include "scene/bodies/physics_body_2d.h"
#include "scene/scene_tree.h"
#include "script/api/arg_readers.h"
#include "script/api/node_classes.h"
#include "script/api/members/node_members.h"
#include "script/api/members/shape_tables.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/bind/typed_members.h"
#include "script/bind/value_conversion.h"
#include "script/nodes/node_handle.h"

namespace game {

using namespace game::luau;

namespace {

// Type text for the properties that hold a 2D vector. These travel as tables with x and y, not as
// Luau's built-in vector, so the text must agree with push_vec2_table and the vector argument
// checks.
const char* const kVec2 = "{ x: number, y: number }";

// These four helpers read casts already stored in the view and give null for a node of another
// class. The methods test for that, since a script can pass any node as self; the property thunks
// rely on the binder having matched the node to the class.
PhysicsCollisionObject2D* body(const NodeView& v) { return v.casts.as_collision_object2d; }
CharacterBody2D* character(const NodeView& v) { return v.casts.as_character_body2d; }
RigidBody2D* rigid(const NodeView& v) { return v.casts.as_rigid_body2d; }
CollisionShape2D* shape_node(const NodeView& v) { return v.casts.as_collision_shape2d; }

// A bit mask takes any number as its 32-bit value: the fraction dropped
// toward zero, then the low 32 bits (-1 is every bit, 2^32 is none); a
// non-finite number has no bits.
uint32_t read_mask_arg(lua_State* L, int index) {
  const double v = luau::luaL_checknumber(L, index);
  // Infinity and NaN have to leave early: fmod would turn infinity into NaN, and converting NaN to
  // an integer is undefined.
  if (!std::isfinite(v)) return 0;
  // fmod keeps the sign of its first operand, so negative input needs the shift below. -1 stays -1
  // and becomes 4294967295, every bit set; 4294967298.7 is cut to 4294967298 and leaves 2; -0.5 is
  // cut to negative zero, skips the shift and gives 0.
  double low = std::fmod(std::trunc(v), 4294967296.0);
  if (low < 0) low += 4294967296.0;
  // By now the value is a whole number from 0 to 4294967295, the range in which this conversion is
  // defined.
  return static_cast<uint32_t>(low);
}

int layer_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  // A double holds each 32-bit value exactly, and the mask is pushed as unsigned: a script that
  // writes -1 reads back 4294967295.
  lua_pushnumber(L, body(v)->collision_layer());
  return 1;
}
int layer_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  // The new value is at index 3, as in a Luau __newindex call with its object, key and value. The
  // other raw setters in this namespace read it from the same place.
  body(v)->set_collision_layer(read_mask_arg(L, 3));
  return 1;
}
int mask_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  lua_pushnumber(L, body(v)->collision_mask());
  return 1;
}
int mask_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  body(v)->set_collision_mask(read_mask_arg(L, 3));
  return 1;
}

void push_node_of_body(lua_State* L, const PhysicsWorld2D& world, uint32_t id) {
  // The order of the casts matters: the inner one names the type the world's pointer is taken as,
  // and the outer one is then an ordinary upcast to Node, which leaves null as null.
  push_node_or_nil(L, static_cast<Node*>(static_cast<PhysicsCollisionObject2D*>(world.body_node(id))));
}

// Builds an array with one table per contact, holding the other node, the normal, the point and
// the depth. The tables are copies, so a script may keep or change them without touching the
// physics world.
int get_contacts(lua_State* L) {
  const NodeView view = check_physics_receiver(L, "get_contacts");
  PhysicsCollisionObject2D* b = body(view);
  if (!b) raise_script_error(L, "get_contacts: not a physics body");
  const std::vector<Contact2D> contacts = b->get_contacts();
  lua_createtable(L, static_cast<int>(contacts.size()), 0);
  for (size_t i = 0; i < contacts.size(); ++i) {
    const Contact2D& c = contacts[i];
    lua_createtable(L, 0, 4);
    // The tree is followed only once there is a contact to report, so the code depends on a body
    // with contacts being in a tree. If the lookup pushes nil, the entry stays in the array but
    // has no `other` field.
    push_node_of_body(L, b->tree()->physics_world_2d(), c.other);
    lua_setfield(L, -2, "other");
    push_vec2_table(L, c.normal.x, c.normal.y);
    lua_setfield(L, -2, "normal");
    push_vec2_table(L, c.point.x, c.point.y);
    lua_setfield(L, -2, "point");
    lua_pushnumber(L, c.depth);
    lua_setfield(L, -2, "depth");
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  return 1;
}

int refresh_shape(lua_State* L) {
  const NodeView view = check_physics_receiver(L, "refresh_shape");
  PhysicsCollisionObject2D* b = body(view);
  if (!b) raise_script_error(L, "refresh_shape: not a physics body");
  b->refresh_shape();
  return 0;
}

int get_overlapping_bodies(lua_State* L) {
  const NodeView view = check_physics_receiver(L, "get_overlapping_bodies");
  if (!view.casts.as_area2d) raise_script_error(L, "get_overlapping_bodies: not an Area2D");
  // The ids are taken as one list at the time of the call and then turned into nodes one by one,
  // so the returned table does not follow later changes in overlap.
  const std::vector<uint32_t> ids = view.casts.as_area2d->get_overlapping_bodies();
  lua_createtable(L, static_cast<int>(ids.size()), 0);
  for (size_t i = 0; i < ids.size(); ++i) {
    push_node_of_body(L, view.casts.as_area2d->tree()->physics_world_2d(), ids[i]);
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  return 1;
}

// ---- CollisionShape2D ------------------------------------------------------------

int shape_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const CollisionShape2D* s = shape_node(v);
  // The node keeps kind, radius and size as separate fields, so they are gathered into one
  // BodyShape2D for push_shape2d, the form that shape_set takes apart again.
  BodyShape2D value;
  value.kind = s->shape_kind;
  value.radius = s->radius;
  value.size = s->size;
  push_shape2d(L, value);
  return 1;
}
int shape_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  // The whole argument is read before the node is touched, so a malformed table raises and leaves
  // the old shape in place.
  const BodyShape2D value = read_shape2d_arg(L, 3);
  CollisionShape2D* s = shape_node(v);
  s->shape_kind = value.kind;
  s->radius = value.radius;
  s->size = value.size;
  // The fields above are plain stores that notify nobody. The refresh has to come after all three,
  // or it would see a mix of the old and the new shape.
  refresh_child_bodies_2d(*s);
  return 1;
}

// ---- CharacterBody2D ---------------------------------------------------------------

template <Vec2 CharacterBody2D::*Field>
int character_vec_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  // The field is a template argument, so each use becomes an ordinary function with the thunk
  // signature and needs no extra data at run time. It serves floor_normal and wall_normal.
  const Vec2 p = character(v)->*Field;
  // push_vec2_table leaves one table on the stack and returns the result count, which is passed
  // straight on as this thunk's own.
  return push_vec2_table(L, p.x, p.y);
}
int up_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const Vec2 p = character(v)->up_direction();
  return push_vec2_table(L, p.x, p.y);
}
int up_set(lua_State* L, void*, const NodeView& v, const NodeClassMember& m) {
  // The error subject comes from the member's registration, so a bad vector is reported under the
  // property's own name. The check finishes before the setter is called.
  character(v)->set_up_direction(check_finite_vec2_arg(L, 3, m.qualified_name));
  return 1;
}
int motion_mode_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  // Anything other than Grounded reads as "floating", so a further mode added to the enum would
  // need its own case here and in the setter.
  lua_pushstring(L, character(v)->motion_mode == CharacterBody2D::Grounded ? "grounded" : "floating");
  return 1;
}
int motion_mode_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const std::string mode = read_string_arg(L, 3);
  // The comparison is exact and case-sensitive: "Grounded" raises, and the mode stays as it was.
  if (mode == "grounded") {
    character(v)->motion_mode = CharacterBody2D::Grounded;
  } else if (mode == "floating") {
    character(v)->motion_mode = CharacterBody2D::Floating;
  } else {
    raise_script_error(L, "motion_mode must be 'floating' or 'grounded'");
  }
  return 1;
}

// The force, torque and step reach the 2D world as a float impulse; one that
// is not finite there (a product or a narrowing that overflows too) would
// spread to every body it touches. A non-finite double stays non-finite when
// narrowed, so the float is the one value to test.
float check_finite_float(lua_State* L, const char* subject, double value) {
  // 1e39 is a finite double but lies beyond the largest float, about 3.4e38, so it becomes
  // infinity here and is refused; testing the double alone would let it through.
  const float f = static_cast<float>(value);
  check_finite_number(L, subject, f);
  return f;
}

int move_and_slide(lua_State* L) {
  // The limit leaves out the receiver: two arguments mean velocity at index 2 and dt at index 3.
  check_max_method_args(L, 2);
  const NodeView view = check_node_receiver(L, "CharacterBody2D.move_and_slide");
  CharacterBody2D* c = view.casts.as_character_body2d;
  if (!c) raise_script_error(L, "%s: receiver is not a %s", "CharacterBody2D.move_and_slide", "CharacterBody2D");
  const Vec2 velocity = check_finite_vec2_arg(L, 2, "CharacterBody2D.move_and_slide velocity");
  // Only finiteness is tested at this point. A zero or negative dt passes through to the body.
  const float dt = check_finite_float(L, "CharacterBody2D.move_and_slide dt", luau::luaL_checknumber(L, 3));
  const Vec2 left = c->move_and_slide(velocity, dt);
  // The vector the body returns goes back as a new table; this function does not store it on the
  // node.
  return push_vec2_table(L, left.x, left.y);
}

// ---- RigidBody2D -------------------------------------------------------------------

int linear_velocity_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const Vec2 p = rigid(v)->linear_velocity();
  return push_vec2_table(L, p.x, p.y);
}
int linear_velocity_set(lua_State* L, void*, const NodeView& v, const NodeClassMember& m) {
  rigid(v)->set_linear_velocity(check_finite_vec2_arg(L, 3, m.qualified_name));
  return 1;
}

int apply_impulse(lua_State* L) {
  check_max_method_args(L, 2);
  const NodeView view = check_node_receiver(L, "RigidBody2D.apply_impulse");
  RigidBody2D* r = view.casts.as_rigid_body2d;
  if (!r) raise_script_error(L, "%s: receiver is not a %s", "RigidBody2D.apply_impulse", "RigidBody2D");
  const Vec2 impulse = check_finite_vec2_arg(L, 2, "RigidBody2D.apply_impulse impulse");
  // A missing offset becomes a default Vec2, the same value apply_force passes. An offset that is
  // given has to be a finite vector.
  const Vec2 offset = is_absent(L, 3) ? Vec2{} : check_finite_vec2_arg(L, 3, "RigidBody2D.apply_impulse at_offset");
  r->apply_impulse(impulse, offset);
  return 0;
}

// Shared by the force and torque methods. It returns only with a non-null body, because the error
// call does not come back, so callers use the result without a test.
RigidBody2D* check_rigid_receiver(lua_State* L, const char* member) {
  const NodeView view = check_node_receiver(L, member);
  RigidBody2D* r = view.casts.as_rigid_body2d;
  if (!r) raise_script_error(L, "%s: receiver is not a %s", member, "RigidBody2D");
  return r;
}

int apply_force(lua_State* L) {
  check_max_method_args(L, 2);
  RigidBody2D* r = check_rigid_receiver(L, "RigidBody2D.apply_force");
  const Vec2 force = check_finite_vec2_arg(L, 2, "RigidBody2D.apply_force force");
  const double dt = check_finite_number_arg(L, 3, "RigidBody2D.apply_force dt");
  // dt is a double, so the product is formed in double and narrowed once. A force of 60 over 0.5
  // gives an impulse of 30; 3e38 times 10 is finite as a double but not as a float, and raises.
  // Both components are checked before anything is applied, so a bad y never leaves half an
  // impulse behind.
  const Vec2 impulse{check_finite_float(L, "RigidBody2D.apply_force force.x * dt", force.x * dt),
                     check_finite_float(L, "RigidBody2D.apply_force force.y * dt", force.y * dt)};
  // The force is not remembered: one call gives one impulse, so a steady push needs a call for
  // each step, with that step's dt.
  r->apply_impulse(impulse, {});
  return 0;
}

int apply_torque_impulse(lua_State* L) {
  check_max_method_args(L, 1);
  RigidBody2D* r = check_rigid_receiver(L, "RigidBody2D.apply_torque_impulse");
  const char* subject = "RigidBody2D.apply_torque_impulse impulse";
  // The argument is already an impulse, so no dt is involved; it only has to remain finite once it
  // is a float.
  r->apply_torque_impulse(check_finite_float(L, subject, luau::luaL_checknumber(L, 2)));
  return 0;
}

int apply_torque(lua_State* L) {
  check_max_method_args(L, 2);
  RigidBody2D* r = check_rigid_receiver(L, "RigidBody2D.apply_torque");
  const double torque = check_finite_number_arg(L, 2, "RigidBody2D.apply_torque torque");
  const double dt = check_finite_number_arg(L, 3, "RigidBody2D.apply_torque dt");
  // As with apply_force, the product is what gets applied and checked: a torque of 8 over 0.25
  // gives an angular impulse of 2.
  r->apply_torque_impulse(check_finite_float(L, "RigidBody2D.apply_torque torque * dt", torque * dt));
  return 0;
}

// Each numeric property has its own check because the subject text is part of it. These test for
// finite values, not for a range, so a negative number passes them and reaches the setter. The
// properties are bound with their addresses, so they must not become locals of the register
// function.
const ValueCheck kFiniteFriction{ValueCheck::kFinite, 0.0, 0.0, false, "PhysicsCollisionObject2D.friction", nullptr};
const ValueCheck kFiniteFloorAngle{ValueCheck::kFinite, 0.0, 0.0, false, "CharacterBody2D.floor_max_angle", nullptr};
const ValueCheck kFiniteMass{ValueCheck::kFinite, 0.0, 0.0, false, "RigidBody2D.mass", nullptr};
const ValueCheck kFiniteGravity{ValueCheck::kFinite, 0.0, 0.0, false, "RigidBody2D.gravity_scale", nullptr};
const ValueCheck kFiniteRestitution{ValueCheck::kFinite, 0.0, 0.0, false, "RigidBody2D.restitution", nullptr};
const ValueCheck kFiniteLinearDamping{ValueCheck::kFinite, 0.0, 0.0, false, "RigidBody2D.linear_damping", nullptr};
const ValueCheck kFiniteAngularVelocity{ValueCheck::kFinite, 0.0, 0.0, false, "RigidBody2D.angular_velocity", nullptr};
const ValueCheck kFiniteAngularDamping{ValueCheck::kFinite, 0.0, 0.0, false, "RigidBody2D.angular_damping", nullptr};
const ValueCheck kFiniteInertia{ValueCheck::kFinite, 0.0, 0.0, false, "RigidBody2D.inertia", nullptr};

}  // namespace

void register_physics2d_members() {
  {
    // The base of the character, rigid body and area classes below, which name it as their parent
    // instead of binding layer, mask, friction and contacts again. CollisionShape2D derives from
    // Node2D and has none of these.
    NodeClassBind b("PhysicsCollisionObject2D", "Node2D",
                    [](const NodeView& v) -> void* { return v.casts.as_collision_object2d; });
    // Bound raw so that writes go through read_mask_arg, which wraps any number to 32 bits.
    b.raw_prop("collision_layer", "number", layer_get, layer_set);
    b.raw_prop("collision_mask", "number", mask_get, mask_set);
    b.typed_prop<PhysicsCollisionObject2D, float>(
        "friction", +[](PhysicsCollisionObject2D* o) { return o->friction(); },
        +[](PhysicsCollisionObject2D* o, float f) { o->set_friction(f); }, &kFiniteFriction);
    b.raw_method("get_contacts", get_contacts, "(self, ...: any): ...any");
    b.raw_method("refresh_shape", refresh_shape, "(self, ...: any): ...any");
  }
  {
    NodeClassBind b("CollisionShape2D", "Node2D",
                    [](const NodeView& v) -> void* { return v.casts.as_collision_shape2d; });
    b.raw_prop("shape", kShape2DLuauType, shape_get, shape_set);
  }
  {
    NodeClassBind b("CharacterBody2D", "PhysicsCollisionObject2D",
                    [](const NodeView& v) -> void* { return v.casts.as_character_body2d; });
    b.typed_prop_read_only<CharacterBody2D, bool>("is_on_floor", +[](CharacterBody2D* c) { return c->is_on_floor; });
    b.typed_prop_read_only<CharacterBody2D, bool>("is_on_ceiling",
                                                  +[](CharacterBody2D* c) { return c->is_on_ceiling; });
    b.typed_prop_read_only<CharacterBody2D, bool>("is_on_wall", +[](CharacterBody2D* c) { return c->is_on_wall; });
    // The two normals have a getter and no setter: the script can read them but not assign them.
    // Their entries are filled in by hand, as the raw_prop calls here take a getter and setter
    // pair.
    for (const auto& [name, getter] :
         {std::pair<const char*, MemberThunk>{"floor_normal", character_vec_get<&CharacterBody2D::floor_normal>},
          std::pair<const char*, MemberThunk>{"wall_normal", character_vec_get<&CharacterBody2D::wall_normal>}}) {
      NodeClassMember e;
      e.push = raw_prop_get_thunk;
      // The getter travels as a void pointer. The list above types it as MemberThunk, and it has
      // to be cast back to exactly that type before it is called.
      e.getter = reinterpret_cast<void*>(getter);
      b.prop(name, e, kVec2, true);
    }
    b.raw_prop("up_direction", kVec2, up_get, up_set);
    b.typed_prop<CharacterBody2D, float>(
        "floor_max_angle", +[](CharacterBody2D* c) { return c->floor_max_angle; },
        +[](CharacterBody2D* c, float a) { c->floor_max_angle = a; }, &kFiniteFloorAngle);
    // These two names must match the strings that motion_mode_get pushes and motion_mode_set
    // accepts.
    b.raw_prop("motion_mode", "\"grounded\" | \"floating\"", motion_mode_get, motion_mode_set);
    b.raw_method("move_and_slide", move_and_slide,
                 "(self, velocity: { x: number, y: number }, dt: number): { x: number, y: number }");
  }
  {
    NodeClassBind b("RigidBody2D", "PhysicsCollisionObject2D",
                    [](const NodeView& v) -> void* { return v.casts.as_rigid_body2d; });
    b.raw_prop("linear_velocity", kVec2, linear_velocity_get, linear_velocity_set);
    b.typed_prop<RigidBody2D, float>(
        "mass", +[](RigidBody2D* r) { return r->mass(); }, +[](RigidBody2D* r, float v) { r->set_mass(v); },
        &kFiniteMass);
    b.typed_prop<RigidBody2D, float>(
        "gravity_scale", +[](RigidBody2D* r) { return r->gravity_scale(); },
        +[](RigidBody2D* r, float v) { r->set_gravity_scale(v); }, &kFiniteGravity);
    b.typed_prop<RigidBody2D, float>(
        "restitution", +[](RigidBody2D* r) { return r->restitution(); },
        +[](RigidBody2D* r, float v) { r->set_restitution(v); }, &kFiniteRestitution);
    b.typed_prop<RigidBody2D, float>(
        "linear_damping", +[](RigidBody2D* r) { return r->linear_damping(); },
        +[](RigidBody2D* r, float v) { r->set_linear_damping(v); }, &kFiniteLinearDamping);
    b.typed_prop<RigidBody2D, float>(
        "angular_velocity", +[](RigidBody2D* r) { return r->angular_velocity(); },
        +[](RigidBody2D* r, float v) { r->set_angular_velocity(v); }, &kFiniteAngularVelocity);
    b.typed_prop<RigidBody2D, float>(
        "angular_damping", +[](RigidBody2D* r) { return r->angular_damping(); },
        +[](RigidBody2D* r, float v) { r->set_angular_damping(v); }, &kFiniteAngularDamping);
    b.typed_prop<RigidBody2D, float>(
        "inertia", +[](RigidBody2D* r) { return r->inertia(); }, +[](RigidBody2D* r, float v) { r->set_inertia(v); },
        &kFiniteInertia);
    b.typed_prop<RigidBody2D, bool>(
        "ccd_enabled", +[](RigidBody2D* r) { return r->ccd_enabled(); },
        +[](RigidBody2D* r, bool v) { r->set_ccd_enabled(v); });
    b.typed_prop_read_only<RigidBody2D, bool>("is_sleeping", +[](RigidBody2D* r) { return r->is_sleeping(); });
    b.typed_method<RigidBody2D, void>("wake_up", {}, +[](RigidBody2D* r) { r->wake_up(); });
    // The question mark after at_offset mirrors the is_absent test in apply_impulse; the two have
    // to change together.
    b.raw_method("apply_impulse", apply_impulse,
                 "(self, impulse: { x: number, y: number }, at_offset: { x: number, y: number }?): ()");
    b.raw_method("apply_force", apply_force, "(self, force: { x: number, y: number }, dt: number): ()");
    b.raw_method("apply_torque_impulse", apply_torque_impulse, "(self, impulse: number): ()");
    b.raw_method("apply_torque", apply_torque, "(self, torque: number, dt: number): ()");
  }
  {
    NodeClassBind b("Area2D", "PhysicsCollisionObject2D", [](const NodeView& v) -> void* { return v.casts.as_area2d; });
    b.raw_method("get_overlapping_bodies", get_overlapping_bodies, "(self, ...: any): ...any");
  }
  // Registration also installs the function through which Node2D reaches sync_node_physics_2d, so
  // this call does more than bind names and has to stay even if the members above change.
  set_node2d_physics_sync([](Node2D& node) { sync_node_physics_2d(node); });
}

}  // namespace game
