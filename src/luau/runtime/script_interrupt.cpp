#include "luau/runtime/script_interrupt.h"

#include <lua.hpp>

namespace game::luau {
namespace {

void interrupt_hook(lua_State* L, lua_Debug*) {
  // once: what runs during the shutdown runs normally
  ::lua_sethook(L, nullptr, 0, 0);
  ::luaL_error(L, "%s", kScriptInterruptedText);
}

}  // namespace

void request_script_interrupt(lua_State* L) {
  // setting a hook only stores it and switches the dispatch, which the Lua
  // API allows from outside the running script (as a signal handler does)
  ::lua_sethook(L, interrupt_hook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
}

}  // namespace game::luau
