#pragma once
// The typed side of the binders: per value type its reader, pusher and Luau
// type text; per signature shape one trampoline (a template instance shared
// by every binding of that shape). Arguments are converted from the last to
// the first, so nothing in the engine changes before every one is read.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json_line.h"
#include "core/math/vec2.h"
#include "script/bind/script_error.h"
#include "script/bind/typed_bind_registry.h"
#include "script/bind/value_conversion.h"

namespace game {

class Node;
void push_node_or_nil(lua_State* L, Node* node);
NodeView check_node_receiver(lua_State* L, const char* member);

// ---- values ---------------------------------------------------------------------

template <class T>
struct ScriptValue;

template <>
struct ScriptValue<float> {
  static constexpr const char* type = "number";
  static float read(lua_State* L, int i) { return static_cast<float>(luau::luaL_checknumber(L, i)); }
  static void push(lua_State* L, float v) { lua_pushnumber(L, v); }
};
template <>
struct ScriptValue<double> {
  static constexpr const char* type = "number";
  static double read(lua_State* L, int i) { return luau::luaL_checknumber(L, i); }
  static void push(lua_State* L, double v) { lua_pushnumber(L, v); }
};
template <>
struct ScriptValue<int32_t> {
  static constexpr const char* type = "number";
  static int32_t read(lua_State* L, int i) { return luau::luaL_checkinteger(L, i); }
  static void push(lua_State* L, int32_t v) { lua_pushinteger(L, v); }
};
template <>
struct ScriptValue<uint32_t> {
  static constexpr const char* type = "number";
  static uint32_t read(lua_State* L, int i) { return luau::luaL_checkunsigned(L, i); }
  static void push(lua_State* L, uint32_t v) { lua_pushnumber(L, v); }
};
template <>
struct ScriptValue<bool> {
  static constexpr const char* type = "boolean";
  static bool read(lua_State* L, int i) { return luau::luaL_checkboolean(L, i) != 0; }
  static void push(lua_State* L, bool v) { lua_pushboolean(L, v); }
};
template <>
struct ScriptValue<std::string> {
  static constexpr const char* type = "string";
  static std::string read(lua_State* L, int i) { return read_string_arg(L, i); }
  static void push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
};
// Borrowed for the call only.
template <>
struct ScriptValue<std::string_view> {
  static constexpr const char* type = "string";
  static std::string_view read(lua_State* L, int i) {
    size_t n = 0;
    const char* s = luau::luaL_checklstring(L, i, &n);
    return {s, n};
  }
  static void push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
};
template <>
struct ScriptValue<Vec2> {
  static constexpr const char* type = "{ x: number, y: number }";
  static Vec2 read(lua_State* L, int i) { return read_vec2_table_arg(L, i); }
  static void push(lua_State* L, Vec2 v) { push_vec2_table(L, v.x, v.y); }
};
template <>
struct ScriptValue<Vec3> {
  static constexpr const char* type = "vector";
  static Vec3 read(lua_State* L, int i) { return check_vec3_arg(L, i); }
  static void push(lua_State* L, Vec3 v) { luau::lua_pushvector(L, v.x, v.y, v.z); }
};
template <>
struct ScriptValue<Color> {
  static constexpr const char* type = "{ r: number, g: number, b: number, a: number }";
  static Color read(lua_State* L, int i) { return read_color_arg(L, i); }
  static void push(lua_State* L, const Color& c) { push_color_table(L, c); }
};
template <>
struct ScriptValue<Node*> {
  static constexpr const char* type = "Node?";
  static void push(lua_State* L, Node* n) { push_node_or_nil(L, n); }
};

// A class name as a template argument: TypedNode<"UINode">.
template <size_t N>
struct ClassName {
  char text[N];
  constexpr ClassName(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

// A node of class C that a binding always returns: the type text is the
// class name. std::optional<TypedNode<C>> is the node that may be absent ("C?").
template <ClassName C>
struct TypedNode {
  Node* node = nullptr;
};
template <ClassName C>
struct ScriptValue<TypedNode<C>> {
  static constexpr const char* type = C.text;
  static void push(lua_State* L, TypedNode<C> n) { push_node_or_nil(L, n.node); }
};

template <class T>
std::string script_type_text();

// Absent and nil are alike: "no value". A union (a trait with
// wrapped_type_text, the union inside parentheses) is wrapped before the "?"
// so the optional stays one type.
template <class T>
struct ScriptValue<std::optional<T>> {
  static std::string type_text() {
    if constexpr (requires { ScriptValue<T>::wrapped_type_text(); }) {
      return ScriptValue<T>::wrapped_type_text() + "?";
    } else {
      return script_type_text<T>() + "?";
    }
  }
  static std::optional<T> read(lua_State* L, int i) {
    if (is_absent(L, i)) return std::nullopt;
    return ScriptValue<T>::read(L, i);
  }
  static void push(lua_State* L, const std::optional<T>& v) {
    if (v) {
      ScriptValue<T>::push(L, *v);
    } else {
      lua_pushnil(L);
    }
  }
};

// A list: a new array table, element i (from 1) the i-th value.
template <class T>
struct ScriptValue<std::vector<T>> {
  static std::string type_text() { return "{ " + script_type_text<T>() + " }"; }
  static void push(lua_State* L, const std::vector<T>& values) {
    lua_createtable(L, static_cast<int>(values.size()), 0);
    int i = 1;
    for (const T& v : values) {
      ScriptValue<T>::push(L, v);
      lua_rawseti(L, -2, i++);
    }
  }
};

// The Luau type text of a native type (fixed when the program is built).
template <class T>
std::string script_type_text() {
  using V = ScriptValue<std::decay_t<T>>;
  if constexpr (requires { V::type_text(); }) {
    return V::type_text();
  } else {
    return V::type;
  }
}

template <class R>
std::string script_result_text() {
  if constexpr (std::is_void_v<R>) {
    return "()";
  } else {
    return script_type_text<R>();
  }
}

// ---- declarations -----------------------------------------------------------------

// Records the typed declaration of a shape and returns the debug name;
// aborts with "bind.arg_names" when the names do not match the parameters.
template <class R, class... A>
const char* record_typed_function(const char* owner, const char* name, std::initializer_list<const char*> arg_names) {
  BindDecl decl;
  decl.owner = owner ? owner : "";
  decl.name = name;
  if (arg_names.size() != sizeof...(A)) {
    bind_fatal(JsonLine::in_order()
                   .str("code", "bind.arg_names")
                   .str("fn", decl.qualified_name())
                   .integer("declared", static_cast<int64_t>(arg_names.size()))
                   .integer("actual", static_cast<int64_t>(sizeof...(A)))
                   .str("fix", "pass one name per parameter"));
  }
  const std::string types[] = {script_type_text<A>()..., std::string()};
  size_t i = 0;
  for (const char* n : arg_names) {
    decl.params.push_back(BindParam{n, types[i]});
    ++i;
  }
  decl.result = script_result_text<R>();
  return TypedBindRegistry::instance().record_function(std::move(decl));
}

// ---- trampolines ----------------------------------------------------------------------

namespace bind_detail {

// Reads the arguments at first .. first+N-1 into a tuple, last to first.
template <class... A, size_t... I>
std::tuple<std::decay_t<A>...> read_args(lua_State* L, int first, std::index_sequence<I...>) {
  constexpr size_t N = sizeof...(A);
  std::tuple<std::decay_t<A>...> args;
  if constexpr (N > 0) {
    using Tuple = std::tuple<std::decay_t<A>...>;
    (..., (std::get<N - 1 - I>(args) =
               ScriptValue<std::tuple_element_t<N - 1 - I, Tuple>>::read(L, first + static_cast<int>(N - 1 - I))));
  }
  return args;
}

template <class R, class F, class Tuple>
int call_and_push(lua_State* L, F&& f, Tuple&& args) {
  if constexpr (std::is_void_v<R>) {
    std::apply(std::forward<F>(f), std::forward<Tuple>(args));
    return 0;
  } else {
    ScriptValue<std::decay_t<R>>::push(L, std::apply(std::forward<F>(f), std::forward<Tuple>(args)));
    return 1;
  }
}

template <class Fn>
Fn upvalue_fn(lua_State* L, int up) {
  return reinterpret_cast<Fn>(lua_touserdata(L, lua_upvalueindex(up)));
}

}  // namespace bind_detail

// Free shape: upvalue 1 is the engine function.
template <class R, class... A>
int free_trampoline(lua_State* L) {
  check_max_args(L, static_cast<int>(sizeof...(A)));
  auto fn = bind_detail::upvalue_fn<R (*)(A...)>(L, 1);
  auto args = bind_detail::read_args<A...>(L, 1, std::index_sequence_for<A...>{});
  return bind_detail::call_and_push<R>(L, fn, std::move(args));
}

// Hosted shape: upvalue 1 the function, upvalue 2 its host (passed first).
template <class H, class R, class... A>
int hosted_trampoline(lua_State* L) {
  check_max_args(L, static_cast<int>(sizeof...(A)));
  auto fn = bind_detail::upvalue_fn<R (*)(H*, A...)>(L, 1);
  H* host = static_cast<H*>(lua_touserdata(L, lua_upvalueindex(2)));
  auto args = bind_detail::read_args<A...>(L, 1, std::index_sequence_for<A...>{});
  return bind_detail::call_and_push<R>(
      L, [&](auto&&... a) -> decltype(auto) { return fn(host, std::forward<decltype(a)>(a)...); }, std::move(args));
}

// Node-method shape: upvalue 1 the member entry; argument 1 the receiver.
template <class O, class R, class... A>
int node_method_trampoline(lua_State* L) {
  // The receiver is not counted in the message.
  if (lua_gettop(L) > static_cast<int>(sizeof...(A)) + 1) {
    raise_script_error(L, "too many arguments (expected at most %d)", static_cast<int>(sizeof...(A)));
  }
  const auto* member = static_cast<const NodeClassMember*>(lua_touserdata(L, lua_upvalueindex(1)));
  const NodeView view = check_node_receiver(L, member->qualified_name);
  O* object = static_cast<O*>(member->downcast(view));
  if (!object) raise_script_error(L, "%s: receiver is not a %s", member->qualified_name, member->record->name);
  auto args = bind_detail::read_args<A...>(L, 2, std::index_sequence_for<A...>{});
  auto fn = reinterpret_cast<R (*)(O*, A...)>(member->impl);
  return bind_detail::call_and_push<R>(
      L, [&](auto&&... a) -> decltype(auto) { return fn(object, std::forward<decltype(a)>(a)...); },
      std::move(args));
}

// ---- property thunks -------------------------------------------------------------------

// Raises the check's message when `value` fails it.
void apply_value_check(lua_State* L, double value, const ValueCheck& check);

template <class Obj, class T>
int typed_push_thunk(lua_State* L, void* object, const NodeView&, const NodeClassMember& member) {
  auto getter = reinterpret_cast<T (*)(Obj*)>(member.getter);
  ScriptValue<T>::push(L, getter(static_cast<Obj*>(object)));
  return 1;
}

template <class Obj, class T>
int typed_read_thunk(lua_State* L, void* object, const NodeView&, const NodeClassMember& member) {
  auto setter = reinterpret_cast<void (*)(Obj*, T)>(member.setter);
  if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
    if (member.check) {
      double v = luau::luaL_checknumber(L, 3);
      // A double beyond the float range is tested as the infinity it would be stored as.
      if constexpr (std::is_same_v<T, float>) {
        if (!std::isfinite(static_cast<float>(v))) v = static_cast<float>(v);
      }
      apply_value_check(L, v, *member.check);
      setter(static_cast<Obj*>(object), static_cast<T>(v));
      return 1;
    }
  }
  T value = ScriptValue<T>::read(L, 3);
  if constexpr (std::is_same_v<T, Vec3>) {
    (void)value;  // check_vec3_arg already refused non-finite components
  }
  setter(static_cast<Obj*>(object), value);
  return 1;
}

// ---- NodeClassBind typed members --------------------------------------------------------

template <class Obj, class T>
void NodeClassBind::typed_prop(const char* name, T (*getter)(Obj*), void (*setter)(Obj*, T), const ValueCheck* check) {
  NodeClassMember entry;
  entry.push = &typed_push_thunk<Obj, T>;
  entry.read = setter ? &typed_read_thunk<Obj, T> : nullptr;
  entry.getter = reinterpret_cast<void*>(getter);
  entry.setter = reinterpret_cast<void*>(setter);
  entry.check = check;
  prop(name, entry, script_type_text<T>().c_str(), setter == nullptr);
}

template <class Obj, class T>
void NodeClassBind::typed_prop_read_only(const char* name, T (*getter)(Obj*), const char* read_only_message) {
  NodeClassMember entry;
  entry.push = &typed_push_thunk<Obj, T>;
  entry.getter = reinterpret_cast<void*>(getter);
  entry.read_only_message = read_only_message;
  prop(name, entry, script_type_text<T>().c_str(), true);
}

template <class Obj, class R, class... A>
void NodeClassBind::typed_method(const char* name, std::initializer_list<const char*> arg_names, R (*impl)(Obj*, A...)) {
  if (arg_names.size() != sizeof...(A)) {
    bind_fatal(JsonLine::in_order()
                   .str("code", "bind.arg_names")
                   .str("fn", std::string(class_name_) + "." + name)
                   .integer("declared", static_cast<int64_t>(arg_names.size()))
                   .integer("actual", static_cast<int64_t>(sizeof...(A)))
                   .str("fix", "pass one name per parameter"));
  }
  NodeClassMember entry;
  entry.push = &push_typed_method_closure;
  entry.trampoline = &node_method_trampoline<Obj, R, A...>;
  entry.impl = reinterpret_cast<void*>(impl);
  ClassMemberSignature sig;
  sig.name = name;
  sig.kind = 1;
  const std::string types[] = {script_type_text<A>()..., std::string()};
  size_t i = 0;
  for (const char* n : arg_names) sig.params.push_back(BindParam{n, types[i++]});
  sig.result = script_result_text<R>();
  add_member(name, entry, std::move(sig));
}

}  // namespace game
