#pragma once
// Wiring of the script host into the engine, done once at start-up after
// ScriptVM::initialize: the script userdata metatables, the `require`
// global, the script-instance factory of the scene tree and the scene-tree
// hooks that emit tree_entered / tree_exited and drop signal connections.
#include <string>

namespace game {

class Node;
class SceneTree;
class ScriptInstance;
class ScriptVM;

// Installs everything above for `vm` (whose state must exist). Safe to call
// again for the same VM.
bool install_script_host(ScriptVM& vm);
// Removes the process-wide hooks (the VM is going away).
void uninstall_script_host(ScriptVM& vm);

// A scene tree has one teardown slot, held here; further steps chain onto
// it and run (in the order added, before the tree's signal connections are
// dropped) whenever it does. Adding one twice keeps one entry.
using ScriptTeardownStep = void (*)(SceneTree& tree);
void add_script_teardown_step(ScriptTeardownStep step);

// Attaches the script at `path` to `node` (loaded through the VM's cache);
// false when it cannot be loaded (the VM logged why).
bool attach_script(ScriptVM& vm, Node& node, const std::string& path);

// Stores one scene "props" member (compact JSON text) in the instance table;
// false when the instance has no table or the text is not JSON.
bool set_script_instance_prop(ScriptVM& vm, ScriptInstance& instance, const std::string& member,
                              const std::string& json_text);

}  // namespace game
