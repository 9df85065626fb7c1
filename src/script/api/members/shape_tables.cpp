/*
 * Converts collision shapes between their C++ form and plain Luau tables tagged by a `kind`
 * string. The script constructors check their arguments, build a shape and hand it to the same
 * pushers that other bindings use, so a constructed shape and a returned one look alike. In the
 * other direction the readers dispatch on `kind` and check the values again, because a script can
 * write or edit such a table by hand. Errors are raised as script errors that leave the function
 * at once. The two register functions publish the constructors as the Shape2D and Shape3D tables.
 */
#include "script/api/members/shape_tables.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "script/api/arg_readers.h"
#include "script/bind/bind_table.h"
#include "script/bind/script_error.h"
#include "script/bind/typed_enum_records.h"
#include "script/bind/value_conversion.h"

namespace game {

using namespace game::luau;

namespace {

// "<subject> must be a finite number > 0 (got %f)", the constructors' form.
float check_positive(lua_State* L, int index, const char* subject) {
  const double v = luau::luaL_checknumber(L, index);
  // The negated comparison also refuses NaN, for which v > 0.0 is false; isfinite adds the refusal
  // of infinity.
  if (!std::isfinite(v) || !(v > 0.0)) {
    raise_script_error(L, "%s must be a finite number %s %g (got %f)", subject, ">", 0.0, v);
  }
  return static_cast<float>(v);
}

// Gives an empty string when the field is missing or not a string, so both readers end in their
// unknown-kind error. The type is tested first because lua_tostring would also accept a number.
// The text is copied before the pop, after which the stack no longer keeps it alive.
std::string kind_of(lua_State* L, int index) {
  lua_getfield(L, index, "kind");
  std::string kind;
  if (lua_type(L, -1) == LUA_TSTRING) kind = lua_tostring(L, -1);
  lua_pop(L, 1);
  return kind;
}

// ---- Shape2D ------------------------------------------------------------------

int shape2d_circle(lua_State* L) {
  check_max_args(L, 1);
  BodyShape2D s;
  s.kind = kShapeCircle2D;
  s.radius = static_cast<float>(luau::luaL_checknumber(L, 1));
  push_shape2d(L, s);
  return 1;
}

int shape2d_rectangle(lua_State* L) {
  check_max_args(L, 2);
  const float w = static_cast<float>(luau::luaL_checknumber(L, 1));
  // A single argument makes a square: rectangle(4) gives size {4, 4}.
  const float h = is_absent(L, 2) ? w : static_cast<float>(luau::luaL_checknumber(L, 2));
  BodyShape2D s;
  s.kind = kShapeRectangle2D;
  s.size = {w, h};
  push_shape2d(L, s);
  return 1;
}

// ---- Shape3D ------------------------------------------------------------------

int shape3d_box(lua_State* L) {
  check_max_args(L, 1);
  // Only > 0: an infinite extent passes here; the shape readers of the
  // physics calls refuse it.
  const Vec3 size = read_vec3_arg(L, 1);
  // Written as a negation so that a NaN component is refused too.
  if (!(size.x > 0.0f && size.y > 0.0f && size.z > 0.0f)) {
    raise_script_error(L, "Shape3D.box: every size component must be > 0 (got %f, %f, %f)", double(size.x),
                       double(size.y), double(size.z));
  }
  // The full size goes in here, and push_shape3d writes back twice the stored half extents, so the
  // script sees full extents on both sides.
  push_shape3d(L, BodyShape3D::box({size.x, size.y, size.z}));
  return 1;
}

int shape3d_sphere(lua_State* L) {
  check_max_args(L, 1);
  push_shape3d(L, BodyShape3D::sphere(check_positive(L, 1, "Shape3D radius")));
  return 1;
}

int shape3d_capsule(lua_State* L) {
  if (lua_gettop(L) != 2) raise_script_error(L, "Shape3D.capsule: expected (radius, height)");
  const float r = check_positive(L, 1, "Shape3D.capsule radius");
  const float h = check_positive(L, 2, "Shape3D.capsule height");
  // The height includes both round ends. With radius 0.5 the limit is 1.0: a height of 1.0 passes
  // and 0.9 is refused.
  if (h < 2.0f * r) {
    raise_script_error(L, "Shape3D.capsule: height (%f) is the total height and must be >= 2 x radius (%f)", double(h),
                       2.0 * r);
  }
  push_shape3d(L, BodyShape3D::capsule(r, h));
  return 1;
}

int shape3d_cylinder(lua_State* L) {
  if (lua_gettop(L) != 2) raise_script_error(L, "Shape3D.cylinder: expected (radius, height)");
  const float r = check_positive(L, 1, "Shape3D.cylinder radius");
  const float h = check_positive(L, 2, "Shape3D.cylinder height");
  push_shape3d(L, BodyShape3D::cylinder(r, h));
  return 1;
}

int shape3d_convex(lua_State* L) {
  if (lua_gettop(L) != 1) raise_script_error(L, "Shape3D.convex: expected (points: { vector })");
  push_shape3d(L, read_convex_points_arg(L, 1, "Shape3D.convex"));
  return 1;
}

// A table field read as a number > 0, the reader's form.
float read_positive_field(lua_State* L, int index, const char* field, const char* kind) {
  lua_getfield(L, index, field);
  // Stricter than check_positive: luaL_checknumber lets a string such as "2" through, while a
  // table field must really be a number.
  if (lua_type(L, -1) != LUA_TNUMBER) raise_script_error(L, "Shape3D %s: `%s` must be a number > 0", kind, field);
  const double v = lua_tonumber(L, -1);
  lua_pop(L, 1);
  if (!std::isfinite(v) || !(v > 0.0)) {
    raise_script_error(L, "Shape3D %s: `%s` must be a finite number > 0 (got %f)", kind, field, v);
  }
  return static_cast<float>(v);
}

}  // namespace

// Leaves one new table on the stack. Any kind other than rectangle is written as a circle, so a
// new 2D kind needs its own branch here and in read_shape2d_arg.
void push_shape2d(lua_State* L, const BodyShape2D& shape) {
  lua_createtable(L, 0, 2);
  if (shape.kind == kShapeRectangle2D) {
    lua_pushstring(L, "rectangle");
    lua_setfield(L, -2, "kind");
    push_vec2_table(L, shape.size.x, shape.size.y);
    lua_setfield(L, -2, "size");
  } else {
    lua_pushstring(L, "circle");
    lua_setfield(L, -2, "kind");
    lua_pushnumber(L, shape.radius);
    lua_setfield(L, -2, "radius");
  }
}

// Leaves one new table on the stack: `kind`, plus the fields that belong to that kind. For box,
// sphere, capsule, cylinder and convex the field names must stay the ones read_shape3d_arg asks
// for, or a pushed shape could not be read back.
void push_shape3d(lua_State* L, const BodyShape3D& shape) {
  lua_createtable(L, 0, 3);
  lua_pushstring(L, shape_kind_name(shape.kind));
  lua_setfield(L, -2, "kind");
  switch (shape.kind) {
    case BodyShape3D::Box:
      lua_pushvector(L, static_cast<float>(shape.half_extents.x * 2.0), static_cast<float>(shape.half_extents.y * 2.0),
                     static_cast<float>(shape.half_extents.z * 2.0));
      lua_setfield(L, -2, "size");
      break;
    case BodyShape3D::Capsule:
    case BodyShape3D::Cylinder:
      lua_pushnumber(L, shape.radius);
      lua_setfield(L, -2, "radius");
      lua_pushnumber(L, shape.height);
      lua_setfield(L, -2, "height");
      break;
    // Just the triangle count is written, 0 without a mesh. Such a table describes the shape but
    // cannot be turned back into one; the reader refuses it with a message of its own.
    case BodyShape3D::Trimesh:
      lua_pushnumber(L, shape.trimesh ? static_cast<double>(shape.trimesh->triangle_count()) : 0.0);
      lua_setfield(L, -2, "triangles");
      break;
    case BodyShape3D::Heightfield: break;
    case BodyShape3D::Convex: {
      // Without a payload the script gets an empty `points` table rather than nil.
      const size_t n = shape.convex ? shape.convex->points.size() : 0;
      lua_createtable(L, static_cast<int>(n), 0);
      for (size_t i = 0; i < n; ++i) {
        const Vec3d& p = shape.convex->points[i];
        lua_pushvector(L, static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
        lua_rawseti(L, -2, static_cast<int>(i + 1));
      }
      lua_setfield(L, -2, "points");
      break;
    }
    // Kinds without a case of their own get a radius alone, which is the one field the sphere
    // reader needs.
    default:
      lua_pushnumber(L, shape.radius);
      lua_setfield(L, -2, "radius");
      break;
  }
}

BodyShape2D read_shape2d_arg(lua_State* L, int index) {
  luau::luaL_checktype(L, index, LUA_TTABLE);
  const std::string kind = kind_of(L, index);
  BodyShape2D s;
  if (kind == "circle") {
    lua_getfield(L, index, "radius");
    s.kind = kShapeCircle2D;
    s.radius = static_cast<float>(luau::luaL_checknumber(L, -1));
    lua_pop(L, 1);
  } else if (kind == "rectangle") {
    lua_getfield(L, index, "size");
    s.kind = kShapeRectangle2D;
    s.size = read_xy_table_arg(L, lua_gettop(L));
    lua_pop(L, 1);
  } else {
    raise_script_error(L, "Shape2D: unknown kind '%s' (expected 'circle' or 'rectangle')", kind.c_str());
  }
  return s;
}

BodyShape3D read_convex_points_arg(lua_State* L, int index, const char* context) {
  if (lua_type(L, index) != LUA_TTABLE) raise_script_error(L, "%s: `points` must be an array of vectors (Vec3)", context);
  // An empty table gives n = 0 and skips the loop; the payload check below then decides. Elements
  // are read raw, so no metamethod supplies them.
  const int n = static_cast<int>(lua_objlen(L, index));
  std::vector<Vec3d> points;
  points.reserve(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, index, i);
    const float* v = lua_tovector(L, -1);
    if (!v) raise_script_error(L, "%s: points[%d] must be a vector (Vec3)", context, i);
    // The components must be copied before the pop, because v points at the value in its stack
    // slot.
    points.push_back({v[0], v[1], v[2]});
    lua_pop(L, 1);
  }
  // A null payload is how degenerate input shows up: the four corners of a square, for instance,
  // all lie on one plane and enclose no volume.
  std::shared_ptr<const ConvexShape3D> payload = make_convex_shape_3d(points);
  if (!payload) {
    raise_script_error(L, "%s: the points span no volume (need >= 4 finite points, not all on one plane)", context);
  }
  return BodyShape3D::convex_hull(std::move(payload));
}

BodyShape3D read_shape3d_arg(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TTABLE) {
    raise_script_error(L, "Shape3D: expected a shape table (Shape3D.box / sphere / capsule / cylinder / convex), got %s",
                       luau_typename(L, index));
  }
  const std::string kind = kind_of(L, index);
  if (kind == "box") {
    lua_getfield(L, index, "size");
    const float* v = lua_tovector(L, -1);
    if (!v) raise_script_error(L, "Shape3D box: `size` must be a vector (Vec3)");
    const Vec3d size{v[0], v[1], v[2]};
    lua_pop(L, 1);
    if (!size.is_finite() || !(size.x > 0 && size.y > 0 && size.z > 0)) {
      raise_script_error(L, "Shape3D box: every `size` component must be > 0");
    }
    return BodyShape3D::box(size);
  }
  if (kind == "sphere") return BodyShape3D::sphere(read_positive_field(L, index, "radius", "sphere"));
  if (kind == "capsule") {
    const float r = read_positive_field(L, index, "radius", "capsule");
    const float h = read_positive_field(L, index, "height", "capsule");
    // The constructor's rule is repeated because the table may never have come from
    // Shape3D.capsule, or may have been changed since.
    if (h < 2.0f * r) {
      raise_script_error(L, "Shape3D capsule: `height` (%f) is the total height and must be >= 2 x radius (%f)",
                         double(h), 2.0 * r);
    }
    return BodyShape3D::capsule(r, h);
  }
  if (kind == "cylinder") {
    const float h = read_positive_field(L, index, "height", "cylinder");
    const float r = read_positive_field(L, index, "radius", "cylinder");
    return BodyShape3D::cylinder(r, h);
  }
  if (kind == "convex") {
    lua_getfield(L, index, "points");
    BodyShape3D s = read_convex_points_arg(L, lua_gettop(L), "Shape3D convex");
    lua_pop(L, 1);
    return s;
  }
  // push_shape3d can hand a script a trimesh table, so this kind gets an explanation instead of
  // the unknown-kind error.
  if (kind == "trimesh") {
    raise_script_error(L,
                       "Shape3D: a trimesh comes from the scene JSON (`shape: {\"kind\": \"trimesh\", \"mesh\": ...}`), "
                       "it cannot be built from Luau");
  }
  // No return follows: the function relies on raise_script_error not coming back.
  raise_script_error(L, "Shape3D: unknown kind '%s' (box / sphere / capsule / cylinder / convex)", kind.c_str());
}

void register_shape2d_table(lua_State* L) {
  BindTable t(L, "Shape2D");
  t.add_recorded<Shape2DValue(float)>("circle", {"radius"}, shape2d_circle, 0);
  t.add_recorded<Shape2DValue(float, std::optional<float>)>("rectangle", {"w", "h"}, shape2d_rectangle, 0);
  // Locks the table on top of the stack before it is published, so scripts cannot replace or add
  // constructors.
  lua_setreadonly(L, -1, 1);
  t.publish();
}

void register_shape3d_table(lua_State* L) {
  BindTable t(L, "Shape3D");
  t.add_recorded<BoxShape3DValue(Vec3)>("box", {"size"}, shape3d_box, 0);
  t.add_recorded<SphereShape3DValue(float)>("sphere", {"radius"}, shape3d_sphere, 0);
  t.add_function("capsule", shape3d_capsule, 0,
                 "(radius: number, height: number) -> { kind: \"capsule\", radius: number, height: number }");
  t.add_function("cylinder", shape3d_cylinder, 0,
                 "(radius: number, height: number) -> { kind: \"cylinder\", radius: number, height: number }");
  t.add_function("convex", shape3d_convex, 0, "(points: { vector }) -> { kind: \"convex\", points: { vector } }");
  lua_setreadonly(L, -1, 1);
  t.publish();
}

}  // namespace game
