// Members of Camera3D: the projection and its clip planes, becoming the
// tree's current camera, and the conversions between screen pixels and the
// world. The conversions need the 3D viewport the last frame was drawn at.
#include <cmath>
#include <optional>
#include <string>

#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "script/api/members/node_members.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/bind/value_conversion.h"
#include "script/nodes/node_handle.h"

namespace game {

using namespace game::luau;

namespace {

// The result must be a Camera3D pointer at the moment it becomes void*, since camera() turns it
// back with a static_cast. Returning v.node itself would compile, but the static_cast would then
// read the address of another base. A node of another class gives null here.
void* camera_of(const NodeView& v) { return dynamic_cast<Camera3D*>(v.node); }
// The getters and setters use this result without a null test, so they need a view whose node is a
// Camera3D. check_camera_receiver is the variant that tests it and raises an error.
Camera3D* camera(const NodeView& v) { return static_cast<Camera3D*>(camera_of(v)); }

// A vertical angle of 0 or 180 degrees has no usable perspective projection, so the range stops
// one degree short of both.
const ValueCheck kFov{ValueCheck::kInterval, 1.0, 179.0, false, "Camera3D.fov (vertical, degrees)", nullptr};
// Zero is refused, unlike in kFollowSmoothing below, because an orthographic view with no height
// shows nothing.
const ValueCheck kSize{ValueCheck::kAbove, 0.0, 0.0, false, "Camera3D.size (visible height, metres)", nullptr};

int projection_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  lua_pushstring(L, projection_name(camera(v)->projection));
  return 1;
}

// The new value is at stack index 3, where a __newindex call of object, key and value has it. The
// other raw setters read the same index.
int projection_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  size_t len = 0;
  // luaL_checklstring also accepts a number and gives its text, so assigning 5 gets past this line
  // and is refused by the comparison below as '5'. The length is kept so that a string with a zero
  // byte in it is compared whole.
  const char* s = luau::luaL_checklstring(L, 3, &len);
  const std::string text(s, len);
  uint8_t mode = 0;
  if (text == "perspective") {
    mode = Camera3D::kPerspective;
  } else if (text == "orthographic") {
    mode = Camera3D::kOrthographic;
  } else {
    raise_script_error(L, "Camera3D.projection must be 'perspective' or 'orthographic', got '%s'", text.c_str());
  }
  // The field is written after the text has matched, so a refused value leaves the projection as
  // it was.
  camera(v)->projection = mode;
  return 1;
}

int near_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  lua_pushnumber(L, camera(v)->near_plane);
  return 1;
}

// The planes are checked against each other so the projection never
// divides by a zero or negative depth range.
int near_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  // The value is compared with the far plane stored now, so the order matters when a script moves
  // both planes. With near 0.1 and far 100, going to 200 and 1000 must set far first, because near
  // = 200 fails against 100. Going from 0.5 and 100 down to 0.01 and 0.3 must set near first.
  Camera3D* c = camera(v);
  const double value = luau::luaL_checknumber(L, 3);
  // The comparison with far is strict: with far at 100 a near of 99 passes and 100 does not.
  if (!std::isfinite(value) || !(value > 0.0) || !(value < c->far_plane)) {
    raise_script_error(L, "Camera3D.near must be a finite number > 0 and < far (%g), got %f",
                       static_cast<double>(c->far_plane), value);
  }
  c->near_plane = static_cast<float>(value);
  return 1;
}

int far_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  lua_pushnumber(L, camera(v)->far_plane);
  return 1;
}

int far_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  Camera3D* c = camera(v);
  const double value = luau::luaL_checknumber(L, 3);
  // No test against zero is needed beside this one, since near_set admits only values above zero
  // and far must be greater than near. Infinity is refused too, so there is no "unlimited" far
  // plane.
  if (!std::isfinite(value) || !(value > c->near_plane)) {
    raise_script_error(L, "Camera3D.far must be a finite number > near (%g), got %f",
                       static_cast<double>(c->near_plane), value);
  }
  c->far_plane = static_cast<float>(value);
  return 1;
}

// For the raw methods, which take self from the stack instead of a ready NodeView. The pointer
// returned is the node's own, so it does not depend on the temporary view.
Camera3D* check_camera_receiver(lua_State* L, const char* fn) {
  Camera3D* c = camera(check_node_receiver(L, fn));
  if (!c) raise_script_error(L, "%s: receiver is not a Camera3D", fn);
  return c;
}

// Self takes the first stack slot, hence the + 1: with expected = 1 a top of 2 passes and 3 raises
// the error. Missing arguments are not found here but by the readers of the arguments, which
// therefore run first. Those readers must leave the stack as they found it, or their leftovers
// would be counted as arguments.
void check_arg_count(lua_State* L, const char* fn, int expected) {
  if (lua_gettop(L) > expected + 1) raise_script_error(L, "%s: too many arguments (expected %d)", fn, expected);
}

// Known once the tree's 3D gather has run for a drawn frame.
Vec2 check_viewport(lua_State* L, const char* fn, const Camera3D& c) {
  // A camera outside a tree gets a zero size and so ends in the same error as one whose tree has
  // not drawn yet.
  const Vec2 size = c.tree() ? c.tree()->viewport_size_3d() : Vec2{0.0f, 0.0f};
  // The tests are written as negated comparisons so that a NaN size is refused as well.
  if (!(size.x > 0.0f) || !(size.y > 0.0f)) {
    raise_script_error(L,
                       "%s: the 3D viewport is not known until the first frame is drawn (call it from _process / an "
                       "input handler, not _ready)",
                       fn);
  }
  return size;
}

// Pixels of the viewport, origin top-left. A value that is no table gets
// Luau's own argument error.
Vec2 read_screen_point(lua_State* L, const char* fn) {
  // A Luau vector is a type of its own and not a table, so it is refused here even though it has
  // an x and a y.
  luau::luaL_checktype(L, 2, LUA_TTABLE);
  lua_getfield(L, 2, "x");
  lua_getfield(L, 2, "y");
  // The types are tested because lua_tonumber alone would turn the string "100" into 100 and a
  // missing field into 0. The fields were pushed in the order x, y, so x is at -2 and y at -1.
  const bool numbers = lua_type(L, -2) == LUA_TNUMBER && lua_type(L, -1) == LUA_TNUMBER;
  const Vec2 p{static_cast<float>(lua_tonumber(L, -2)), static_cast<float>(lua_tonumber(L, -1))};
  // Both fields come off before either way out, which keeps the top of the stack right for
  // check_arg_count in the callers.
  lua_pop(L, 2);
  if (numbers) return p;
  raise_script_error(L, "%s: screen_point must be a table with numeric x and y (e.g. {x = 100, y = 50}), got %s", fn,
                     luau_typename(L, 2));
}

// Luau vectors hold floats, so the double precision of the world position ends here. Around
// 1000000 metres neighbouring floats are 0.0625 apart, and 1000000.03 reaches the script as
// 1000000.
void push_vec3d(lua_State* L, const Vec3d& v) {
  lua_pushvector(L, static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

int camera_project_ray(lua_State* L) {
  const char* fn = "Camera3D.project_ray";
  Camera3D* c = check_camera_receiver(L, fn);
  const Vec2 screen = read_screen_point(L, fn);
  check_arg_count(L, fn, 1);
  // The viewport is asked for last in the three conversions, so a wrong argument is reported as
  // such even before the first frame.
  const Vec2 viewport = check_viewport(L, fn, *c);
  const CameraRay ray = c->project_ray(screen, viewport);
  // Each value is pushed on top of the table, which is why lua_setfield addresses the table as -2.
  // It pops the value again and leaves the table on top as the single result.
  lua_createtable(L, 0, 2);
  push_vec3d(L, ray.origin);
  lua_setfield(L, -2, "origin");
  push_vec3d(L, ray.dir);
  lua_setfield(L, -2, "dir");
  return 1;
}

int camera_unproject(lua_State* L) {
  const char* fn = "Camera3D.unproject";
  Camera3D* c = check_camera_receiver(L, fn);
  const Vec3 world = check_vec3_arg(L, 2);
  check_arg_count(L, fn, 1);
  const Vec2 viewport = check_viewport(L, fn, *c);
  const ScreenPoint p = c->unproject(Vec3d{world.x, world.y, world.z}, viewport);
  push_vec2_table(L, p.x, p.y);
  // A point behind the camera still gets an x and a y, so a script has to look at this flag before
  // it places anything at them.
  lua_pushboolean(L, p.behind);
  lua_setfield(L, -2, "behind");
  return 1;
}

int camera_screen_to_ground(lua_State* L) {
  const char* fn = "Camera3D.screen_to_ground";
  Camera3D* c = check_camera_receiver(L, fn);
  const Vec2 screen = read_screen_point(L, fn);
  const double plane_y = luau::luaL_checknumber(L, 3);
  // luaL_checknumber lets NaN and infinity through, and neither describes a plane.
  if (!std::isfinite(plane_y)) raise_script_error(L, "%s: plane_y must be finite", fn);
  check_arg_count(L, fn, 2);
  const Vec2 viewport = check_viewport(L, fn, *c);
  const std::optional<Vec3d> hit = c->screen_to_ground(screen, plane_y, viewport);
  // nil tells the script that the ray gave no point on the plane, and it has to be handled before
  // the result is used as a position.
  if (hit) {
    push_vec3d(L, *hit);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

// A rate per second rather than a time, so zero is a valid setting that turns smoothing off.
const ValueCheck kFollowSmoothing{ValueCheck::kAtLeast, 0.0, 0.0, false, "Camera3D.follow_smoothing (1/s, 0 = none)",
                                  nullptr};

int follow_target_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  push_node_or_nil(L, camera(v)->get_follow_target());
  return 1;
}

int follow_target_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  Camera3D* c = camera(v);
  // The last argument lets nil through as a null target, which is how a script stops the
  // following.
  Node* target = check_node_arg(L, 3, "Camera3D.follow_target", true);
  // Null skips this test and cannot equal the camera in the next one, so nil reaches
  // set_follow_target. The tests come before the call, so a refused node leaves the old target in
  // place.
  if (target && !dynamic_cast<Node3D*>(target)) raise_script_error(L, "Camera3D.follow_target must be a Node3D (or nil)");
  if (target == c) raise_script_error(L, "Camera3D.follow_target: a camera cannot follow itself");
  c->set_follow_target(target);
  return 1;
}

}  // namespace

// Adds to the same class as register_camera3d_members, so the class name, the base name and the
// cast must stay the same in both.
void register_camera3d_follow_members() {
  NodeClassBind b("Camera3D", "Node3D", camera_of);
  b.raw_prop("follow_target", "Node3D?", follow_target_get, follow_target_set);
  // The unary plus turns a lambda without captures into a plain function pointer. A lambda that
  // captured something would not compile here.
  b.typed_prop<Camera3D, Vec3>(
      "follow_offset",
      +[](Camera3D* c) {
        return Vec3{static_cast<float>(c->follow_offset.x), static_cast<float>(c->follow_offset.y),
                    static_cast<float>(c->follow_offset.z)};
      },
      +[](Camera3D* c, Vec3 v) { c->follow_offset = {v.x, v.y, v.z}; });
  b.typed_prop<Camera3D, float>(
      "follow_smoothing", +[](Camera3D* c) { return c->follow_smoothing; },
      +[](Camera3D* c, float v) { c->follow_smoothing = v; }, &kFollowSmoothing);
  b.typed_prop<Camera3D, bool>(
      "follow_look_at", +[](Camera3D* c) { return c->follow_look_at; },
      +[](Camera3D* c, bool v) { c->follow_look_at = v; });
  b.typed_method<Camera3D, void>("reset_smoothing", {}, +[](Camera3D* c) { c->reset_smoothing(); });
}

// Plain values with a fixed range use typed_prop and a ValueCheck. The projection needs its text
// mapped to a mode, and near and far are checked against each other, so these have hand-written
// accessors.
void register_camera3d_members() {
  NodeClassBind b("Camera3D", "Node3D", camera_of);
  b.raw_prop("projection", "\"perspective\" | \"orthographic\"", projection_get, projection_set);
  b.typed_prop<Camera3D, float>(
      "fov", +[](Camera3D* c) { return c->fov; }, +[](Camera3D* c, float v) { c->fov = v; }, &kFov);
  b.typed_prop<Camera3D, float>(
      "size", +[](Camera3D* c) { return c->size; }, +[](Camera3D* c, float v) { c->size = v; }, &kSize);
  b.raw_prop("near", "number", near_get, near_set);
  b.raw_prop("far", "number", far_get, far_set);
  // Read-only, as a script changes the current camera through make_current and gets its bool
  // result back.
  b.typed_prop_read_only<Camera3D, bool>("current", +[](Camera3D* c) { return c->is_current(); });
  b.typed_method<Camera3D, bool>("make_current", {}, +[](Camera3D* c) { return c->make_current(); });
  b.raw_method("project_ray", camera_project_ray,
               "(self, screen_point: { x: number, y: number }): { origin: vector, dir: vector }");
  b.raw_method("unproject", camera_unproject, "(self, world_point: vector): { x: number, y: number, behind: boolean }");
  // The signature texts have to agree with the stack indices and the counts given to
  // check_arg_count: two parameters after self here, and one for each of the two methods above.
  b.raw_method("screen_to_ground", camera_screen_to_ground,
               "(self, screen_point: { x: number, y: number }, plane_y: number): vector?");
}

}  // namespace game
