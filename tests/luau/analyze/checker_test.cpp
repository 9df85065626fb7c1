// The analyser's findings on small scripts, with and without declaration
// texts: each case lists exactly the lines it must give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "luau/analyze/checker.h"
#include "luau/analyze/environment.h"

namespace game::luau {
namespace {

// Runs check_script over small scripts and compares the findings, each turned into a "(line,col):
// kind: message" string, with an exact expected list, so a missing, extra or reordered finding
// fails the case. One table drives most of this: every entry gets its own Environment, loaded with
// declaration text when it has some, and then its script is checked against that environment. The
// remaining tests skip the checker: they ask Environment what loaded declarations and builtins
// leave in it, and read_check_mode which mode the comments at the head of a script select.
std::vector<std::string> lines_of(const std::vector<Finding>& fs) {
  std::vector<std::string> out;
  for (const Finding& f : fs)
    out.push_back("(" + std::to_string(f.line) + "," + std::to_string(f.col) + "): " + f.kind + ": " + f.message);
  return out;
}

// One row of the table below. Its name goes into the failure trace, so a row can be found without
// counting entries.
struct Case {
  const char* name;
  const char* defs;  // a declaration file's text, or null
  // Null means the test generates the script itself; the one row that does this needs a text too
  // long to write out.
  const char* script;
  // Compared in the order check_script returns the findings. An empty list is a real demand: the
  // script must give no finding.
  std::vector<std::string> expected;
};

// Node2D uses Vec2 before the line that declares it, so loading has to accept a type named ahead
// of its declaration. Engine is declared as a value and Node as a class, and the last row of the
// table relies on that: each name must be unknown when it is used as the other sort of thing.
const char* kEngineDefs = R"(declare class Node
	name: string
	read is_alive: boolean
	function get_node(self, path: string): Node?
end
declare class Node2D extends Node
	position: Vec2
end
type Vec2 = { x: number, y: number }
declare Engine: { time_scale: number }
declare function log_info(message: string): ()
)";

// Lines and columns count from 1, and a tab is one column: in "\tprint(foo)" the tab is column 1,
// print covers 2 to 6, the bracket is 7, so foo is reported at (2,8). Rows with an empty list
// guard against false findings, and are as important as the others when the checker changes. When
// a row mixes good and bad names, the good ones must stay out of the result, as number does beside
// Vector3.
const std::vector<Case> kCases = {
    {"unknown global at a tab-indented column", nullptr, "local x = 1\n\tprint(foo)\n",
     {"(2,8): TypeError: Unknown global 'foo'; consider assigning to it first"}},
    {"global read in a function and assigned later at the top level", nullptr,
     "local function f()\n  return counter + 1\nend\ncounter = 0\nprint(f())\n", {}},
    {"global read before its top-level assignment", nullptr, "print(total)\ntotal = 1\n", {}},
    {"global defined by a function statement", nullptr, "function helper() end\nhelper()\n", {}},
    {"misspelt builtin", nullptr, "prnt(\"hi\")\nlocal n = tonumbr(\"1\")\n",
     {"(1,1): TypeError: Unknown global 'prnt'; consider assigning to it first",
      "(2,11): TypeError: Unknown global 'tonumbr'; consider assigning to it first"}},
    {"every read is a line, a method call's receiver once", nullptr, "foo:bar()\nfoo.x = 1\nprint(foo)\n",
     {"(1,1): TypeError: Unknown global 'foo'; consider assigning to it first",
      "(2,1): TypeError: Unknown global 'foo'; consider assigning to it first",
      "(3,7): TypeError: Unknown global 'foo'; consider assigning to it first"}},
    {"a field of an unknown global table in a function name", nullptr, "function M.run() end\n",
     {"(1,10): TypeError: Unknown global 'M'; consider assigning to it first"}},
    {"unknown type in a parameter", nullptr, "local function move(dt: number, v: Vector3)\nend\n",
     {"(1,36): TypeError: Unknown type 'Vector3'"}},
    {"unknown types in locals, results, casts, unions, tables and type arguments", nullptr,
     "local a: Foo? = nil\n"
     "local function f(): (number, Bar) return 1, nil :: any end\n"
     "local b = (nil :: any) :: { k: Baz | string }\n"
     "type Box<T> = { v: T }\n"
     "local c: Box<Qux> = { v = 1 }\n",
     {"(1,10): TypeError: Unknown type 'Foo'", "(2,30): TypeError: Unknown type 'Bar'",
      "(3,32): TypeError: Unknown type 'Baz'", "(5,14): TypeError: Unknown type 'Qux'"}},
    {"generic parameters in scope", nullptr,
     "local function id<T>(x: T): T return x end\n"
     "type Pair<A, B = A> = { first: A, second: B }\n"
     "type Fn = <U>(U) -> U\n"
     "local function pack<T...>(...: T...): (T...) return ... end\n"
     "print(id, pack)\n",
     {}},
    {"a generic used outside its function", nullptr, "local function id<T>(x: T): T return x end\nlocal y: T = 1\n",
     {"(2,10): TypeError: Unknown type 'T'"}},
    {"aliases are visible in their whole block, not outside it", nullptr,
     "local a: Later = 1\ntype Later = number\ndo\n  type Inner = string\n  local b: Inner = ''\nend\nlocal c: Inner = ''\n",
     {"(7,10): TypeError: Unknown type 'Inner'"}},
    {"builtin types, singletons and typeof", nullptr,
     "local a: any, b: unknown, c: never, d: thread, e: buffer, f: vector = 1, 2, 3, 4, 5, 6\n"
     "local g: \"on\" | \"off\" = \"on\"\nlocal h: typeof(g) = g\nlocal i: typeof(nope) = 1\n",
     {"(4,17): TypeError: Unknown global 'nope'; consider assigning to it first"}},
    {"a type reached through a module is not judged", nullptr,
     "local M = require(\"@project/m\")\nlocal x: M.Thing = nil :: any\nlocal y: other.Thing = 1\n", {}},
    {"require is the tool's own", nullptr, "local m = require(script.Parent.m)\n",
     {"(1,19): TypeError: Unknown global 'script'; consider assigning to it first"}},
    {"nocheck: syntax only", nullptr, "--!nocheck\nprint(undefined_thing)\nlocal x: Nope = 1\n", {}},
    {"strict and nonstrict report alike", nullptr, "--!strict\nprint(a1)\n",
     {"(2,7): TypeError: Unknown global 'a1'; consider assigning to it first"}},
    {"a hot comment after a long comment still counts", nullptr, "--[[ header ]]\n--!nocheck\nprint(zz)\n", {}},
    {"a hot comment after the first statement does not", nullptr, "local a = 1\n--!nocheck\nprint(zz)\n",
     {"(3,7): TypeError: Unknown global 'zz'; consider assigning to it first"}},
    {"a syntax error with its column, and nothing else", nullptr, "print(undefined1)\nlocal t = { a = 1 b = 2 }\n",
     {"(2,19): SyntaxError: Expected '}' (to close '{' at column 11), got 'b'"}},
    {"a syntax error at the end of the file", nullptr, "if x then\n",
     {"(2,1): SyntaxError: Expected 'end' (to close 'then' at line 1), got <eof>"}},
    {"the compiler's limits are no syntax error", nullptr,
     nullptr,  // filled below: 201 locals in one function
     {}},
    {"declarations define globals and types", kEngineDefs,
     "local n: Node2D = get_node_somewhere()\nlog_info(Engine.time_scale .. n.name)\nlocal v: Vec2 = { x = 1, y = 2 }\n",
     {"(1,19): TypeError: Unknown global 'get_node_somewhere'; consider assigning to it first"}},
    {"a declared class is a type, not a global", kEngineDefs, "local x = Node\nlocal y: Engine = nil :: any\n",
     {"(1,11): TypeError: Unknown global 'Node'; consider assigning to it first",
      "(2,10): TypeError: Unknown type 'Engine'"}},
};

TEST(LuauAnalyzer, ScriptsGiveExactlyTheExpectedLines) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row, so that the classes and globals of a row with declarations cannot
    // make a name known in a later row.
    Environment env;
    if (c.defs) {
      Finding f;
      // ASSERT_TRUE returns from the whole test, so declaration text that fails to load also stops
      // the rows after it; the finding filled in by the loader says where the text broke.
      ASSERT_TRUE(env.load_definitions(c.defs, &f)) << f.line << ":" << f.col << ": " << f.message;
    }
    std::string script;
    if (c.script) {
      script = c.script;
    } else {
      // The loop runs i from 0 to 200, giving v0 to v200, which is 201 locals in one function.
      // Luau's compiler allows 200, yet the text parses correctly, so the expected list is empty:
      // a limit met only when compiling must not turn up as a SyntaxError.
      script = "local function many()\n";
      for (int i = 0; i < 201; ++i) script += "  local v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
      script += "end\nmany()\n";
    }
    // Comparing whole vectors checks count, order and text at once, and a failure prints both
    // lists.
    EXPECT_EQ(lines_of(check_script(script, env)), c.expected);
  }
}

// Loads several texts into one Environment, because both rules here concern what an earlier load,
// or the earlier part of a failed one, leaves behind.
TEST(LuauAnalyzer, LaterDeclarationsReplaceEarlierOnesAndSyntaxErrorsAreFindings) {
  Environment env;
  Finding f;
  ASSERT_TRUE(env.load_definitions("declare Thing: number\n", &f));
  // The same name again with another type. Loading must succeed rather than report a duplicate,
  // and the table kind checked below can only come from this second text, since the first one gave
  // a number.
  ASSERT_TRUE(env.load_definitions("declare Thing: { x: number }\n", &f));
  const Declaration* d = env.global("Thing");
  // Both pointers are asserted before the kind is read, so a lost declaration fails the test
  // instead of crashing the test program.
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->type, nullptr);
  EXPECT_EQ(d->type->kind, TypeKind::Table);

  EXPECT_FALSE(env.load_definitions("declare Good: number\ndeclare Bad number\n", &f));
  EXPECT_EQ(f.kind, "SyntaxError");
  EXPECT_EQ(f.line, 2);
  // In "declare Bad number" the word declare covers columns 1 to 7 and Bad 9 to 11, so the token
  // standing where the colon belongs starts at 13. The error is placed at that token, not at the
  // name before it.
  EXPECT_EQ(f.col, 13);
  EXPECT_EQ(f.message, "Expected ':' when parsing global variable declaration, got 'number'");
  // what the file declared before its error still counts
  EXPECT_TRUE(env.has_global("Good"));
}

// Nothing is loaded here, so whatever is found was put there by constructing the Environment.
TEST(LuauAnalyzer, BuiltinsDeclareLuausGlobalsAndLibraries) {
  Environment env;
  const char* builtins[] = {"_G", "_VERSION", "assert", "error", "gcinfo", "getfenv", "getmetatable", "ipairs",
                            "loadstring", "newproxy", "next", "pairs", "pcall", "print", "rawequal", "rawget",
                            "rawlen", "rawset", "select", "setfenv", "setmetatable", "tonumber", "tostring", "type",
                            "typeof", "unpack", "xpcall", "collectgarbage", "bit32", "buffer", "coroutine", "debug",
                            "integer", "math", "os", "string", "table", "utf8", "vector"};
  for (const char* name : builtins) EXPECT_TRUE(env.has_global(name)) << name;
  EXPECT_FALSE(env.has_global("require"));  // the tool resolves it, no declaration
  EXPECT_FALSE(env.has_global("warn"));     // another runtime's global
  const Declaration* math = env.global("math");
  ASSERT_NE(math, nullptr);
  ASSERT_EQ(math->type->kind, TypeKind::Table);
  int members = 0;
  bool has_clamp = false;
  // The members of a table type form a linked list through next, ending in null. The |= keeps
  // has_clamp true once the name has been met, while the comma expression counts the nodes.
  for (const Type* p = math->type->list; p; p = p->next, ++members) has_clamp |= p->name == "clamp";
  EXPECT_TRUE(has_clamp);
  // A loose lower bound, so members may be added to the library without touching the test, while a
  // list cut short still fails.
  EXPECT_GT(members, 30);
}

// The cases fix four rules: a script without a mode comment is NonStrict; blank lines and ordinary
// comments do not end the head of the script; of two mode comments the later one holds, so strict
// followed by nonstrict gives NonStrict; and a hot comment that names no mode, such as optimize,
// is passed over. A mode comment behind a statement has no effect, even on the same line.
TEST(LuauAnalyzer, CheckModeComesFromTheHotCommentsBeforeTheFirstStatement) {
  EXPECT_EQ(read_check_mode(""), CheckMode::NonStrict);
  EXPECT_EQ(read_check_mode("--!strict\nlocal x = 1\n"), CheckMode::Strict);
  EXPECT_EQ(read_check_mode("  \n-- a note\n--!nocheck\n"), CheckMode::NoCheck);
  EXPECT_EQ(read_check_mode("--!strict\n--!nonstrict\n"), CheckMode::NonStrict);
  EXPECT_EQ(read_check_mode("local x = 1 --!strict\n"), CheckMode::NonStrict);
  EXPECT_EQ(read_check_mode("--!optimize 2\n--!strict\n"), CheckMode::Strict);
}

}  // namespace
}  // namespace game::luau
