// The script members of CharacterBody3D: the settings of its kinematic
// controller, move_and_slide and the state it leaves (floor, wall, ceiling,
// platform and the slide collisions of the last move).
#include <cmath>
#include <numbers>
#include <string>

#include "scene/bodies/physics_body_3d.h"
#include "scene/scene_tree.h"
#include "script/api/arg_readers.h"
#include "script/api/members/node_members.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/bind/typed_members.h"
#include "script/bind/value_conversion.h"
#include "script/nodes/node_handle.h"

namespace game {

using namespace game::luau;

namespace {

using C = CharacterBody3D;

// Used where a typed member returns a Vec3. The raw accessors write straight to the Lua stack with
// push_vec3d instead. Both narrow the body's doubles to float.
Vec3 to_f(const Vec3d& v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }

void push_vec3d(lua_State* L, const Vec3d& v) {
  lua_pushvector(L, static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

// The upper bound is 2^32 - 1, so each of the 32 bits of a uint32_t mask can be set. The label
// stays empty because a complete message is supplied in its place.
const ValueCheck kLayerMask{ValueCheck::kMask, 0.0, 4294967295.0, false, "", kLayerMaskMessage};
// Shared by floor_max_angle and wall_min_slide_angle, which is why the label names no single
// property. The range also catches degrees passed by mistake: 45 is above pi and is refused, while
// math.rad(45), about 0.785, passes.
const ValueCheck kAngle{ValueCheck::kInterval, 0.0, std::numbers::pi, false, "a CharacterBody3D angle (radians)", nullptr};
const ValueCheck kSnapLength{ValueCheck::kAtLeast, 0.0, 0.0, false, "CharacterBody3D.floor_snap_length (metres)",
                             nullptr};
// The lower bound is above zero, so a script cannot switch the margin off.
const ValueCheck kSafeMargin{ValueCheck::kAtLeast, 0.0001, 0.0, false, "CharacterBody3D.safe_margin (metres)", nullptr};

// Must name the same eight fields that push_slide_collision sets, with the same types. Both slide
// collision methods build their signatures from it, and the one that can return nil wraps it in
// parentheses with a question mark.
const char* const kSlideCollisionType =
    "{ collider: Node3D?, rigid: RigidBody3D?, position: vector, normal: vector, collider_velocity: vector, travel: "
    "vector, remainder: vector, depth: number }";

int motion_mode_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  // Any stored value other than Floating reads as "grounded".
  lua_pushstring(L, v.casts.as_character_body3d->motion_mode == C::Floating ? "floating" : "grounded");
  return 1;
}
int motion_mode_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const std::string mode = read_string_arg(L, 3);
  if (mode != "grounded" && mode != "floating") {
    raise_script_error(L, "CharacterBody3D.motion_mode must be 'grounded' or 'floating', got '%s'", mode.c_str());
  }
  // The two-way choice is sound only because other texts were refused above. A third mode would
  // need changes here, in that test and in the getter.
  v.casts.as_character_body3d->motion_mode = mode == "floating" ? C::Floating : C::Grounded;
  return 1;
}

int up_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  push_vec3d(L, v.casts.as_character_body3d->up_direction);
  return 1;
}
// Near-zero vectors are refused rather than normalised into noise.
int up_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const Vec3 up = check_vec3_arg(L, 3);
  // All three components must be tiny for the vector to be refused: (0, 0.001, 0) is accepted, (0,
  // 0.000001, 0) is not.
  if (std::fabs(up.x) < 1e-5f && std::fabs(up.y) < 1e-5f && std::fabs(up.z) < 1e-5f) {
    raise_script_error(L,
                       "CharacterBody3D.up_direction must not be zero (use motion_mode \"floating\" for a body "
                       "without an up)");
  }
  // Goes through the setter and not the field, although up_get reads the field directly.
  v.casts.as_character_body3d->set_up_direction({up.x, up.y, up.z});
  return 1;
}

int max_slides_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  lua_pushinteger(L, v.casts.as_character_body3d->max_slides);
  return 1;
}
int max_slides_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  // Read as a double so that 2.5 can be refused. An integer read would cut it to 2 without a word.
  const double n = luau::luaL_checknumber(L, 3);
  // The range test is negated as a whole, so NaN, for which both comparisons are false, is refused
  // too. After it the cast to int32_t is exact.
  if (!(n >= 1.0 && n <= 64.0) || n != std::floor(n)) {
    raise_script_error(L, "CharacterBody3D.max_slides must be an integer in [1, 64] (got %f)", n);
  }
  v.casts.as_character_body3d->max_slides = static_cast<int32_t>(n);
  return 1;
}

// The position in this array is the value stored in platform_on_leave, so the order must not
// change without the code that reads that field. A new entry also needs the two literal 3s below
// raised.
const char* const kPlatformOnLeave[] = {"add_velocity", "add_upward_velocity", "do_nothing"};

int platform_on_leave_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const uint8_t m = v.casts.as_character_body3d->platform_on_leave;
  // A stored value outside the table reads as the first name instead of indexing past the end.
  lua_pushstring(L, kPlatformOnLeave[m < 3 ? m : 0]);
  return 1;
}
int platform_on_leave_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const std::string mode = read_string_arg(L, 3);
  // The index of the matching name is what gets stored: "do_nothing" is found at i = 2. The loop
  // ends without returning only when no name matched, and the field is then untouched.
  for (uint8_t i = 0; i < 3; ++i) {
    if (mode == kPlatformOnLeave[i]) {
      v.casts.as_character_body3d->platform_on_leave = i;
      return 1;
    }
  }
  raise_script_error(L,
                     "CharacterBody3D.platform_on_leave must be 'add_velocity', 'add_upward_velocity' or "
                     "'do_nothing', got '%s'",
                     mode.c_str());
}

// The record's script table; `collider` is nil when no node in the body's
// tree owns the body any more.
void push_slide_collision(lua_State* L, const C& body, const SlideCollision3D& c) {
  SceneTree* tree = body.tree();
  // The record holds a physics body id and no node pointer, so the node is looked up when the
  // script asks, which may be after the collider was removed. An id of 0 means no body, and a
  // character outside a tree has no server to ask.
  Node* owner = tree && c.collider != 0 ? tree->physics_server_3d().body_node(c.collider) : nullptr;
  // The lookup alone is not enough: a node that has left this tree is dropped here, so the script
  // sees nil for it.
  if (owner && owner->tree() != tree) owner = nullptr;
  lua_createtable(L, 0, 8);
  push_node_or_nil(L, owner);
  lua_setfield(L, -2, "collider");
  // The cast serves only as a test. The script gets the same node as in `collider`, or nil when it
  // is not a rigid body, and a null owner gives nil as well.
  push_node_or_nil(L, dynamic_cast<RigidBody3D*>(owner) ? owner : nullptr);
  lua_setfield(L, -2, "rigid");
  push_vec3d(L, c.position);
  lua_setfield(L, -2, "position");
  push_vec3d(L, c.normal);
  lua_setfield(L, -2, "normal");
  push_vec3d(L, c.collider_velocity);
  lua_setfield(L, -2, "collider_velocity");
  push_vec3d(L, c.travel);
  lua_setfield(L, -2, "travel");
  push_vec3d(L, c.remainder);
  lua_setfield(L, -2, "remainder");
  lua_pushnumber(L, c.depth);
  lua_setfield(L, -2, "depth");
}

// Uses the cast already stored in the view, so no dynamic_cast is needed here. A node of another
// class has null there.
C* check_character_receiver(lua_State* L, const char* name) {
  C* c = check_node_receiver(L, name).casts.as_character_body3d;
  if (!c) raise_script_error(L, "%s: receiver is not a CharacterBody3D", name);
  return c;
}

int get_slide_collision(lua_State* L) {
  const char* name = "CharacterBody3D.get_slide_collision";
  C* c = check_character_receiver(L, name);
  const double index = luau::luaL_checknumber(L, 2);
  const int count = c->get_slide_collision_count();
  // With no collisions the count is 0 and no index can pass. Fractions are refused instead of
  // being rounded to a neighbouring record.
  if (!(index >= 1.0 && index <= count) || index != std::floor(index)) {
    raise_script_error(L,
                       "%s: index %f is out of 1..%d (Luau is 1-based: Godot's get_slide_collision(0) is "
                       "get_slide_collision(1); count = get_slide_collision_count())",
                       name, index, count);
  }
  // Luau index 1 is element 0 of the vector. With three records, index 3 reads element 2, the last
  // one.
  push_slide_collision(L, *c, c->slide_collisions[static_cast<size_t>(index) - 1]);
  return 1;
}

int get_last_slide_collision(lua_State* L) {
  const char* name = "CharacterBody3D.get_last_slide_collision";
  C* c = check_character_receiver(L, name);
  // Self is the one value expected on the stack, so a top of 2 already means an extra argument.
  if (lua_gettop(L) > 1) raise_script_error(L, "%s: takes no arguments", name);
  // An empty list is normal after a move that touched nothing, so it gives nil and no error. The
  // test also keeps back() from being called on an empty vector.
  if (c->slide_collisions.empty()) {
    lua_pushnil(L);
  } else {
    push_slide_collision(L, *c, c->slide_collisions.back());
  }
  return 1;
}

// The field is a template argument, so every instance is an ordinary function that can be handed
// over as a getter or as a method. That is how floor_normal is a property and get_last_motion a
// method with the same body.
template <Vec3d C::*Field>
Vec3 vec_field(C* c) {
  return to_f(c->*Field);
}

// With the field as a template argument the two lambdas capture nothing and can become function
// pointers. Passed as a function argument, the field would have to be captured. bind_float and
// bind_layers work the same way.
template <bool C::*Field>
void bind_flag(NodeClassBind& b, const char* name) {
  b.typed_prop<C, bool>(
      name, +[](C* c) { return c->*Field; }, +[](C* c, bool v) { c->*Field = v; });
}

// The caller chooses the check, as angles, lengths and margins have different ranges.
template <float C::*Field>
void bind_float(NodeClassBind& b, const char* name, const ValueCheck* check) {
  b.typed_prop<C, float>(
      name, +[](C* c) { return c->*Field; }, +[](C* c, float v) { c->*Field = v; }, check);
}

// For 32-bit physics layers, so the check is fixed and not passed in.
template <uint32_t C::*Field>
void bind_layers(NodeClassBind& b, const char* name) {
  b.typed_prop<C, uint32_t>(
      name, +[](C* c) { return c->*Field; }, +[](C* c, uint32_t v) { c->*Field = v; }, &kLayerMask);
}

}  // namespace

// The caller supplies the NodeClassBind, so the class name, its base and its cast are chosen there
// and not here.
void bind_character_body3d_members(NodeClassBind& b) {
  // A plain write to the field: nothing moves until the script calls move_and_slide.
  b.typed_prop<C, Vec3>(
      "velocity", +[](C* c) { return to_f(c->velocity); }, +[](C* c, Vec3 v) { c->velocity = {v.x, v.y, v.z}; });
  b.raw_prop("motion_mode", "\"grounded\" | \"floating\"", motion_mode_get, motion_mode_set);
  b.raw_prop("up_direction", "vector", up_get, up_set);
  bind_float<&C::floor_max_angle>(b, "floor_max_angle", &kAngle);
  bind_float<&C::floor_snap_length>(b, "floor_snap_length", &kSnapLength);
  bind_flag<&C::floor_stop_on_slope>(b, "floor_stop_on_slope");
  bind_flag<&C::floor_block_on_wall>(b, "floor_block_on_wall");
  bind_flag<&C::slide_on_ceiling>(b, "slide_on_ceiling");
  b.raw_prop("max_slides", "number", max_slides_get, max_slides_set);
  bind_float<&C::safe_margin>(b, "safe_margin", &kSafeMargin);
  bind_float<&C::wall_min_slide_angle>(b, "wall_min_slide_angle", &kAngle);
  // The contact flags and normals are fields that move_and_slide leaves behind. Reading one does
  // no new collision test, so a script sees the result of the last move until it moves the body
  // again.
  b.typed_prop_read_only<C, bool>(
      "is_on_floor", +[](C* c) { return c->on_floor; }, "is_on_floor is read-only (move_and_slide sets it)");
  b.typed_prop_read_only<C, bool>(
      "is_on_wall", +[](C* c) { return c->on_wall; }, "is_on_wall is read-only (move_and_slide sets it)");
  b.typed_prop_read_only<C, bool>(
      "is_on_ceiling", +[](C* c) { return c->on_ceiling; }, "is_on_ceiling is read-only (move_and_slide sets it)");
  b.typed_prop_read_only<C, Vec3>("floor_normal", vec_field<&C::floor_normal>,
                                  "floor_normal is read-only (move_and_slide sets it)");
  b.typed_prop_read_only<C, Vec3>("wall_normal", vec_field<&C::wall_normal>,
                                  "wall_normal is read-only (move_and_slide sets it)");
  // The usual order in a script is to set velocity, call this, then read the flags, normals and
  // slide collisions. Read before the call, they still describe the previous move.
  b.typed_method<C, bool>("move_and_slide", {}, +[](C* c) { return c->move_and_slide(); });
  b.typed_method<C, void>("apply_floor_snap", {}, +[](C* c) { c->apply_floor_snap(); });
  b.typed_method<C, Vec3>("get_last_motion", {}, vec_field<&C::last_motion>);
  b.typed_method<C, Vec3>("get_real_velocity", {}, vec_field<&C::real_velocity>);
  b.raw_prop("platform_on_leave", "\"add_velocity\" | \"add_upward_velocity\" | \"do_nothing\"", platform_on_leave_get,
             platform_on_leave_set);
  bind_layers<&C::platform_floor_layers>(b, "platform_floor_layers");
  bind_layers<&C::platform_wall_layers>(b, "platform_wall_layers");
  b.typed_method<C, Vec3>("get_platform_velocity", {}, vec_field<&C::platform_velocity>);
  b.typed_method<C, int32_t>("get_slide_collision_count", {}, +[](C* c) { return c->get_slide_collision_count(); });
  b.raw_method("get_slide_collision", get_slide_collision,
               (std::string("(self, index: number): ") + kSlideCollisionType).c_str());
  b.raw_method("get_last_slide_collision", get_last_slide_collision,
               (std::string("(self): (") + kSlideCollisionType + ")?").c_str());
  b.typed_method<C, Vec3>("get_gravity", {}, +[](C* c) { return to_f(c->get_gravity()); });
}

}  // namespace game
