#pragma once
// Node handles (engine.NodeHandle, tag 2) and the script self object
// (engine.ScriptSelf, tag 1): how scripts reach nodes. A handle names its node
// by scene-tree id and is resolved again at every use; the receiver checks
// here serve every node member. Script-layer header (Luau C API).
#include <cstdint>
#include <string>
#include <vector>

#include "luau/runtime/luau_state.h"
#include "script/nodes/node_view.h"

namespace game {

class Node3D;
class Camera3D;
struct NodeClassMember;

// Pushes a handle for `node`, or nil when it is null, in no tree or has no id.
void push_node_handle(lua_State* L, Node* node);
void push_node_or_nil(lua_State* L, Node* node);

// Live: the tree still maps the id to the very node the value names.
bool node_data_is_live(const NodeHandleData* data);
// The live node of a self (tag 1) or handle (tag 2) at `index`, else null.
Node* live_node_at(lua_State* L, int index);

// Receiver of node-class members (argument 1); raises for a freed or
// non-node receiver.
NodeView check_node_receiver(lua_State* L, const char* member);
// The same for members of one class: a non-node raises "%s: receiver is not
// a <class_name>" (the caller checks the node's own class the same way).
NodeView check_class_receiver(lua_State* L, const char* member, const char* class_name);
// Receiver of the built-in node methods (connect, emit, start_coroutine...).
Node* require_node_receiver(lua_State* L, const char* member);
// The same for the methods of physics bodies ("%s: receiver is not a physics node").
NodeView check_physics_receiver(lua_State* L, const char* member);
// A node argument; null for nil when allowed.
Node* check_node_arg(lua_State* L, int index, const char* member, bool allow_nil);

struct NodeRef {
  uint64_t node_id = 0;
  Node* node = nullptr;
  Node2D* as_node2d = nullptr;
  Sprite2D* as_sprite2d = nullptr;
  Camera2D* as_camera2d = nullptr;
  IAudioSource* as_audio_source = nullptr;
  UINode* as_ui_node = nullptr;
  Node3D* as_node3d = nullptr;
  Camera3D* as_camera3d = nullptr;
};
// The non-raising node reader of tweens and sequences.
bool read_node_arg(lua_State* L, int index, NodeRef& out);

// Script self operations.
ScriptSelfData* to_script_self(lua_State* L, int index, bool* freed);
int script_self_instance_ref(lua_State* L, int index);
// Marks the self of `self_ref` released; returns it (null for -1 or a non-self).
ScriptSelfData* invalidate_script_self(lua_State* L, int self_ref);
void rebind_script_self(lua_State* L, int self_ref, Node* node, SceneTree* tree);
[[noreturn]] void raise_self_released(lua_State* L, const ScriptSelfData* self, const char* operation);

// The class-member passes over the node class registry: values pushed (read)
// or 1 (write) when a class answered, else 0.
int dispatch_member_get(lua_State* L, const char* key, const NodeView& view);
// The member those passes reach, with the object its thunks take; null when
// no class answers. A write may reach a read-only member (no `read`): the
// write raises its message.
const NodeClassMember* find_member_for_get(const char* key, const NodeView& view, void** object);
const NodeClassMember* find_member_for_set(const char* key, const NodeView& view, void** object);
int dispatch_member_set(lua_State* L, const char* key, const NodeView& view);
int lookup_class_member(lua_State* L, const char* key, const NodeView& view);
int assign_class_member(lua_State* L, const char* key, const NodeView& view);

// start_coroutine / StartCoroutine on a self or a handle.
int node_start_coroutine(lua_State* L);

// Signals only the engine emits (areas, hitboxes, navigation agents).
bool is_engine_signal(Node* node, const char* name);
// The node's most specific bound class, then its bases (at most 32).
std::vector<std::string> node_class_chain(Node* node);

const std::vector<std::string>& builtin_node_member_names();

// Creates the engine.ScriptSelf and engine.NodeHandle metatables.
void register_node_metatables(lua_State* L);

// Seam of the services table behind `world` (pushes exactly one value).
using WorldServicesPusher = void (*)(lua_State* L, SceneTree* tree);
void set_world_services_pusher(WorldServicesPusher fn);
void push_world_services(lua_State* L, SceneTree* tree);

}  // namespace game

namespace game {
// The "NodeHandle.method" closure: upvalue 1 the handle, 2 the method name.
int node_handle_method_call(lua_State* L);
}  // namespace game
