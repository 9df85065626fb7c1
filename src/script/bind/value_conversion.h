#pragma once
// The fixed script forms of engine values and their readers and pushers:
// 2D vectors and sizes are {x, y} tables, colours {r, g, b, a}, rectangles
// arrays of four numbers, 3D vectors native vectors. Script-layer header (it
// speaks the Luau C API).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/math/vec2.h"
#include "luau/runtime/luau_state.h"

namespace game {

// Readers raise script errors (Luau's argument errors or luaL_error).
Vec2 read_vec2_table_arg(lua_State* L, int index);
Vec3 check_vec3_arg(lua_State* L, int index);
// As check_vec3_arg without the finite test: any vector's components.
Vec3 read_vec3_arg(lua_State* L, int index);
std::string read_string_arg(lua_State* L, int index);
std::optional<std::string> read_optional_string_arg(lua_State* L, int index);
// Never fails on a component: a missing or non-number one is 1.0.
Color read_color_arg(lua_State* L, int index);
// x, y, w, h from named fields, else array slots (nil gives 0).
void read_rect_arg(lua_State* L, int index, float out[4]);
// Attribute map of a UI `props` table; absent or nil gives an empty map.
std::map<std::string, std::string> read_props_arg(lua_State* L, int index, const char* function_name);

// Each pushes exactly one value.
int push_vec2_table(lua_State* L, float x, float y);
int push_size2d_table(lua_State* L, float x, float y);
int push_color_table(lua_State* L, const Color& c);
int push_float4_array(lua_State* L, const float v[4]);

// 'a', 'b', 'c' (each name quoted, joined with ", "), or "none" when empty.
std::string quoted_name_list(const std::vector<std::string>& names);

// The Luau type text of a colour table.
const char* color_luau_type();

// true when the value at index is absent or nil (optional arguments).
inline bool is_absent(lua_State* L, int index) { return lua_type(L, index) <= LUA_TNIL; }

}  // namespace game
