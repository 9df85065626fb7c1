#pragma once
// Script callbacks of tweens and sequences: registry references called in
// protected mode. Their errors are dropped without a log line (a failing
// callback never stops the frame).
#include <cstdint>

struct lua_State;

namespace game {

// Calls the referenced value with no arguments when it is a function.
void call_tween_callback(lua_State* state, int32_t ref);
// Calls the referenced function with one number (Tween.method).
void call_tween_method(lua_State* state, int32_t ref, double value);
// Releases a reference (nothing for a negative one or a null state).
void release_tween_ref(lua_State* state, int32_t ref);

}  // namespace game
