/*
 * Gives Luau scripts access to scene nodes through two kinds of userdata: a handle to any node and
 * a script's own self. Reads and writes enter through the __index and __newindex functions, which
 * try reserved names, then engine class members from the registry, then the target script's fields
 * and methods. A node pointer is used only after node_data_is_live has matched it against the id
 * in its tree, so scripts may hold handles longer than the nodes live. Class member lookups go
 * through small per-thread caches. The metatables must be registered before a handle is pushed.
 */
#include "script/nodes/node_handle.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <typeinfo>

#include "core/vocab/vocab_hint.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/node.h"
#include "scene/nodes3d/node3d.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/boards/raycast_hitbox_3d.h"
#include "scene3d/navigation/navigation_agent_3d.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/bind/typed_bind_registry.h"
#include "script/host/luau_script_instance.h"
#include "script/host/script_class.h"
#include "script/host/script_refs.h"
#include "script/host/signal_hub.h"

namespace game {

using namespace game::luau;

// Several functions reinterpret a ScriptSelfData as a NodeHandleData. The fields ahead of live_at
// must therefore keep the same order and types in both structs; a change in only one of them shows
// up here as a shift of live_at.
static_assert(offsetof(ScriptSelfData, live_at) == offsetof(NodeHandleData, live_at),
              "a script self is read as a node handle");

namespace {

void push_nil_services(lua_State* L, SceneTree*) { lua_pushnil(L); }
// Holds a callable function at all times, so push_world_services needs no null test.
WorldServicesPusher g_world_pusher = push_nil_services;

// Gives null for a node without a script, with a script of another kind, or with an instance whose
// self reference is -1. The method call path pushes that reference, so it needs this test first.
LuauScriptInstance* usable_instance(Node* node) {
  auto* inst = node ? dynamic_cast<LuauScriptInstance*>(node->script()) : nullptr;
  return inst && inst->self_ref() != -1 ? inst : nullptr;
}

// Does no liveness check of its own; call it only after node_data_is_live has returned true.
NodeView view_of(const NodeHandleData* d) { return NodeView{d->node, d->casts}; }

// Both userdata kinds start with the handle's fields.
const NodeHandleData* node_data_at(lua_State* L, int index, int* tag_out) {
  const int tag = lua_userdatatag(L, index);
  if (tag_out) *tag_out = tag;
  // The tag is checked before the pointer is cast. Values that are not userdata have tag -1 in
  // Luau, so nil, numbers and missing arguments end here too.
  if (tag != kTagScriptSelf && tag != kTagNodeHandle) return nullptr;
  return static_cast<const NodeHandleData*>(lua_touserdata(L, index));
}

std::string node3d_write_hint(Node* node, const std::string& key) {
  std::string hint;
  // For 3D nodes the material and node3d vocabularies go first, and the general one for the class
  // chain is asked only if both have nothing. An empty result means there is no hint to print.
  if (dynamic_cast<Node3D*>(node)) {
    hint = vocab_hint("material", key);
    if (hint.empty()) hint = vocab_hint("node3d", key);
  }
  if (hint.empty()) hint = vocab_hint_for_member(node_class_chain(node), key);
  return hint;
}

// Picks the most exact explanation it can prove: first a signal read as a property, then a member
// that can only be set, and last an unknown name with a vocabulary hint.
[[noreturn]] void raise_node_read_error(lua_State* L, Node* node, const char* key) {
  const std::vector<std::string> chain = node_class_chain(node);
  const std::string cls = chain.empty() ? "Node" : chain.front();
  const auto& classes = TypedBindRegistry::instance().classes();
  for (const TypedClassDecl& decl : classes) {
    for (const std::string& c : chain) {
      // Signals are declared under the class name plus a suffix: for a chain holding Area3D, a key
      // found in the declaration Area3DSignals is reported as a signal.
      if (decl.name != c + "Signals" || !decl.find_member(key)) continue;
      raise_script_error(L,
                         "NodeHandle: cannot read '%s': it is a signal of %s (node '%s') \xE2\x80\x94 a node's signals "
                         "live under `.signals`: `<node>.signals.%s:connect(self.on.<method>)`",
                         key, cls.c_str(), node->name().c_str(), key);
    }
  }
  // The caller has already failed to find a readable member, so a key that a class of the chain
  // still declares can be reported as set-only.
  for (const TypedClassDecl& decl : classes) {
    if (std::find(chain.begin(), chain.end(), decl.name) == chain.end() || !decl.find_member(key)) continue;
    raise_script_error(L,
                       "NodeHandle: cannot read '%s' of %s (node '%s'): it is set-only \xE2\x80\x94 write it; keep the "
                       "value you wrote in the script if you need it again",
                       key, decl.name.c_str(), node->name().c_str());
  }
  const std::string hint = vocab_hint_for_member(chain, key);
  raise_script_error(L,
                     "NodeHandle: cannot read '%s': not a property or method of %s (node '%s') \xE2\x80\x94 a typo, or "
                     "another engine's name (the members are `declare class %s` in generated/luau/engine_defs.d.luau; "
                     "a value read through get_children() is untyped: `local n: %s = child` lets validate check it)%s%s",
                     key, cls.c_str(), node->name().c_str(), cls.c_str(), cls.c_str(), hint.empty() ? "" : ". Hint: ",
                     hint.c_str());
}

// ---- engine.NodeHandle ----------------------------------------------------------

int node_handle_index(lua_State* L) {
  auto* h = static_cast<NodeHandleData*>(lua_touserdatatagged(L, 1, kTagNodeHandle));
  if (!h) raise_script_error(L, "NodeHandle expected");
  // A key that is not a string reads as nil instead of raising, since neither engine members nor
  // script methods are looked up by other types.
  if (lua_type(L, 2) != LUA_TSTRING) {
    lua_pushnil(L);
    return 1;
  }
  const char* key = lua_tostring(L, 2);
  // The handle's own names first; their first letters let member keys skip
  // the comparisons.
  switch (key[0]) {
    // The cases share one block. A new reserved name with another first letter needs its own case
    // label here, or its comparison is never reached.
    case 'i':
    case 'o':
    case 's':
    case 'w':
    case 'S':
      // Answered ahead of the liveness check below, so asking a handle of a freed node gives false
      // and not an error.
      if (std::strcmp(key, "is_alive") == 0) {
        lua_pushboolean(L, node_data_is_live(h));
        return 1;
      }
      if (std::strcmp(key, "signals") == 0) {
        push_signal_namespace(L, h->node_id, h->tree);
        return 1;
      }
      if (std::strcmp(key, "on") == 0) {
        push_method_ref_namespace(L, h->node_id, h->tree);
        return 1;
      }
      if (std::strcmp(key, "world") == 0) {
        push_world_services(L, h->tree);
        return 1;
      }
      if (std::strcmp(key, "start_coroutine") == 0 || std::strcmp(key, "StartCoroutine") == 0) {
        lua_pushcclosurek(L, node_start_coroutine, "NodeHandle.StartCoroutine", 0, nullptr);
        return 1;
      }
      break;
    default:
      break;
  }
  if (!node_data_is_live(h)) raise_script_error(L, "NodeHandle.%s: handle refers to a freed node", key);
  const NodeView view = view_of(h);
  // Engine members win over script fields of the same name. The result is the number of pushed
  // values, and 0 means not found.
  if (int n = lookup_class_member(L, key, view)) return n;
  LuauScriptInstance* inst = usable_instance(h->node);
  // Without a script an unknown name raises; with one, it ends as nil at the bottom of this
  // function.
  if (!inst) raise_node_read_error(L, h->node, key);
  lua_getref(L, inst->instance_ref());
  lua_pushvalue(L, 2);
  // The raw read skips any metatable on the instance table. The stack is now handle, key, table,
  // value, and popping two brings it back to handle and key.
  lua_rawget(L, -2);
  if (!lua_isnil(L, -1)) return 1;
  lua_pop(L, 2);
  if (inst->script() && inst->script()->methods_ref != -1) {
    lua_getref(L, inst->script()->methods_ref);
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    if (lua_isfunction(L, -1)) {
      // The method is wrapped, not returned bare: the caller will pass this handle as the first
      // argument, while the method expects its own script self. The handle and the name travel as
      // upvalues, and node_handle_method_call swaps them in.
      lua_pushvalue(L, 1);
      lua_pushvalue(L, 2);
      lua_pushcclosurek(L, node_handle_method_call, "NodeHandle.method", 2, nullptr);
      return 1;
    }
    if (!lua_isnil(L, -1)) return 1;
  }
  lua_pushnil(L);
  return 1;
}

int node_handle_newindex(lua_State* L) {
  auto* h = static_cast<NodeHandleData*>(lua_touserdatatagged(L, 1, kTagNodeHandle));
  if (!h) raise_script_error(L, "NodeHandle expected");
  if (!node_data_is_live(h)) raise_script_error(L, "%s: handle refers to a freed node", "NodeHandle.set");
  if (lua_type(L, 2) != LUA_TSTRING) raise_script_error(L, "NodeHandle: unknown property '<non-string>'");
  const char* key = lua_tostring(L, 2);
  // Engine properties are tried first, so a name in the writable list cannot redirect a write that
  // a class member accepts.
  if (assign_class_member(L, key, view_of(h))) return 0;
  LuauScriptInstance* inst = usable_instance(h->node);
  if (inst && inst->script()) {
    const auto& w = inst->script()->writable;
    // Another node's script fields can be written only if that script lists them; the raw write
    // then goes straight into its instance table.
    if (std::find(w.begin(), w.end(), key) != w.end()) {
      lua_getref(L, inst->instance_ref());
      lua_pushvalue(L, 2);
      lua_pushvalue(L, 3);
      lua_rawset(L, -3);
      return 0;
    }
  }
  // Reached when neither path took the write. For the key hp the message suggests target:set_hp(v)
  // or adding 'hp' to M.writable.
  const std::string hint = node3d_write_hint(h->node, key);
  raise_script_error(L,
                     "NodeHandle: cannot write '%s'. Not a writable engine property, and direct writes to another "
                     "node's script fields are gated \xE2\x80\x94 call a declared method (e.g. target:set_%s(v)) or add "
                     "'%s' to the target's M.writable = { ... }.%s%s",
                     key, key, key, hint.empty() ? "" : " Hint: ", hint.c_str());
}

// ---- engine.ScriptSelf ----------------------------------------------------------

int script_self_index(lua_State* L) {
  auto* self = static_cast<ScriptSelfData*>(lua_touserdatatagged(L, 1, kTagScriptSelf));
  if (!self) raise_script_error(L, "ScriptSelf operation: arg 1 is not a script self");
  const bool is_string = lua_type(L, 2) == LUA_TSTRING;
  const char* key = is_string ? lua_tostring(L, 2) : nullptr;
  // A released self still exists as userdata because scripts may hold it. It answers is_alive with
  // false and raises for everything else, before any cleared field is used.
  if (self->freed || self->instance_ref == -1) {
    if (key && std::strcmp(key, "is_alive") == 0) {
      lua_pushboolean(L, 0);
      return 1;
    }
    raise_self_released(L, self, "read");
  }
  // Keys of other types skip the engine names and go straight to the instance table, so a script
  // can index its self by number, for example.
  if (key) {
    // Hooks and fields are looked up on every call: test the common first
    // letters before the engine names.
    switch (key[0]) {
      case 'i':
        if (std::strcmp(key, "is_alive") == 0) {
          lua_pushboolean(L, node_data_is_live(reinterpret_cast<NodeHandleData*>(self)));
          return 1;
        }
        break;
      case 's':
      case 'S':
        if (std::strcmp(key, "start_coroutine") == 0) {
          lua_pushcclosurek(L, node_start_coroutine, "ScriptSelf.start_coroutine", 0, nullptr);
          return 1;
        }
        if (std::strcmp(key, "StartCoroutine") == 0) {
          lua_pushcclosurek(L, node_start_coroutine, "ScriptSelf.StartCoroutine", 0, nullptr);
          return 1;
        }
        if (std::strcmp(key, "signals") == 0) {
          push_signal_namespace(L, self->node_id, self->tree);
          return 1;
        }
        break;
      case 'w':
        if (std::strcmp(key, "world") == 0) {
          push_world_services(L, self->tree);
          return 1;
        }
        break;
      case 'o':
        if (std::strcmp(key, "on") == 0) {
          push_method_ref_namespace(L, self->node_id, self->tree);
          return 1;
        }
        break;
      default:
        break;
    }
    auto* as_handle = reinterpret_cast<NodeHandleData*>(self);
    // A node that no longer resolves does not raise here: the engine lookup is skipped and the
    // script can still reach its own fields and methods.
    if (node_data_is_live(as_handle)) {
      if (int n = lookup_class_member(L, key, view_of(as_handle))) return n;
    }
  }
  lua_getref(L, self->instance_ref);
  lua_pushvalue(L, 2);
  lua_rawget(L, -2);
  // Returns what the instance table held, nil included, when there is no methods table to ask.
  // Otherwise the value and the table are popped and the key is tried among the methods.
  if (!lua_isnil(L, -1) || !self->script || self->script->methods_ref == -1) return 1;
  lua_pop(L, 2);
  lua_getref(L, self->script->methods_ref);
  lua_pushvalue(L, 2);
  // Methods come back bare, unlike through a handle, since a call with ':' already passes the
  // right self.
  lua_rawget(L, -2);
  return 1;
}

int script_self_newindex(lua_State* L) {
  auto* self = static_cast<ScriptSelfData*>(lua_touserdatatagged(L, 1, kTagScriptSelf));
  if (!self) raise_script_error(L, "ScriptSelf operation: arg 1 is not a script self");
  if (self->freed || self->instance_ref == -1) raise_self_released(L, self, "write");
  if (lua_type(L, 2) == LUA_TSTRING) {
    const char* key = lua_tostring(L, 2);
    // script_self_index answers these names before it looks at the instance table, so a stored
    // value could never be read back. Raising here makes that visible at the write.
    if (std::strcmp(key, "signals") == 0 || std::strcmp(key, "on") == 0) {
      raise_script_error(L, "self.%s is a reserved signal accessor and cannot be assigned", key);
    }
    if (std::strcmp(key, "world") == 0) {
      raise_script_error(L,
                         "self.world is a reserved engine service bundle and cannot be assigned (set self.world.state "
                         "instead)");
    }
    auto* as_handle = reinterpret_cast<NodeHandleData*>(self);
    // Takes the write only if the node is live and a class member accepts it. Otherwise the value
    // lands in the instance table as a script field, with no writable list to pass.
    if (node_data_is_live(as_handle) && assign_class_member(L, key, view_of(as_handle))) return 0;
  }
  lua_getref(L, self->instance_ref);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  lua_rawset(L, -3);
  return 0;
}

}  // namespace

// Null restores the default, which pushes nil, so the world accessor keeps pushing a value.
void set_world_services_pusher(WorldServicesPusher fn) { g_world_pusher = fn ? fn : push_nil_services; }
void push_world_services(lua_State* L, SceneTree* tree) { g_world_pusher(L, tree); }

void push_node_handle(lua_State* L, Node* node) {
  // The id resolves in the tree that issued it: a node taken out of the tree
  // but still alive keeps a usable handle.
  SceneTree* tree = node ? (node->id_owner() ? node->id_owner() : node->tree()) : nullptr;
  // Without a tree and a nonzero id there is nothing to check the node against later, so the
  // script gets nil instead of a handle.
  if (!node || !tree || node->node_id() == 0) {
    lua_pushnil(L);
    return;
  }
  // The metatable is found by tag. Each call makes a new userdata, so pushing one node twice gives
  // two distinct objects. Its memory starts unset, which is why each field is written below.
  auto* h = static_cast<NodeHandleData*>(lua_newuserdatataggedwithmetatable(L, sizeof(NodeHandleData), kTagNodeHandle));
  h->node_id = node->node_id();
  h->tree = tree;
  h->node = node;
  h->casts = compute_node_casts(node);
  h->live_at = 0;
}

void push_node_or_nil(lua_State* L, Node* node) {
  if (!node) {
    lua_pushnil(L);
    return;
  }
  push_node_handle(L, node);
}

// Decides whether d->node may be used. The stored pointer is only compared, never dereferenced, so
// the test is valid even when the node's memory is gone.
bool node_data_is_live(const NodeHandleData* d) {
  if (!d || !d->tree || !d->node) return false;
  const uint64_t generation = SceneTree::node_ids_generation();
  // With a stamp of 7 and a generation of 7 the earlier answer stands and the tree is not asked.
  // At generation 8 the id is looked up again. This relies on the generation changing whenever an
  // id may stop resolving to the same node.
  if (d->live_at == generation) return true;
  if (d->tree->find_node(d->node_id) != d->node) return false;
  // Only success is stamped, so a dead handle repeats the lookup on each check. The stamp is a
  // cache, which is why it changes behind a const pointer.
  d->live_at = generation;
  return true;
}

// Null covers both a value that is no node and a node that was freed; use a check function below
// where the script should be told which.
Node* live_node_at(lua_State* L, int index) {
  const NodeHandleData* d = node_data_at(L, index, nullptr);
  return d && node_data_is_live(d) ? d->node : nullptr;
}

NodeView check_node_receiver(lua_State* L, const char* member) {
  int tag = -1;
  const NodeHandleData* d = node_data_at(L, 1, &tag);
  if (!d) raise_script_error(L, "%s: receiver is not a node (call with ':')", member);
  if (!node_data_is_live(d)) {
    raise_script_error(L, tag == kTagScriptSelf ? "%s: self refers to a freed node" : "%s: handle refers to a freed node",
                       member);
  }
  return view_of(d);
}

// Tests only the kind of userdata and its liveness. class_name goes into the message, so the
// caller still has to look at the cast it needs in the returned view.
NodeView check_class_receiver(lua_State* L, const char* member, const char* class_name) {
  int tag = -1;
  const NodeHandleData* d = node_data_at(L, 1, &tag);
  if (!d) raise_script_error(L, "%s: receiver is not a %s", member, class_name);
  if (!node_data_is_live(d)) {
    raise_script_error(L, tag == kTagScriptSelf ? "%s: self refers to a freed node" : "%s: handle refers to a freed node",
                       member);
  }
  return view_of(d);
}

// As above, a live node that is not a physics body passes; its physics casts in the view tell the
// caller.
NodeView check_physics_receiver(lua_State* L, const char* member) {
  int tag = -1;
  const NodeHandleData* d = node_data_at(L, 1, &tag);
  if (!d) raise_script_error(L, "%s: receiver is not a physics node", member);
  if (!node_data_is_live(d)) {
    raise_script_error(L, tag == kTagScriptSelf ? "%s: self refers to a freed node" : "%s: handle refers to a freed node",
                       member);
  }
  return view_of(d);
}

Node* require_node_receiver(lua_State* L, const char* member) {
  int tag = -1;
  const NodeHandleData* d = node_data_at(L, 1, &tag);
  if (!d) raise_script_error(L, "%s: receiver must be a Node-bound handle", member);
  if (!node_data_is_live(d)) {
    raise_script_error(L, tag == kTagScriptSelf ? "%s: self refers to a freed node" : "%s: handle refers to a freed node",
                       member);
  }
  return d->node;
}

Node* check_node_arg(lua_State* L, int index, const char* member, bool allow_nil) {
  // The one path that returns null. A missing argument is not nil to Luau, so it raises even with
  // allow_nil, with "no value" as the type.
  if (allow_nil && lua_isnil(L, index)) return nullptr;
  int tag = -1;
  const NodeHandleData* d = node_data_at(L, index, &tag);
  if (!d) {
    raise_script_error(L, "%s: expected a node%s, got %s", member, allow_nil ? " or nil" : "",
                       lua_type(L, index) == LUA_TNONE ? "no value" : luau_typename(L, index));
  }
  if (!node_data_is_live(d)) {
    raise_script_error(L, tag == kTagScriptSelf ? "%s: self refers to a freed node" : "%s: handle refers to a freed node",
                       member);
  }
  return d->node;
}

bool read_node_arg(lua_State* L, int index, NodeRef& out) {
  const NodeHandleData* d = node_data_at(L, index, nullptr);
  // On failure out is left untouched and nothing is raised, so the caller must test the result
  // before reading it.
  if (!d || !node_data_is_live(d)) return false;
  out.node_id = d->node_id;
  out.node = d->node;
  out.as_node2d = d->casts.as_node2d;
  out.as_sprite2d = d->casts.as_sprite2d;
  out.as_camera2d = d->casts.as_camera2d;
  out.as_audio_source = d->casts.as_audio_source;
  out.as_ui_node = d->casts.as_ui_node;
  // The 3D pointers are not taken from the stored casts, so these two cost a dynamic_cast on each
  // call.
  out.as_node3d = dynamic_cast<Node3D*>(d->node);
  out.as_camera3d = dynamic_cast<Camera3D*>(d->node);
  return true;
}

// A released self is still returned; the freed flag is the way to tell it apart. A value of
// another kind gives null and a flag of false.
ScriptSelfData* to_script_self(lua_State* L, int index, bool* freed) {
  auto* self = static_cast<ScriptSelfData*>(lua_touserdatatagged(L, index, kTagScriptSelf));
  if (freed) *freed = self && self->freed;
  return self;
}

// Gives -1 both for a value that is not a script self and for one that has been released.
int script_self_instance_ref(lua_State* L, int index) {
  auto* self = static_cast<ScriptSelfData*>(lua_touserdatatagged(L, index, kTagScriptSelf));
  return self ? self->instance_ref : -1;
}

// Cuts a self off from its node while scripts may still hold the userdata. The id and the script
// pointer are kept, because raise_self_released prints them.
ScriptSelfData* invalidate_script_self(lua_State* L, int self_ref) {
  if (self_ref == -1) return nullptr;
  lua_getref(L, self_ref);
  auto* self = static_cast<ScriptSelfData*>(lua_touserdatatagged(L, -1, kTagScriptSelf));
  // The reference still holds the userdata after the pop, so the pointer stays valid for as long
  // as the caller keeps self_ref.
  lua_pop(L, 1);
  if (!self) return nullptr;
  self->freed = 1;
  self->tree = nullptr;
  self->node = nullptr;
  self->casts = NodeCasts{};
  self->live_at = 0;
  self->instance_ref = -1;
  return self;
}

void rebind_script_self(lua_State* L, int self_ref, Node* node, SceneTree* tree) {
  if (self_ref == -1 || !node || !tree) return;
  lua_getref(L, self_ref);
  auto* self = static_cast<ScriptSelfData*>(lua_touserdatatagged(L, -1, kTagScriptSelf));
  lua_pop(L, 1);
  if (!self) return;
  // A liveness check looks up this id in this tree, so the two have to change together. Clearing
  // the stamp drops an answer that was proved against the old pair.
  self->node_id = node->node_id();
  self->tree = tree;
  self->live_at = 0;
}

void raise_self_released(lua_State* L, const ScriptSelfData* self, const char* operation) {
  // Reads the key from stack slot 2, where __index and __newindex have it. Any other kind of value
  // there is printed as a question mark.
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "?";
  raise_script_error(L,
                     "self.%s (%s): script instance released \xE2\x80\x94 the node (id %llu, script %s) was freed "
                     "(queue_free / scene reload / UI rebuild) but code holding its `self` still ran. UI.state.watch / "
                     "Save.on_section_changed / Save.on_field_changed / L10n.on_locale_changed drop self-capturing "
                     "callbacks automatically; for signal closures, Tween callbacks or selves kept in tables, "
                     "disconnect in _exit_tree or check `self.is_alive` first",
                     key, operation, static_cast<unsigned long long>(self->node_id),
                     self->script ? self->script->path.c_str() : "?");
}

namespace {

// Which member a key names depends only on the node's class and the
// registry, so a lookup found once is kept per (class, key): a script that
// moves many nodes walks the class records once per class, not per access.
// The key is a Luau string, interned while alive; its bytes are compared too,
// since a collected string's address can come back with other text.
struct MemberCacheEntry {
  // Null marks an unused entry; lookups are made only with a type at hand, so such an entry never
  // matches.
  const std::type_info* type = nullptr;
  const char* key = nullptr;
  const char* name = nullptr;  // the member's own key bytes
  // Points into the registry, as name does. Both may be followed only while generation equals the
  // registry's current one.
  const NodeClassMember* member = nullptr;
  uint64_t generation = 0;
};

// Must stay a power of two, since cache_slot masks with the size minus one.
constexpr size_t kMemberCacheSize = 256;

struct MemberCache {
  MemberCacheEntry entries[kMemberCacheSize];
};

thread_local MemberCache g_get_cache;
// Kept apart from the read cache because one key can resolve to different records for reading and
// for writing.
thread_local MemberCache g_set_cache;

// Each pair has exactly one slot, and a newcomer overwrites what is there. For type 0x1000 and key
// 0x2040, h is 0x1F000 ^ 0x408 = 0x1F408; folding in h >> 11 = 0x3E gives a low byte of 0x36, slot
// 54.
MemberCacheEntry& cache_slot(MemberCache& cache, const std::type_info* type, const char* key) {
  const auto h = reinterpret_cast<uintptr_t>(type) * 31u ^ (reinterpret_cast<uintptr_t>(key) >> 3);
  return cache.entries[(h ^ (h >> 11)) & (kMemberCacheSize - 1)];
}

const NodeClassMember* cached_member(MemberCache& cache, const std::type_info* type, const char* key) {
  const MemberCacheEntry& e = cache_slot(cache, type, key);
  // The generation is compared before e.name is read below, as the name's bytes belong to the
  // registry and may be gone after a change.
  if (e.type != type || e.key != key || e.generation != node_class_registry_generation()) return nullptr;
  return std::strcmp(e.name, key) == 0 ? e.member : nullptr;
}

void remember_member(MemberCache& cache, const std::type_info* type, const char* key, const char* name,
                     const NodeClassMember* member) {
  cache_slot(cache, type, key) = MemberCacheEntry{type, key, name, member, node_class_registry_generation()};
}

}  // namespace

const NodeClassMember* find_member_for_get(const char* key, const NodeView& view, void** object) {
  const std::type_info* type = view.node ? &typeid(*view.node) : nullptr;
  if (type) {
    if (const NodeClassMember* m = cached_member(g_get_cache, type, key)) {
      *object = m->downcast ? m->downcast(view) : nullptr;
      // The cached member is shared by nodes of the class, so its downcast runs again for this
      // view. If that gives null, the full walk below decides.
      if (!m->downcast || *object) return m;
    }
  }
  // Registry order sets the priority: the first record that fits the node and has a readable
  // member under this key wins.
  for (const NodeClassRecord& r : node_class_registry()) {
    if (!r.downcast || !r.downcast(view)) continue;
    auto it = r.members.find(std::string_view(key));
    // A member without push can only be set. It is passed over, so a later record may still supply
    // a readable one.
    if (it == r.members.end() || !it->second.push) continue;
    const NodeClassMember& m = it->second;
    // A member bound with a narrower cast than its record's (a class bound
    // again) counts as absent on other classes, and the lookup goes on.
    *object = m.downcast ? m.downcast(view) : nullptr;
    if (m.downcast && !*object) continue;
    if (type) remember_member(g_get_cache, type, key, it->first.c_str(), &m);
    return &m;
  }
  return nullptr;
}

const NodeClassMember* find_member_for_set(const char* key, const NodeView& view, void** object) {
  const std::type_info* type = view.node ? &typeid(*view.node) : nullptr;
  if (type) {
    if (const NodeClassMember* m = cached_member(g_set_cache, type, key)) {
      *object = m->downcast ? m->downcast(view) : nullptr;
      if (!m->downcast || *object) return m;
    }
  }
  for (const NodeClassRecord& r : node_class_registry()) {
    if (!r.downcast || !r.downcast(view)) continue;
    auto it = r.members.find(std::string_view(key));
    if (it == r.members.end()) continue;
    const NodeClassMember& m = it->second;
    *object = m.downcast ? m.downcast(view) : nullptr;
    if (m.downcast && !*object) continue;
    if (m.read) {
      // Only writable members are kept: a read-only one raises every time.
      if (type) remember_member(g_set_cache, type, key, it->first.c_str(), &m);
      return &m;
    }
    // A read-only member ends the search, so a writable one of the same name in a later record is
    // not reached. With neither read nor a message, the walk goes on.
    if (m.read_only_message) return &m;
  }
  return nullptr;
}

int dispatch_member_get(lua_State* L, const char* key, const NodeView& view) {
  void* object = nullptr;
  const NodeClassMember* m = find_member_for_get(key, view, &object);
  // Callers take 0 as not found, so a push function has to return at least 1, pushing nil if it
  // has no value.
  return m ? m->push(L, object, view, *m) : 0;
}

int dispatch_member_set(lua_State* L, const char* key, const NodeView& view) {
  void* object = nullptr;
  const NodeClassMember* m = find_member_for_set(key, view, &object);
  if (!m) return 0;
  // find_member_for_set returns a member without read only if it has a message, so the pointer is
  // not null here. The message is passed as an argument so that a percent sign in it is not taken
  // as a format.
  if (!m->read) raise_script_error(L, "%s", m->read_only_message);
  m->read(L, object, view, *m);
  return 1;
}

int lookup_class_member(lua_State* L, const char* key, const NodeView& view) {
  if (node_class_registry().empty()) return 0;
  if (int n = dispatch_member_get(L, key, view)) return n;
  // A UI node without a value member reads as nil, and this counts as found: the search does not
  // go on to a script field called value. Writing it raises in assign_class_member.
  if (view.casts.as_ui_node && std::strcmp(key, "value") == 0) {
    lua_pushnil(L);
    return 1;
  }
  return 0;
}

int assign_class_member(lua_State* L, const char* key, const NodeView& view) {
  if (dispatch_member_set(L, key, view)) return 1;
  if (view.casts.as_ui_node && std::strcmp(key, "value") == 0) {
    raise_script_error(L, "value: not a UIInput / UISlider");
  }
  return 0;
}

// Runs the closure made by node_handle_index: checks the target again, fetches the method by name
// and calls it with the target's own self in place of the handle.
int node_handle_method_call(lua_State* L) {
  auto* h = static_cast<NodeHandleData*>(lua_touserdatatagged(L, lua_upvalueindex(1), kTagNodeHandle));
  if (!h) raise_script_error(L, "node method call: invalid receiver");
  if (lua_type(L, lua_upvalueindex(2)) != LUA_TSTRING) raise_script_error(L, "node method call: invalid method name");
  const char* method = lua_tostring(L, lua_upvalueindex(2));
  // A script can store the closure and call it much later, so the liveness seen when it was made
  // proves nothing now.
  if (!node_data_is_live(h)) raise_script_error(L, "%s: target node was freed before the call", method);
  LuauScriptInstance* inst = usable_instance(h->node);
  if (!inst) raise_script_error(L, "%s: target node has no live script instance", method);
  if (!inst->script() || inst->script()->methods_ref == -1) raise_script_error(L, "%s: target script is invalid", method);
  lua_getref(L, inst->script()->methods_ref);
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_rawget(L, -2);
  if (!lua_isfunction(L, -1)) raise_script_error(L, "%s: not a method on the target script", method);
  // Drops the methods table from under the function, leaving the call's arguments with the
  // function on top.
  lua_remove(L, -2);
  // fn replaces argument 1 (the handle); the target's self follows it.
  if (lua_gettop(L) > 1) {
    lua_replace(L, 1);
  } else {
    lua_insert(L, 1);
  }
  lua_getref(L, inst->self_ref());
  lua_insert(L, 2);
  const int nargs = lua_gettop(L) - 1;
  lua_call(L, nargs, LUA_MULTRET);
  // The call consumed the function and its arguments, so what is left on the stack is exactly the
  // results.
  return lua_gettop(L);
}

int node_start_coroutine(lua_State* L) {
  // Accepts both userdata kinds, so one function serves handles and script selves. It also does
  // the liveness check, which the __index functions skip when they hand out this closure.
  Node* node = require_node_receiver(L, "start_coroutine");
  luau::luaL_checktype(L, 2, LUA_TFUNCTION);
  auto* inst = dynamic_cast<LuauScriptInstance*>(node->script());
  if (!inst) raise_script_error(L, "start_coroutine: no script instance bound");
  inst->start_coroutine(L, 2);
  return 0;
}

// A name counts only together with the node type that emits it: an area signal name on a node that
// is no Area3D falls through to the other two tests.
bool is_engine_signal(Node* node, const char* name) {
  if (!node || !name) return false;
  if (is_area_signal_name(name) && dynamic_cast<Area3D*>(node)) return true;
  if (is_hitbox_signal(name) && node_is_of_type(node, "RaycastHitbox3D")) return true;
  return is_navigation_agent_signal(name) && node_is_of_type(node, "NavigationAgent3D");
}

// Lists the node's class first and then its bases outward, so front() is the most exact name. A
// null node gives an empty chain.
std::vector<std::string> node_class_chain(Node* node) {
  std::vector<std::string> chain;
  if (!node) return chain;
  chain.push_back(node_type_name(node));
  const auto& bases = engine_class_bases();
  // The limit ends the walk if the base table ever loops. Normally it stops at a class with no
  // entry or an empty base.
  while (chain.size() < 32) {
    auto it = std::find_if(bases.begin(), bases.end(), [&](const auto& p) { return p.first == chain.back(); });
    if (it == bases.end() || it->second.empty()) break;
    chain.push_back(it->second);
  }
  return chain;
}

const std::vector<std::string>& builtin_node_member_names() {
  // Written by hand: a reserved name added to the __index functions does not appear here by
  // itself.
  static const std::vector<std::string> names = {
      "StartCoroutine", "connect", "disconnect", "emit",       "get_children",    "get_node", "get_node_or_null",
      "is_alive",       "name",    "on",         "queue_free", "signals",         "start_coroutine", "world"};
  return names;
}

void register_node_metatables(lua_State* L) {
  luaL_newmetatable(L, "engine.ScriptSelf");
  lua_pushcclosurek(L, script_self_index, "ScriptSelf.__index", 0, nullptr);
  lua_setfield(L, -2, "__index");
  lua_pushcclosurek(L, script_self_newindex, "ScriptSelf.__newindex", 0, nullptr);
  lua_setfield(L, -2, "__newindex");
  // Setting the metatable for a tag pops it, so a copy is pushed first and the original is popped
  // afterwards to leave the stack as it was.
  lua_pushvalue(L, -1);
  lua_setuserdatametatable(L, kTagScriptSelf);
  lua_pop(L, 1);

  luaL_newmetatable(L, "engine.NodeHandle");
  lua_pushcclosurek(L, node_handle_index, "NodeHandle.__index", 0, nullptr);
  lua_setfield(L, -2, "__index");
  lua_pushcclosurek(L, node_handle_newindex, "NodeHandle.__newindex", 0, nullptr);
  lua_setfield(L, -2, "__newindex");
  lua_pushvalue(L, -1);
  lua_setuserdatametatable(L, kTagNodeHandle);
  lua_pop(L, 1);
}

}  // namespace game
