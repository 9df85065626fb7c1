#pragma once
// `require`: modules are named from the project's scripts/ folder (never
// relative to the caller), run once, frozen and cached by resolved path.
#include "luau/runtime/luau_state.h"

namespace game {

class ScriptVM;

// The `require` global: a C closure whose one upvalue is the VM.
int script_require(lua_State* L);
// Pushes the `require` closure for `vm` (the global registration stores it).
void push_require_function(lua_State* L, ScriptVM& vm);

// Runs the module chunk of `resolved`; true leaves the returned table on the
// stack, false an error value.
bool load_module(ScriptVM& vm, lua_State* L, const std::string& resolved, const std::string& name);

}  // namespace game
