#pragma once
// Members of the `UI` script table that the UI runtime provides.
#include "luau/runtime/luau_state.h"

namespace game {

class BindTable;
class ScriptVM;

// UI.dispatch(handler, args?): calls "<module>:<function>" of scripts/<module>
// with the one argument. Module texts that are absolute or climb with ".."
// are refused unread.
void register_ui_dispatch(lua_State* L, BindTable& table, ScriptVM* vm);

// True when the module text of a handler stays inside the scripts folder.
bool ui_module_text_is_safe(const char* text, size_t length);

}  // namespace game
