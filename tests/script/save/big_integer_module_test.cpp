// The BigInteger script type: operands of every kind, exact large values,
// errors with their texts, equality and ordering, notations.
#include "script/save/big_integer_module.h"

#include <gtest/gtest.h>

#include "script/host/script_vm.h"

namespace {

// A modal handle's shape: tag 6, its own metatable.
void push_modal_like_userdata(lua_State* L) {
  // Memory from this call is not cleared. That does no harm as long as the type test turns the
  // object away before its contents are read.
  game::luau::lua_newuserdatatagged(L, 16, 6);
  lua_createtable(L, 0, 0);
  lua_setmetatable(L, -2);
}

class BigIntegerScript : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vm_.initialize());
    game::script_save::register_biginteger_module(vm_.state());
    // The notation is static, shared by every VM in the process. It is reset before each test and
    // again in `TearDown`, since a leftover 'en_short' would change what `tostring` gives in the
    // next test.
    game::BigInteger::set_notation(0);
  }
  void TearDown() override { game::BigInteger::set_notation(0); }
  // "" when the chunk ran, else its error text.
  std::string run(const std::string& source) {
    lua_State* L = vm_.state();
    // A chunk that does not compile returns its own text, so a typing error in a test cannot pass
    // for an expected runtime error.
    if (vm_.compile_and_load(L, "t", source) != 0) return "compile failed";
    if (game::luau::lua_pcall(L, 0, 0, 0) == 0) return "";
    // `lua_tostring` returns null for an error value that is neither string nor number, and a
    // `std::string` must not be built from null.
    std::string e = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    return e;
  }
  game::ScriptVM vm_;
};

TEST_F(BigIntegerScript, ArithmeticTakesNumbersStringsAndBigIntegersOnEitherSide) {
  // A failed `assert` raises and its text becomes the result, so "" means that every line held.
  // 1e30 + 5 equals 1e30 because the small operand lies below the digits kept. 1e400 is beyond a
  // double and converts to infinity, yet still compares equal as a BigInteger. `five ~= 5` holds
  // since Lua never treats values of different types as equal.
  EXPECT_EQ(run(R"(
    local five = BigInteger.from(5)
    assert(five + 3 == BigInteger.from(8))
    assert(3 + five == BigInteger.from(8))
    assert('1e30' + five == BigInteger.from_string('1e30'))
    assert(five + '1e30' == BigInteger.from_string('1e30'))
    assert(five - 7 == BigInteger.from(-2))
    assert(five * '2' == BigInteger.from(10))
    assert((BigInteger.from(10) / 4):to_double_unsafe() == 2.5)
    assert(-five == BigInteger.from(-5))
    assert(BigInteger.from('1e400') == BigInteger.from_string('1e400'))
    assert(BigInteger.from('1e400'):to_double_unsafe() == math.huge)
    assert(BigInteger.from(five) == five)
    assert(BigInteger.zero:to_double_unsafe() == 0 and BigInteger.one == BigInteger.from(1))
    assert(five < BigInteger.from(6) and five <= BigInteger.from(5) and not (five < five))
    assert(five ~= 5)
    assert(five.something == nil and five[1] == nil)
    assert(tostring(BigInteger.from(1500)) == '1.5e3')
  )"),
            "");
}

// A whole number below 2^63 converts exactly; 2^63 itself and fractions go
// through the number's 17-digit text.
TEST_F(BigIntegerScript, NumbersConvertExactlyOnlyWhenWholeAndBelowTwoToThe63) {
  // 2^63 is 9223372036854775808. Its text has 17 digits after the point, 9.22337203685477581e18,
  // so the converted value ends in 810. -2^63 still fits a signed 64-bit integer and keeps its
  // final 808. 2.5 must not be cut down to 2.
  EXPECT_EQ(run(R"(
    assert(BigInteger.from(2^63) == BigInteger.from_string('9.22337203685477581e18'))
    assert(BigInteger.from(-2^63) == BigInteger.from_string('-9223372036854775808'))
    assert(BigInteger.from(2.5) == BigInteger.from_string('2.5'))
    assert(BigInteger.from(2.5) ~= BigInteger.from(2))
  )"),
            "");
}

TEST_F(BigIntegerScript, ErrorsCarryTheirTexts) {
  struct Case {
    const char* source;
    const char* message;
  };
  // Some messages hold two names: the script function in front, then the text of the C++ operation
  // that failed, as with `from_string` and `__div`. The comparison with 2 never reaches BigInteger
  // code, because Lua itself refuses to order values of different types. Formatter names match by
  // case, so 'EN_SHORT' is unknown. `local _ =` is there because Lua does not accept a bare
  // expression as a statement.
  const Case cases[] = {
      {"BigInteger.from(0/0)", "BigInteger::from_double: non-finite input"},
      {"BigInteger.from('abc')", "BigInteger.from: expected number / string / BigInteger"},
      {"BigInteger.from({})", "BigInteger.from: expected number / string / BigInteger"},
      {"BigInteger.from_string('abc')", "BigInteger.from_string: BigInteger::from_string: bad mantissa character"},
      {"local _ = BigInteger.from(1) / 0", "BigInteger.__div: BigInteger::operator/: divide by zero"},
      {"local _ = BigInteger.from(1) + {}", "BigInteger.__add: incompatible operand"},
      {"local _ = BigInteger.from(1) * 'x'", "BigInteger.__mul: incompatible operand"},
      {"local _ = BigInteger.from(1) < 2", "attempt to compare"},
      {"BigInteger.set_formatter('en_short', 1)", "too many arguments (expected at most 1)"},
      {"BigInteger.set_formatter('EN_SHORT')", "BigInteger.set_formatter: unknown formatter 'EN_SHORT'"},
      {"BigInteger.from(1):to_string('EN_SHORT')", "BigInteger:to_string: unknown formatter 'EN_SHORT'"},
      {"local f = BigInteger.from(1).to_string f(5)", "BigInteger:to_string: not a BigInteger"},
      {"local f = BigInteger.from(1).to_double_unsafe f({})", "BigInteger:to_double_unsafe: not a BigInteger"},
  };
  for (const Case& c : cases) {
    const std::string e = run(c.source);
    EXPECT_NE(e.find(c.message), std::string::npos) << c.source << " -> " << e;
  }
}

TEST_F(BigIntegerScript, ToStringWithANotationLeavesTheCurrentOne) {
  // The notation passed to `to_string` applies to that call alone: `tostring` still gives '1.5e3'
  // afterwards. Only `set_formatter` changes the current one, and then `tostring` gives the short
  // text as well.
  EXPECT_EQ(run(R"(
    local n = BigInteger.from(1500)
    local short = n:to_string('en_short')
    assert(short ~= tostring(n), short)
    assert(tostring(n) == '1.5e3')
    BigInteger.set_formatter('en_short')
    assert(tostring(n) == short)
  )"),
            "");
  // The script call has changed the static on the C++ side too, so C++ code that formats numbers
  // follows it.
  EXPECT_EQ(game::BigInteger::notation(), game::BigInteger::EnShort);
}

TEST_F(BigIntegerScript, OnlyItsOwnUserdataPassesTheTypeTest) {
  lua_State* L = vm_.state();
  // A userdata of another script kind, and a bare one of the same tag.
  push_modal_like_userdata(L);
  // Another tag and another metatable: refused with null and no error, which leaves the caller to
  // decide what to raise.
  EXPECT_EQ(game::script_save::to_script_big_integer(L, -1), nullptr);
  lua_pop(L, 1);
  // Tag and size are right here, but there is no metatable and no BigInteger was built in the
  // memory. The tag alone must not be enough, or unset bytes would be read as a number.
  game::luau::lua_newuserdatatagged(L, sizeof(game::BigInteger), game::script_save::kTagBigInteger);
  EXPECT_EQ(game::script_save::to_script_big_integer(L, -1), nullptr);
  lua_pop(L, 1);
  game::script_save::push_script_big_integer(L, game::BigInteger::from_int(42));
  const game::BigInteger* v = game::script_save::to_script_big_integer(L, -1);
  // An `ASSERT` rather than an `EXPECT`, since the next line dereferences the pointer.
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(*v, game::BigInteger::from_int(42));
  lua_pop(L, 1);
}

}  // namespace
