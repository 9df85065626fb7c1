#pragma once
// Everything a script finds in the global environment, registered once in a
// fixed order and then frozen by the sandbox: the value constructors, the
// input globals, wait / wait_unscaled, the Input and Engine tables,
// RenderPost (over the window's post stack), the constant tables Ease and
// SortingLayer, Tween (with a scene tree) and the
// tween and sequence handle metatables. A host that is absent (a tool run
// without a window or scene) leaves its groups out; they read as nil.
//
// Start-up wiring the application does:
//   ScriptVM::initialize, install_script_host, Master / L10n / Save globals,
//   then register_script_globals(vm, &loader, &tree, &engine_window), where
//   engine_window implements EngineWindow over the window host (null in a
//   run without a window). bind_locale_registry and set_reduced_motion_query
//   come before it; set_open_url_suppressed from the command line. The
//   synthetic input injectors call script_input_set_key / _set_mouse and the
//   event handler script_input_clear_mouse (input_module.h).

namespace game {

class ScriptVM;
class SceneLoader;
class SceneTree;
class EngineWindow;

// Ends with luaL_sandbox: afterwards no global and no member of a module
// table can be assigned.
void register_script_globals(ScriptVM& vm, SceneLoader* loader, SceneTree* tree, EngineWindow* window);

// Drops the tree pointers the registration stored (the tree is going away).
void forget_script_globals_tree(SceneTree* tree);

}  // namespace game
