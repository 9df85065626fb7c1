#pragma once
// Stopping a script that does not return: the request may come from another
// thread (a signal's watcher) while the script runs on its own.
struct lua_State;

namespace game::luau {

// The error an interrupted script raises.
inline constexpr const char* kScriptInterruptedText = "script interrupted: the engine is shutting down";

// Makes the script running on `L` raise kScriptInterruptedText at the next
// instruction the interpreter runs, once. Code the JIT compiled does not look
// at the request: a loop running as machine code goes on.
void request_script_interrupt(lua_State* L);

}  // namespace game::luau
