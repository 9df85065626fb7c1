/*
 * Connects one ScriptVM to the scene tree. install_script_host prepares the Lua state and
 * registers plain functions as the tree's hooks and instance factory. The hooks receive no VM, so
 * they find it through g_vm, which install sets and uninstall clears. Apart from that, scripts are
 * attached to nodes, and scene props given as JSON are converted to Lua values and stored in an
 * instance table.
 */
#include "script/host/script_host.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "luau/runtime/luau_state.h"
#include "scene/node.h"
#include "scene/scene_tree.h"
#include "script/host/luau_script_instance.h"
#include "script/host/module_loader.h"
#include "script/host/script_class.h"
#include "script/host/script_vm.h"
#include "script/host/signal_hub.h"
#include "script/nodes/node_handle.h"

namespace game {

using namespace game::luau;

namespace {

// Not owned. The VM has to be uninstalled before it is destroyed, or the hooks would use a
// dangling pointer.
ScriptVM* g_vm = nullptr;

lua_State* hook_state() { return g_vm ? g_vm->state() : nullptr; }

void on_node_tree(SceneTree& tree, uint64_t node_id, bool entered) {
  signal_hub().emit_tree_signal(hook_state(), &tree, node_id, entered ? "tree_entered" : "tree_exited");
}

void on_node_freed(SceneTree& tree, uint64_t node_id) { signal_hub().disconnect_node(hook_state(), &tree, node_id); }

// A function-local static, so it is constructed on first use even when another file adds a step
// during static initialisation.
std::vector<ScriptTeardownStep>& teardown_steps() {
  static std::vector<ScriptTeardownStep> steps;
  return steps;
}

// Installed for both the begin and the end of a teardown, so a step has to cope with running again
// for the same tree.
void on_teardown(SceneTree& tree) {
  // A copy: a step may add another.
  const std::vector<ScriptTeardownStep> steps = teardown_steps();
  for (ScriptTeardownStep step : steps) step(tree);
  signal_hub().clear_tree(hook_state(), &tree);
}

std::unique_ptr<ScriptInstance> make_instance(const ScriptClass& script, Node& node) {
  return std::make_unique<LuauScriptInstance>(&script, &node);
}

// Leaves exactly one value on the stack whatever the input, which the recursive calls and the
// caller's lua_setfield rely on. Nesting deeper than 180 becomes nil.
void push_json(lua_State* L, const nlohmann::json& v, int depth) {
  using nlohmann::json;
  if (depth > 180 || !lua_checkstack(L, 4)) {
    lua_pushnil(L);
    return;
  }
  switch (v.type()) {
    case json::value_t::object:
      lua_createtable(L, 0, static_cast<int>(v.size()));
      for (auto it = v.begin(); it != v.end(); ++it) {
        lua_pushlstring(L, it.key().data(), it.key().size());
        push_json(L, it.value(), depth + 1);
        // Storing nil leaves the key absent, so `{"a": null}` gives an empty table.
        lua_rawset(L, -3);
      }
      return;
    case json::value_t::array: {
      lua_createtable(L, static_cast<int>(v.size()), 0);
      int i = 1;
      for (const json& e : v) {
        push_json(L, e, depth + 1);
        // The index advances past nulls: `[1, null, 3]` fills slots 1 and 3 and leaves 2 nil.
        lua_rawseti(L, -2, i++);
      }
      return;
    }
    case json::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      lua_pushlstring(L, s.data(), s.size());
      return;
    }
    case json::value_t::boolean:
      lua_pushboolean(L, v.get<bool>());
      return;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      // Integers become doubles as well, so those beyond 2^53 may be rounded.
      lua_pushnumber(L, v.get<double>());
      return;
    default:
      lua_pushnil(L);
      return;
  }
}

}  // namespace

ScriptVM* installed_script_vm() { return g_vm; }

void add_script_teardown_step(ScriptTeardownStep step) {
  auto& steps = teardown_steps();
  if (step && std::find(steps.begin(), steps.end(), step) == steps.end()) steps.push_back(step);
}

bool install_script_host(ScriptVM& vm) {
  lua_State* L = vm.state();
  if (!L) return false;
  // Installing the same VM again skips the state setup and just sets the hooks anew.
  if (g_vm != &vm) {
    register_node_metatables(L);
    register_signal_metatables(L);
    push_require_function(L, vm);
    lua_setfield(L, LUA_GLOBALSINDEX, "require");
  }
  g_vm = &vm;
  set_script_instance_factory(&make_instance);
  SceneTree::set_node_tree_hook(&on_node_tree);
  SceneTree::set_node_freed_hook(&on_node_freed);
  SceneTree::set_teardown_begin_hook(&on_teardown);
  SceneTree::set_teardown_end_hook(&on_teardown);
  return true;
}

void uninstall_script_host(ScriptVM& vm) {
  // A VM that has already been replaced must not remove the hooks of its successor.
  if (g_vm != &vm) return;
  g_vm = nullptr;
  set_script_instance_factory(nullptr);
  SceneTree::set_node_tree_hook(nullptr);
  SceneTree::set_node_freed_hook(nullptr);
  SceneTree::set_teardown_begin_hook(nullptr);
  SceneTree::set_teardown_end_hook(nullptr);
}

bool attach_script(ScriptVM& vm, Node& node, const std::string& path) {
  ScriptClass* script = vm.get_script(path);
  if (!script) return false;
  node.attach_script_instance(std::make_unique<LuauScriptInstance>(script, &node));
  return true;
}

bool set_script_instance_prop(ScriptVM& vm, ScriptInstance& instance, const std::string& member,
                              const std::string& json_text) {
  auto* inst = dynamic_cast<LuauScriptInstance*>(&instance);
  lua_State* L = vm.state();
  if (!inst || !L || inst->instance_ref() == -1) return false;
  nlohmann::json value;
  try {
    // Parsed before anything is pushed, so bad text returns with the Lua stack untouched.
    value = nlohmann::json::parse(json_text);
  } catch (const nlohmann::json::exception&) {
    return false;
  }
  lua_getref(L, inst->instance_ref());
  push_json(L, value, 0);
  // Pops the value, leaving the instance table for the next line. A JSON null assigns nil to the
  // member.
  lua_setfield(L, -2, member.c_str());
  lua_pop(L, 1);
  return true;
}

}  // namespace game
