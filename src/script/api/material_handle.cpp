/*
 * Gives scripts a userdata that stands for a sprite's material and resolves it again on each use
 * that touches the material. push_material_handle stores the node id, the tree and the material
 * pointer; live_material later finds the node by id and compares pointers before the stored one is
 * followed. The metatable must be registered before the first push, since a new userdata takes its
 * metatable from the tag.
 */
#include "script/api/material_handle.h"

#include <cstdint>
#include <cstring>

#include "renderer/render_types.h"
#include "scene/node.h"
#include "scene/scene_tree.h"
#include "scene/nodes2d/sprite_2d.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/bind/typed_bind_registry.h"
#include "script/nodes/node_view.h"

namespace game {

using namespace game::luau;

namespace {

// The material is named through its sprite: the loader frees materials with
// their scene, so a handle kept past a scene change must not reach one.
struct MaterialHandleData {
  // The sprite is kept as an id, not a pointer, so a freed node is simply not found.
  uint64_t node_id = 0;
  SceneTree* tree = nullptr;
  Material* material = nullptr;
};

// The handle's material while its sprite still draws with it, else null.
Material* live_material(lua_State* L, int index) {
  auto* h = static_cast<MaterialHandleData*>(lua_touserdatatagged(L, index, kTagMaterialHandle));
  if (h == nullptr || h->tree == nullptr || h->material == nullptr) return nullptr;
  auto* sprite = dynamic_cast<Sprite2D*>(h->tree->find_node(h->node_id));
  // The stored pointer is only compared here. A sprite that has since been given another material
  // makes the old handle stale, even if the old material still exists.
  if (sprite == nullptr || sprite->material != h->material) return nullptr;
  return h->material;
}

Material* check_material(lua_State* L) {
  Material* m = live_material(L, 1);
  if (m == nullptr) raise_script_error(L, "MaterialHandle expected");
  return m;
}

int material_set_param0(lua_State* L) {
  Material* m = check_material(L);
  // Missing numbers count as 0, so set_param0(2) writes 2, 0, 0, 0 and clears the other three
  // components.
  for (int i = 0; i < 4; ++i) m->params[i] = static_cast<float>(luau::luaL_optnumber(L, 2 + i, 0.0));
  return 0;
}

int material_set_param(lua_State* L) {
  Material* m = check_material(L);
  const int index = luau::luaL_checkinteger(L, 2);
  // Scripts count from 1: index 4 writes params[3], the last one.
  if (index < 1 || index > 4) raise_script_error(L, "set_param: index out of range (1..4)");
  m->params[index - 1] = static_cast<float>(luau::luaL_checknumber(L, 3));
  return 0;
}

// Upvalues: set_param0 and set_param.
int material_index(lua_State* L) {
  // Only the tag is checked here, so a stale handle still yields its methods; they check the
  // material when called.
  if (lua_userdatatag(L, 1) != kTagMaterialHandle) raise_script_error(L, "MaterialHandle expected");
  if (lua_type(L, 2) != LUA_TSTRING) {
    lua_pushnil(L);
    return 1;
  }
  const char* key = lua_tostring(L, 2);
  if (std::strcmp(key, "set_param0") == 0) {
    lua_pushvalue(L, lua_upvalueindex(1));
  } else if (std::strcmp(key, "set_param") == 0) {
    lua_pushvalue(L, lua_upvalueindex(2));
  } else if (std::strcmp(key, "shader") == 0) {
    Material* m = live_material(L, 1);
    if (m == nullptr) raise_script_error(L, "MaterialHandle expected");
    lua_pushlstring(L, m->shader.data(), m->shader.size());
  } else {
    lua_pushnil(L);
  }
  return 1;
}

}  // namespace

void push_material_handle(lua_State* L, Sprite2D& sprite) {
  SceneTree* tree = sprite.tree();
  if (sprite.material == nullptr || tree == nullptr) {
    lua_pushnil(L);
    return;
  }
  // The userdata is raw memory and the struct's default values are not applied to it, so all three
  // fields must be set.
  auto* h = static_cast<MaterialHandleData*>(
      lua_newuserdatataggedwithmetatable(L, sizeof(MaterialHandleData), kTagMaterialHandle));
  h->node_id = sprite.node_id();
  h->tree = tree;
  h->material = sprite.material;
}

void register_material_handle_metatable(lua_State* L) {
  luaL_newmetatable(L, "engine.MaterialHandle");
  lua_pushcclosurek(L, material_set_param0, "Material.set_param0", 0, nullptr);
  lua_pushcclosurek(L, material_set_param, "Material.set_param", 0, nullptr);
  // Takes the two closures pushed above as upvalues 1 and 2. Their order must match the lookups in
  // material_index.
  lua_pushcclosurek(L, material_index, "MaterialHandle.__index", 2, nullptr);
  lua_setfield(L, -2, "__index");
  lua_pushvalue(L, -1);
  lua_setuserdatametatable(L, kTagMaterialHandle);
  lua_pop(L, 1);

  TypedBindRegistry::instance().record_class("MaterialHandle", "", false);
  record_handle_method_signature("MaterialHandle", "set_param0", "(self, x: number?, y: number?, z: number?, w: number?): ()");
  record_handle_method_signature("MaterialHandle", "set_param", "(self, index: number, value: number): ()");
  record_handle_property_signature("MaterialHandle", "shader", "string", true);
}

}  // namespace game
