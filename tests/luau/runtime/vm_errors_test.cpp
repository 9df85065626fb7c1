// Run-time errors of the VM in Luau's wording (the script error hints match on
// these texts).
#include "runtime_fixture.h"

namespace {

using testkit_luau::RuntimeTest;
using testkit_luau::ScriptCase;

// Checks the exact text and line number of run-time errors, and how deep calls, coroutines and
// expressions may nest. The three tests share one shape: a table of named scripts, run one by one
// through the fixture, with the printed output or closing error line compared whole. The first
// deals mostly with operand types, the second with errors that name an operator, a method or a
// part of a for loop, the third with call levels and limits.
class VmErrorsTest : public RuntimeTest {};

// A string key is quoted in the message, while a number key gives just its type: t.a.b says 'b',
// but t[1][2] says number. Calling a nil global and calling a nil field read the same, since
// neither message names what was called.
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
  // An uncaught error is expected after "error: ", a caught one after the false that pcall
  // returns; the text from the position onwards has the same form in both.
  for (const ScriptCase& c : cases) EXPECT_EQ(run(c.source), c.expected) << c.name;
}

// Texts that need the faulting frame (the operator, the receiver, the bad
// value): the same whether pcall catches them or they end the script.
TEST_F(VmErrorsTest, WordingReadFromTheFaultingFrame) {
  // A method that is looked up and not found is reported by name and receiver type, but one that
  // is found with a wrong value is an ordinary bad call: foo = 42 gives "call a number value". The
  // userdata gets an empty __index table so that the lookup itself succeeds with nil and the call
  // is what fails. 1 > nil is tested as nil < 1, so the message shows the swapped operands and
  // "<". In the coroutine case the first resume stops at the yield, and the second one meets the
  // error and returns false with the text.
  const ScriptCase cases[] = {
      {"missing method of a table", "local t = {}\nt:nosuch()", "error: test:2: attempt to call missing method 'nosuch' of table"},
      {"missing method of a string", "local s = 'x' s:nosuch()", "error: test:1: attempt to call missing method 'nosuch' of string"},
      {"missing method of a userdata", "local u = newproxy(true) getmetatable(u).__index = {} u:foo()",
       "error: test:1: attempt to call missing method 'foo' of userdata"},
      {"missing method in a tail position",
       "local function f(t) return t:gone() end print(pcall(f, {}))",
       "false\ttest:1: attempt to call missing method 'gone' of table"},
      {"a method that is no function", "local t = {foo = 42} t:foo()", "error: test:1: attempt to call a number value"},
      {"pcall of a missing method", "print(pcall(function() ({}):foo() end))",
       "false\ttest:1: attempt to call missing method 'foo' of table"},
      {"compare with the operator, reversed as the VM tests it", "local _ = 1 > nil",
       "error: test:1: attempt to compare nil < number"},
      {"compare with <=", "print(pcall(function() return 'a' <= 5 end))",
       "false\ttest:1: attempt to compare string <= number"},
      {"compare two tables", "local _ = {} < {}", "error: test:1: attempt to compare table < table"},
      {"arithmetic on two tables", "local a = {} local _ = a + a",
       "error: test:1: attempt to perform arithmetic (add) on table"},
      {"minus a table", "local a = {} local _ = -a", "error: test:1: attempt to perform arithmetic (unm) on table"},
      {"'for' initial value", "for i = 'a', 2 do end",
       "error: test:1: invalid 'for' initial value (number expected, got string)"},
      {"'for' limit", "local t = {} for i = 1, t.n do end",
       "error: test:1: invalid 'for' limit (number expected, got nil)"},
      {"'for' step", "for i = 1, 2, {} do end", "error: test:1: invalid 'for' step (number expected, got table)"},
      {"write to a vector's field", "local v = vector.create(1, 2, 3) v.x = 1",
       "error: test:1: attempt to index vector with 'x'"},
      {"inside a coroutine", "local co = coroutine.create(function() local s = 'x' coroutine.yield() s:nosuch() end) "
                             "coroutine.resume(co) print(coroutine.resume(co))",
       "false\ttest:1: attempt to call missing method 'nosuch' of string"},
      {"through coroutine.wrap", "print(pcall(coroutine.wrap(function() local t = {} return 1 < t end)))",
       "false\ttest:1: attempt to compare number < table"},
      {"index errors keep their text", "print(pcall(function() local t = {} return t.a.b end))",
       "false\ttest:1: attempt to index nil with 'b'"},
  };
  // The texts are compared whole, so a change to the chunk name, the line, the operator or the
  // order of the types fails a case.
  for (const ScriptCase& c : cases) EXPECT_EQ(run(c.source), c.expected) << c.name;
}

// Luau makes no tail calls: a function called by `return f()` sees its caller
// at level 2, and stack overflows still report where they happened.
TEST_F(VmErrorsTest, FramesAndStackLimits) {
  const ScriptCase cases[] = {
      {"error level 2 after return f()",
       "local function f() error('boom', 2) end\nlocal function g()\n  return f()\nend\nprint(pcall(g))",
       "false\ttest:3: boom"},
      {"debug.info of the caller after return f()",
       "local function h() return debug.info(2, 'l') end\nlocal function k()\n  return h()\nend\nprint(k())", "3"},
      {"results of return f() all pass", "local function f() return 1, nil, 3 end local function g() return f() end "
                                         "print(select('#', g()), g())",
       "3\t1\tnil\t3"},
      {"stack overflow under pcall", "local function y() y() end print(pcall(y))", "false\ttest:1: stack overflow"},
      {"stack overflow of a global function", "function y2() y2() end print(pcall(y2))",
       "false\ttest:1: stack overflow"},
      {"__tostring recursing through tostring",
       "local t = setmetatable({}, {__tostring = function(self) return tostring(self) end}) "
       "local ok, e = pcall(tostring, t) print(ok, e)",
       "false\tC stack overflow"},
      {"a handler over the nesting limit has a little room, then none",
       "local n = 0 local t t = setmetatable({}, {__tostring = function(self) return tostring(self) end}) "
       "local c = setmetatable({}, {__tostring = function(self) n = n + 1 return tostring(self) end}) "
       "print(xpcall(tostring, function(e) local ok, e2 = pcall(tostring, c) "
       "return e .. ' / ' .. e2 .. ' / ' .. tostring(n > 1) .. ' / ' .. tostring(coroutine.resume(coroutine.create(print))) end, t))",
       "false\tC stack overflow / error in error handling / true / false"},
      {"string.gsub whose callback calls string.gsub",
       "local function g(s) return (string.gsub(s, '.', g)) end print(pcall(g, 'abc'))", "false\tC stack overflow"},
      {"the same through a method call and a table replacement",
       "local t t = setmetatable({}, {__index = function(_, c) return (c:gsub('.', t)) end}) "
       "print(pcall(string.gsub, 'a', '.', t))",
       "false\tC stack overflow"},
      {"gsub's argument errors still name it",
       "print(pcall(function() return string.gsub(nil, 'x', print) end))",
       "false\ttest:1: invalid argument #1 to 'gsub' (string expected, got nil)"},
      {"a callback's error through a method call keeps its one position",
       "print(pcall(function() return ('x'):gsub('.', function() error('boom') end) end)) "
       "print(pcall(function() return ('x'):gsub('.', function() error('boom', 0) end) end))",
       "false\ttest:1: boom\nfalse\tboom"},
      {"gsub's own error after a callback still says where",
       "print(pcall(function() return ('ab'):gsub('.', function(c) return c == 'b' and {} or nil end) end))",
       "false\ttest:1: invalid replacement value (a table)"},
      {"coroutine.resume of a coroutine that resumes another, without end",
       "local function w() return coroutine.resume(coroutine.create(w)) end local r = {w()} "
       "print(#r, r[1], r[#r - 1], r[#r])",
       "201\ttrue\tfalse\tC stack overflow"},
      {"nested coroutine.wrap, without end",
       "local function w() return coroutine.wrap(w)() end local ok, e = pcall(w) print(ok, e:sub(-16))",
       "false\tC stack overflow"},
      {"the count comes back down after a deep legal nesting",
       "local function d(k) if k == 0 then return 'ok' end return coroutine.wrap(d)(k - 1) end "
       "print(d(150), d(150), pcall(d, 150))",
       "ok\tok\ttrue\tok"},
      {"an erroring handler ends the call once", "print(xpcall(error, error))", "false\terror in error handling"},
      {"a chain of 400 concatenations loads",
       "local f = loadstring('local a, b = \"a\", 1 return a' .. string.rep(' .. b .. a', 200)) local r = f() "
       "print(#r, r:sub(1, 6), r:sub(-3))",
       "401\ta1a1a1\ta1a"},
      {"parentheses 250 deep load", "print(loadstring('return ' .. string.rep('(', 250) .. '7' .. string.rep(')', 250))())",
       "7"},
      {"parentheses still cut a call to one value", "local function f() return 1, 2 end print(((f())))", "1"},
      {"past the nesting limit, Luau's message", "print(loadstring('return ' .. string.rep('(', 1001) .. '1' .. string.rep(')', 1001)))",
       "nil\t[string \"return ((((((((((((((((((((((((((((((((((((((...\"]:1: Exceeded allowed recursion depth; "
       "simplify your expression to make the code compile"},
      {"unpack past the stack", "local function r(n, ...) return n <= 1 and #{...} or r(n - 1, unpack(table.create(4000, 1))) end "
                                "print(pcall(r, 19000))",
       "false\ttest:1: too many results to unpack"},
  };
  // Several expectations move with the runtime's limits: another nesting limit for coroutines
  // changes the 201, and one below 150 breaks d(150). Likewise, parentheses must load at a depth
  // of 250 and be refused at 1001. The nested wrap case compares just the last 16 characters, the
  // length of "C stack overflow", so text in front of the message does not matter.
  for (const ScriptCase& c : cases) EXPECT_EQ(run(c.source), c.expected) << c.name;
}

}  // namespace
