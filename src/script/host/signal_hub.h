#pragma once
// Node signals: one process-wide hub of connections keyed by scene tree,
// emitter node id and signal name. Handlers run in connection order under
// protected calls; a failing one is logged with a hint and the emission goes
// on. Node-method connections name their receiver by id and end when either
// node is freed. Script-layer header (Luau C API).
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "luau/runtime/luau_state.h"

namespace game {

class Node;
class SceneTree;

struct SignalKey {
  uint64_t emitter = 0;
  std::string name;
  bool operator<(const SignalKey& o) const { return emitter != o.emitter ? emitter < o.emitter : name < o.name; }
};

struct SignalConnection {
  int32_t kind = 0;  // 0 function, 1 node method, 2 table method
  uint64_t receiver_id = 0;
  int32_t ref = -1;
  std::string method;
};

struct TreeSignals {
  std::map<SignalKey, std::vector<SignalConnection>> connections;
  std::map<uint64_t, std::set<SignalKey>> by_receiver;
};

class SignalHub {
 public:
  bool connect_function(lua_State* L, SceneTree* tree, uint64_t emitter, const std::string& signal, int32_t ref);
  bool connect_node_method(lua_State* L, SceneTree* tree, uint64_t emitter, const std::string& signal,
                           uint64_t receiver, const std::string& method);
  bool connect_method(lua_State* L, SceneTree* tree, uint64_t emitter, const std::string& signal, int32_t ref,
                      const std::string& method);
  bool disconnect(lua_State* L, SceneTree* tree, uint64_t emitter, const std::string& signal, uint64_t receiver,
                  const std::string& method);
  // Runs the handlers with `count` arguments from stack index `first`;
  // returns how many ran (failing ones count).
  int emit(lua_State* L, SceneTree* tree, uint64_t emitter, const std::string& signal, int first, int count);
  void emit_tree_signal(lua_State* L, SceneTree* tree, uint64_t node_id, const char* name);
  void disconnect_node(lua_State* L, SceneTree* tree, uint64_t node_id);
  void clear_tree(lua_State* L, SceneTree* tree);

  const TreeSignals* tree_signals(SceneTree* tree) const;
  size_t tree_count() const { return trees_.size(); }

 private:
  void release_ref(lua_State* L, int32_t ref);

  std::unordered_map<SceneTree*, TreeSignals> trees_;
  int emit_depth_ = 0;
  std::vector<int32_t> deferred_unrefs_;
};

SignalHub& signal_hub();

int emit_node_signal(lua_State* L, SceneTree* tree, uint64_t emitter, const std::string& signal, int first,
                     int count);

// The values behind self.signals, self.on and signals.<name>.
void push_signal_namespace(lua_State* L, uint64_t node_id, SceneTree* tree);
void push_method_ref_namespace(lua_State* L, uint64_t node_id, SceneTree* tree);
void push_signal(lua_State* L, uint64_t node_id, SceneTree* tree, const std::string& name);

bool node_has_signal(Node* node, const char* name);
// A node-bound method reference at `index` (self.on.m or handle.m): the
// receiver node and the method; null for any other value.
Node* resolve_signal_receiver(lua_State* L, int index, std::string& method);
void connect_receiver_method(lua_State* L, SceneTree* tree, uint64_t emitter, const std::string& signal,
                             Node* receiver, const std::string& method);

// The built-in node members connect / disconnect / emit.
int node_member_connect(lua_State* L);
int node_member_disconnect(lua_State* L);
int node_member_emit(lua_State* L);

// engine.SignalNamespace, engine.Signal, engine.MethodRefNamespace and
// engine.Callable metatables.
void register_signal_metatables(lua_State* L);

// The animation-track signal lookup ("#..." names) of the animation bindings.
using TrackSignalLookup = bool (*)(Node* node, const char* name);
void set_track_signal_lookup(TrackSignalLookup fn);

}  // namespace game
