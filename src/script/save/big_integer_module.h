#pragma once
// The script form of game::BigInteger: an immutable userdata (tag 0, the
// metatable "engine.BigInteger") with arithmetic, ordering and text
// metamethods, and the global table `BigInteger` (from, from_string,
// set_formatter, zero, one). Script-layer header (Luau C API).
#include "core/math/big_integer.h"
#include "luau/runtime/luau_state.h"

namespace game::script_save {

// Tag 6 belongs to engine.ModalHandle: a value of one kind must never pass
// the type test of the other, so BigInteger takes the tag no kind uses.
inline constexpr int kTagBigInteger = 0;

// Creates the metatable, records the class members and publishes the global
// `BigInteger`. The script globals' registration calls it just before the
// sandbox.
void register_biginteger_module(lua_State* L);

// The value of the BigInteger userdata at `index`, else null. The metatable
// is checked as well as the tag.
const BigInteger* to_script_big_integer(lua_State* L, int index);
// Pushes a new BigInteger userdata (register_biginteger_module must have run).
void push_script_big_integer(lua_State* L, const BigInteger& value);

}  // namespace game::script_save
