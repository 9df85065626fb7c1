// The script members of the 2D camera, fade regions, polygons and lines.
// Every setter reads and checks the whole value before it stores anything,
// so a refused write leaves the node as it was.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/tween_hooks.h"
#include "scene/nodes2d/camera_2d.h"
#include "scene/nodes2d/fade_region_2d.h"
#include "scene/nodes2d/stroke_mesh.h"
#include "scene/nodes2d/vector_shapes_2d.h"
#include "script/api/arg_readers.h"
#include "script/api/members/node_members.h"
#include "script/api/members/plain_points.h"
#include "script/api/members/shape_points_arg.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/bind/typed_members.h"
#include "script/bind/value_conversion.h"

namespace game {

using namespace game::luau;

namespace {

// These texts declare the property types; the raw setters check the values themselves. The point
// reader accepts more than kPointList says, since {x, y} pairs pass as well.
const char* const kVec2 = "{ x: number, y: number }";
const char* const kPointList = "{ { x: number, y: number } }";

// ---- Camera2D -----------------------------------------------------------------

Camera2D* cam(const NodeView& v) { return v.casts.as_camera2d; }

// The script gets a table built from two numbers, with no link back to the camera. Changing
// camera.zoom.x edits that table alone; the zoom changes when a whole value is assigned.
int zoom_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  return push_vec2_table(L, cam(v)->zoom.x, cam(v)->zoom.y);
}
int zoom_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const Vec2 z = read_xy_table_arg(L, 3);
  // Zero is refused on either axis, but a negative component passes. isfinite is needed as well,
  // because NaN compares unequal to 0 and would slip through the other two tests.
  if (!std::isfinite(z.x) || !std::isfinite(z.y) || z.x == 0.0f || z.y == 0.0f) {
    raise_script_error(L,
                       "Camera2D.zoom: components must be finite and non-zero (got %f, %f). 1 = no zoom, 2 = twice "
                       "as close.",
                       static_cast<double>(z.x), static_cast<double>(z.y));
  }
  cam(v)->zoom = z;
  return 1;
}
int offset_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  return push_vec2_table(L, cam(v)->offset.x, cam(v)->offset.y);
}
int offset_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const Vec2 o = read_xy_table_arg(L, 3);
  // Unlike zoom, an offset may be zero on either axis.
  if (!std::isfinite(o.x) || !std::isfinite(o.y)) {
    raise_script_error(L, "Camera2D: Vec2 components must be finite (got %f, %f)", static_cast<double>(o.x),
                       static_cast<double>(o.y));
  }
  cam(v)->offset = o;
  return 1;
}
// The centre is asked from the camera on each read and has no setter; register_camera2d_members
// enters it as a read-only property.
int screen_center_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const Vec2 c = cam(v)->screen_center();
  return push_vec2_table(L, c.x, c.y);
}

const ValueCheck kSmoothingSpeed{ValueCheck::kAtLeast, 0.0, 0.0, false, "Camera2D.position_smoothing_speed",
                                 "Camera2D.position_smoothing_speed: must be a finite number >= 0 (1/seconds, got "
                                 "%f). 5 is a soft follow, 15 is tight; to turn smoothing off set "
                                 "position_smoothing_enabled = false."};
// The bounds of plus and minus DBL_MAX take in every finite double, which leaves infinities and
// NaN as the values outside them. Limits may therefore be negative.
const ValueCheck kLimit{ValueCheck::kCustom, -DBL_MAX, DBL_MAX, false, "Camera2D.limit",
                        "Camera2D: value must be a finite number (got %f)"};
// The margin is measured from the middle of the screen: on a view 800 wide, half is 400, so a
// margin of 0.2 stands for 80.
const ValueCheck kDragMargin{ValueCheck::kInterval, 0.0, 1.0, false, "Camera2D drag margin",
                             "Camera2D drag margin: must be within [0, 1] \xE2\x80\x94 a fraction of half the visible "
                             "screen (got %f). 0 = no dead zone on that side, 1 = the target may reach the screen "
                             "edge."};

// The member pointer is a template argument so that the lambdas capture nothing and can become
// plain function pointers.
template <bool Camera2D::*Field>
void bind_camera_flag(NodeClassBind& b, const char* name) {
  b.typed_prop<Camera2D, bool>(
      name, +[](Camera2D* c) { return c->*Field; }, +[](Camera2D* c, bool on) { c->*Field = on; });
}
// The check is handed on by pointer. The ones used here are constants at namespace scope, so they
// outlive the binding.
template <float Camera2D::*Field>
void bind_camera_number(NodeClassBind& b, const char* name, const ValueCheck* check) {
  b.typed_prop<Camera2D, float>(
      name, +[](Camera2D* c) { return c->*Field; }, +[](Camera2D* c, float x) { c->*Field = x; }, check);
}

// ---- FadeRegion2D -------------------------------------------------------------

FadeRegion2D* fade(const NodeView& v) { return dynamic_cast<FadeRegion2D*>(v.node); }


// A separate flag records whether an override exists, so an override of 0 reads as 0 and can be
// told apart from none, which reads as nil.
int observer_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const FadeRegion2D* f = fade(v);
  if (!f || !f->has_observer_override) {
    lua_pushnil(L);
  } else {
    lua_pushnumber(L, f->observer_override);
  }
  return 1;
}
int observer_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  FadeRegion2D* f = fade(v);
  // Assigning nil removes the override, after which observer_get answers nil again. Any other
  // value has to pass as a number.
  if (is_absent(L, 3)) {
    f->clear_observer_override();
    return 1;
  }
  f->set_observer_override(static_cast<float>(luau::luaL_checknumber(L, 3)));
  return 1;
}
// A node that is not a fade region reads as 1.
int computed_opacity_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const FadeRegion2D* f = fade(v);
  lua_pushnumber(L, f ? f->computed_opacity : 1.0f);
  return 1;
}

// ---- Line2D and Polygon2D -------------------------------------------------------

Line2D* line(const NodeView& v) { return dynamic_cast<Line2D*>(v.node); }
// Null for a node of another type, as with line(). The getters then answer with nil or a default,
// the points setters raise, and the other setters here still check the value but store nothing.
Polygon2D* polygon(const NodeView& v) { return dynamic_cast<Polygon2D*>(v.node); }

// The position in this table is the stored blend_mode, so "multiply" is 2 and reordering the names
// would change what existing values mean. A new name also needs the literal 4 in push_blend and
// the message in read_blend_arg brought into line.
const char* const kBlendNames[] = {"normal", "additive", "multiply", "screen"};

// Builds new tables on each call, so a script that edits the returned list has to assign it back
// to change the shape.
int push_points(lua_State* L, const std::vector<Vec2>& points) {
  lua_createtable(L, static_cast<int>(points.size()), 0);
  for (size_t i = 0; i < points.size(); ++i) {
    push_vec2_table(L, points[i].x, points[i].y);
    // Lua lists start at 1, so points[0] goes to slot 1.
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  return 1;
}

// A write every frame reads into storage kept per thread. The general
// element reader can run a metamethod that writes another shape's points, so
// a nested write (or one after an error skipped the guard) reads into its own.
struct PointScratch {
  // The vector keeps its capacity between writes, so rewriting a list of similar length each frame
  // needs no new allocation.
  std::vector<Vec2> points;
  // Counts the write_points calls in progress on this thread, with 0 meaning the shared vector is
  // free. If an error skips the decrement, the count stays above 0 and later writes use a vector
  // of their own: the result is the same, just without the reused storage.
  int depth = 0;
};
thread_local PointScratch scratch;  // one for lines and polygons alike

template <typename Shape>
void write_points(lua_State* L, Shape* shape, int32_t minimum, bool simple_polygon) {
  std::vector<Vec2> own;
  // The depth must be read before the guard below raises it. The outermost write sees 0 and takes
  // the shared vector, while one started from inside its read sees 1 and takes `own`, leaving the
  // half-filled outer list alone.
  std::vector<Vec2>& points = scratch.depth == 0 ? scratch.points : own;
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } guard(scratch.depth);
  // The shape is touched only after the whole list has been read and validated, so an error in
  // here leaves its old points in place.
  read_shape_points_arg(L, 3, minimum, simple_polygon, PointListCaller::Member, points);
  // The pointer may lead into the shared vector, which the next write overwrites, so the shape
  // must not hold on to it.
  shape->assign_points(points.data(), points.size());
}

int line_points_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const Line2D* l = line(v);
  if (!l) {
    lua_pushnil(L);
    return 1;
  }
  return push_points(L, l->points());
}
int line_points_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  Line2D* l = line(v);
  if (!l) raise_script_error(L, "points: receiver is not a vector shape node");
  // A line needs two points and skips the simple-polygon test, so it may cross itself even when
  // `closed` is set.
  write_points(L, l, 2, false);
  return 1;
}
int polygon_points_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const Polygon2D* p = polygon(v);
  if (!p) {
    lua_pushnil(L);
    return 1;
  }
  return push_points(L, p->points());
}
int polygon_points_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  Polygon2D* p = polygon(v);
  if (!p) raise_script_error(L, "points: receiver is not a vector shape node");
  // A polygon needs three points, and its ring must also triangulate before it is accepted.
  write_points(L, p, 3, true);
  return 1;
}

// Index of `name` in `names`, or -1.
template <size_t N>
int name_index(const char* const (&names)[N], const std::string& name) {
  for (size_t i = 0; i < N; ++i) {
    if (name == names[i]) return static_cast<int>(i);
  }
  return -1;
}

int32_t read_blend_arg(lua_State* L) {
  size_t len = 0;
  const char* s = luau::luaL_checklstring(L, 3, &len);
  // The string is built with its length, so a name with a zero byte after "normal" counts as
  // different and is refused.
  const int i = name_index(kBlendNames, std::string(s, len));
  if (i < 0) {
    raise_script_error(L, "blend_mode: '%s' is not one of \"normal\" | \"additive\" | \"multiply\" | \"screen\"", s);
  }
  return i;
}
// A stored mode outside 0 to 3 reads as "normal": 7, for instance, falls back to index 0 instead
// of reading past the table.
void push_blend(lua_State* L, int32_t mode) { lua_pushstring(L, kBlendNames[mode >= 0 && mode < 4 ? mode : 0]); }

int line_blend_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  if (const Line2D* l = line(v)) {
    push_blend(L, l->blend_mode);
  } else {
    lua_pushnil(L);
  }
  return 1;
}
int line_blend_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  // The name is read before the node type is looked at, so a bad name raises in every case.
  const int32_t mode = read_blend_arg(L);
  if (Line2D* l = line(v)) l->blend_mode = mode;
  return 1;
}
int polygon_blend_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  if (const Polygon2D* p = polygon(v)) {
    push_blend(L, p->blend_mode);
  } else {
    lua_pushnil(L);
  }
  return 1;
}
int polygon_blend_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const int32_t mode = read_blend_arg(L);
  if (Polygon2D* p = polygon(v)) p->blend_mode = mode;
  return 1;
}

int width_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const Line2D* l = line(v);
  lua_pushnumber(L, l ? l->width : 0.0f);
  return 1;
}
int width_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const double w = luau::luaL_checknumber(L, 3);
  // NaN is not below 0, so the finite test is what catches it. A width of 0 is allowed. The test
  // runs on the double that the script passed, before it is narrowed to float.
  if (!std::isfinite(w) || w < 0.0) raise_script_error(L, "width must be a finite number >= 0 (got %f)", w);
  if (Line2D* l = line(v)) l->width = static_cast<float>(w);
  return 1;
}

int joint_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const Line2D* l = line(v);
  // A node that is not a line answers with the miter name, so the property still reads as a
  // string.
  lua_pushstring(L, line_joint_mode_name(l ? l->joint_mode : kLineJointMiter));
  return 1;
}
int joint_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  size_t len = 0;
  const char* s = luau::luaL_checklstring(L, 3, &len);
  int32_t mode = 0;
  // The parser writes to a local, and the line's own mode changes only after the name was
  // accepted.
  if (!parse_line_joint_mode(std::string(s, len), mode)) {
    raise_script_error(L, "joint_mode: '%s' is not one of \"miter\" | \"bevel\" | \"round\"", s);
  }
  if (Line2D* l = line(v)) l->joint_mode = mode;
  return 1;
}
int cap_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const Line2D* l = line(v);
  // Butt is the answer for a node that is not a line, in the same way as miter for the joints.
  lua_pushstring(L, line_cap_mode_name(l ? l->cap_mode : kLineCapButt));
  return 1;
}
int cap_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  size_t len = 0;
  const char* s = luau::luaL_checklstring(L, 3, &len);
  int32_t mode = 0;
  if (!parse_line_cap_mode(std::string(s, len), mode)) {
    raise_script_error(L, "cap_mode: '%s' is not one of \"butt\" | \"square\" | \"round\"", s);
  }
  if (Line2D* l = line(v)) l->cap_mode = mode;
  return 1;
}

// The tween engine's VectorShape row: the point list edited in place.
std::vector<Vec2>* tween_shape_points(Node& node) {
  // The result points at the node's own list, so it is good only while the node lives. Null tells
  // the caller that the node has no point list.
  if (auto* p = dynamic_cast<Polygon2D*>(&node)) return &p->points_for_edit();
  if (auto* l = dynamic_cast<Line2D*>(&node)) return &l->edit_points();
  return nullptr;
}

}  // namespace

// The point-list write: every element read, then the list validated (and a
// polygon triangulated) before the node sees it.
void read_shape_points_arg(lua_State* L, int index, int32_t minimum, bool simple_polygon, PointListCaller caller,
                           std::vector<Vec2>& points) {
  luau::luaL_checktype(L, index, LUA_TTABLE);
  // A frozen list keeps its elements in a backing table that raw reads
  // (and the length) would not see.
  luau::lua_pushtablecontents(L, index);
  // An absolute index, since the pushes below would shift a relative one. The contents table stays
  // here until the settop after the loop.
  const int list = lua_gettop(L);
  const int n = static_cast<int>(lua_objlen(L, list));
  // Every slot exists before reading starts, because both readers write by position. Nothing
  // resizes the vector inside the loop, so data() and the reference `out` stay valid.
  points.resize(static_cast<size_t>(n));
  // Scripts rewrite whole lists every frame: plain {x=, y=} tables and
  // {x, y} pairs are read with raw lookups (keys pushed once); anything
  // else takes the general reader, which gives the same answer.
  lua_pushliteral(L, "x");
  lua_pushliteral(L, "y");
  // From here the stack is list, "x", "y", then the element at key_y + 1, with its two fields
  // above that at element + 1 and element + 2.
  const int key_x = lua_gettop(L) - 1;
  const int key_y = key_x + 1;
  const int element = key_y + 1;
  // Runs of plain elements go through the JIT-compiled reader; the element it
  // stops at is read here. A reader call that reads nothing is not repeated.
  bool fast = true;
  for (int i = 1; i <= n; ++i) {
    if (fast) {
      // The fast reader returns the position it stopped at, or n + 1 when it got to the end. With
      // n = 5 and an unusual third element, the first call returns 3, element 3 is read below, and
      // the next call starts at 4. Should that call return 4, it read nothing, `fast` turns false
      // and the rest of the list is read one element at a time.
      const int stop = read_plain_points(L, list, i, n, points.data());
      fast = stop > i;
      i = stop;
      if (i > n) break;
    }
    Vec2& out = points[static_cast<size_t>(i - 1)];
    // A raw read gives nil for a hole in the list; nil is not a table, so it falls through to
    // read_vec2_at.
    lua_rawgeti(L, list, i);
    bool done = false;
    if (lua_type(L, element) == LUA_TTABLE) {
      lua_pushvalue(L, key_x);
      lua_rawget(L, element);
      lua_pushvalue(L, key_y);
      lua_rawget(L, element);
      // lua_type is used and not lua_isnumber, which would also accept a numeric string. An
      // element without plain number fields x and y, such as an {x, y} pair, goes on to the
      // general reader.
      if (lua_type(L, element + 1) == LUA_TNUMBER && lua_type(L, element + 2) == LUA_TNUMBER) {
        out = {static_cast<float>(lua_tonumber(L, element + 1)), static_cast<float>(lua_tonumber(L, element + 2))};
        done = true;
      }
    }
    // Drops the element and its fields but keeps the two keys, so the stack does not grow with the
    // length of the list. read_vec2_at fetches the element again from the list by its index.
    lua_settop(L, key_y);
    if (!done && !read_vec2_at(L, list, i, out)) {
      raise_script_error(L, "%spoints[%d] must be a Vec2 ({x=, y=} or a {x, y} pair)",
                         caller == PointListCaller::Tween ? "Tween " : "", i);
    }
  }
  // Removes the list and both keys, which puts the stack back as it was on entry before validation
  // starts.
  lua_settop(L, list - 1);
  const char* who = caller == PointListCaller::Tween ? "Tween " : "";
  // An empty string means that the list passed. This runs before the triangulation, so a list it
  // refuses is reported with its own message and not as a self-intersecting ring.
  const std::string problem = validate_points(points.data(), n, minimum);
  if (!problem.empty()) raise_script_error(L, "%spoints: %s", who, problem.c_str());
  // A failed triangulation is taken as proof that the ring is not simple. The ring (0,0), (2,2),
  // (2,0), (0,2) is such a case: its first and third edges cross at (1,1).
  if (simple_polygon && n >= 3 && !triangulate_to_scratch(points.data(), n)) {
    raise_script_error(L, "%spoints: %sself-intersecting polygon (the ring must be a simple polygon)", who,
                       caller == PointListCaller::Tween ? "target is a " : "");
  }
}

void register_camera2d_members() {
  NodeClassBind b("Camera2D", "Node2D", [](const NodeView& v) -> void* { return v.casts.as_camera2d; });
  b.raw_prop("zoom", kVec2, zoom_get, zoom_set);
  b.typed_prop_read_only<Camera2D, bool>("is_current", +[](Camera2D* c) { return c->is_current(); });
  b.typed_method<Camera2D, void>("make_current", {}, +[](Camera2D* c) { c->make_current(); });
  b.raw_prop("offset", kVec2, offset_get, offset_set);
  bind_camera_flag<&Camera2D::position_smoothing_enabled>(b, "position_smoothing_enabled");
  bind_camera_number<&Camera2D::position_smoothing_speed>(b, "position_smoothing_speed", &kSmoothingSpeed);
  bind_camera_flag<&Camera2D::limit_enabled>(b, "limit_enabled");
  bind_camera_number<&Camera2D::limit_left>(b, "limit_left", &kLimit);
  bind_camera_number<&Camera2D::limit_top>(b, "limit_top", &kLimit);
  bind_camera_number<&Camera2D::limit_right>(b, "limit_right", &kLimit);
  bind_camera_number<&Camera2D::limit_bottom>(b, "limit_bottom", &kLimit);
  bind_camera_flag<&Camera2D::limit_smoothed>(b, "limit_smoothed");
  bind_camera_flag<&Camera2D::drag_horizontal_enabled>(b, "drag_horizontal_enabled");
  bind_camera_flag<&Camera2D::drag_vertical_enabled>(b, "drag_vertical_enabled");
  bind_camera_number<&Camera2D::drag_left_margin>(b, "drag_left_margin", &kDragMargin);
  bind_camera_number<&Camera2D::drag_top_margin>(b, "drag_top_margin", &kDragMargin);
  bind_camera_number<&Camera2D::drag_right_margin>(b, "drag_right_margin", &kDragMargin);
  bind_camera_number<&Camera2D::drag_bottom_margin>(b, "drag_bottom_margin", &kDragMargin);
  {
    // With a getter and no setter, the entry is filled in by hand and marked read-only by the
    // final true. The cast to void* drops the function's type, so the compiler no longer checks
    // that the getter has the raw getter signature; keep it identical to the others.
    NodeClassMember e;
    e.push = raw_prop_get_thunk;
    e.getter = reinterpret_cast<void*>(&screen_center_get);
    b.prop("screen_center", e, kVec2, true);
  }
  b.typed_method<Camera2D, void>("reset_smoothing", {}, +[](Camera2D* c) { c->reset_smoothing(); });
}

// The two region edges are stored independently and neither setter compares them, so a script can
// move them in either order.
void register_fade_region2d_members() {
  NodeClassBind b("FadeRegion2D", "Node2D", [](const NodeView& v) -> void* { return fade(v); });
  b.typed_prop<FadeRegion2D, float>(
      "region_left", +[](FadeRegion2D* f) { return f->region_left; },
      +[](FadeRegion2D* f, float x) { f->region_left = x; });
  b.typed_prop<FadeRegion2D, float>(
      "region_right", +[](FadeRegion2D* f) { return f->region_right; },
      +[](FadeRegion2D* f, float x) { f->region_right = x; });
  // A negative fade width is quietly stored as 0 instead of raising, so a script that writes -5
  // reads back 0.
  b.typed_prop<FadeRegion2D, float>(
      "fade_left", +[](FadeRegion2D* f) { return f->fade_left; },
      +[](FadeRegion2D* f, float x) { f->fade_left = x < 0.0f ? 0.0f : x; });
  b.typed_prop<FadeRegion2D, float>(
      "fade_right", +[](FadeRegion2D* f) { return f->fade_right; },
      +[](FadeRegion2D* f, float x) { f->fade_right = x < 0.0f ? 0.0f : x; });
  b.raw_prop("observer_override", "number?", observer_get, observer_set);
  {
    NodeClassMember e;
    e.push = raw_prop_get_thunk;
    e.getter = reinterpret_cast<void*>(&computed_opacity_get);
    // This text is specific to the property and says where the value comes from, while
    // screen_center sets no message of its own.
    e.read_only_message = "computed_opacity is read-only (derived from the observer)";
    b.prop("computed_opacity", e, "number", true);
  }
}

void register_polygon2d_members() {
  // The hook serves lines as well as polygons, and register_line2d_members does not install it, so
  // tweening a line's points depends on this call too.
  set_tween_shape_points_hook(tween_shape_points);
  NodeClassBind b("Polygon2D", "Node2D", [](const NodeView& v) -> void* { return polygon(v); });
  b.raw_prop("points", kPointList, polygon_points_get, polygon_points_set);
  b.typed_prop<Polygon2D, Color>(
      "color", +[](Polygon2D* p) { return p->color; }, +[](Polygon2D* p, Color c) { p->color = c; });
  b.typed_prop<Polygon2D, bool>(
      "antialiased", +[](Polygon2D* p) { return p->antialiased; }, +[](Polygon2D* p, bool on) { p->antialiased = on; });
  b.raw_prop("blend_mode", "string", polygon_blend_get, polygon_blend_set);
}

// points, width, joint_mode, cap_mode and blend_mode use raw accessors because they check lists,
// names or ranges themselves; the colour and the two flags are stored as they come.
void register_line2d_members() {
  NodeClassBind b("Line2D", "Node2D", [](const NodeView& v) -> void* { return line(v); });
  b.raw_prop("points", kPointList, line_points_get, line_points_set);
  b.typed_prop<Line2D, Color>(
      "color", +[](Line2D* l) { return l->color; }, +[](Line2D* l, Color c) { l->color = c; });
  b.typed_prop<Line2D, bool>(
      "closed", +[](Line2D* l) { return l->closed; }, +[](Line2D* l, bool on) { l->closed = on; });
  b.typed_prop<Line2D, bool>(
      "antialiased", +[](Line2D* l) { return l->antialiased; }, +[](Line2D* l, bool on) { l->antialiased = on; });
  b.raw_prop("width", "number", width_get, width_set);
  b.raw_prop("joint_mode", "string", joint_get, joint_set);
  b.raw_prop("cap_mode", "string", cap_get, cap_set);
  b.raw_prop("blend_mode", "string", line_blend_get, line_blend_set);
}

}  // namespace game
