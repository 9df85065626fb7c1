// The native vector: operators, library, type names, errors and the C round trip.
#include "runtime_fixture.h"

namespace {

using namespace game::luau;
using testkit_luau::RuntimeTest;
using testkit_luau::ScriptCase;

// Runs small Luau scripts against the native vector and compares what they print, or the error
// that ends them, with exact text. The first three tests are tables of script and expected output,
// fed one by one through the fixture's run; printed values are parted by tabs, and an uncaught
// error follows the output as a last line. The last two tests work on the fixture's lua_State
// directly: they publish a vector or a C function as a global and then run scripts that use it.
class VectorTest : public RuntimeTest {};

TEST_F(VectorTest, OperatorsAndFields) {
  // Components are 32-bit floats that widen to double when printed, which is why 2 / 3 is expected
  // as 0.6666666865348816. Floor division rounds down rather than towards zero, so -7 // 2 gives
  // -4. The loop adds 0.5, 1 and 1.5 a thousand times; those steps are exact in floats, so the sum
  // is exactly 500, 1000, 1500.
  const ScriptCase cases[] = {
      {"arithmetic",
       "local a, b = vector.create(1, 2, 3), vector.create(4, 5, 6) "
       "print(a + b, a - b, a * b, b / a, a * 2, 2 * a, a / 2, 2 / a, -a)",
       "5, 7, 9\t-3, -3, -3\t4, 10, 18\t4, 2.5, 2\t2, 4, 6\t2, 4, 6\t0.5, 1, 1.5\t2, 1, 0.6666666865348816\t-1, -2, -3"},
      {"equality by value", "print(vector.create(1, 2, 3) == vector.create(1, 2, 3), "
                            "vector.create(1, 2, 3) ~= vector.create(1, 2, 4), vector.zero == nil, vector.zero == 0)",
       "true\ttrue\tfalse\tfalse"},
      {"fields", "local v = vector.create(1, 2, 3) print(v.x, v.y, v.z, v.X, v.Y, v.Z)", "1\t2\t3\t1\t2\t3"},
      {"components are floats", "print(vector.create(0.1, 0, 0).x, vector.create(0.1, 0, 0))",
       "0.10000000149011612\t0.10000000149011612, 0, 0"},
      {"a number operand is rounded to float first", "print((vector.create(3, 0, 0) * 0.1).x)", "0.30000001192092896"},
      {"z defaults to 0", "print(vector.create(1, 2))", "1, 2, 0"},
      {"type names", "print(typeof(vector.zero), type(vector.one))", "vector\tvector"},
      {"text forms", "print(tostring(vector.create(1, 2.5, -0)), string.format('%*', vector.one), "
                     "tostring(vector.create(1e21, 0, 0)))",
       "1, 2.5, -0\t1, 1, 1\t1.0000000200408773e+21, 0, 0"},
      {"the metatable scripts see is read-only",
       "local m = getmetatable(vector.one) print(type(m), table.isfrozen(m)) m.__add = nil",
       "table\ttrue\nerror: test:1: attempt to modify a readonly table"},
      {"floor division", "print(vector.create(7, -7, 1) // 2, vector.create(7, 8, 9) // vector.create(2, 3, 4), 7 // 2)",
       "3, -4, 0\t3, 2, 2\t3"},
      {"vectors in a loop", "local v, w = vector.zero, vector.create(1, 2, 3) for i = 1, 1000 do v = v + w * 0.5 end print(v)",
       "500, 1000, 1500"},
  };
  for (const ScriptCase& c : cases) EXPECT_EQ(run(c.source), c.expected) << c.name;
}

TEST_F(VectorTest, Library) {
  // The third argument of angle is an axis that decides the sign: x cross y points along +z and
  // the axis is -z, so the quarter turn comes out negative. vector.min takes more than two vectors
  // and works per component, so the x values -1.5, 0 and -3 give -3.
  const ScriptCase cases[] = {
      {"magnitude normalize dot cross",
       "local v = vector.create(3, 4, 0) print(vector.magnitude(v), vector.normalize(v), "
       "vector.dot(v, vector.create(1, 1, 1)), vector.cross(vector.create(1, 0, 0), vector.create(0, 1, 0)))",
       "5\t0.6000000238418579, 0.800000011920929, 0\t7\t0, 0, 1"},
      {"component functions",
       "local v = vector.create(-1.5, 0.5, 2) print(vector.floor(v), vector.ceil(v), vector.abs(v), vector.sign(v))",
       "-2, 0, 2\t-1, 1, 2\t1.5, 0.5, 2\t-1, 1, 1"},
      {"min max clamp",
       "local v = vector.create(-1.5, 0.5, 2) print(vector.max(v, vector.zero), "
       "vector.min(v, vector.zero, vector.create(-3, 1, 1)), vector.clamp(v, vector.create(-1, -1, -1), vector.one))",
       "0, 0.5, 2\t-3, 0, 0\t-1, 0.5, 1"},
      {"angle", "print(vector.angle(vector.create(1, 0, 0), vector.create(0, 1, 0)), "
                "vector.angle(vector.create(1, 0, 0), vector.create(0, 1, 0), vector.create(0, 0, -1)))",
       "1.5707963705062866\t-1.5707963705062866"},
      {"lerp", "print(vector.lerp(vector.zero, vector.create(2, 4, 6), 0.5), vector.lerp(vector.zero, vector.one, 1))",
       "1, 2, 3\t1, 1, 1"},
      {"zero and one", "print(vector.zero, vector.one)", "0, 0, 0\t1, 1, 1"},
  };
  for (const ScriptCase& c : cases) EXPECT_EQ(run(c.source), c.expected) << c.name;
}

TEST_F(VectorTest, Errors) {
  // An absent argument is reported as missing, one of the wrong type as invalid. For clamp the
  // maximum is argument 3, and x is the component named because its maximum 0 lies below its
  // minimum 1. Operator results go into a local because Luau does not accept a bare expression as
  // a statement.
  const ScriptCase cases[] = {
      {"vector plus number", "local v = vector.one + 1",
       "error: test:1: attempt to perform arithmetic (add) on vector and number"},
      {"number minus vector", "local v = 1 - vector.one",
       "error: test:1: attempt to perform arithmetic (sub) on number and vector"},
      {"vector times table", "local v = vector.one * {}",
       "error: test:1: attempt to perform arithmetic (mul) on vector and table"},
      {"create with a string", "local v = vector.create('a', 1)",
       "error: test:1: invalid argument #1 to 'create' (number expected, got string)"},
      {"create without y", "local v = vector.create(1)",
       "error: test:1: missing argument #2 to 'create' (number expected)"},
      {"library given a number", "local n = vector.magnitude(1)",
       "error: test:1: invalid argument #1 to 'magnitude' (vector expected, got number)"},
      {"library missing an argument", "local n = vector.dot(vector.one)",
       "error: test:1: missing argument #2 to 'dot' (vector expected)"},
      {"clamp bounds", "local v = vector.clamp(vector.one, vector.one, vector.zero)",
       "error: test:1: invalid argument #3 to 'clamp' (max.x must be greater than or equal to min.x)"},
      {"unknown field", "local x = vector.one.w", "error: test:1: attempt to index vector with 'w'"},
      {"writing a field", "local v = vector.one v.q = 1", "error: test:1: attempt to index vector with 'q'"},
      {"ordering", "local b = vector.one < vector.one", "error: test:1: attempt to compare vector < vector"},
      {"length", "local n = #vector.one", "error: test:1: attempt to get length of a vector value"},
      {"concatenation", "local s = vector.one .. 'x'", "error: test:1: attempt to concatenate vector with string"},
      {"call", "vector.one()", "error: test:1: attempt to call a vector value"},
      {"library arguments of other Lua libraries", "print(pcall(function() local n = math.floor(vector.one) return n end))",
       "false\ttest:1: invalid argument #1 to 'floor' (number expected, got vector)"},
  };
  for (const ScriptCase& c : cases) EXPECT_EQ(run(c.source), c.expected) << c.name;
}

TEST_F(VectorTest, RoundTripThroughC) {
  lua_State* L = this->L();
  lua_pushvector(L, 1.5f, -2.0f, 3.25f);
  ASSERT_TRUE(lua_isvector(L, -1));
  // The floats are read while the vector is still on the stack; lua_setfield below pops it. 1.5,
  // -2 and 3.25 are exact in binary, so plain equality holds.
  const float* v = lua_tovector(L, -1);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v[0], 1.5f);
  EXPECT_EQ(v[1], -2.0f);
  EXPECT_EQ(v[2], 3.25f);
  EXPECT_STREQ(luau_typename(L, -1), "vector");
  // The globals table is made writable just for this one assignment and is locked again before the
  // script runs.
  lua_setreadonly(L, LUA_GLOBALSINDEX, 0);
  lua_setfield(L, LUA_GLOBALSINDEX, "FromC");
  lua_setreadonly(L, LUA_GLOBALSINDEX, 1);
  EXPECT_EQ(run("print(FromC, typeof(FromC), FromC + vector.one)"), "1.5, -2, 3.25\tvector\t2.5, -1, 4.25");

  // and back: a script's vector read from C; other values are not vectors
  std::string blob = luau_compile("return vector.create(7, 8, 9), {}, 1, buffer.create(16)");
  ASSERT_EQ(luau_load(L, "=t", blob.data(), blob.size(), 0), 0);
  // The qualified name picks the lua_pcall of game::luau. Four results are asked for, so the
  // vector sits at -4, the table at -3, the number at -2 and the buffer at -1.
  ASSERT_EQ(game::luau::lua_pcall(L, 0, 4, 0), 0);
  const float* w = lua_tovector(L, -4);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w[0], 7.0f);
  EXPECT_EQ(w[2], 9.0f);
  EXPECT_FALSE(lua_isvector(L, -3));
  EXPECT_FALSE(lua_isvector(L, -2));
  EXPECT_FALSE(lua_isvector(L, -1));
  // Sixteen bytes would hold three floats, but a buffer is still no vector, so the answer is null.
  EXPECT_EQ(lua_tovector(L, -1), nullptr);
  lua_settop(L, 0);
}

TEST_F(VectorTest, CheckVectorNamesTheClosure) {
  lua_State* L = this->L();
  lua_setreadonly(L, LUA_GLOBALSINDEX, 0);
  // The closure's own name is Node3D.sum while the global is sum, so the error text below shows
  // which of the two is reported. A lambda without captures converts to the plain C function
  // pointer the call needs.
  lua_pushcclosurek(
      L,
      [](lua_State* S) {
        // A wrong argument raises a Lua error here, so the sum below does not run for it.
        const float* v = luaL_checkvector(S, 1);
        lua_pushnumber(S, v[0] + v[1] + v[2]);
        return 1;
      },
      "Node3D.sum", 0, nullptr);
  lua_setfield(L, LUA_GLOBALSINDEX, "sum");
  lua_setreadonly(L, LUA_GLOBALSINDEX, 1);
  EXPECT_EQ(run("print(sum(vector.create(1, 2, 3)))"), "6");
  // A table with x, y and z fields is not converted to a vector.
  EXPECT_EQ(run("sum({x = 1, y = 2, z = 3})"),
            "error: test:1: invalid argument #1 to 'Node3D.sum' (vector expected, got table)");
}

}  // namespace
