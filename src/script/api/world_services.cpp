/*
 * Builds one services table per scene tree on first request and holds it through a registry
 * reference, so later requests for that tree push the same table. The installer stores the loader
 * and state in file-level variables, empties the cache and hooks table release into the loader's
 * callback. The clock, fx and scene functions are called with ':', so script arguments start at
 * stack index 2. Tree and loader reach them as light userdata upvalues fixed when the table is
 * built, which is why installation has to come before the first push.
 */
#include "script/api/world_services.h"

#include <string>
#include <unordered_map>

#include "loader/scene_loader.h"
#include "platform/log.h"
#include "scene/node.h"
#include "scene/scene_tree.h"
#include "particles/fx_lookup.h"
#include "particles/particles_2d.h"
#include "particles/particles_3d.h"
#include "script/api/modules/engine_module.h"
#include "script/api/modules/ui_layers_module.h"
#include "script/bind/script_error.h"
#include "script/nodes/node_handle.h"

namespace game {

using namespace game::luau;

namespace {

SceneLoader* g_loader = nullptr;
// Kept because release_world_services gets no state argument yet has to unref in the state that
// holds the references.
lua_State* g_state = nullptr;
// Registry references of the built tables, by tree.
std::unordered_map<const SceneTree*, int> g_tables;

// The cast is unchecked, so T must match the pointer pushed at the same upvalue position in
// build_services. A null pointer comes back as null, which the callers test.
template <class T>
T* upvalue(lua_State* L, int index) {
  return static_cast<T*>(lua_touserdata(L, lua_upvalueindex(index)));
}

int clock_wait(lua_State* L) {
  const double seconds = luau::luaL_optnumber(L, 2, 0.0);
  // Clears the table argument and the original number so that the yielded value is the only thing
  // left on the stack.
  lua_settop(L, 0);
  lua_pushnumber(L, seconds);
  return lua_yield(L, 1);
}

int clock_wait_unscaled(lua_State* L) {
  const double seconds = luau::luaL_optnumber(L, 2, 0.0);
  lua_settop(L, 0);
  lua_pushnumber(L, seconds);
  lua_pushboolean(L, 1);
  return lua_yield(L, 2);
}

int fx_play(lua_State* L) {
  size_t len = 0;
  const char* s = luau::luaL_checklstring(L, 2, &len);
  const std::string id(s, len);
  auto* tree = upvalue<SceneTree>(L, 1);
  if (!tree || !tree->root()) raise_script_error(L, "fx:Play: engine not registered");
  FxNodes found = collect_named_fx_nodes(tree->root(), id);
  // The match count is about names, not particles. Two nodes called "spark" give 2 and raise
  // before anything restarts, while a single match can still fail the next test when its subtree
  // holds no particles.
  if (found.matches == 0) {
    raise_script_error(L, "fx:Play: no node named '%s' in the scene (an fx id is a scene node name)", id.c_str());
  }
  if (found.matches > 1) {
    raise_script_error(L, "fx:Play: fx id '%s' names %d nodes — fx ids must be unique tree-wide", id.c_str(),
                       found.matches);
  }
  if (found.particles_2d.empty() && found.particles_3d.empty()) {
    raise_script_error(L, "fx:Play: node '%s' has no Particles2D / Particles3D in its subtree", id.c_str());
  }
  for (Particles2D* p : found.particles_2d) p->restart();
  for (Particles3D* p : found.particles_3d) p->restart();
  platform::log_info("[fx] play %s", id.c_str());
  return 0;
}

int scene_spawn(lua_State* L) {
  check_max_args(L, 3);
  auto* loader = upvalue<SceneLoader>(L, 1);
  auto* tree = upvalue<SceneTree>(L, 2);
  if (!loader || !tree) raise_script_error(L, "scene:Spawn: engine not registered");
  return spawn_for_script(L, *loader, *tree, 2, "scene:Spawn");
}

// Leaves exactly one new table on top of the stack. Each service is built above it, and
// lua_setfield pops the finished service into it.
void build_services(lua_State* L, SceneTree* tree) {
  lua_createtable(L, 0, 4);

  lua_createtable(L, 0, 2);
  lua_pushcclosurek(L, clock_wait, "ClockService.Wait", 0, nullptr);
  lua_setfield(L, -2, "Wait");
  lua_pushcclosurek(L, clock_wait_unscaled, "ClockService.WaitUnscaled", 0, nullptr);
  lua_setfield(L, -2, "WaitUnscaled");
  lua_setfield(L, -2, "clock");

  lua_createtable(L, 0, 1);
  lua_pushlightuserdata(L, tree);
  lua_pushcclosurek(L, fx_play, "FxService.Play", 1, nullptr);
  lua_setfield(L, -2, "Play");
  lua_setfield(L, -2, "fx");

  push_ui_service_table(L, g_loader, tree);
  lua_setfield(L, -2, "ui");

  lua_createtable(L, 0, 1);
  // The push order sets the upvalue numbers: scene_spawn reads the loader as 1 and the tree as 2.
  lua_pushlightuserdata(L, g_loader);
  lua_pushlightuserdata(L, tree);
  lua_pushcclosurek(L, scene_spawn, "SceneService.Spawn", 2, nullptr);
  lua_setfield(L, -2, "Spawn");
  lua_setfield(L, -2, "scene");
}

}  // namespace

void install_world_services(lua_State* L, SceneLoader* loader) {
  g_loader = loader;
  g_state = L;
  // Reference numbers have meaning only in the state that issued them, so none may carry over to a
  // newly installed state.
  g_tables.clear();
  set_world_services_pusher(push_services);
  // A reload starts the scene with a fresh table: fields the old scene's
  // scripts stored there do not leak into the new one.
  if (loader) loader->hooks().script_bindings_forget_node = [](SceneTree& tree) { release_world_services(&tree); };
}

void push_services(lua_State* L, SceneTree* tree) {
  if (!tree) {
    lua_pushnil(L);
    return;
  }
  const auto it = g_tables.find(tree);
  if (it != g_tables.end()) {
    lua_getref(L, it->second);
    return;
  }
  build_services(L, tree);
  // Luau's lua_ref does not pop the value, so the table stays on top as the result for the caller.
  g_tables[tree] = lua_ref(L, -1);
}

// The reference stays with the state (the state may already be closed).
void forget_world_services(SceneTree* tree) { g_tables.erase(tree); }

void release_world_services(SceneTree* tree) {
  const auto it = g_tables.find(tree);
  if (it == g_tables.end()) return;
  // Must come before the erase, since the map entry holds the reference number. A tree that never
  // had a table has already returned above.
  if (g_state) lua_unref(g_state, it->second);
  g_tables.erase(it);
}

}  // namespace game
