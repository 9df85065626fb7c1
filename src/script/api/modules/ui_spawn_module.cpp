// UI.spawn_component and UI.update_list.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "loader/scene_loader.h"
#include "loader/ui_component_spawn.h"
#include "scene/scene_tree.h"
#include "script/api/modules/ui_module.h"
#include "script/bind/bind_table.h"
#include "script/bind/script_error.h"
#include "script/bind/value_conversion.h"
#include "script/nodes/node_handle.h"
#include "ui/ui_node.h"

namespace game {

using namespace game::luau;

namespace {

using Props = std::map<std::string, std::string>;

SceneLoader* loader_upvalue(lua_State* L) { return static_cast<SceneLoader*>(lua_touserdata(L, lua_upvalueindex(1))); }

std::string check_string(lua_State* L, int index) {
  size_t n = 0;
  const char* s = luau::luaL_checklstring(L, index, &n);
  return {s, n};
}

int ui_spawn_component(lua_State* L) {
  auto* parent = dynamic_cast<UINode*>(live_node_at(L, 1));
  if (!parent) raise_script_error(L, "UI.spawn_component: parent must be a live UI node");
  SceneTree* tree = parent->tree();
  if (!tree) raise_script_error(L, "UI.spawn_component: parent UI node is not inside a SceneTree");
  const std::string name = check_string(L, 2);
  const Props props = read_props_arg(L, 3, "UI.spawn_component");
  SceneLoader* loader = loader_upvalue(L);
  std::string error;
  std::unique_ptr<UINode> root = spawn_ui_component(name, props, error, loader);
  if (!root) raise_script_error(L, "UI.spawn_component: %s", error.c_str());
  if (loader) loader->bind_ui_textures(*root);
  Node* added = tree->add_child_deferred(parent, std::move(root));
  push_node_handle(L, added);
  return 1;
}

// An item is unchanged when its "__prop_" attributes are exactly the props.
bool same_props(const UINode& item, const Props& props) {
  size_t count = 0;
  for (const auto& [key, value] : item.attributes)
    if (key.rfind("__prop_", 0) == 0) ++count;
  if (count != props.size()) return false;
  for (const auto& [key, value] : props) {
    const std::string* v = item.find_attribute("__prop_" + key);
    if (!v || *v != value) return false;
  }
  return true;
}

struct ListEntry {
  std::string key;
  Props props;
  UINode* existing = nullptr;
  std::unique_ptr<UINode> fresh;
};

int ui_update_list(lua_State* L) {
  auto* parent = dynamic_cast<UINode*>(live_node_at(L, 1));
  if (!parent) raise_script_error(L, "UI.update_list: parent must be a live UI node");
  SceneTree* tree = parent->tree();
  if (!tree) raise_script_error(L, "UI.update_list: parent must be inside a SceneTree");
  const std::string name = check_string(L, 2);
  luau::luaL_checktype(L, 3, LUA_TTABLE);
  luau::luaL_checktype(L, 4, LUA_TTABLE);
  lua_getfield(L, 4, "key");
  if (!lua_isfunction(L, -1)) raise_script_error(L, "UI.update_list: opts.key must be a function");
  const int key_fn = lua_gettop(L);
  lua_getfield(L, 4, "props");
  if (!lua_isfunction(L, -1)) raise_script_error(L, "UI.update_list: opts.props must be a function");
  const int props_fn = lua_gettop(L);

  std::vector<ListEntry> entries;
  std::unordered_set<std::string> seen;
  const int n = static_cast<int>(lua_objlen(L, 3));
  entries.reserve(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    lua_pushvalue(L, key_fn);
    lua_rawgeti(L, 3, i);
    lua_pushinteger(L, i);
    lua_call(L, 2, 1);
    const int kt = lua_type(L, -1);
    if (kt != LUA_TSTRING && kt != LUA_TNUMBER)
      raise_script_error(L, "UI.update_list: opts.key returned non-string for item %d", i);
    size_t klen = 0;
    const char* k = lua_tolstring(L, -1, &klen);
    std::string key(k, klen);
    lua_pop(L, 1);
    if (!seen.insert(key).second) raise_script_error(L, "UI.update_list: duplicate key '%s'", key.c_str());
    lua_pushvalue(L, props_fn);
    lua_rawgeti(L, 3, i);
    lua_pushinteger(L, i);
    lua_call(L, 2, 1);
    if (!lua_istable(L, -1)) raise_script_error(L, "UI.update_list: opts.props returned non-table for item %d", i);
    ListEntry e;
    e.key = std::move(key);
    e.props = read_props_arg(L, -1, "UI.update_list.props");
    lua_pop(L, 1);
    entries.push_back(std::move(e));
  }

  std::unordered_map<std::string, UINode*> existing;
  for (const auto& child : parent->children()) {
    auto* ui = dynamic_cast<UINode*>(child.get());
    if (!ui) continue;
    if (const std::string* key = ui->find_attribute("__list_key")) existing.emplace(*key, ui);
  }

  // Every new root is spawned before anything is queued: a failure leaves
  // the list as it was.
  SceneLoader* loader = loader_upvalue(L);
  for (ListEntry& e : entries) {
    if (auto it = existing.find(e.key); it != existing.end()) {
      e.existing = it->second;
      if (same_props(*e.existing, e.props)) continue;
    }
    std::string error;
    e.fresh = spawn_ui_component(name, e.props, error, loader);
    if (!e.fresh) raise_script_error(L, "UI.update_list: %s (key '%s')", error.c_str(), e.key.c_str());
  }

  std::unordered_set<const UINode*> kept;
  for (ListEntry& e : entries) {
    if (!e.fresh) {
      kept.insert(e.existing);
      continue;
    }
    e.fresh->attributes["__list_key"] = e.key;
    for (const auto& [key, value] : e.props) e.fresh->attributes["__prop_" + key] = value;
    if (loader) loader->bind_ui_textures(*e.fresh);
    if (e.existing) {
      tree->queue_free(e.existing);
      tree->add_child_deferred_at(parent, e.existing, std::move(e.fresh));
    } else {
      tree->add_child_deferred(parent, std::move(e.fresh));
    }
  }
  for (const auto& [key, item] : existing)
    if (!kept.count(item)) tree->queue_free(item);
  return 0;
}

}  // namespace

void register_ui_spawning(lua_State* L, BindTable& table, SceneLoader* loader) {
  lua_pushlightuserdata(L, loader);
  table.add_function("spawn_component", ui_spawn_component, 1,
                     "(parent: UINode, name: string, props: { [string]: string | number | boolean }?) -> UINode");
  lua_pushlightuserdata(L, loader);
  table.add_function("update_list", ui_update_list, 1,
                     "(parent: UINode, name: string, items: { any }, opts: { key: (any, number) -> string, props: "
                     "(any, number) -> { [string]: string | number | boolean } }) -> ()");
}

}  // namespace game
