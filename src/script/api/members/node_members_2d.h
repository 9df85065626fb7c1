#pragma once
// The Node2D transform members' thunks, shared with the compiled member path
// (node_member_fast_path), which stands in for them only where the class
// registry would reach these very thunks.
#include "core/math/vec2.h"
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
// What a script's checked write of each member does (the store, and for
// position and rotation the physics sync).
void write_node2d_position(Node2D& node, Vec2 position);
void write_node2d_rotation(Node2D& node, float rotation);
void write_node2d_scale(Node2D& node, Vec2 scale);

}  // namespace game
