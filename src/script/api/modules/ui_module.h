#pragma once
// Members of the `UI` script table that the UI runtime provides.
#include "luau/runtime/luau_state.h"

namespace game {

class BindTable;
class SceneLoader;
class ScriptVM;

// UI.dispatch(handler, args?): calls "<module>:<function>" of scripts/<module>
// with the one argument. Module texts that are absolute or climb with ".."
// are refused unread.
void register_ui_dispatch(lua_State* L, BindTable& table, ScriptVM* vm);

// UI.spawn_component(parent, name, props?) and UI.update_list(parent, name,
// items, opts): components spawned under a UI node, the list kept in step
// with its items by key. `loader` (may be null) attaches component scripts
// and textures.
void register_ui_spawning(lua_State* L, BindTable& table, SceneLoader* loader);

}  // namespace game
