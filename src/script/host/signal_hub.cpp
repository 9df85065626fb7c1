#include "script/host/signal_hub.h"

#include <algorithm>
#include <cstring>

#include "platform/log.h"
#include "scene/node.h"
#include "scene/scene_tree.h"
#include "script/bind/method_metatable.h"
#include "script/bind/script_error.h"
#include "script/bind/value_conversion.h"
#include "script/host/error_hint.h"
#include "script/host/luau_script_instance.h"
#include "script/host/script_class.h"
#include "script/host/script_vm.h"
#include "script/nodes/node_handle.h"

namespace game {

using namespace game::luau;

namespace {

TrackSignalLookup g_track_lookup = nullptr;

// Signal and Callable userdata keep their whole name after the header, so
// a long name reaches the hub exactly as it was declared.
struct NamedNodeRef {
  uint64_t node_id;
  SceneTree* tree;
  uint32_t length;
  char text[1];
  std::string str() const { return std::string(text, length); }
};

struct NodeNamespace {
  uint64_t node_id;
  SceneTree* tree;
};

void push_named_ref(lua_State* L, int tag, uint64_t id, SceneTree* tree, const std::string& name) {
  auto* ud = static_cast<NamedNodeRef*>(
      lua_newuserdatataggedwithmetatable(L, offsetof(NamedNodeRef, text) + name.size() + 1, tag));
  ud->node_id = id;
  ud->tree = tree;
  ud->length = static_cast<uint32_t>(name.size());
  std::memcpy(ud->text, name.data(), name.size());
  ud->text[name.size()] = '\0';
}

void push_node_namespace(lua_State* L, int tag, uint64_t id, SceneTree* tree) {
  auto* ud = static_cast<NodeNamespace*>(lua_newuserdatataggedwithmetatable(L, sizeof(NodeNamespace), tag));
  ud->node_id = id;
  ud->tree = tree;
}

Node* find_in(SceneTree* tree, uint64_t id) { return tree ? tree->find_node(id) : nullptr; }

LuauScriptInstance* script_instance_of(Node* node) {
  return node ? dynamic_cast<LuauScriptInstance*>(node->script()) : nullptr;
}

bool has_self(Node* node) {
  LuauScriptInstance* inst = script_instance_of(node);
  return inst && inst->self_ref() != -1;
}

// Pushes the method of `receiver`'s script read through its self; true with
// (fn, self) pushed, false with nothing pushed.
bool push_receiver_method(lua_State* L, Node* receiver, const std::string& method) {
  LuauScriptInstance* inst = script_instance_of(receiver);
  if (!inst || inst->self_ref() == -1) return false;
  lua_getref(L, inst->self_ref());
  if (lua_type(L, -1) != LUA_TUSERDATA) {
    lua_pop(L, 1);
    return false;
  }
  lua_getfield(L, -1, method.c_str());
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 2);
    return false;
  }
  lua_insert(L, -2);
  return true;
}

}  // namespace

void set_track_signal_lookup(TrackSignalLookup fn) { g_track_lookup = fn; }

SignalHub& signal_hub() {
  static SignalHub hub;
  return hub;
}

const TreeSignals* SignalHub::tree_signals(SceneTree* tree) const {
  auto it = trees_.find(tree);
  return it == trees_.end() ? nullptr : &it->second;
}

void SignalHub::release_ref(lua_State* L, int32_t ref) {
  if (ref < 0) return;
  if (emit_depth_ > 0) {
    deferred_unrefs_.push_back(ref);
  } else if (L) {
    lua_unref(L, ref);
  }
}

bool SignalHub::connect_function(lua_State* L, SceneTree* tree, uint64_t emitter, const std::string& signal,
                                 int32_t ref) {
  if (!tree) {
    if (L) lua_unref(L, ref);
    return false;
  }
  trees_[tree].connections[SignalKey{emitter, signal}].push_back(SignalConnection{0, 0, ref, {}});
  return true;
}

bool SignalHub::connect_node_method(lua_State*, SceneTree* tree, uint64_t emitter, const std::string& signal,
                                    uint64_t receiver, const std::string& method) {
  if (!tree) return false;
  TreeSignals& ts = trees_[tree];
  const SignalKey key{emitter, signal};
  auto& list = ts.connections[key];
  for (const SignalConnection& c : list) {
    if (c.kind == 1 && c.receiver_id == receiver && c.method == method) return true;
  }
  list.push_back(SignalConnection{1, receiver, -1, method});
  ts.by_receiver[receiver].insert(key);
  return true;
}

bool SignalHub::connect_method(lua_State* L, SceneTree* tree, uint64_t emitter, const std::string& signal,
                               int32_t ref, const std::string& method) {
  if (!tree) {
    if (L) lua_unref(L, ref);
    return false;
  }
  trees_[tree].connections[SignalKey{emitter, signal}].push_back(SignalConnection{2, 0, ref, method});
  return true;
}

bool SignalHub::disconnect(lua_State*, SceneTree* tree, uint64_t emitter, const std::string& signal,
                           uint64_t receiver, const std::string& method) {
  auto t = trees_.find(tree);
  if (t == trees_.end()) return false;
  const SignalKey key{emitter, signal};
  auto it = t->second.connections.find(key);
  if (it == t->second.connections.end()) return false;
  auto& list = it->second;
  const size_t before = list.size();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const SignalConnection& c) {
                              return c.kind == 1 && c.receiver_id == receiver && c.method == method;
                            }),
             list.end());
  if (list.size() == before) return false;
  const bool receiver_left = std::none_of(list.begin(), list.end(), [&](const SignalConnection& c) {
    return c.kind == 1 && c.receiver_id == receiver;
  });
  if (list.empty()) t->second.connections.erase(it);
  if (receiver_left) {
    auto r = t->second.by_receiver.find(receiver);
    if (r != t->second.by_receiver.end()) {
      r->second.erase(key);
      if (r->second.empty()) t->second.by_receiver.erase(r);
    }
  }
  return true;
}

int SignalHub::emit(lua_State* L, SceneTree* tree, uint64_t emitter, const std::string& signal, int first,
                    int count) {
  if (const ScriptVM* vm = installed_script_vm(); vm && vm->hooks_stopped()) return 0;
  auto t = trees_.find(tree);
  if (t == trees_.end()) return 0;
  auto it = t->second.connections.find(SignalKey{emitter, signal});
  if (it == t->second.connections.end() || it->second.empty()) return 0;
  const std::vector<SignalConnection> copy = it->second;
  if (first < 0 && first > LUA_REGISTRYINDEX) first = lua_gettop(L) + first + 1;
  ++emit_depth_;
  int ran = 0;
  for (const SignalConnection& c : copy) {
    if (tree && !tree->find_node(emitter)) break;  // a handler freed the emitter
    const int base = lua_gettop(L);
    int self_args = 0;
    if (c.kind == 0) {
      lua_getref(L, c.ref);
      if (!lua_isfunction(L, -1)) {
        lua_settop(L, base);
        continue;
      }
    } else if (c.kind == 1) {
      if (!push_receiver_method(L, find_in(tree, c.receiver_id), c.method)) continue;
      self_args = 1;
    } else {
      lua_getref(L, c.ref);
      if (!lua_istable(L, -1)) {
        lua_settop(L, base);
        continue;
      }
      lua_getfield(L, -1, c.method.c_str());
      if (!lua_isfunction(L, -1)) {
        lua_settop(L, base);
        continue;
      }
      lua_insert(L, -2);
      self_args = 1;
    }
    for (int i = 0; i < count; ++i) lua_pushvalue(L, first + i);
    if (luau::lua_pcall(L, self_args + count, 0, 0) != 0) {
      const bool texty = lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER;
      const char* msg = texty ? lua_tostring(L, -1) : nullptr;
      const std::string hint = script_error_hint(msg);
      platform::log_error("signal '%s' handler errored: %s%s", signal.c_str(), msg ? msg : "(non-string error)",
                          hint.c_str());
      lua_settop(L, base);
    }
    ++ran;
  }
  if (--emit_depth_ == 0) {
    for (int32_t ref : deferred_unrefs_) lua_unref(L, ref);
    deferred_unrefs_.clear();
  }
  return ran;
}

void SignalHub::emit_tree_signal(lua_State* L, SceneTree* tree, uint64_t node_id, const char* name) {
  if (!L || !tree || !name) return;
  auto t = trees_.find(tree);
  if (t == trees_.end() || !t->second.connections.count(SignalKey{node_id, name})) return;
  Node* node = tree->find_node(node_id);
  if (!node) return;
  const int top = lua_gettop(L);
  push_node_or_nil(L, node);
  emit(L, tree, node_id, name, top + 1, 1);
  lua_settop(L, top);
}

void SignalHub::disconnect_node(lua_State* L, SceneTree* tree, uint64_t node_id) {
  auto t = trees_.find(tree);
  if (t == trees_.end()) return;
  TreeSignals& ts = t->second;
  for (auto it = ts.connections.begin(); it != ts.connections.end();) {
    if (it->first.emitter != node_id) {
      ++it;
      continue;
    }
    for (const SignalConnection& c : it->second) {
      if (c.kind == 1) {
        auto r = ts.by_receiver.find(c.receiver_id);
        if (r != ts.by_receiver.end()) {
          r->second.erase(it->first);
          if (r->second.empty()) ts.by_receiver.erase(r);
        }
      } else {
        release_ref(L, c.ref);
      }
    }
    it = ts.connections.erase(it);
  }
  auto mine = ts.by_receiver.find(node_id);
  if (mine != ts.by_receiver.end()) {
    for (const SignalKey& key : mine->second) {
      auto list = ts.connections.find(key);
      if (list == ts.connections.end()) continue;
      auto& v = list->second;
      v.erase(std::remove_if(v.begin(), v.end(),
                             [&](const SignalConnection& c) { return c.kind == 1 && c.receiver_id == node_id; }),
              v.end());
      if (v.empty()) ts.connections.erase(list);
    }
    ts.by_receiver.erase(mine);
  }
}

void SignalHub::clear_tree(lua_State* L, SceneTree* tree) {
  auto t = trees_.find(tree);
  if (t == trees_.end()) return;
  if (L) {
    for (const auto& [key, list] : t->second.connections) {
      for (const SignalConnection& c : list) {
        if (c.kind != 1) release_ref(L, c.ref);
      }
    }
  }
  trees_.erase(t);
}

int emit_node_signal(lua_State* L, SceneTree* tree, uint64_t emitter, const std::string& signal, int first,
                     int count) {
  return signal_hub().emit(L, tree, emitter, signal, first, count);
}

void push_signal_namespace(lua_State* L, uint64_t node_id, SceneTree* tree) {
  push_node_namespace(L, kTagSignalNamespace, node_id, tree);
}

void push_method_ref_namespace(lua_State* L, uint64_t node_id, SceneTree* tree) {
  push_node_namespace(L, kTagMethodRefNamespace, node_id, tree);
}

void push_signal(lua_State* L, uint64_t node_id, SceneTree* tree, const std::string& name) {
  push_named_ref(L, kTagSignal, node_id, tree, name);
}

bool node_has_signal(Node* node, const char* name) {
  if (!node || !name) return false;
  if (std::strcmp(name, "tree_entered") == 0 || std::strcmp(name, "tree_exited") == 0) return true;
  if (std::strcmp(name, "#input.mouse_mode_changed") == 0) return node->tree() && node->tree()->root() == node;
  if (name[0] == '#') return g_track_lookup && g_track_lookup(node, name);
  if (is_engine_signal(node, name)) return true;
  LuauScriptInstance* inst = script_instance_of(node);
  if (!inst || !inst->script()) return false;
  const auto& sigs = inst->script()->signals;
  return std::find(sigs.begin(), sigs.end(), name) != sigs.end();
}

Node* resolve_signal_receiver(lua_State* L, int index, std::string& method) {
  if (auto* cal = static_cast<NamedNodeRef*>(lua_touserdatatagged(L, index, kTagCallable))) {
    method = cal->str();
    Node* n = find_in(cal->tree, cal->node_id);
    if (!n) raise_script_error(L, "signal: receiver method's node was freed");
    return n;
  }
  if (lua_iscfunction(L, index) && lua_tocfunction(L, index) == node_handle_method_call) {
    lua_getupvalue(L, index, 2);
    size_t n = 0;
    const char* m = lua_tolstring(L, -1, &n);
    method.assign(m ? m : "", m ? n : 0);
    lua_pop(L, 1);
    lua_getupvalue(L, index, 1);
    auto* h = static_cast<NodeHandleData*>(lua_touserdatatagged(L, -1, kTagNodeHandle));
    Node* node = h && node_data_is_live(h) ? h->node : nullptr;
    lua_pop(L, 1);
    if (!node) raise_script_error(L, "signal: receiver node was freed");
    return node;
  }
  return nullptr;
}

void connect_receiver_method(lua_State* L, SceneTree* tree, uint64_t emitter, const std::string& signal,
                             Node* receiver, const std::string& method) {
  if (receiver->node_id() == 0 || receiver->tree() != tree) {
    raise_script_error(L, "%s: receiver '%s' must be in the same scene tree as the emitter", "connect",
                       receiver->name().c_str());
  }
  if (!has_self(receiver)) raise_script_error(L, "connect: receiver '%s' has no script instance", receiver->name().c_str());
  const int top = lua_gettop(L);
  if (!push_receiver_method(L, receiver, method)) {
    raise_script_error(L, "connect: receiver '%s' has no method '%s'", receiver->name().c_str(), method.c_str());
  }
  lua_settop(L, top);
  signal_hub().connect_node_method(L, tree, emitter, signal, receiver->node_id(), method);
}

// ---- engine.Signal methods ----------------------------------------------------------

namespace {

struct CheckedSignal {
  NamedNodeRef* sig;
  Node* owner;
  std::string name;
};

CheckedSignal check_signal(lua_State* L, const char* m) {
  auto* sig = static_cast<NamedNodeRef*>(lua_touserdatatagged(L, 1, kTagSignal));
  if (!sig) raise_script_error(L, "%s: expected a Signal (node.signals.<name>:%s(...))", m, m);
  Node* owner = find_in(sig->tree, sig->node_id);
  if (!owner) raise_script_error(L, "%s: signal owner was freed", m);
  std::string name = sig->str();
  if (!node_has_signal(owner, name.c_str())) {
    raise_script_error(L, "%s: signal '%s' is not declared on '%s'.", m, name.c_str(), owner->name().c_str());
  }
  if (!owner->tree()) raise_script_error(L, "%s: node '%s' is not in a tree", m, owner->name().c_str());
  return CheckedSignal{sig, owner, std::move(name)};
}

int signal_connect(lua_State* L) {
  CheckedSignal s = check_signal(L, "connect");
  std::string method;
  if (Node* receiver = resolve_signal_receiver(L, 2, method)) {
    connect_receiver_method(L, s.owner->tree(), s.sig->node_id, s.name, receiver, method);
    return 0;
  }
  if (lua_istable(L, 2)) raise_script_error(L, "connect: a table receiver must use Signal:connect_table(tbl, \"method\")");
  if (lua_isfunction(L, 2)) {
    raise_script_error(L,
                       "connect: a bare function has no receiver identity, so it can't be auto-disconnected and goes "
                       "stale on hot reload. Pass a node-bound method reference instead: self.on.<method> (your own) "
                       "or other_node.<method> (foreign). For an intentionally unmanaged short-lived callback use "
                       "Signal:connect_unmanaged");
  }
  raise_script_error(L, "connect: handler must be self.on.<method>, node.<method>, or a table via Signal:connect_table");
}

int signal_connect_table(lua_State* L) {
  CheckedSignal s = check_signal(L, "connect_table");
  luau::luaL_checktype(L, 2, LUA_TTABLE);
  size_t n = 0;
  const char* m = luau::luaL_checklstring(L, 3, &n);
  const std::string method(m, n);
  lua_getfield(L, 2, method.c_str());
  const bool fn = lua_isfunction(L, -1);
  lua_pop(L, 1);
  if (!fn) raise_script_error(L, "connect_table: table receiver has no method '%s'", method.c_str());
  signal_hub().connect_method(L, s.owner->tree(), s.sig->node_id, s.name, lua_ref(L, 2), method);
  return 0;
}

int signal_connect_unmanaged(lua_State* L) {
  CheckedSignal s = check_signal(L, "connect_unmanaged");
  luau::luaL_checktype(L, 2, LUA_TFUNCTION);
  signal_hub().connect_function(L, s.owner->tree(), s.sig->node_id, s.name, lua_ref(L, 2));
  return 0;
}

int signal_disconnect(lua_State* L) {
  CheckedSignal s = check_signal(L, "disconnect");
  std::string method;
  Node* receiver = resolve_signal_receiver(L, 2, method);
  if (!receiver) {
    raise_script_error(L,
                       "disconnect: pass the same node-bound method reference used to connect (self.on.<method> or "
                       "node.<method>)");
  }
  if (receiver->node_id() == 0 || receiver->tree() != s.owner->tree()) {
    raise_script_error(L, "%s: receiver '%s' must be in the same scene tree as the emitter", "disconnect",
                       receiver->name().c_str());
  }
  lua_pushboolean(L, signal_hub().disconnect(L, s.owner->tree(), s.sig->node_id, s.name, receiver->node_id(), method));
  return 1;
}

int signal_emit(lua_State* L) {
  CheckedSignal s = check_signal(L, "emit");
  if (!s.name.empty() && s.name[0] == '#') {
    raise_script_error(L,
                       "emit: an AnimationTrack / Input signal is emitted by the engine (stopped / ended / did_loop / "
                       "marker reached / mouse_mode_changed), not by scripts");
  }
  if (is_engine_signal(s.owner, s.name.c_str())) {
    raise_script_error(L,
                       "emit: '%s' is emitted by the engine (an Area3D's overlaps / a NavigationAgent3D's path "
                       "progress / a RaycastHitbox3D's hit), not by scripts",
                       s.name.c_str());
  }
  const int n = lua_gettop(L) - 1;
  lua_pushinteger(L, emit_node_signal(L, s.owner->tree(), s.sig->node_id, s.name, 2, n));
  return 1;
}

int signal_namespace_index(lua_State* L) {
  auto* ns = static_cast<NodeNamespace*>(lua_touserdatatagged(L, 1, kTagSignalNamespace));
  if (!ns) raise_script_error(L, "signals: invalid namespace");
  size_t n = 0;
  const char* key = luau::luaL_checklstring(L, 2, &n);
  if (n >= 64) raise_script_error(L, "signals.%s: signal name too long", key);
  Node* node = find_in(ns->tree, ns->node_id);
  if (!node) raise_script_error(L, "signals.%s: node was freed", key);
  if (!node_has_signal(node, key)) {
    // The fix lives in the script file, so the message names it as the scene
    // and the chunk name do ("?" without one).
    LuauScriptInstance* inst = script_instance_of(node);
    const std::string path = inst && inst->script() ? chunk_display_path(inst->script()->path) : "?";
    raise_script_error(L, "signals.%s: signal is not declared. Add it to M.signals on '%s'.", key, path.c_str());
  }
  push_signal(L, ns->node_id, ns->tree, std::string(key, n));
  return 1;
}

int method_ref_namespace_index(lua_State* L) {
  auto* ns = static_cast<NodeNamespace*>(lua_touserdatatagged(L, 1, kTagMethodRefNamespace));
  if (!ns) raise_script_error(L, "on: invalid method namespace");
  size_t n = 0;
  const char* key = luau::luaL_checklstring(L, 2, &n);
  if (n >= 64) raise_script_error(L, "on.%s: method name too long", key);
  push_named_ref(L, kTagCallable, ns->node_id, ns->tree, std::string(key, n));
  return 1;
}

int callable_call(lua_State* L) {
  raise_script_error(L,
                     "this is a method reference (self.on.<method>); pass it to Signal:connect / :disconnect, do not "
                     "call it directly");
}

// Shared by the node members: checks the emitter and the signal name.
Node* node_signal_prelude(lua_State* L, const char* member, std::string& signal, bool check_declared) {
  Node* node = require_node_receiver(L, member);
  size_t n = 0;
  const char* s = luau::luaL_checklstring(L, 2, &n);
  signal.assign(s, n);
  if (check_declared) {
    if (!node_has_signal(node, signal.c_str())) {
      raise_script_error(L, "%s: signal '%s' is not declared. Add it to M.signals on '%s'.", member, signal.c_str(),
                         node->name().c_str());
    }
    if (!node->tree()) raise_script_error(L, "%s: node '%s' is not in a tree", member, node->name().c_str());
  }
  return node;
}

}  // namespace

int node_member_connect(lua_State* L) {
  std::string signal;
  Node* emitter = node_signal_prelude(L, "connect", signal, true);
  SceneTree* tree = emitter->tree();
  if (auto* self = static_cast<ScriptSelfData*>(lua_touserdatatagged(L, 3, kTagScriptSelf))) {
    if (!node_data_is_live(reinterpret_cast<NodeHandleData*>(self)) || self->freed) {
      raise_script_error(L, "%s: self refers to a freed node", "connect");
    }
    const std::string method = read_string_arg(L, 4);
    connect_receiver_method(L, tree, emitter->node_id(), signal, self->node, method);
    return 0;
  }
  if (auto* h = static_cast<NodeHandleData*>(lua_touserdatatagged(L, 3, kTagNodeHandle))) {
    if (!node_data_is_live(h)) raise_script_error(L, "%s: handle refers to a freed node", "connect");
    const std::string method = read_string_arg(L, 4);
    connect_receiver_method(L, tree, emitter->node_id(), signal, h->node, method);
    return 0;
  }
  if (lua_isfunction(L, 3)) {
    signal_hub().connect_function(L, tree, emitter->node_id(), signal, lua_ref(L, 3));
    return 0;
  }
  if (lua_istable(L, 3)) {
    const std::string method = read_string_arg(L, 4);
    lua_getfield(L, 3, method.c_str());
    const bool fn = lua_isfunction(L, -1);
    lua_pop(L, 1);
    if (!fn) raise_script_error(L, "connect: table receiver has no method '%s'", method.c_str());
    signal_hub().connect_method(L, tree, emitter->node_id(), signal, lua_ref(L, 3), method);
    return 0;
  }
  raise_script_error(L, "connect: receiver must be a node handle, a table + method name, or a function");
}

int node_member_disconnect(lua_State* L) {
  std::string signal;
  Node* emitter = node_signal_prelude(L, "disconnect", signal, true);
  const int tag = lua_userdatatag(L, 3);
  if (tag != kTagScriptSelf && tag != kTagNodeHandle) {
    raise_script_error(L,
                       "disconnect: receiver must be a node handle (table / closure connections live until the "
                       "emitter is freed)");
  }
  Node* receiver = live_node_at(L, 3);
  if (!receiver) raise_script_error(L, "disconnect: receiver refers to a freed node");
  if (receiver->node_id() == 0 || receiver->tree() != emitter->tree()) {
    raise_script_error(L, "%s: receiver '%s' must be in the same scene tree as the emitter", "disconnect",
                       receiver->name().c_str());
  }
  const std::string method = read_string_arg(L, 4);
  lua_pushboolean(L, signal_hub().disconnect(L, emitter->tree(), emitter->node_id(), signal, receiver->node_id(), method));
  return 1;
}

int node_member_emit(lua_State* L) {
  std::string signal;
  Node* emitter = node_signal_prelude(L, "emit", signal, false);
  if (!signal.empty() && signal[0] == '#') {
    raise_script_error(L, "emit: '%s' is emitted by the engine (an AnimationTrack / Input signal)", signal.c_str());
  }
  if (is_engine_signal(emitter, signal.c_str())) {
    raise_script_error(L,
                       "emit: '%s' is emitted by the engine (an Area3D's overlaps / a NavigationAgent3D's path "
                       "progress / a RaycastHitbox3D's hit), not by scripts",
                       signal.c_str());
  }
  if (!node_has_signal(emitter, signal.c_str())) {
    raise_script_error(L, "emit: signal '%s' is not declared. Add it to M.signals on '%s'.", signal.c_str(),
                       emitter->name().c_str());
  }
  if (!emitter->tree()) raise_script_error(L, "emit: node '%s' is not in a tree", emitter->name().c_str());
  const int n = lua_gettop(L) - 2;
  lua_pushinteger(L, emit_node_signal(L, emitter->tree(), emitter->node_id(), signal, 3, n));
  return 1;
}

void register_signal_metatables(lua_State* L) {
  luaL_newmetatable(L, "engine.SignalNamespace");
  lua_pushcclosurek(L, signal_namespace_index, "SignalNamespace.__index", 0, nullptr);
  lua_setfield(L, -2, "__index");
  lua_pushvalue(L, -1);
  lua_setuserdatametatable(L, kTagSignalNamespace);
  lua_pop(L, 1);

  static constexpr BoundMethod kSignalMethods[] = {
      {"emit", "Signal.emit", signal_emit},
      {"connect", "Signal.connect", signal_connect},
      {"connect_table", "Signal.connect_table", signal_connect_table},
      {"connect_unmanaged", "Signal.connect_unmanaged", signal_connect_unmanaged},
      {"disconnect", "Signal.disconnect", signal_disconnect}};
  register_method_metatable(L, "engine.Signal", kTagSignal, kSignalMethods);

  luaL_newmetatable(L, "engine.MethodRefNamespace");
  lua_pushcclosurek(L, method_ref_namespace_index, "MethodRefNamespace.__index", 0, nullptr);
  lua_setfield(L, -2, "__index");
  lua_pushvalue(L, -1);
  lua_setuserdatametatable(L, kTagMethodRefNamespace);
  lua_pop(L, 1);

  luaL_newmetatable(L, "engine.Callable");
  lua_pushcclosurek(L, callable_call, "Callable.__call", 0, nullptr);
  lua_setfield(L, -2, "__call");
  lua_pushvalue(L, -1);
  lua_setuserdatametatable(L, kTagCallable);
  lua_pop(L, 1);
}

}  // namespace game
