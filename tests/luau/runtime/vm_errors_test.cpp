// Run-time errors of the VM in Luau's wording (the script error hints match on
// these texts).
#include "runtime_fixture.h"

namespace {

using testkit_luau::RuntimeTest;
using testkit_luau::ScriptCase;

class VmErrorsTest : public RuntimeTest {};

TEST_F(VmErrorsTest, LuauWording) {
  const ScriptCase cases[] = {
      {"index nil with a name", "local t = {}\nlocal x = t.a.b", "error: test:2: attempt to index nil with 'b'"},
      {"assign into nil", "local t = {}\nt.a.b = 1", "error: test:2: attempt to index nil with 'b'"},
      {"index nil with a number", "local t = {} local x = t[1][2]", "error: test:1: attempt to index nil with number"},
      {"index a number", "local n = 5 local x = n.x", "error: test:1: attempt to index number with 'x'"},
      {"index a boolean", "local b = true local x = b.x", "error: test:1: attempt to index boolean with 'x'"},
      {"index a function", "local x = print.x", "error: test:1: attempt to index function with 'x'"},
      {"arithmetic on nil and number", "local t = {} local x = t.q + 1",
       "error: test:1: attempt to perform arithmetic (add) on nil and number"},
      {"arithmetic on a table", "local x = {} * 2",
       "error: test:1: attempt to perform arithmetic (mul) on table and number"},
      {"arithmetic on text", "local x = 'abc' - 2",
       "error: test:1: attempt to perform arithmetic (sub) on string and number"},
      {"numeric text still counts", "print('10' * 2)", "20"},
      {"unary minus", "local t = {} local x = -t.q", "error: test:1: attempt to perform arithmetic (unm) on nil"},
      {"same type once", "local a, b local x = a / b", "error: test:1: attempt to perform arithmetic (div) on nil"},
      {"concatenate nil", "local t = {} local s = 'a' .. t.q", "error: test:1: attempt to concatenate string with nil"},
      {"concatenate a boolean", "local s = true .. ''", "error: test:1: attempt to concatenate boolean with string"},
      {"call a nil global", "undefined_fn()", "error: test:1: attempt to call a nil value"},
      {"call a nil field", "local Engine = {} Engine.get_time()", "error: test:1: attempt to call a nil value"},
      {"call a number", "local t = {n = 1} t.n()", "error: test:1: attempt to call a number value"},
      {"the metatables stay hidden", "print(getmetatable(nil), getmetatable(1), getmetatable(print), getmetatable(true))",
       "nil\tnil\tnil\tnil"},
      {"pcall sees the same texts", "print(pcall(function() local t = {} t.x.y = 1 end))",
       "false\ttest:1: attempt to index nil with 'y'"},
  };
  for (const ScriptCase& c : cases) EXPECT_EQ(run(c.source), c.expected) << c.name;
}

}  // namespace
