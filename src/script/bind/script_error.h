#pragma once
// Raising script errors with C formatting (%f, %g, %llu as printf has them;
// Lua's own formatter knows only a few conversions). The calling script's
// position goes in front, as luaL_error does.
#include "luau/runtime/luau_state.h"

namespace game {

[[noreturn]] void raise_script_error(lua_State* L, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// The "too many arguments (expected at most %d)" check of every binding.
inline void check_max_args(lua_State* L, int max) {
  if (lua_gettop(L) > max) raise_script_error(L, "too many arguments (expected at most %d)", max);
}

// The same for a node method: the receiver is argument 1, and the message
// counts only the parameters after it, as the typed methods' does.
inline void check_max_method_args(lua_State* L, int params) {
  if (lua_gettop(L) > params + 1) raise_script_error(L, "too many arguments (expected at most %d)", params);
}

}  // namespace game
