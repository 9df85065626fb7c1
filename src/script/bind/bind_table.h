#pragma once
// Binders of globals (FreeBinder) and of module-table members (BindTable).
// Each name is recorded in the TypedBindRegistry, then made live in the
// state; a name bound twice through one binder aborts with "bind.duplicate".
#include <initializer_list>
#include <string>
#include <unordered_set>

#include "luau/runtime/luau_state.h"
#include "script/bind/node_class_bind.h"

namespace game {

// Records a raw declaration (owner may be null) and returns its debug name.
const char* register_bind_decl(const char* owner, const char* name, const char* signature);

// Builds one script table: the constructor pushes a new table, members go
// into the table on top of the stack, publish() stores it as a global.
class BindTable {
 public:
  BindTable(lua_State* L, const char* table_name);
  ~BindTable() = default;
  BindTable(const BindTable&) = delete;
  BindTable& operator=(const BindTable&) = delete;

  // Starts the next table: new name, no claimed names, a new table pushed.
  void begin(const char* table_name);

  void claim_name(const char* name);
  const char* register_bind_decl(const char* name, const char* signature);
  // The caller pushed `nup` upvalues above the table.
  void add_function(const char* name, lua_CFunction fn, int nup, const char* signature);
  void add_typed_function(const char* name, lua_CFunction fn, const char* signature);
  // The value is on top of the stack (above the table).
  void constant(const char* name, const char* luau_type);
  // A typed member bound to a host object (passed first to `impl`); a null
  // host aborts with "bind.null_ctx" before anything is recorded.
  template <class H, class R, class... A>
  void bind(const char* name, std::initializer_list<const char*> arg_names, H* host, R (*impl)(H*, A...));
  // A typed member without a host.
  template <class R, class... A>
  void bind_free(const char* name, std::initializer_list<const char*> arg_names, R (*impl)(A...));
  // A member whose call-back reads its own arguments (its messages name the
  // binding) under the native signature Sig, e.g. void(float): the
  // declaration comes from Sig's types, one argument name per parameter.
  // The caller pushed `nup` upvalues above the table.
  template <class Sig>
  void add_recorded(const char* name, std::initializer_list<const char*> arg_names, lua_CFunction fn, int nup);
  // add_recorded with the host object as the call-back's one upvalue.
  template <class Sig>
  void add_hosted(const char* name, std::initializer_list<const char*> arg_names, void* host, lua_CFunction fn);
  // Stores the table as the global `table_name`, popping it.
  void publish();


 private:
  lua_State* L_;
  const char* table_name_;
  std::unordered_set<std::string> claimed_;
};

class FreeBinder {
 public:
  explicit FreeBinder(lua_State* L) : L_(L) {}
  void claim_name(const char* name);
  // A raw global: lua_CFunction without upvalues.
  void raw(const char* name, lua_CFunction fn, const char* signature);
  // A typed global: one trampoline per shape, the function as upvalue 1.
  template <class R, class... A>
  void typed(const char* name, std::initializer_list<const char*> arg_names, R (*impl)(A...));
  // A raw global declared from the native signature Sig.
  template <class Sig>
  void raw_recorded(const char* name, std::initializer_list<const char*> arg_names, lua_CFunction fn);

 private:
  lua_State* L_;
  std::unordered_set<std::string> claimed_;
};

template <class Sig>
struct RecordedSignature;
template <class R, class... A>
struct RecordedSignature<R(A...)> {
  static const char* record(const char* owner, const char* name, std::initializer_list<const char*> arg_names) {
    return record_typed_function<R, A...>(owner, name, arg_names);
  }
};

template <class H, class R, class... A>
void BindTable::bind(const char* name, std::initializer_list<const char*> arg_names, H* host, R (*impl)(H*, A...)) {
  if (!host) {
    bind_fatal(JsonLine::in_order()
                   .str("code", "bind.null_ctx")
                   .str("fn", std::string(table_name_ ? table_name_ : "") + "." + name)
                   .str("fix", "guard the registration on the host object instead of passing null"));
  }
  claim_name(name);
  const char* debug = record_typed_function<R, A...>(table_name_, name, arg_names);
  lua_pushlightuserdata(L_, reinterpret_cast<void*>(impl));
  lua_pushlightuserdata(L_, static_cast<void*>(host));
  luau::lua_pushcclosurek(L_, &hosted_trampoline<H, R, A...>, debug, 2, nullptr);
  lua_setfield(L_, -2, name);
}

template <class R, class... A>
void BindTable::bind_free(const char* name, std::initializer_list<const char*> arg_names, R (*impl)(A...)) {
  claim_name(name);
  const char* debug = record_typed_function<R, A...>(table_name_, name, arg_names);
  lua_pushlightuserdata(L_, reinterpret_cast<void*>(impl));
  luau::lua_pushcclosurek(L_, &free_trampoline<R, A...>, debug, 1, nullptr);
  lua_setfield(L_, -2, name);
}

template <class R, class... A>
void FreeBinder::typed(const char* name, std::initializer_list<const char*> arg_names, R (*impl)(A...)) {
  claim_name(name);
  const char* debug = record_typed_function<R, A...>(nullptr, name, arg_names);
  lua_pushlightuserdata(L_, reinterpret_cast<void*>(impl));
  luau::lua_pushcclosurek(L_, &free_trampoline<R, A...>, debug, 1, nullptr);
  lua_setfield(L_, LUA_GLOBALSINDEX, name);
}

template <class Sig>
void BindTable::add_recorded(const char* name, std::initializer_list<const char*> arg_names, lua_CFunction fn,
                             int nup) {
  claim_name(name);
  const char* debug = RecordedSignature<Sig>::record(table_name_, name, arg_names);
  luau::lua_pushcclosurek(L_, fn, debug, nup, nullptr);
  lua_setfield(L_, -2, name);
}

template <class Sig>
void BindTable::add_hosted(const char* name, std::initializer_list<const char*> arg_names, void* host,
                           lua_CFunction fn) {
  lua_pushlightuserdata(L_, host);
  add_recorded<Sig>(name, arg_names, fn, 1);
}

template <class Sig>
void FreeBinder::raw_recorded(const char* name, std::initializer_list<const char*> arg_names, lua_CFunction fn) {
  claim_name(name);
  const char* debug = RecordedSignature<Sig>::record(nullptr, name, arg_names);
  luau::lua_pushcclosurek(L_, fn, debug, 0, nullptr);
  lua_setfield(L_, LUA_GLOBALSINDEX, name);
}

}  // namespace game
