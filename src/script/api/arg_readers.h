#pragma once
// Small readers shared by the node members and the global modules: points in
// point lists, {x, y} tables with required numbers, and the finite checks of
// every member that stores numbers (a NaN or an infinity written into a
// transform would spread through every child's global transform).
#include <cstdint>

#include "core/math/vec2.h"
#include "luau/runtime/luau_state.h"

namespace game {

// Element i (1-based) of the table at `index`: its x / y fields when both are
// numbers, else its elements 1 and 2; false otherwise. The stack is unchanged.
bool read_vec2_at(lua_State* L, int index, int i, Vec2& out);
// A table whose x and y fields must pass Luau's number check.
Vec2 read_xy_table_arg(lua_State* L, int index);

// Raises "<subject> must be a finite number (got %f)" for a non-finite value.
void check_finite_number(lua_State* L, const char* subject, double value);
// luaL_checknumber, then the finite check.
double check_finite_number_arg(lua_State* L, int index, const char* subject);
// A {x, y} table (read_vec2_table_arg) whose components are finite; the
// message names "<subject>.x" or "<subject>.y".
Vec2 check_finite_vec2_arg(lua_State* L, int index, const char* subject);
// A colour table (read_color_arg) whose channels are finite.
Color check_finite_color_arg(lua_State* L, int index, const char* subject);

// The refusal of a 3D collision layer or mask, with one %f for the value.
inline constexpr const char kLayerMaskMessage[] =
    "a collision layer / mask must be an integer bit mask in [0, 4294967295] (got %f)";
// A whole number in [0, 4294967295] after Luau's number check (-1 is refused:
// a mask written as -1 is a mistake more often than "every bit").
uint32_t check_layer_mask_arg(lua_State* L, int index);

// The count of a particle burst (2D and 3D): a whole number in [0, 65536]
// after Luau's number check, the largest pool a resource allows.
int32_t check_burst_count_arg(lua_State* L, int index);

}  // namespace game
