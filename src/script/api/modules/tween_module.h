#pragma once
// The script face of the tween engine: the `Tween` table, the TweenHandle
// (tag 4) and SequenceHandle (tag 5) userdata and the argument readers they
// share. Handles carry the manager's 64-bit handle and the tree, so a handle
// whose tween ended is recognised as stale and never reaches a reused slot.
#include <cstdint>
#include <string>

#include "anim/tween_types.h"
#include "luau/runtime/luau_state.h"

namespace game {

class SceneTree;

struct TweenHandleData {
  uint64_t handle = 0;
  SceneTree* tree = nullptr;
};
using SequenceHandleData = TweenHandleData;

struct ShakeOptions {
  float frequency = 10.0f;
  bool fade_out = true;
  bool has_seed = false;
  uint32_t seed = 0;
};

void push_tween_handle(lua_State* L, SceneTree* tree, uint64_t handle);
void push_sequence_handle(lua_State* L, SceneTree* tree, uint64_t handle);

// The end value at `index` in the form of the value kind; raises the
// readers' own errors. A point list reads nothing.
TweenValue read_tween_value_arg(lua_State* L, int index, TweenValueKind kind);
// Tween.shake / Tween.punch options (absent or nil: the defaults).
ShakeOptions read_shake_opts_arg(lua_State* L, int index, const char* function_name, bool is_punch);
const char* shake_opts_luau_type();
// The shakeable paths of a target type in registry order, joined by ", ".
std::string tween_property_names(TweenTargetType type);

// The engine.TweenHandle and engine.SequenceHandle metatables.
void register_tween_handle_metatables(lua_State* L);
// The `Tween` table, every member bound to `tree`.
void register_tween_table(lua_State* L, SceneTree* tree);

}  // namespace game
