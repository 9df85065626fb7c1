// Engine.navigation3d_path, Engine.navigation3d_closest_point and the
// navigation debug switch: one-off questions to the tree's navigation map
// (made empty on first use).
#include <optional>
#include <string>
#include <vector>

#include "core/json_line.h"
#include "physics/navigation/navigation_map.h"
#include "scene/scene_tree.h"
#include "scene3d/navigation/navigation_map_tree.h"
#include "script/api/arg_readers.h"
#include "script/api/modules/engine_module.h"
#include "script/bind/bind_table.h"
#include "script/bind/script_error.h"

namespace game {

using namespace game::luau;

namespace {

// The scene tree given at registration is read back from the closure's first upvalue, so a
// function added without it as host has no map to ask.
NavigationMap& map_of(lua_State* L) {
  return navigation_map_of(*static_cast<SceneTree*>(lua_touserdata(L, lua_upvalueindex(1))));
}

Vec3d read_point(lua_State* L, int index) {
  const Vec3 v = check_vec3_arg(L, index);
  return {v.x, v.y, v.z};
}

// Script vectors hold floats, so the map's doubles are narrowed here: an x of 16777217 reaches the
// script as 16777216.
void push_vec3d(lua_State* L, const Vec3d& v) {
  lua_pushvector(L, static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

// A search that fails gives the script an empty array, not nil and not an error, so a caller tests
// the length of the result.
int engine_navigation3d_path(lua_State* L) {
  check_max_args(L, 2);
  const Vec3d from = read_point(L, 1);
  const Vec3d to = read_point(L, 2);
  std::vector<Vec3d> path;
  bool reached = false;
  // Clearing drops any points left in the list by a failed search, so they cannot pass for a
  // route.
  if (!map_of(L).find_path(from, to, path, reached)) path.clear();
  lua_createtable(L, static_cast<int>(path.size()), 0);
  for (size_t i = 0; i < path.size(); ++i) {
    push_vec3d(L, path[i]);
    // Lua arrays start at 1, so path[0] goes to slot 1.
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  return 1;
}

// Nil is the answer when the map has no nearest point to give, which keeps that case apart from a
// real point at the origin.
int engine_navigation3d_closest_point(lua_State* L) {
  check_max_args(L, 1);
  const Vec3d point = read_point(L, 1);
  Vec3d nearest;
  if (!map_of(L).closest_point(point, nearest)) {
    lua_pushnil(L);
    return 1;
  }
  push_vec3d(L, nearest);
  return 1;
}

int engine_set_navigation_debug_draw(lua_State* L) {
  check_max_args(L, 1);
  // An argument that is not a boolean raises before the assignment, so the switch keeps its old
  // value.
  map_of(L).debug_draw = luaL_checkboolean(L, 1) != 0;
  return 0;
}

int engine_navigation_debug_draw(lua_State* L) {
  check_max_args(L, 0);
  lua_pushboolean(L, map_of(L).debug_draw);
  return 1;
}

}  // namespace

// A null tree is stopped here because map_of dereferences the host without a check on every later
// call.
void register_engine_navigation3d(BindTable& t, SceneTree* tree) {
  if (!tree) {
    bind_fatal(JsonLine::in_order()
                   .str("code", "bind.null_ctx")
                   .str("fn", "Engine.navigation3d_path")
                   .str("fix", "guard the registration on the host object instead of passing null"));
  }
  t.add_hosted<std::vector<Vec3>(Vec3, Vec3)>("navigation3d_path", {"from", "to"}, tree, engine_navigation3d_path);
  t.add_hosted<std::optional<Vec3>(Vec3)>("navigation3d_closest_point", {"point"}, tree,
                                          engine_navigation3d_closest_point);
  t.add_hosted<void(bool)>("set_navigation_debug_draw", {"on"}, tree, engine_set_navigation_debug_draw);
  t.add_hosted<bool()>("navigation_debug_draw", {}, tree, engine_navigation_debug_draw);
}

}  // namespace game
