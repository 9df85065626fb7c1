#pragma once
// The Node2D transform members' thunks, shared with the compiled member path
// (node_member_fast_path), which stands in for them only where the class
// registry would reach these very thunks.
#include "luau/runtime/luau_state.h"

namespace game {

class Node2D;
struct NodeClassMember;
struct NodeView;

int node2d_position_get(lua_State* L, void* object, const NodeView& v, const NodeClassMember& m);
int node2d_position_set(lua_State* L, void* object, const NodeView& v, const NodeClassMember& m);
int node2d_rotation_get(lua_State* L, void* object, const NodeView& v, const NodeClassMember& m);
int node2d_rotation_set(lua_State* L, void* object, const NodeView& v, const NodeClassMember& m);
int node2d_scale_get(lua_State* L, void* object, const NodeView& v, const NodeClassMember& m);
int node2d_scale_set(lua_State* L, void* object, const NodeView& v, const NodeClassMember& m);
// What a script's write of position or rotation does after the store.
void sync_node2d_physics(Node2D& node);

}  // namespace game
