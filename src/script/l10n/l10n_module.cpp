// Installing L10n and Text, and building the Text tree.
#include "script/l10n/l10n_module.h"

#include <map>
#include <string>
#include <vector>

#include "luau/runtime/luau_state.h"
#include "platform/log.h"
#include "script/bind/bind_table.h"
#include "script/host/luau_script_instance.h"
#include "script/host/script_vm.h"
#include "script/l10n/l10n_functions.h"
#include "text/l10n/text_key_tree.h"

namespace game {

namespace {

// Room a level of the tree needs above its table: a leaf's two upvalues, the
// closure's two name upvalues, the closure and a key.
constexpr int kLevelSlots = 8;

void push_segment(lua_State* L, const std::string& segment) { lua_pushlstring(L, segment.data(), segment.size()); }

// Every key under `node`, for the too-deep report; walked without recursion.
void report_too_deep(const TextKeyNode& node) {
  std::vector<const TextKeyNode*> pending{&node};
  while (!pending.empty()) {
    const TextKeyNode* n = pending.back();
    pending.pop_back();
    if (!n->key.empty()) {
      platform::log_error("[l10n] key '%s' nests too deep for the Text tree \u2014 skipped", n->key.c_str());
    }
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) pending.push_back(&it->second);
  }
}

// Replaces the contents of the table at `old` with those of the table at
// `fresh`, keeping the old table (scripts may hold it) and its read-only flag.
void refresh_in_place(lua_State* L, int old, int fresh) {
  const bool readonly = luau::lua_getreadonly(L, old) != 0;
  if (readonly) luau::lua_setreadonly(L, old, 0);
  lua_pushnil(L);
  while (lua_next(L, old) != 0) {
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    lua_pushnil(L);
    lua_rawset(L, old);  // clearing a visited field keeps the traversal valid
  }
  lua_pushnil(L);
  while (lua_next(L, fresh) != 0) {
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, old);
  }
  if (readonly) luau::lua_setreadonly(L, old, 1);
}

}  // namespace

void build_text_table(lua_State* L, LocaleRegistry& registry, const TextKeyNode& root) {
  struct Level {
    const TextKeyNode* node;
    std::map<std::string, TextKeyNode>::const_iterator next;
  };
  lua_createtable(L, 0, static_cast<int>(root.children.size()));
  std::vector<Level> levels{{&root, root.children.begin()}};
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.node->children.end()) {
      levels.pop_back();
      if (!levels.empty()) {  // the finished table goes under its segment
        push_segment(L, levels.back().next->first);
        lua_insert(L, -2);
        lua_rawset(L, -3);
        ++levels.back().next;
      }
      continue;
    }
    const std::string& segment = level.next->first;
    const TextKeyNode& child = level.next->second;
    if (!child.key.empty()) {
      push_segment(L, segment);
      lua_pushlightuserdata(L, &registry);
      lua_pushlstring(L, child.key.data(), child.key.size());
      luau::lua_pushcclosurek(L, &text_leaf_resolve, "Text", 2, nullptr);
      lua_rawset(L, -3);
      ++level.next;
      continue;
    }
    if (!lua_checkstack(L, kLevelSlots)) {
      report_too_deep(child);
      ++level.next;
      continue;
    }
    lua_createtable(L, 0, static_cast<int>(child.children.size()));
    levels.push_back({&child, child.children.begin()});  // `level` is not used past here
  }
}

bool bind_luau(LocaleRegistry& registry, ScriptVM* vm) {
  if (!registry.enabled() || vm == nullptr || vm->state() == nullptr) return false;
  lua_State* L = vm->state();
  // The globals, the new Text table and the root level of its tree.
  if (!lua_checkstack(L, 4 + kLevelSlots)) return false;
  registry.attach_script(&locale_script_port(), L);
  if (!registry.release_hook_registered()) {
    add_instance_release_hook(&drop_callbacks_of_instance, &registry);
    registry.set_release_hook_registered(true);
  }
  TextKeyNode root;
  for (const auto& entry : registry.catalogue()) {
    if (!insert_text_key(root, entry.first)) {
      platform::log_error("[l10n] key '%s' collides with a namespace of the same name \u2014 skipped in Text tree",
                          entry.first.c_str());
    }
  }
  const int top = lua_gettop(L);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  const int globals = lua_gettop(L);
  const bool globals_readonly = luau::lua_getreadonly(L, globals) != 0;
  if (globals_readonly) luau::lua_setreadonly(L, globals, 0);

  build_text_table(L, registry, root);
  const int fresh = lua_gettop(L);
  lua_pushliteral(L, "Text");
  lua_rawget(L, globals);
  if (lua_istable(L, -1)) {
    refresh_in_place(L, lua_gettop(L), fresh);
  } else {
    lua_pushliteral(L, "Text");
    lua_pushvalue(L, fresh);
    lua_rawset(L, globals);
  }
  lua_settop(L, globals);

  BindTable table(L, "L10n");
  lua_pushlightuserdata(L, &registry);
  table.add_function("resolve", &l10n_resolve, 1, "(key: string, args: { [string]: string | number }?) -> string");
  lua_pushlightuserdata(L, &registry);
  table.add_function("on_locale_changed", &l10n_on_locale_changed, 1, "(fn: (locale: string) -> ()) -> number");
  lua_pushlightuserdata(L, &registry);
  table.add_function("off_locale_changed", &l10n_off_locale_changed, 1, "(handle: number) -> ()");
  table.publish();

  if (globals_readonly) luau::lua_setreadonly(L, globals, 1);
  lua_settop(L, top);
  return true;
}

}  // namespace game
