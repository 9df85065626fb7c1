/*
 * Moves values between the Luau stack and engine types: vectors, colours, rectangles, strings and
 * attribute maps. Readers take a stack index and leave the stack at its old height when they
 * return; bad input either raises a script error or becomes a default, depending on the type.
 * Pushers build a new table on top of the stack and return 1, which fits the result count a bound
 * C function returns.
 */
#include "script/bind/value_conversion.h"

#include <cmath>
#include <cstdio>

#include "script/bind/script_error.h"

namespace game {

using namespace game::luau;

namespace {
// Names the table's argument and field rather than the stack slot the field
// was fetched into, which would read "#-1".
float vec2_field(lua_State* L, int index, const char* name) {
  lua_getfield(L, index, name);
  // lua_isnumber also accepts a string that converts, so {x = "3", y = 4} reads as (3, 4).
  if (!lua_isnumber(L, -1)) {
    // A fixed buffer: the error unwinds past this frame without destructors.
    char msg[96];
    std::snprintf(msg, sizeof msg, "field '%s' must be a number, got %s", name, luau_typename(L, -1));
    // Popped only after the message is built, since the type name is read from this slot.
    lua_pop(L, 1);
    luau::luaL_argerror(L, index, msg);
  }
  const float out = static_cast<float>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return out;
}
}  // namespace

Vec2 read_vec2_table_arg(lua_State* L, int index) {
  luau::luaL_checktype(L, index, LUA_TTABLE);
  Vec2 v;
  // A relative index works for both reads because vec2_field pops what it pushed.
  v.x = vec2_field(L, index, "x");
  v.y = vec2_field(L, index, "y");
  return v;
}

Vec3 read_vec3_arg(lua_State* L, int index) {
  const float* v = lua_tovector(L, index);
  if (!v) {
    const char* type = lua_type(L, index) == LUA_TNONE ? "no value" : luau_typename(L, index);
    luaL_error(L, "expected a Vec3 (a Luau vector: write Vec3(x, y, z)), got %s", type);
  }
  return Vec3{v[0], v[1], v[2]};
}

Vec3 check_vec3_arg(lua_State* L, int index) {
  const Vec3 v = read_vec3_arg(L, index);
  // One NaN or infinite component rejects the whole vector; read_vec3_arg is the form that lets it
  // through.
  if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
    // C's %f (the VM's own formatting prints 1 for 1.000000).
    raise_script_error(L, "Vec3 components must be finite (got %f, %f, %f)", double(v.x), double(v.y), double(v.z));
  }
  return v;
}

std::string read_string_arg(lua_State* L, int index) {
  size_t len = 0;
  // The explicit length keeps embedded zero bytes. A number is accepted too and read as its text.
  const char* s = luau::luaL_checklstring(L, index, &len);
  return std::string(s, len);
}

std::optional<std::string> read_optional_string_arg(lua_State* L, int index) {
  // Only absent or nil gives nullopt: an empty string is a present value, and a wrong type still
  // raises.
  if (is_absent(L, index)) return std::nullopt;
  return read_string_arg(L, index);
}

namespace {
// Tries the named field, then the array slot, then 1.0: {r = 0.5} gives (0.5, 1, 1, 1). `index`
// must be absolute, because the slot is read while the failed field is still on the stack.
float color_component(lua_State* L, int index, const char* name, int position) {
  float out = 1.0f;
  lua_getfield(L, index, name);
  if (lua_isnumber(L, -1)) {
    out = static_cast<float>(lua_tonumber(L, -1));
  } else {
    lua_rawgeti(L, index, position);
    if (lua_type(L, -1) == LUA_TNUMBER) out = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return out;
}
}  // namespace

Color read_color_arg(lua_State* L, int index) {
  luau::luaL_checktype(L, index, LUA_TTABLE);
  // With three values on the stack, -1 becomes 3 + -1 + 1 = 3. Pseudo-indices do not move with the
  // stack and are left alone.
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  return Color{color_component(L, index, "r", 1), color_component(L, index, "g", 2),
               color_component(L, index, "b", 3), color_component(L, index, "a", 4)};
}

void read_rect_arg(lua_State* L, int index, float out[4]) {
  luau::luaL_checktype(L, index, LUA_TTABLE);
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  static const char* const names[4] = {"x", "y", "w", "h"};
  for (int i = 0; i < 4; ++i) {
    lua_getfield(L, index, names[i]);
    if (lua_type(L, -1) == LUA_TNUMBER) {
      out[i] = static_cast<float>(lua_tonumber(L, -1));
    } else {
      lua_rawgeti(L, index, i + 1);
      // Nil gives 0 but another non-number raises, so {10, 20, w = 5} reads as 10, 20, 5, 0.
      out[i] = static_cast<float>(luau::luaL_optnumber(L, -1, 0.0));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
}

std::map<std::string, std::string> read_props_arg(lua_State* L, int index, const char* fn) {
  std::map<std::string, std::string> out;
  if (is_absent(L, index)) return out;
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  luau::luaL_checktype(L, index, LUA_TTABLE);
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    // Has to come before lua_tolstring, which would turn a number key into a string in place and
    // break lua_next.
    if (lua_type(L, -2) != LUA_TSTRING) luaL_error(L, "%s: props keys must be strings", fn);
    size_t klen = 0;
    const char* key = lua_tolstring(L, -2, &klen);
    if (klen == 0) luaL_error(L, "%s: props keys must be non-empty strings", fn);
    for (size_t i = 0; i < klen; ++i) {
      const unsigned char c = static_cast<unsigned char>(key[i]);
      // ASCII only and byte by byte: `data-id` passes, while a dot, a space or a UTF-8 letter
      // raises.
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == ':' || c == '_';
      if (!ok) luaL_error(L, "%s: prop key '%s' is not a valid attribute name", fn, key);
    }
    std::string value;
    switch (lua_type(L, -1)) {
      case LUA_TBOOLEAN:
        value = lua_toboolean(L, -1) ? "true" : "false";
        break;
      case LUA_TNUMBER: {
        // Luau's own text of the number, on a copy so the key walk is unharmed.
        lua_pushvalue(L, -1);
        size_t n = 0;
        const char* t = luaL_tolstring(L, -1, &n);
        value.assign(t, n);
        // Drops both the text and the copy, so the value is on top again.
        lua_pop(L, 2);
        break;
      }
      case LUA_TSTRING: {
        size_t n = 0;
        const char* t = lua_tolstring(L, -1, &n);
        value.assign(t, n);
        break;
      }
      default:
        luaL_error(L, "%s: prop '%s' must be string, number, or boolean", fn, key);
    }
    out.emplace(std::string(key, klen), std::move(value));
    // Leaves the key on top, where lua_next expects it.
    lua_pop(L, 1);
  }
  return out;
}

int push_vec2_table(lua_State* L, float x, float y) {
  lua_createtable(L, 0, 2);
  lua_pushnumber(L, x);
  lua_setfield(L, -2, "x");
  lua_pushnumber(L, y);
  lua_setfield(L, -2, "y");
  return 1;
}

int push_size2d_table(lua_State* L, float x, float y) { return push_vec2_table(L, x, y); }

int push_color_table(lua_State* L, const Color& c) {
  lua_createtable(L, 0, 4);
  lua_pushnumber(L, c.r);
  lua_setfield(L, -2, "r");
  lua_pushnumber(L, c.g);
  lua_setfield(L, -2, "g");
  lua_pushnumber(L, c.b);
  lua_setfield(L, -2, "b");
  lua_pushnumber(L, c.a);
  lua_setfield(L, -2, "a");
  return 1;
}

int push_float4_array(lua_State* L, const float v[4]) {
  lua_createtable(L, 4, 0);
  for (int i = 0; i < 4; ++i) {
    lua_pushnumber(L, v[i]);
    // Luau arrays start at 1, so v[0] goes to slot 1, where read_rect_arg looks for x.
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

std::string quoted_name_list(const std::vector<std::string>& names) {
  if (names.empty()) return "none";
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += "'" + names[i] + "'";
  }
  return out;
}

const char* color_luau_type() { return "{ r: number, g: number, b: number, a: number }"; }

}  // namespace game
