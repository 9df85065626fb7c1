#pragma once
// UI.animate and the engine.AnimationHandle userdata (tag 7) it returns: a
// script-started CSS animation on a UI node, paused, resumed and cancelled
// through the tree's UI animation list by its handle.
#include <cstdint>
#include <string>
#include <vector>

#include "luau/runtime/luau_state.h"
#include "ui/css/cascade/css_stylesheet.h"
#include "ui/css/values/css_value_records.h"

namespace game {

class BindTable;
class SceneTree;
class UINode;

// The scene tree and the list's handle; the handle is 0 after cancel.
struct UiAnimationHandleData {
  SceneTree* tree = nullptr;
  uint64_t handle = 0;
};

// Argument 1 as a script self or node handle whose node is still the live
// node of its id: the node's UI view, null when it is no UI node; null for
// anything else. The caller words the error.
UINode* self_ui_node_or_null(lua_State* L);

// The animation item of a UI.animate options table at `index` (any other
// value leaves the defaults: name "ui-animate", one iteration, "ease").
// Raises when the duration does not end up above 0.
CssAnimation read_ui_animate_options(lua_State* L, int index);
// The keyframes rule of the keyframes table at `index`, named `name`, in
// offset order. Raises the table's errors.
CssKeyframes read_ui_animate_keyframes(lua_State* L, int index, const std::string& name);

void push_ui_animation_handle(lua_State* L, SceneTree* tree, uint64_t handle);

// UI.animate on the `UI` table, and the engine.AnimationHandle metatable.
void register_ui_animate(lua_State* L, BindTable& table);

}  // namespace game
