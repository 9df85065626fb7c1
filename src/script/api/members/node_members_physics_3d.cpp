// The script members of the 3D physics nodes: the collision-object base,
// rigid bodies, areas (and the hook that turns their overlap changes into
// signals), collision shapes and ray casts; the character body's members
// are in node_members_character_3d.cpp. Every check runs before anything is
// stored; setters store on the node, which forwards to its tree's world
// while the body exists.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "scene/bodies/physics_body_3d.h"
#include "scene/nodes3d/ray_cast_3d.h"
#include "scene/scene_tree.h"
#include "script/api/arg_readers.h"
#include "script/api/members/node_members.h"
#include "script/api/members/shape_tables.h"
#include "script/bind/luau_type_texts.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/bind/typed_bind_registry.h"
#include "script/bind/typed_members.h"
#include "script/bind/value_conversion.h"
#include "script/host/script_vm.h"
#include "script/host/signal_hub.h"
#include "script/nodes/node_handle.h"

namespace game {

using namespace game::luau;

namespace {

// Scripts work with float Vec3 values while the body and ray nodes take the wider Vec3d, so reads
// narrow here and writes widen in to_d. Widening a float loses nothing, so a component rounds on
// the way out to a script, not on the way in.
Vec3 to_f(const Vec3d& v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }
Vec3d to_d(const Vec3& v) { return {v.x, v.y, v.z}; }

// The bounds are 0 and 2^32 - 1, the whole range of the uint32_t that the setters receive, so a
// mask with all 32 bits set still fits. The collision objects and the ray cast share this check.
const ValueCheck kLayerMask{ValueCheck::kMask, 0.0, 4294967295.0, false, "", kLayerMaskMessage};
const ValueCheck kFriction{ValueCheck::kAtLeast, 0.0, 0.0, false, "friction", nullptr};
const ValueCheck kBounce{ValueCheck::kInterval, 0.0, 1.0, false, "bounce", nullptr};
// kAbove leaves its bound out where kAtLeast takes it in: a mass of 0 is refused, while a friction
// or damp of 0 is a legal value.
const ValueCheck kMass{ValueCheck::kAbove, 0.0, 0.0, false, "RigidBody3D.mass (kg)", nullptr};
const ValueCheck kDamp{ValueCheck::kAtLeast, 0.0, 0.0, false, "a RigidBody3D damp (1/s)", nullptr};

// ---- PhysicsCollisionObject3D ----------------------------------------------------

void bind_collision_object(NodeClassBind& b) {
  using O = PhysicsCollisionObject3D;
  // The leading + turns each captureless lambda into a plain function pointer, so the accessors
  // cannot carry state of their own; all they work on is the node passed in.
  b.typed_prop<O, uint32_t>(
      "collision_layer", +[](O* o) { return o->collision_layer(); },
      +[](O* o, uint32_t v) { o->set_collision_layer(v); }, &kLayerMask);
  b.typed_prop<O, uint32_t>(
      "collision_mask", +[](O* o) { return o->collision_mask(); }, +[](O* o, uint32_t v) { o->set_collision_mask(v); },
      &kLayerMask);
  b.typed_prop<O, float>(
      "friction", +[](O* o) { return o->friction(); }, +[](O* o, float v) { o->set_friction(v); }, &kFriction);
  b.typed_prop<O, float>(
      "bounce", +[](O* o) { return o->bounce(); }, +[](O* o, float v) { o->set_bounce(v); }, &kBounce);
  b.typed_method<O, void>("refresh_shape", {}, +[](O* o) { o->refresh_shape(); });
}

// ---- RigidBody3D ------------------------------------------------------------------

// Every dynamics write copies the whole block, changes one field and hands
// it back, so the world always receives a consistent set.
template <class T, T RigidBodyParams3D::*Field>
void bind_dynamics(NodeClassBind& b, const char* name, const ValueCheck* check) {
  // The field is a template argument because the lambdas have to stay captureless to become
  // function pointers. A member pointer passed as an ordinary parameter would have to be captured.
  b.typed_prop<RigidBody3D, T>(
      name, +[](RigidBody3D* r) { return r->dynamics().*Field; },
      +[](RigidBody3D* r, T v) {
        RigidBodyParams3D p = r->dynamics();
        p.*Field = v;
        r->set_dynamics(p);
      },
      check);
}

// The flags are stored as uint8_t but must look like booleans to scripts, hence a second template
// beside bind_dynamics. A read takes any non-zero byte as true, and a write stores exactly 1 or 0.
template <uint8_t RigidBodyParams3D::*Field>
void bind_dynamics_flag(NodeClassBind& b, const char* name) {
  b.typed_prop<RigidBody3D, bool>(
      name, +[](RigidBody3D* r) { return (r->dynamics().*Field) != 0; },
      +[](RigidBody3D* r, bool v) {
        RigidBodyParams3D p = r->dynamics();
        p.*Field = v ? 1 : 0;
        r->set_dynamics(p);
      });
}

// Only the stored value 1 reads as "kinematic"; any other value, not just 0, reads as "static".
int freeze_mode_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  lua_pushstring(L, v.casts.as_rigid_body3d->dynamics().freeze_mode == 1 ? "kinematic" : "static");
  return 1;
}
// Setters of this kind find the new value at stack index 3, the place it has in a Lua __newindex
// call (object, key, value).
int freeze_mode_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const std::string mode = read_string_arg(L, 3);
  // The comparison is exact, so "Static" is refused. The code below relies on raise_script_error
  // not returning: it maps everything except "kinematic" to 0 and would store a misspelt name as
  // static.
  if (mode != "static" && mode != "kinematic") {
    raise_script_error(L, "RigidBody3D.freeze_mode must be 'static' or 'kinematic', got '%s'", mode.c_str());
  }
  // As in bind_dynamics, the block is copied, changed and handed back whole, which keeps mass,
  // damping and locks as they were.
  RigidBodyParams3D p = v.casts.as_rigid_body3d->dynamics();
  p.freeze_mode = mode == "kinematic" ? 1 : 0;
  v.casts.as_rigid_body3d->set_dynamics(p);
  return 1;
}

// Bits 3 to 5 are the angular axes x, y and z: 0x08 | 0x10 | 0x20 = 0x38. These must agree with
// the single-axis bits that bind_rigid_body passes to lock_get and lock_set.
constexpr uint8_t kAngularLocks = 0x38;
// The linear bits 0x01 | 0x02 | 0x04 = 0x07 joined with the angular 0x38 give 0x3F.
constexpr uint8_t kAllLocks = 0x3F;

// A body locked on every axis cannot move at all: that is what freeze is for.
void write_locks(lua_State* L, RigidBody3D& r, uint8_t bits, bool on) {
  // lock_set has already run the value through lua_toboolean, which turns nil into false and the
  // number 0 into true. The type test here keeps such a converted value from being used as a lock.
  if (lua_type(L, 3) != LUA_TBOOLEAN) raise_script_error(L, "a RigidBody3D axis lock must be true or false");
  RigidBodyParams3D p = r.dynamics();
  // ~bits is computed as an int, so the result is cast back to a byte. Clearing 0x08 from 0x38
  // leaves 0x30, and bits outside `bits` keep their state.
  p.lock_bits = on ? static_cast<uint8_t>(p.lock_bits | bits) : static_cast<uint8_t>(p.lock_bits & ~bits);
  // The test looks at the combined result, so it depends on what is locked already: with lock_bits
  // at 0x07, lock_rotation = true gives 0x3F and raises. Only the local copy has changed by then,
  // so the body stays at 0x07. A script that swaps one lock for another must release the old axis
  // first if the two together would complete the set.
  if ((p.lock_bits & kAllLocks) == kAllLocks) {
    raise_script_error(L, "physics3d.rigid.all_axes_locked: every axis would be locked \xE2\x80\x94 set freeze = true "
                          "instead");
  }
  r.set_dynamics(p);
}

// All of Bits must be set for a true. With the angular locks at 0x18, lock_rotation reads false
// although two of its three axes are locked.
template <uint8_t Bits>
int lock_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  lua_pushboolean(L, (v.casts.as_rigid_body3d->dynamics().lock_bits & Bits) == Bits);
  return 1;
}
template <uint8_t Bits>
int lock_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  write_locks(L, *v.casts.as_rigid_body3d, Bits, lua_toboolean(L, 3) != 0);
  return 1;
}

void bind_rigid_body(NodeClassBind& b) {
  using R = RigidBody3D;
  bind_dynamics<float, &RigidBodyParams3D::mass>(b, "mass", &kMass);
  // No ValueCheck is passed, so this binding puts no range on the scale and does not rule out zero
  // or negative values.
  bind_dynamics<float, &RigidBodyParams3D::gravity_scale>(b, "gravity_scale", nullptr);
  bind_dynamics<float, &RigidBodyParams3D::linear_damp>(b, "linear_damp", &kDamp);
  bind_dynamics<float, &RigidBodyParams3D::angular_damp>(b, "angular_damp", &kDamp);
  bind_dynamics_flag<&RigidBodyParams3D::can_sleep>(b, "can_sleep");
  bind_dynamics_flag<&RigidBodyParams3D::freeze>(b, "freeze");
  b.raw_prop("freeze_mode", "\"static\" | \"kinematic\"", freeze_mode_get, freeze_mode_set);
  // lock_rotation works on the same three bits as the axis_lock_angular properties below. Setting
  // it to false therefore also releases an axis that was locked through its own property.
  b.raw_prop("lock_rotation", "boolean", lock_get<kAngularLocks>, lock_set<kAngularLocks>);
  b.raw_prop("axis_lock_linear_x", "boolean", lock_get<0x01>, lock_set<0x01>);
  b.raw_prop("axis_lock_linear_y", "boolean", lock_get<0x02>, lock_set<0x02>);
  b.raw_prop("axis_lock_linear_z", "boolean", lock_get<0x04>, lock_set<0x04>);
  b.raw_prop("axis_lock_angular_x", "boolean", lock_get<0x08>, lock_set<0x08>);
  b.raw_prop("axis_lock_angular_y", "boolean", lock_get<0x10>, lock_set<0x10>);
  b.raw_prop("axis_lock_angular_z", "boolean", lock_get<0x20>, lock_set<0x20>);
  // Velocities and the sleeping state have setters of their own on the node and do not pass
  // through the copied RigidBodyParams3D block.
  b.typed_prop<R, Vec3>(
      "linear_velocity", +[](R* r) { return to_f(r->linear_velocity()); },
      +[](R* r, Vec3 v) { r->set_linear_velocity(to_d(v)); });
  b.typed_prop<R, Vec3>(
      "angular_velocity", +[](R* r) { return to_f(r->angular_velocity()); },
      +[](R* r, Vec3 v) { r->set_angular_velocity(to_d(v)); });
  b.typed_prop<R, bool>(
      "sleeping", +[](R* r) { return r->sleeping(); }, +[](R* r, bool v) { r->set_sleeping(v); });
  // A missing position becomes a zero Vec3d, so leaving it out and passing {0, 0, 0} lead to the
  // same call.
  b.typed_method<R, void, Vec3, std::optional<Vec3>>(
      "apply_impulse", {"impulse", "position"},
      +[](R* r, Vec3 i, std::optional<Vec3> at) { r->apply_impulse(to_d(i), at ? to_d(*at) : Vec3d{}); });
  b.typed_method<R, void, Vec3>("apply_central_impulse", {"impulse"},
                                +[](R* r, Vec3 i) { r->apply_impulse(to_d(i)); });
  b.typed_method<R, void, Vec3>("apply_torque_impulse", {"impulse"},
                                +[](R* r, Vec3 i) { r->apply_torque_impulse(to_d(i)); });
  b.typed_method<R, void, Vec3, std::optional<Vec3>>(
      "apply_force", {"force", "position"},
      +[](R* r, Vec3 f, std::optional<Vec3> at) { r->apply_force(to_d(f), at ? to_d(*at) : Vec3d{}); });
  b.typed_method<R, void, Vec3>("apply_central_force", {"force"}, +[](R* r, Vec3 f) { r->apply_force(to_d(f)); });
  b.typed_method<R, void, Vec3>("apply_torque", {"torque"}, +[](R* r, Vec3 t) { r->apply_torque(to_d(t)); });
}

// ---- Area3D ------------------------------------------------------------------------

template <bool Areas>
int area_overlaps(lua_State* L) {
  // Both script methods are instantiations of this one body. The name is chosen first because
  // every error below quotes it.
  const char* name = Areas ? "Area3D.get_overlapping_areas" : "Area3D.get_overlapping_bodies";
  Area3D* area = check_node_receiver(L, name).casts.as_area3d;
  if (!area) raise_script_error(L, "%s: receiver is not an Area3D", name);
  // The receiver counts as the first argument, so a correct call leaves exactly one value on the
  // stack.
  if (lua_gettop(L) > 1) raise_script_error(L, "%s: takes no arguments", name);
  SceneTree* tree = area->tree();
  lua_newtable(L);
  // The table is pushed before this test so that an area outside a tree answers with an empty list
  // instead of nil, and scripts can loop over the result without checking it.
  if (!tree) return 1;
  // These are body ids of the physics world, not node ids, so they are turned into nodes through
  // body_node and not through the tree's find_node.
  const std::vector<uint32_t> ids = Areas ? area->get_overlapping_areas() : area->get_overlapping_bodies();
  const PhysicsServer3D& world = tree->physics_server_3d();
  // The slot advances only when a handle is stored. If the second of three ids is skipped, the
  // others land at 1 and 2, and the length operator and ipairs still see the whole list.
  int slot = 1;
  for (uint32_t id : ids) {
    Node* n = world.body_node(id);
    if (!n || n->tree() != tree || n->node_id() == 0) continue;  // no holes for freed nodes
    push_node_handle(L, n);
    lua_rawseti(L, -2, slot++);
  }
  return 1;
}

// ---- CollisionShape3D --------------------------------------------------------------

// A mesh or height-field shape comes only from a scene file; its script table
// cannot describe it. The tables pushed for one are remembered (weakly) with
// their shape, so a script can hand such a shape on to another
// CollisionShape3D. Other tables go through the Shape3D reader.
const char* const kConcaveShapes = "tavric.concave_shapes";
// luaL_newmetatable files its table in the Lua registry under this name, next to the entry for
// kConcaveShapes, so the two strings must stay different.
const char* const kConcaveShapeMeta = "tavric.concave_shape";

// Lua owns the userdata's memory, so only the destructor runs here. It is the counterpart of the
// placement new in remember_concave, and a delete would free the block twice.
int concave_shape_gc(lua_State* L) {
  static_cast<BodyShape3D*>(lua_touserdata(L, 1))->~BodyShape3D();
  return 0;
}

// Leaves exactly one table on the stack, whether it was found or has just been made, and the
// caller has to pop it.
void push_concave_registry(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, kConcaveShapes);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_newtable(L);
  // Weak keys let an entry go once no script holds its shape table. With strong keys, each table
  // remembered by a read would stay in memory for as long as the Lua state.
  lua_pushstring(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  // lua_setfield pops the value it stores, so a duplicate goes to the registry and the original
  // remains for the caller.
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, kConcaveShapes);
}

// The shape table on top of the stack stands for `shape` from now on.
void remember_concave(lua_State* L, const BodyShape3D& shape) {
  push_concave_registry(L);
  lua_pushvalue(L, -2);
  // The entry holds a full copy of the shape, so it stays usable after the node is freed or given
  // another shape.
  new (lua_newuserdata(L, sizeof(BodyShape3D))) BodyShape3D(shape);
  // The metatable is pushed in either case, but the result is non-zero only the first time, so
  // __gc is filled in once.
  if (luaL_newmetatable(L, kConcaveShapeMeta)) {
    lua_pushcfunction(L, concave_shape_gc);
    lua_setfield(L, -2, "__gc");
  }
  // The metatable goes on after the object has been constructed; set earlier, a collection could
  // run the destructor on raw memory.
  lua_setmetatable(L, -2);
  // The stack here is shape table, registry table, key, userdata, so -3 is the registry table. The
  // raw set pops key and value, and the pop below leaves the shape table on top again.
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// The shape a remembered table stands for, else null.
const BodyShape3D* remembered_concave(lua_State* L, int index) {
  if (!lua_istable(L, index)) return nullptr;
  push_concave_registry(L);
  // index has to be a positive stack position: the registry table now lies on top, so -1 would no
  // longer name the caller's value.
  lua_pushvalue(L, index);
  lua_rawget(L, -2);
  // For a table that was never remembered the lookup yields nil, and lua_touserdata returns null
  // for that, so no separate test is needed.
  const auto* shape = static_cast<const BodyShape3D*>(lua_touserdata(L, -1));
  lua_pop(L, 2);  // the userdata stays referenced by the registry table
  return shape;
}

int shape_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const BodyShape3D& shape = v.casts.as_collision_shape3d->shape;
  push_shape3d(L, shape);
  // Convex shapes need no entry, because read_shape3d_arg can rebuild them from their table.
  if (shape.is_concave()) remember_concave(L, shape);
  return 1;
}

int shape_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  CollisionShape3D* node = v.casts.as_collision_shape3d;
  const BodyShape3D* remembered = remembered_concave(L, 3);
  // The lookup goes by table identity. A script's own copy of a remembered table is not
  // recognised, and edits to the fields of a remembered one are ignored because the stored shape
  // wins.
  const BodyShape3D shape = remembered ? *remembered : read_shape3d_arg(L, 3);
  if (shape.is_concave()) {
    // The cast gives null when the shape node has no parent or the parent is not a collision
    // object, and the concave shape is then accepted. The rule is applied to the parent at the
    // time of the write.
    auto* body = dynamic_cast<PhysicsCollisionObject3D*>(node->parent());
    // A character body is recognised by its class, rigid bodies and areas by their body kind.
    const bool convex_only = body && (body->body_kind() == PhysicsServer3D::Rigid ||
                                      body->body_kind() == PhysicsServer3D::Area ||
                                      dynamic_cast<CharacterBody3D*>(body) != nullptr);
    if (convex_only) {
      raise_script_error(L,
                         "physics3d.shape.unsupported_for_body: a %s is concave \xE2\x80\x94 a RigidBody3D / "
                         "CharacterBody3D / Area3D takes convex shapes only",
                         shape_kind_name(shape.kind));
    }
  }
  // The rebuild is handed nothing but the node, so the new shape must be stored before the call
  // for the parent body to pick it up.
  node->shape = shape;
  rebuild_parent_body_shapes(*node);
  return 1;
}

// ---- RayCast3D ---------------------------------------------------------------------

int ray_get_collider(lua_State* L) {
  const char* name = "RayCast3D.get_collider";
  RayCast3D* ray = check_node_receiver(L, name).casts.as_ray_cast3d;
  if (!ray) raise_script_error(L, "%s: receiver is not a RayCast3D", name);
  if (lua_gettop(L) > 1) raise_script_error(L, "%s: takes no arguments", name);
  SceneTree* tree = ray->tree();
  // The ray keeps its hit as a node id, with 0 for no hit. Looking the id up on each call means a
  // collider that has since left the tree's lookup comes back as nil and not as a stale pointer.
  push_node_or_nil(L, tree && ray->collider() != 0 ? tree->find_node(ray->collider()) : nullptr);
  return 1;
}

void bind_ray_cast(NodeClassBind& b) {
  using R = RayCast3D;
  // The ray's setters assign plain fields and start no cast themselves; a script that needs a
  // result for the new values at once can call force_raycast_update.
  b.typed_prop<R, Vec3>(
      "target_position", +[](R* r) { return to_f(r->target_position); },
      +[](R* r, Vec3 v) { r->target_position = to_d(v); });
  b.typed_prop<R, uint32_t>(
      "collision_mask", +[](R* r) { return r->collision_mask; }, +[](R* r, uint32_t v) { r->collision_mask = v; },
      &kLayerMask);
  b.typed_prop<R, bool>(
      "exclude_parent", +[](R* r) { return r->exclude_parent; }, +[](R* r, bool v) { r->exclude_parent = v; });
  b.typed_prop<R, bool>(
      "enabled", +[](R* r) { return r->enabled; }, +[](R* r, bool v) { r->enabled = v; });
  b.typed_prop_read_only<R, bool>(
      "is_colliding", +[](R* r) { return r->is_colliding(); }, "is_colliding is read-only (the cast sets it)");
  b.raw_method("get_collider", ray_get_collider, "(self): Node3D?");
  b.typed_method<R, Vec3>("get_collision_point", {}, +[](R* r) { return to_f(r->collision_point()); });
  b.typed_method<R, Vec3>("get_collision_normal", {}, +[](R* r) { return to_f(r->collision_normal()); });
  b.typed_method<R, void>("force_raycast_update", {}, +[](R* r) { r->force_raycast_update(); });
}

// ---- signal declarations -----------------------------------------------------------

// Typed declarations only: connecting and emitting go through the handles'
// signal namespaces.
void record_signal_types() {
  for (const char* method : {"connect", "connect_table", "connect_unmanaged", "disconnect"}) {
    record_handle_method_signature("EngineSignal", method, "(self, ...: any): ...any");
  }
  const struct {
    const char* owner;
    const char* base;
    const char* type;
    std::vector<const char*> names;
  } groups[] = {
      {"Area3D", "PhysicsCollisionObject3D", "Area3DSignals",
       {"body_entered", "body_exited", "area_entered", "area_exited", "tree_entered", "tree_exited"}},
      {"RaycastHitbox3D", "Node3D", "RaycastHitbox3DSignals", {"hit", "tree_entered", "tree_exited"}},
      {"NavigationAgent3D", "Node3D", "NavigationAgent3DSignals",
       {"path_changed", "waypoint_reached", "target_reached", "navigation_finished", "tree_entered", "tree_exited"}},
  };
  // Each signal name becomes an EngineSignal property of the group's type, and the owner then gets
  // one member, signals, of that type. For Area3D this types area.signals.body_entered as an
  // EngineSignal.
  for (const auto& g : groups) {
    for (const char* name : g.names) record_handle_property_signature(g.type, name, "EngineSignal", false);
    ClassMemberSignature sig;
    sig.name = "signals";
    sig.type = g.type;
    TypedBindRegistry::instance().record_class_member(g.owner, g.base, std::move(sig));
  }
}

}  // namespace

// The area is passed on by id, while the other node must be found because the signal carries its
// handle. With no script VM installed there is nobody to notify and the change is dropped.
void area_signal_hook(SceneTree& tree, uint64_t area_id, int kind, uint64_t other_id) {
  ScriptVM* vm = installed_script_vm();
  lua_State* L = vm ? vm->state() : nullptr;
  if (!L) return;
  Node* other = tree.find_node(other_id);
  if (!other) return;  // freed in the same tick: nothing to hand over
  // The handle lands at top + 1, which is the argument position given to emit_node_signal together
  // with a count of 1. Resetting to the saved top afterwards leaves the stack balanced whatever
  // the emit left on it.
  const int top = lua_gettop(L);
  push_node_handle(L, other);
  emit_node_signal(L, &tree, area_id, area_signal_name(kind), top + 1, 1);
  lua_settop(L, top);
}

// The shared base comes first, ahead of the three classes that name it. Each binder sits in its
// own block, so one is destroyed before the next is built. The caster returns void*, which carries
// no type, so it must yield a pointer of exactly the class that the typed accessors are bound for.
void register_physics3d_classes() {
  {
    NodeClassBind b("PhysicsCollisionObject3D", "Node3D",
                    [](const NodeView& v) -> void* { return v.casts.as_collision_object3d; });
    bind_collision_object(b);
  }
  {
    NodeClassBind b("CharacterBody3D", "PhysicsCollisionObject3D",
                    [](const NodeView& v) -> void* { return v.casts.as_character_body3d; });
    bind_character_body3d_members(b);
  }
  {
    NodeClassBind b("RigidBody3D", "PhysicsCollisionObject3D",
                    [](const NodeView& v) -> void* { return v.casts.as_rigid_body3d; });
    bind_rigid_body(b);
  }
  {
    NodeClassBind b("Area3D", "PhysicsCollisionObject3D", [](const NodeView& v) -> void* { return v.casts.as_area3d; });
    b.raw_method("get_overlapping_bodies", area_overlaps<false>, "(self): { Node3D }");
    b.raw_method("get_overlapping_areas", area_overlaps<true>, "(self): { Area3D }");
  }
  {
    NodeClassBind b("CollisionShape3D", "Node3D",
                    [](const NodeView& v) -> void* { return v.casts.as_collision_shape3d; });
    // The declared type is widened by the trimesh form because a read can hand one out. That table
    // carries a number and no geometry, so assigning it works through the remembered shape and not
    // through its fields.
    const std::string type = std::string(kCastShape3DLuauType) + " | { kind: \"trimesh\", triangles: number }";
    b.raw_prop("shape", type.c_str(), shape_get, shape_set);
  }
  {
    NodeClassBind b("RayCast3D", "Node3D", [](const NodeView& v) -> void* { return v.casts.as_ray_cast3d; });
    bind_ray_cast(b);
  }
  register_camera3d_follow_members();
  record_signal_types();
  set_area_signal_hook(area_signal_hook);
}

}  // namespace game
