// Engine.physics3d_raycast and Engine.physics3d_shape_cast: the 3D world's
// ray and shape queries from scripts. The queries are objects of every layer;
// without a mask they see every layer too, so the pair rule leaves out only
// what masks them out itself.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "core/json_line.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/scene_tree.h"
#include "script/api/arg_readers.h"
#include "script/api/modules/engine_module.h"
#include "script/api/members/shape_tables.h"
#include "script/bind/bind_table.h"
#include "script/bind/luau_type_texts.h"
#include "script/bind/script_error.h"
#include "script/bind/typed_enum_records.h"
#include "script/bind/value_conversion.h"
#include "script/nodes/node_handle.h"

namespace game {

using namespace game::luau;

namespace {

// All 32 layer bits set. It serves as the queries' own layer and as the mask when the script gives
// none.
constexpr uint32_t kEveryLayer = 0xFFFFFFFFu;
const char* const kOptions = "Engine.physics3d_raycast options";
const char* const kExclude = "Engine.physics3d_raycast exclude";

SceneTree* tree_of(lua_State* L) { return static_cast<SceneTree*>(lua_touserdata(L, lua_upvalueindex(1))); }

Vec3d read_point(lua_State* L, int index) {
  const Vec3 v = check_vec3_arg(L, index);
  return {v.x, v.y, v.z};
}

void push_vec3d(lua_State* L, const Vec3d& v) {
  lua_pushvector(L, static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

// Reads the option value on top of the stack and leaves it there; the loop that calls this pops
// it. Only a real boolean passes, so 0 or "false" is refused instead of counting as true by Lua's
// rules.
bool read_flag(lua_State* L, const char* key) {
  if (lua_type(L, -1) != LUA_TBOOLEAN) {
    raise_script_error(L, "%s: %s must be a boolean, got %s", kOptions, key, luau_typename(L, -1));
  }
  return lua_toboolean(L, -1) != 0;
}

// Bodies not yet in the world have no id and exclude nothing.
void read_exclude(lua_State* L, RayQuery3D& query) {
  if (!lua_istable(L, -1)) {
    raise_script_error(L, "%s: exclude must be an array of bodies / Areas, got %s", kOptions, luau_typename(L, -1));
  }
  // The list's index is made absolute because each element pushed below moves what -1 refers to.
  const int list = lua_gettop(L);
  const int n = static_cast<int>(lua_objlen(L, list));
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, list, i);
    Node* node = check_node_arg(L, -1, kExclude, false);
    auto* body = dynamic_cast<PhysicsCollisionObject3D*>(node);
    if (!body) {
      // The message names the node, so a script with a long list can tell which entry was wrong.
      raise_script_error(L,
                         "%s: '%s' is not a physics body or Area3D (a PhysicsCollisionObject3D); leave a GridMap / "
                         "terrain out with the collision mask",
                         kExclude, node->name().c_str());
    }
    // Id 0 marks a body outside the world, so it is passed over without an error.
    if (body->body_id() != 0) query.exclude.push_back(body->body_id());
    lua_pop(L, 1);
  }
}

// Walks the options table and writes each known key into the query; keys left out keep the query's
// own defaults. An unknown key raises, so a misspelt option cannot be ignored silently. The index
// must be absolute, since lua_next is called with it while the stack grows.
void read_raycast3d_opts_arg(lua_State* L, int index, RayQuery3D& query) {
  luau::luaL_checktype(L, index, LUA_TTABLE);
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    // The key's type is tested before lua_tostring is used, because lua_tostring turns a number
    // key into a string in place and that would confuse the next lua_next.
    if (lua_type(L, -2) != LUA_TSTRING) {
      raise_script_error(L,
                         "%s: unknown key '%s' (expected exclude / collide_with_bodies / collide_with_areas, godot "
                         "PhysicsRayQueryParameters3D's names)",
                         kOptions, luau_typename(L, -2));
    }
    const std::string key = lua_tostring(L, -2);
    if (key == "collide_with_bodies") {
      query.collide_with_bodies = read_flag(L, "collide_with_bodies");
    } else if (key == "collide_with_areas") {
      query.collide_with_areas = read_flag(L, "collide_with_areas");
    } else if (key == "exclude") {
      read_exclude(L, query);
    } else {
      raise_script_error(L,
                         "%s: unknown key '%s' (expected exclude / collide_with_bodies / collide_with_areas, godot "
                         "PhysicsRayQueryParameters3D's names)",
                         kOptions, key.c_str());
    }
    // Only the value is popped; the key has to stay on top for lua_next to find the following
    // pair.
    lua_pop(L, 1);
  }
}

// A new hit table with its first three fields: `collider` (the owner of
// the hit body as a handle, nil when no node of this tree owns it), `point`
// and `normal`; the caller adds the rest.
void push_hit(lua_State* L, SceneTree& tree, int fields, uint32_t body_id, const Vec3d& point, const Vec3d& normal) {
  // The field count is room reserved up front: 4 for a ray hit (these three and distance), 5 for a
  // shape hit, which adds fraction. The table stays on top of the stack for the caller to finish.
  lua_createtable(L, 0, fields);
  Node* n = tree.physics_server_3d().body_node(body_id);
  push_node_or_nil(L, n && n->tree() == &tree ? n : nullptr);
  lua_setfield(L, -2, "collider");
  push_vec3d(L, point);
  lua_setfield(L, -2, "point");
  push_vec3d(L, normal);
  lua_setfield(L, -2, "normal");
}

// Returns one hit table, or nil when the ray meets nothing. The arguments are read from last to
// first, so with several bad ones the error is about the last of them.
int engine_physics3d_raycast(lua_State* L) {
  check_max_args(L, 4);
  RayQuery3D query;
  if (!is_absent(L, 4)) read_raycast3d_opts_arg(L, 4, query);
  // The ray's own layer is set after the options are read and is not an option, so scripts narrow
  // a cast through the mask or the exclude list.
  query.collision_layer = kEveryLayer;
  query.collision_mask = is_absent(L, 3) ? kEveryLayer : check_layer_mask_arg(L, 3);
  query.to = read_point(L, 2);
  query.from = read_point(L, 1);
  SceneTree& tree = *tree_of(L);
  const RayHit3D hit = tree.physics_server_3d().cast_ray(query);
  if (!hit.hit) {
    lua_pushnil(L);
    return 1;
  }
  push_hit(L, tree, 4, hit.collider, hit.point, hit.normal);
  lua_pushnumber(L, hit.distance);
  lua_setfield(L, -2, "distance");
  return 1;
}

// Sweeps a shape from one point to another and returns a hit table or nil. The shape comes first
// here, so the points and the mask each sit one place later than in the raycast.
int engine_physics3d_shape_cast(lua_State* L) {
  check_max_args(L, 4);
  const uint32_t mask = is_absent(L, 4) ? kEveryLayer : check_layer_mask_arg(L, 4);
  const Vec3d to = read_point(L, 3);
  const Vec3d from = read_point(L, 2);
  const BodyShape3D shape = read_shape3d_arg(L, 1);
  SceneTree& tree = *tree_of(L);
  // Layer and mask share one 64-bit value, layers in the low half and mask in the high half. A
  // mask of 5 gives 0x00000005FFFFFFFF. The cast to 64 bits must come before the shift, as
  // shifting a 32-bit value by 32 is undefined.
  const uint64_t layer_and_mask = kEveryLayer | (static_cast<uint64_t>(mask) << 32);
  const ShapeCastHit3D hit = tree.physics_server_3d().cast_shape(shape, from, to, layer_and_mask);
  if (!hit.hit) {
    lua_pushnil(L);
    return 1;
  }
  push_hit(L, tree, 5, hit.collider, hit.point, hit.normal);
  // The distance is how far the shape travels before the hit, worked out from the fraction of the
  // whole way. From (0, 0, 0) to (0, 0, 10) with a safe fraction of 0.25 it is 2.5; when both
  // points are the same it is 0.
  lua_pushnumber(L, static_cast<double>(hit.safe_fraction) * (to - from).length());
  lua_setfield(L, -2, "distance");
  lua_pushnumber(L, hit.safe_fraction);
  lua_setfield(L, -2, "fraction");
  return 1;
}

}  // namespace

// Both queries dereference the tree without a check, so a null host ends registration here instead
// of failing in a script's first cast.
void register_engine_physics3d(BindTable& t, SceneTree* tree) {
  if (!tree) {
    bind_fatal(JsonLine::in_order()
                   .str("code", "bind.null_ctx")
                   .str("fn", "Engine.physics3d_raycast")
                   .str("fix", "guard the registration on the host object instead of passing null"));
  }
  // The signature lists mask and options as optional, which has to agree with the is_absent tests
  // in the function itself.
  t.add_hosted<std::optional<RayHit3D>(Vec3, Vec3, std::optional<uint32_t>, std::optional<RayQueryOptions3D>)>(
      "physics3d_raycast", {"from", "to", "mask", "options"}, tree, engine_physics3d_raycast);
  t.add_hosted<std::optional<ShapeCastHit3D>(CastShape3D, Vec3, Vec3, std::optional<uint32_t>)>(
      "physics3d_shape_cast", {"shape", "from", "to", "mask"}, tree, engine_physics3d_shape_cast);
}

}  // namespace game
