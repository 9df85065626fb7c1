#include "script/api/script_globals.h"

#include <optional>

#include "anim/ease.h"
#include "core/sorting_layers.h"
#include "scene/scene_tree.h"
#include "script/api/modules/animation_bindings.h"
#include "script/api/modules/audio_module.h"
#include "script/api/modules/engine_module.h"
#include "script/api/modules/environment_module.h"
#include "script/api/modules/input_module.h"
#include "script/api/material_handle.h"
#include "script/api/node_classes.h"
#include "script/api/members/node_member_fast_path.h"
#include "script/api/modules/render_post_module.h"
#include "script/api/members/shape_tables.h"
#include "script/api/modules/tween_module.h"
#include "script/api/modules/ui_animate.h"
#include "script/api/modules/ui_layers_module.h"
#include "script/api/modules/ui_module.h"
#include "script/api/world_services.h"
#include "script/bind/bind_table.h"
#include "script/host/luau_script_instance.h"
#include "script/host/script_host.h"
#include "script/host/script_vm.h"
#include "script/save/big_integer_module.h"
#include "script/save/state_binding.h"

namespace game {

using namespace game::luau;

namespace {

Vec2 make_vec2(std::optional<float> x, std::optional<float> y) { return {x.value_or(0.0f), y.value_or(0.0f)}; }
Vec3 make_vec3(std::optional<float> x, std::optional<float> y, std::optional<float> z) {
  return {x.value_or(0.0f), y.value_or(0.0f), z.value_or(0.0f)};
}
Color make_color(std::optional<float> r, std::optional<float> g, std::optional<float> b, std::optional<float> a) {
  return {r.value_or(1.0f), g.value_or(1.0f), b.value_or(1.0f), a.value_or(1.0f)};
}

// The easing ids of the tween engine, by the engine's own names.
void register_ease(lua_State* L) {
  BindTable t(L, "Ease");
  lua_pop(L, 1);
  lua_createtable(L, 0, kEaseCount);
  for (int id = 0; id < kEaseCount; ++id) {
    lua_pushinteger(L, id);
    t.constant(ease_name(id), "number");
  }
  lua_setreadonly(L, -1, 1);
  t.publish();
}

void register_sorting_layers(lua_State* L) {
  BindTable t(L, "SortingLayer");
  for (const SortingLayerEntry& layer : sorting_layers().layers) {
    lua_pushlstring(L, layer.name.data(), layer.name.size());
    t.constant(layer.name.c_str(), "string");
  }
  lua_setreadonly(L, -1, 1);
  t.publish();
}

// UI holds UI.state, shared by game and UI scripts; the UI runtime's own
// members join this table when their bindings arrive.
void register_ui_table(lua_State* L, ScriptVM* vm, SceneLoader* loader, SceneTree* tree) {
  BindTable ui(L, "UI");
  script_save::register_ui_state_module(L, lua_gettop(L));
  register_ui_spawning(L, ui, loader);
  register_ui_dispatch(L, ui, vm);
  register_ui_animate(L, ui);
  register_ui_layers(L, ui, loader, tree);
  ui.publish();
}

}  // namespace

void register_script_globals(ScriptVM& vm, SceneLoader* loader, SceneTree* tree, EngineWindow* window) {
  lua_State* L = vm.state();
  if (!L) return;
  // The handle and signal metatables and `require` come from the host.
  install_script_host(vm);
  install_node_member_fast_path(L);
  install_world_services(L, loader);
  install_node_class_registrar();
  register_node_classes();
  set_node_members_loader(loader);
  set_input_event_pusher(push_input_event);

  FreeBinder globals(L);
  globals.typed("Vec2", {"x", "y"}, make_vec2);
  globals.typed("Vec3", {"x", "y", "z"}, make_vec3);
  globals.typed("Color", {"r", "g", "b", "a"}, make_color);
  register_input_globals(globals);
  globals.raw("wait", script_wait, "(seconds: number?) -> ()");
  globals.raw("wait_unscaled", script_wait_unscaled, "(seconds: number?) -> ()");

  register_input_table(L, tree);
  register_shape2d_table(L);
  register_shape3d_table(L);
  register_ease(L);
  register_sorting_layers(L);
  register_anim_table(L);
  register_engine_table(L, loader, tree, window);
  if (RenderPostHost* post = window ? window->render_post() : nullptr) register_render_post_table(L, post);
  if (tree) register_environment_table(L, tree);
  register_ui_table(L, &vm, loader, tree);
  register_audio_table(L);
  if (tree) register_tween_table(L, tree);
  register_tween_handle_metatables(L);
  register_material_handle_metatable(L);
  // BigInteger is always there: saved values and scripts share the type,
  // whether or not the project saves.
  script_save::register_biginteger_module(L);
  // Anim stays frozen with the rest: a frozen table still hands a write of a
  // key it does not hold to its own __newindex, so `Anim.x = 1` gets Anim's
  // reason while rawset is refused as for every module table.
  luaL_sandbox(L);
}

void forget_script_globals_tree(SceneTree* tree) {
  forget_input_scene_tree(tree);
  forget_world_services(tree);
}

}  // namespace game
