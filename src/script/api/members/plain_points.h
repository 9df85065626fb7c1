#pragma once
// The fast read of a point list's plain elements: {x = number, y = number}
// tables and {number, number} pairs without a metatable, which are what
// scripts rewrite every frame. A JIT-compiled loop reads them straight into
// the caller's array instead of a dozen C API calls per point.
#include "core/math/vec2.h"
#include "luau/runtime/luau_state.h"

namespace game {

// Reads elements first..last (1-based) of the plain table at `list` into
// out[first - 1 ...] and stops at the first element that is not plain (or
// whose fields are not numbers): returns its index, or last + 1 when every
// element was read. What it reads is what read_vec2_at would read; anything
// else is left to that reader. Returns `first` when the fast read is not
// available. Runs no metamethod. The stack is unchanged.
int read_plain_points(lua_State* L, int list, int first, int last, Vec2* out);

}  // namespace game
