#pragma once
// Binding node-class members: every member a script reaches through a node
// handle or self lives in a process-wide registry of class records, tried in
// registration order. NodeClassBind adds the members of one class; binding a
// class again reuses its record and leaves existing entries as they are.
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "luau/runtime/luau_state.h"
#include "script/bind/typed_bind_registry.h"
#include "script/nodes/node_view.h"

namespace game {

struct NodeClassRecord;
struct NodeClassMember;

using NodeDowncast = void* (*)(const NodeView& view);
// (state, object, receiver view, member) -> values pushed (push) or 1 (read).
using MemberThunk = int (*)(lua_State* L, void* object, const NodeView& view, const NodeClassMember& member);

// Testing read thunks share one check record per kind of test.
struct ValueCheck {
  // kInteger: a whole number in [lo, hi], else `message` (one %f) or
  // "<subject> must be an integer (got %f)".
  enum Kind { kFinite, kInterval, kAtLeast, kAbove, kMask, kCustom, kInteger };
  Kind kind = kFinite;
  double lo = 0.0;
  double hi = 0.0;
  bool open_low = false;
  const char* subject = "";
  // Whole message with one %f for the value (mask and special texts).
  const char* message = nullptr;
};

struct NodeClassMember {
  const char* qualified_name = nullptr;
  const NodeClassRecord* record = nullptr;
  MemberThunk push = nullptr;
  MemberThunk read = nullptr;
  void* getter = nullptr;
  void* setter = nullptr;
  const char* read_only_message = nullptr;
  lua_CFunction trampoline = nullptr;
  void* impl = nullptr;
  NodeDowncast downcast = nullptr;
  const ValueCheck* check = nullptr;
};

// Member maps are searched by the key's bytes without building a string.
struct MemberNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct NodeClassRecord {
  const char* name = nullptr;
  NodeDowncast downcast = nullptr;
  std::unordered_map<std::string, NodeClassMember, MemberNameHash, std::equal_to<>> members;
};

// Records are appended and never removed or moved.
std::deque<NodeClassRecord>& node_class_registry();
// Counts every record and member added: a cached member lookup is good while
// it stays the same.
uint64_t node_class_registry_generation();

class NodeClassBind {
 public:
  NodeClassBind(const char* class_name, const char* base_name, NodeDowncast downcast);

  // A property from pre-filled accessors (push, read, getter, setter,
  // read_only_message).
  void prop(const char* name, const NodeClassMember& accessors, const char* luau_type, bool read_only);
  // Raw accessors take the view in the object's place; at least one is needed.
  void raw_prop(const char* name, const char* luau_type, MemberThunk getter, MemberThunk setter);
  void raw_method(const char* name, lua_CFunction fn, const char* signature);
  void add_member(const char* name, NodeClassMember entry, ClassMemberSignature&& signature);

  // Typed members (value types and trampolines: script/bind/typed_members.h).
  template <class Obj, class T>
  void typed_prop(const char* name, T (*getter)(Obj*), void (*setter)(Obj*, T), const ValueCheck* check = nullptr);
  template <class Obj, class T>
  void typed_prop_read_only(const char* name, T (*getter)(Obj*), const char* read_only_message = nullptr);
  template <class Obj, class R, class... A>
  void typed_method(const char* name, std::initializer_list<const char*> arg_names, R (*impl)(Obj*, A...));

  NodeClassRecord& record() { return *record_; }

 private:
  const char* class_name_;
  const char* base_name_;
  NodeDowncast downcast_;
  NodeClassRecord* record_;
  std::unordered_set<std::string> claimed_;
};

// Thunks the binders store (the handle dispatch calls them).
int push_typed_method_closure(lua_State* L, void* object, const NodeView& view, const NodeClassMember& member);
int push_raw_method_closure(lua_State* L, void* object, const NodeView& view, const NodeClassMember& member);
int raw_prop_get_thunk(lua_State* L, void* object, const NodeView& view, const NodeClassMember& member);
int raw_prop_set_thunk(lua_State* L, void* object, const NodeView& view, const NodeClassMember& member);

// Every bound member name plus the handle built-ins, sorted and unique.
std::vector<std::string> build_reserved_script_member_names();
// The same list, built once on first use (after every class is registered);
// the names script fields may not shadow, printed by --dump-node-members.
const std::vector<std::string>& reserved_script_member_names();
// The node-class registration that build_reserved_script_member_names runs
// first; the node-class bindings install theirs.
using NodeClassRegistrar = void (*)();
void set_node_class_registrar(NodeClassRegistrar fn);

void record_handle_property_signature(const char* owner, const char* name, const char* luau_type, bool read_only);
void record_handle_method_signature(const char* owner, const char* name, const char* signature);

}  // namespace game

#include "script/bind/typed_members.h"
