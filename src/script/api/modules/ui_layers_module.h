#pragma once
// The script side of the UI layers: UI.push_screen, UI.replace_screen,
// UI.open_modal, UI.toast, UI.close_modal, UI.current_modal,
// UI.current_screen, UI.pop_screen, engine.ModalHandle (tag 6) with its
// on_close callbacks, the confirm dialog of the `world.ui` service, the
// dismiss hook of the UI runtime, the Escape and Back rule and the teardown
// step that forgets a tree's UI state.
#include <cstdint>

#include "luau/runtime/luau_state.h"

union SDL_Event;

namespace game {

class BindTable;
class SceneLoader;
class SceneTree;
class UINode;
struct UiLayerCloseResult;

// The layer members of the `UI` table; those that spawn need both the
// loader and the tree, the others the tree. Also installs the dismiss hook,
// the teardown step and the ModalHandle metatable, and clears a pending
// confirm of an earlier registration.
void register_ui_layers(lua_State* L, BindTable& table, SceneLoader* loader, SceneTree* tree);

// Pushes an engine.ModalHandle {modal id, tree}; nil for a null tree.
void push_modal_handle(lua_State* L, SceneTree* tree, uint64_t modal_id);

// The function at `index` becomes the modal's on_close callback (an earlier
// one is released); a non-function raises the standard type error.
void set_modal_on_close(lua_State* L, SceneTree* tree, uint64_t modal_id, int index);
void clear_modal_on_close(SceneTree* tree, uint64_t modal_id);
// Runs the closed modal's callback once with the reason, under a protected
// call on `L` (the main state when null); a failure is logged.
void fire_modal_on_close(lua_State* L, SceneTree* tree, const UiLayerCloseResult& result);

// Closes the modal of `node` with the reason ("dismissed" when null); a
// click on the modal root itself closes only with outside_click_dismiss.
bool dismiss_modal_hook(UINode* node, const char* reason);

// Escape and AC Back key-downs before the scene sees them: the top modal
// closes ("escape" or "back"), else the top screen's escape handler runs or
// the screen pops, else the screens of the tree are offered the key. True
// when the event is consumed; a repeat of those keys is consumed unused.
bool handle_modal_escape_key(SceneTree& tree, const SDL_Event& event);

// The teardown step of a scene tree: Input.signals forgets it, its modal
// callbacks are released unrun, its layer lists and its CSS animation and
// transition lists are dropped.
void forget_tree_ui_state(SceneTree& tree);

// The `ui` entry of the world services table: {OpenConfirm}.
void push_ui_service_table(lua_State* L, SceneLoader* loader, SceneTree* tree);

}  // namespace game
