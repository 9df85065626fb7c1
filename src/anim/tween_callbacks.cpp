#include "anim/tween_callbacks.h"

#include "luau/runtime/luau_state.h"

namespace game {

namespace {

void call_ref(lua_State* L, int32_t ref, bool with_value, double value) {
  if (L == nullptr || ref < 0) return;
  const int top = lua_gettop(L);
  luau::lua_getref(L, ref);
  if (lua_type(L, -1) == LUA_TFUNCTION) {
    if (with_value) lua_pushnumber(L, value);
    (void)luau::lua_pcall(L, with_value ? 1 : 0, 0, 0);
  }
  lua_settop(L, top);
}

}  // namespace

void call_tween_callback(lua_State* state, int32_t ref) { call_ref(state, ref, false, 0.0); }

void call_tween_method(lua_State* state, int32_t ref, double value) { call_ref(state, ref, true, value); }

void release_tween_ref(lua_State* state, int32_t ref) {
  if (state != nullptr && ref >= 0) luau::lua_unref(state, ref);
}

}  // namespace game
