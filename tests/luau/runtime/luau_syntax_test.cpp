// Luau syntax through the front end onto the runtime's libraries.
#include "runtime_fixture.h"

namespace {

using testkit_luau::RuntimeTest;
using testkit_luau::ScriptCase;

// gtest builds a new fixture, and so a new ScriptRunner, for each TEST_F, while the rows inside
// one test share it.
class LuauSyntaxTest : public RuntimeTest {};

TEST_F(LuauSyntaxTest, RunsOnTheRuntime) {
  // The first row works out as 1 + 2 = 3, 3 * 1.5 = 4.5, 4.5 - 0.5 = 4, 4 / 2 = 2. Floor division
  // rounds towards minus infinity, so -7 // 2 goes from -3.5 to -4.
  const ScriptCase cases[] = {
      {"typed locals and compound assignment", "local x: number = 1 x += 2 x *= 1.5 x -= 0.5 x /= 2 print(x)", "2"},
      {"continue", "for i = 1, 5 do if i % 2 == 0 then continue end print(i) end", "1\n3\n5"},
      {"interpolation writes Luau's numbers", "local x = 0.1 + 0.2 print(`x = {x}, v = {vector.one}`)",
       "x = 0.30000000000000004, v = 1, 1, 1"},
      {"if-expression", "local n = 3 print(if n > 2 then 'big' else 'small')", "big"},
      {"floor division", "print(7 // 2, -7 // 2, 7.5 // 2)", "3\t-4\t3"},
      {"vector compound assignment", "local v = vector.zero v += vector.create(1, 2, 3) v *= 2 print(v)", "2, 4, 6"},
      {"generalised iteration over a frozen table",
       "local t = table.freeze({a = 1, b = 2}) local n = 0 for _, v in t do n += v end print(n)", "3"},
      {"type declarations", "type P = {x: number} local function f(p: P): number return p.x end print(f({x = 4}))",
       "4"},
      {"assigning a global of the shared environment through _G", "_G.x = 1",
       "error: test:1: attempt to modify a readonly table"},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports each failing row by name.
  for (const ScriptCase& c : cases) EXPECT_EQ(run(c.source), c.expected) << c.name;
}

}  // namespace
