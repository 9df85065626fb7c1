/*
 * Gives scripts a big-number value: a tagged userdata whose metatable holds the operators, and a
 * global table that builds values and picks the text notation. Operands of arithmetic and ordering
 * pass through to_operand, which also takes numbers and strings; results leave through
 * push_script_big_integer as new userdata. Exceptions from parsing and arithmetic are caught and
 * raised again as script errors. The notation belongs to the value type as a whole, so changing it
 * affects the text of every value. register_biginteger_module must run first, because pushing a
 * value looks up the metatable it creates.
 */
#include "script/save/big_integer_module.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <string>

#include "script/bind/bind_table.h"
#include "script/bind/script_error.h"
#include "script/bind/typed_bind_registry.h"

namespace game::script_save {

using namespace game::luau;

namespace {

constexpr const char* kMetatableName = "engine.BigInteger";
// Type text shown in the recorded signatures; keep it in step with kNotations, which decides what
// is really accepted.
constexpr const char* kNotationType = "\"scientific\" | \"en_short\" | \"ja_short\" | \"ja_full\"";

struct NotationName {
  const char* name;
  int notation;
};
constexpr NotationName kNotations[] = {
    {"scientific", BigInteger::Scientific},
    {"en_short", BigInteger::EnShort},
    {"ja_short", BigInteger::JaShort},
    {"ja_full", BigInteger::JaFull},
};

// Compares the length before the bytes, so a name with an embedded NUL or extra characters does
// not match. `out` is written only on success.
bool notation_named(const char* s, size_t n, int& out) {
  for (const NotationName& entry : kNotations) {
    if (std::strlen(entry.name) == n && std::memcmp(entry.name, s, n) == 0) {
      out = entry.notation;
      return true;
    }
  }
  return false;
}

// `failed` means the error text is already filled in; `incompatible` leaves the wording to the
// caller.
enum class Operand { ok, incompatible, failed };

// Turns a script value into a BigInteger. A non-finite number is the value
// type's own error (`error` holds its text), not an incompatible operand.
Operand to_operand(lua_State* L, int index, BigInteger& out, std::string& error) {
  if (const BigInteger* b = to_script_big_integer(L, index)) {
    out = *b;
    return Operand::ok;
  }
  // The exact type is tested, so a numeric string such as "12" goes to the parser below and does
  // not pass through a double, which would lose digits of a long number.
  const int type = lua_type(L, index);
  if (type == LUA_TNUMBER) {
    const double d = lua_tonumber(L, index);
    try {
      // Whole numbers in the int64 range take the integer path. The lower bound -2^63 is included
      // because int64 holds it; 2^63 is not, and casting it would be undefined. So 3.0 goes to
      // from_int, while 3.5 and 1e19 go to from_double.
      if (std::isfinite(d) && std::floor(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
        out = BigInteger::from_int(static_cast<int64_t>(d));
      } else {
        out = BigInteger::from_double(d);
      }
    } catch (const std::exception& e) {
      error = e.what();
      return Operand::failed;
    }
    return Operand::ok;
  }
  if (type == LUA_TSTRING) {
    size_t n = 0;
    const char* s = lua_tolstring(L, index, &n);
    try {
      out = BigInteger::try_parse(s, n);
    } catch (const std::exception&) {
      // The parser's message is dropped here: a malformed string counts as a wrong operand.
      // from_string is the entry that reports the parser's reason.
      return Operand::incompatible;
    }
    return Operand::ok;
  }
  return Operand::incompatible;
}

// Both operands of a binary metamethod, or a script error naming it.
void two_operands(lua_State* L, const char* name, BigInteger& a, BigInteger& b) {
  std::string error;
  Operand first = to_operand(L, 1, a, error);
  // The second operand is converted only when the first succeeded, so `error` cannot be
  // overwritten. The placeholder `ok` lets the first result alone decide: nil + big gives
  // "BigInteger.__add: incompatible operand".
  Operand second = first == Operand::ok ? to_operand(L, 2, b, error) : Operand::ok;
  if (first == Operand::failed || second == Operand::failed) raise_script_error(L, "%s", error.c_str());
  if (first != Operand::ok || second != Operand::ok) raise_script_error(L, "BigInteger.%s: incompatible operand", name);
}

using BinaryOp = BigInteger (*)(const BigInteger&, const BigInteger&);

// Shared body of the four binary operators. Either side may be the plain number or string, since
// both are converted: 2 - big arrives with 2 as argument 1 and keeps that order.
int arith(lua_State* L, const char* name, BinaryOp op) {
  BigInteger a;
  BigInteger b;
  two_operands(L, name, a, b);
  BigInteger result;
  std::string error;
  try {
    result = op(a, b);
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Raised only after the catch block has ended, with the text copied out of the exception, which
  // no longer exists here.
  if (!error.empty()) raise_script_error(L, "BigInteger.%s: %s", name, error.c_str());
  push_script_big_integer(L, result);
  return 1;
}

int big_add(lua_State* L) {
  return arith(L, "__add", [](const BigInteger& a, const BigInteger& b) { return a + b; });
}
int big_sub(lua_State* L) {
  return arith(L, "__sub", [](const BigInteger& a, const BigInteger& b) { return a - b; });
}
int big_mul(lua_State* L) {
  return arith(L, "__mul", [](const BigInteger& a, const BigInteger& b) { return a * b; });
}
int big_div(lua_State* L) {
  return arith(L, "__div", [](const BigInteger& a, const BigInteger& b) { return a / b; });
}

// Lua passes the operand of a unary metamethod as argument 1. No conversion is made, so only a
// real BigInteger is accepted.
int big_unm(lua_State* L) {
  const BigInteger* a = to_script_big_integer(L, 1);
  if (!a) raise_script_error(L, "BigInteger.__unm: not a BigInteger");
  push_script_big_integer(L, a->negate());
  return 1;
}

// Ordering converts its operands as arithmetic does and raises for one that cannot be converted.
// __lt and __le also serve > and >=, for which Lua swaps the operands.
int big_lt(lua_State* L) {
  BigInteger a;
  BigInteger b;
  two_operands(L, "__lt", a, b);
  lua_pushboolean(L, a < b);
  return 1;
}

int big_le(lua_State* L) {
  BigInteger a;
  BigInteger b;
  two_operands(L, "__le", a, b);
  lua_pushboolean(L, a <= b);
  return 1;
}

// Unlike the ordering metamethods, equality converts nothing and raises nothing: if either side is
// not a BigInteger the answer is false.
int big_eq(lua_State* L) {
  const BigInteger* a = to_script_big_integer(L, 1);
  const BigInteger* b = to_script_big_integer(L, 2);
  lua_pushboolean(L, a && b && *a == *b);
  return 1;
}

int push_text(lua_State* L, const BigInteger& value) {
  const std::string text = value.to_display_string();
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

int big_tostring(lua_State* L) {
  const BigInteger* a = to_script_big_integer(L, 1);
  if (!a) raise_script_error(L, "BigInteger.__tostring: not a BigInteger");
  return push_text(L, *a);
}

// An optional second argument names a notation for this one call; nil, a missing argument or any
// other type falls back to the current notation. A number is looked up by its text, so 5 raises
// "unknown formatter '5'".
int big_to_string(lua_State* L) {
  const BigInteger* a = to_script_big_integer(L, 1);
  if (!a) raise_script_error(L, "BigInteger:to_string: not a BigInteger");
  // lua_isstring is true for numbers too: a number counts as its text.
  if (lua_type(L, 2) == LUA_TSTRING || lua_type(L, 2) == LUA_TNUMBER) {
    size_t n = 0;
    const char* s = lua_tolstring(L, 2, &n);
    int notation = 0;
    if (!notation_named(s, n, notation)) raise_script_error(L, "BigInteger:to_string: unknown formatter '%s'", s);
    // to_display_string reads the shared notation, so it is switched for this conversion and put
    // back before the result is pushed; otherwise one formatted call would change all later text.
    const int before = BigInteger::notation();
    BigInteger::set_notation(notation);
    const std::string text = a->to_display_string();
    BigInteger::set_notation(before);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
  }
  return push_text(L, *a);
}

// Zero is answered directly, without calling to_double.
int big_to_double_unsafe(lua_State* L) {
  const BigInteger* a = to_script_big_integer(L, 1);
  if (!a) raise_script_error(L, "BigInteger:to_double_unsafe: not a BigInteger");
  lua_pushnumber(L, a->is_zero() ? 0.0 : a->to_double());
  return 1;
}

// Methods are found by comparing the key, and each lookup pushes a fresh closure. An unknown or
// non-string key reads as nil, not an error. A new method needs a branch here and a signature
// record in register_biginteger_module.
int big_index(lua_State* L) {
  if (lua_type(L, 2) == LUA_TSTRING) {
    const char* key = lua_tostring(L, 2);
    if (std::strcmp(key, "to_double_unsafe") == 0) {
      lua_pushcclosurek(L, big_to_double_unsafe, "BigInteger.to_double_unsafe", 0, nullptr);
      return 1;
    }
    if (std::strcmp(key, "to_string") == 0) {
      lua_pushcclosurek(L, big_to_string, "BigInteger.to_string", 0, nullptr);
      return 1;
    }
  }
  lua_pushnil(L);
  return 1;
}

// A BigInteger argument is copied into a new userdata. Number errors keep the value type's own
// text, while a bad string gets the general message.
int big_from(lua_State* L) {
  BigInteger value;
  std::string error;
  const Operand r = to_operand(L, 1, value, error);
  if (r == Operand::failed) raise_script_error(L, "%s", error.c_str());
  if (r != Operand::ok) raise_script_error(L, "BigInteger.from: expected number / string / BigInteger");
  push_script_big_integer(L, value);
  return 1;
}

int big_from_string(lua_State* L) {
  size_t n = 0;
  const char* s = luau::luaL_checklstring(L, 1, &n);
  BigInteger value;
  std::string error;
  try {
    value = BigInteger::try_parse(s, n);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!error.empty()) raise_script_error(L, "BigInteger.from_string: %s", error.c_str());
  push_script_big_integer(L, value);
  return 1;
}

// The notation setter travels as a light-userdata upvalue: the wrapper does
// the argument work, the value type does the rest.
int big_set_formatter(lua_State* L) {
  check_max_args(L, 1);
  size_t n = 0;
  const char* s = luau::luaL_checklstring(L, 1, &n);
  int notation = 0;
  if (!notation_named(s, n, notation)) raise_script_error(L, "BigInteger.set_formatter: unknown formatter '%s'", s);
  // Must cast back to exactly the function type stored in register_biginteger_module. The notation
  // set here stays in force until the next call.
  auto setter = reinterpret_cast<void (*)(int)>(lua_touserdata(L, lua_upvalueindex(1)));
  setter(notation);
  return 0;
}

// Recorded members get their debug name from the class record; the two
// unrecorded ones use literals.
void set_metamethod(lua_State* L, const char* name, lua_CFunction fn, const char* signature,
                    const char* literal_debug = nullptr) {
  const char* debug = literal_debug;
  if (signature) {
    ClassMemberSignature sig;
    sig.name = name;
    sig.kind = 1;
    sig.signature_text = signature;
    debug = TypedBindRegistry::instance().record_class_member("BigInteger", "", std::move(sig));
  }
  // The closure goes on top of the metatable, which is why the field is set at -2; the caller must
  // have the metatable at the top of the stack.
  lua_pushcclosurek(L, fn, debug, 0, nullptr);
  lua_setfield(L, -2, name);
}

}  // namespace

const BigInteger* to_script_big_integer(lua_State* L, int index) {
  auto* value = static_cast<BigInteger*>(lua_touserdatatagged(L, index, kTagBigInteger));
  // `index` is used before anything is pushed, so negative indexes work too. When there is no
  // metatable nothing was pushed, and the early return leaves the stack balanced.
  if (!value || !lua_getmetatable(L, index)) return nullptr;
  luaL_getmetatable(L, kMetatableName);
  const bool ours = lua_rawequal(L, -1, -2) != 0;
  // Removes both metatables. The returned pointer refers to memory owned by the userdata, so it is
  // good only while the script value stays reachable.
  lua_pop(L, 2);
  return ours ? value : nullptr;
}

void push_script_big_integer(lua_State* L, const BigInteger& value) {
  auto* block = static_cast<BigInteger*>(lua_newuserdatatagged(L, sizeof(BigInteger), kTagBigInteger));
  // The block is raw memory from the Lua allocator, so the value is copy-constructed in place.
  new (block) BigInteger(value);
  luaL_getmetatable(L, kMetatableName);
  lua_setmetatable(L, -2);
}

void register_biginteger_module(lua_State* L) {
  const int top = lua_gettop(L);
  luaL_newmetatable(L, kMetatableName);
  set_metamethod(L, "__index", big_index, nullptr, "BigInteger.__index");
  set_metamethod(L, "__add", big_add, "(self, other: BigInteger | number | string): BigInteger");
  set_metamethod(L, "__sub", big_sub, "(self, other: BigInteger | number | string): BigInteger");
  set_metamethod(L, "__mul", big_mul, "(self, other: BigInteger | number | string): BigInteger");
  set_metamethod(L, "__div", big_div, "(self, other: BigInteger | number | string): BigInteger");
  set_metamethod(L, "__unm", big_unm, "(self): BigInteger");
  set_metamethod(L, "__eq", big_eq, "(self, other: BigInteger): boolean");
  set_metamethod(L, "__lt", big_lt, "(self, other: BigInteger | number | string): boolean");
  set_metamethod(L, "__le", big_le, "(self, other: BigInteger | number | string): boolean");
  set_metamethod(L, "__tostring", big_tostring, nullptr, "BigInteger.__tostring");
  // Drops the metatable from the stack; it stays reachable by name through the registry.
  lua_settop(L, top);
  record_handle_method_signature("BigInteger", "to_double_unsafe", "(self): number");
  // The parentheses around the union make the trailing ? cover all the notation names, not just
  // the last.
  record_handle_method_signature("BigInteger", "to_string", (std::string("(self, formatter: (") + kNotationType + ")?): string").c_str());

  BindTable table(L, "BigInteger");
  table.add_typed_function("from", big_from, "(value: number | string | BigInteger) -> BigInteger");
  table.add_typed_function("from_string", big_from_string, "(s: string) -> BigInteger");
  {
    // Done by hand because the closure carries an upvalue, which the add_typed_function calls
    // above have no place for. The declaration is recorded first, as it yields the closure's debug
    // name.
    table.claim_name("set_formatter");
    BindDecl decl;
    decl.owner = "BigInteger";
    decl.name = "set_formatter";
    decl.params = {{"name", kNotationType}};
    decl.result = "()";
    const char* debug = TypedBindRegistry::instance().record_function(std::move(decl));
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&BigInteger::set_notation));
    lua_pushcclosurek(L, big_set_formatter, debug, 1, nullptr);
    lua_setfield(L, -2, "set_formatter");
  }
  // Needs the metatable made above. The pushed value is what the following constant call stores
  // under its name.
  push_script_big_integer(L, BigInteger::zero());
  table.constant("zero", "BigInteger");
  push_script_big_integer(L, BigInteger::one());
  table.constant("one", "BigInteger");
  table.publish();
  lua_settop(L, top);
}

}  // namespace game::script_save
