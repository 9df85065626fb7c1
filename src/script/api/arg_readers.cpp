/*
 * Reads Lua arguments into C++ values, usually in two steps: a type check that raises Luau's own
 * error, then a range or finiteness check whose error describes the rule. read_vec2_at differs: it
 * answers with a bool and restores the stack, so a caller can walk a list and decide itself what a
 * bad element means. The colour and vector checks go through check_finite_number, which keeps
 * their wording the same.
 */
#include "script/api/arg_readers.h"

#include <cmath>
#include <string>

#include "scene3d/meshes/render_layer_keys_3d.h"
#include "script/bind/script_error.h"
#include "script/bind/value_conversion.h"

namespace game {

using namespace game::luau;

namespace {

// lua_isnumber also accepts a string that converts, so "3" reads as 3. On failure out keeps its
// value, and the field is popped either way.
bool number_field(lua_State* L, int table, const char* name, double& out) {
  lua_getfield(L, table, name);
  const bool ok = lua_isnumber(L, -1) != 0;
  if (ok) out = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return ok;
}

bool number_slot(lua_State* L, int table, int slot, double& out) {
  lua_rawgeti(L, table, slot);
  const bool ok = lua_isnumber(L, -1) != 0;
  if (ok) out = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return ok;
}

}  // namespace

bool read_vec2_at(lua_State* L, int index, int i, Vec2& out) {
  const int top = lua_gettop(L);
  // A relative index would shift with the pushes below, so it is made absolute first: with 5
  // values on the stack, -1 becomes 5. Pseudo-indices stay as they are.
  const int table = index < 0 && index > LUA_REGISTRYINDEX ? top + index + 1 : index;
  lua_rawgeti(L, table, i);
  bool ok = false;
  if (lua_istable(L, -1)) {
    const int element = lua_gettop(L);
    double x = 0.0;
    double y = 0.0;
    // Both fields must be numbers, or both slots are read instead: {x = 1, 5, 6} gives (5, 6),
    // with the x already read overwritten.
    if (number_field(L, element, "x", x) && number_field(L, element, "y", y)) {
      ok = true;
    } else if (number_slot(L, element, 1, x) && number_slot(L, element, 2, y)) {
      ok = true;
    }
    if (ok) out = {static_cast<float>(x), static_cast<float>(y)};
  }
  lua_settop(L, top);
  return ok;
}

Vec2 read_xy_table_arg(lua_State* L, int index) {
  luau::luaL_checktype(L, index, LUA_TTABLE);
  lua_getfield(L, index, "x");
  lua_getfield(L, index, "y");
  const int top = lua_gettop(L);
  const double y = luau::luaL_checknumber(L, top);
  const double x = luau::luaL_checknumber(L, top - 1);
  lua_pop(L, 2);
  return {static_cast<float>(x), static_cast<float>(y)};
}

void check_finite_number(lua_State* L, const char* subject, double value) {
  if (!std::isfinite(value)) raise_script_error(L, "%s must be a finite number (got %f)", subject, value);
}

// The double is checked, so 1e300 passes here; a caller that stores a float must check again after
// narrowing.
double check_finite_number_arg(lua_State* L, int index, const char* subject) {
  const double v = luau::luaL_checknumber(L, index);
  check_finite_number(L, subject, v);
  return v;
}

Vec2 check_finite_vec2_arg(lua_State* L, int index, const char* subject) {
  const Vec2 v = read_vec2_table_arg(L, index);
  // The component's name is built only for the message (this runs per write).
  if (!std::isfinite(v.x)) check_finite_number(L, (std::string(subject) + ".x").c_str(), v.x);
  if (!std::isfinite(v.y)) check_finite_number(L, (std::string(subject) + ".y").c_str(), v.y);
  return v;
}

Color check_finite_color_arg(lua_State* L, int index, const char* subject) {
  const Color c = read_color_arg(L, index);
  const float channels[4] = {c.r, c.g, c.b, c.a};
  const char* names[4] = {".r", ".g", ".b", ".a"};
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(channels[i])) check_finite_number(L, (std::string(subject) + names[i]).c_str(), channels[i]);
  }
  return c;
}

uint32_t check_layer_mask_arg(lua_State* L, int index) {
  const double v = luau::luaL_checknumber(L, index);
  // The test comes before the cast because converting an out-of-range double to uint32_t is
  // undefined.
  if (!is_u32_mask_value(v)) raise_script_error(L, kLayerMaskMessage, v);
  return static_cast<uint32_t>(v);
}

int32_t check_burst_count_arg(lua_State* L, int index) {
  const double n = luau::luaL_checknumber(L, index);
  // Written as a negated range so that NaN, which fails both comparisons, is refused too; floor
  // then refuses 2.5.
  if (!(n >= 0.0 && n <= 65536.0) || std::floor(n) != n) {
    raise_script_error(L, "burst: count must be an integer in [0, 65536], got %f", n);
  }
  return static_cast<int32_t>(n);
}

}  // namespace game
