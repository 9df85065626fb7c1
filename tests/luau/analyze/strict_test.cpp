// The strict checks against a small declarations text: every kind of
// finding with its exact line, column and words, and correct scripts that
// must give no line at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "luau/analyze/checker.h"
#include "luau/analyze/environment.h"

namespace game::luau {
namespace {

// Feeds short scripts to the strict checker and compares its findings, rendered as text, with
// hand-written lists. A table case takes one path: check loads the shared declarations into a new
// Environment, puts the strict marker in front of the script, runs check_script and hands the
// findings to lines_of, which makes one string of each in the order received. One table holds
// scripts that must be reported, the other scripts that must pass in silence. Two further tests
// cover scripts that are not strict and an empty module name.
std::vector<std::string> lines_of(const std::vector<Finding>& fs) {
  std::vector<std::string> out;
  for (const Finding& f : fs)
    out.push_back("(" + std::to_string(f.line) + "," + std::to_string(f.col) + "): " + f.kind + ": " + f.message);
  return out;
}

// Expected messages quote these names and types, so an edit here can change texts in kFindings. A
// field added to Box or Engine would alter the printed table type, whose keys come out sorted: Box
// is declared w, h and printed '{ h: number, w: number }'. Origin has the named type Point and is
// printed by that name. Optional parameters give the count ranges: boost makes a call of jump take
// 2 to 3 arguments, receiver included. Hero reaches name, alive, free and find only through Body.
const char* kDefs = R"(declare class Body
	name: string
	read alive: boolean
	function free(self): ()
	function find(self, path: string): any
end
declare class Hero extends Body
	flip_h: boolean
	speed: number
	function jump(self, height: number, boost: number?): boolean
	pal: Body
end
declare class Bag
	[string]: number
end
declare class Caller
	function __call(self): ()
end
type Point = { x: number, y: number }
export type LayerName = "background" | "world" | "ui"
declare function set_layer(layer: LayerName): ()
declare Engine: {
	time: number,
	log: (text: string, level: number?) -> (),
	ping: () -> (),
}
declare Origin: Point
declare Box: { w: number, h: number }
declare function spawn(kind: string, count: number?): Hero
declare function adopt(hero: Hero): ()
declare function pair(a: number, b: number): ()
declare function emit(name: string, ...: any): ()
)";

struct Case {
  // Shown by SCOPED_TRACE on a failure; it tells the rows apart, since all rows of a table share
  // one EXPECT_EQ.
  const char* name;
  const char* script;  // "--!strict\n" goes before it
  // The complete result in the order the checker returns it, not a selection; an empty list means
  // that no finding at all is allowed.
  std::vector<std::string> expected;
};

// Runs one script in strict mode and returns its findings as text. The module name reaches the
// message about two types of the same name, so the last row of kFindings, which ends in "from
// 'scripts/hero.luau'", depends on this default.
std::vector<std::string> check(const std::string& script, std::string_view module = "scripts/hero.luau") {
  // With a new Environment for each call, what one script defines, such as its own LayerName or an
  // assigned Engine, cannot affect the next.
  Environment env;
  Finding f;
  // This has to be EXPECT: gtest's ASSERT macros return without a value and do not compile in a
  // function that returns a vector. The check therefore still runs after a failed load, and
  // mismatches reported after this message may simply follow from it.
  EXPECT_TRUE(env.load_definitions(kDefs, &f)) << f.line << ":" << f.message;
  // The marker turns on the type checks for the script; NonStrictScriptsGetNoTypeLines shows such
  // mistakes going unreported without it. Exactly one newline goes with it, as a second would move
  // every expected line number by one.
  return lines_of(check_script("--!strict\n" + script, env, module));
}

// The column depends on the kind of finding. Too few arguments are reported at the start of the
// call, too many at the first surplus one: Engine.log('a', 1, 2) takes two at most, so the third,
// at column 20, is marked. A wrong value for an annotated local is reported at the start of the
// statement, but in an assignment at the value, so h.speed = 'fast' gives column 11. Method calls
// count the receiver: h:jump() has 1 argument against 2 to 3, and h:jump(1, 2, 3) has 4. Union
// options are printed sorted and in double quotes.
const std::vector<Case> kFindings = {
    {"a member missing on a class, read and in a method call", "local h: Hero = spawn('x')\nh:nope()\nlocal n = 1 + h.missing\n",
     {"(3,1): TypeError: Key 'nope' not found in external type 'Hero'",
      "(4,15): TypeError: Key 'missing' not found in external type 'Hero'"}},
    {"a member missing on a declared table, printed as its type", "local z = Box.d\nlocal q = Origin.z\n",
     {"(2,11): TypeError: Key 'd' not found in table '{ h: number, w: number }'",
      "(3,11): TypeError: Key 'z' not found in table 'Point'"}},
    {"a member missing on a table the script annotates", "type V = { a: number }\nlocal v: V = { a = 1 }\nprint(v.b)\n",
     {"(4,7): TypeError: Key 'b' not found in table 'V'"}},
    {"a write to an inherited read-only property", "local h: Hero = spawn('x')\nh.alive = false\n",
     {"(3,1): TypeError: Property 'alive' of 'Hero' is read-only"}},
    {"a property called like a method", "local h: Hero = spawn('x')\nh:flip_h()\nh.speed()\nOrigin()\nBox.w()\nh.pal()\n",
     {"(3,1): TypeError: Cannot call a value of type boolean", "(4,1): TypeError: Cannot call a value of type number",
      "(5,1): TypeError: Cannot call a value of type Point",
      "(6,1): TypeError: Cannot call a value of type number",
      "(7,1): TypeError: Cannot call a value of type Body"}},
    {"argument counts: to, singular, plural, only, none", 
     "Engine.log()\nEngine.log('a', 1, 2)\nadopt()\npair(1)\npair(1, 2, 3)\nEngine.ping(1)\nspawn('a', 1, 3, 4)\n",
     {"(2,1): TypeError: Argument count mismatch. Function 'Engine.log' expects 1 to 2 arguments, but none are specified",
      "(3,20): TypeError: Argument count mismatch. Function 'Engine.log' expects 1 to 2 arguments, but 3 are specified",
      "(4,1): TypeError: Argument count mismatch. Function 'adopt' expects 1 argument, but none are specified",
      "(5,1): TypeError: Argument count mismatch. Function 'pair' expects 2 arguments, but only 1 is specified",
      "(6,12): TypeError: Argument count mismatch. Function 'pair' expects 2 arguments, but 3 are specified",
      "(7,13): TypeError: Argument count mismatch. Function 'Engine.ping' expects 0 arguments, but 1 is specified",
      "(8,15): TypeError: Argument count mismatch. Function 'spawn' expects 1 to 2 arguments, but 4 are specified"}},
    {"values of the wrong type: argument, annotated local, assignment, return",
     "local h: Hero = spawn('x')\nh:jump('high')\nlocal s: string = 5\nh.speed = 'fast'\n"
     "local function f(): number\n\treturn 'x'\nend\nlocal n: number = 1\nn = true\nadopt(h :: Body)\nlocal p: Point = Origin\np.x = 'left'\n",
     {"(3,8): TypeError: Expected this to be 'number', but got 'string'",
      "(4,1): TypeError: Expected this to be 'string', but got 'number'",
      "(5,11): TypeError: Expected this to be 'number', but got 'string'",
      "(7,2): TypeError: Expected this to be 'number', but got 'string'",
      "(10,5): TypeError: Expected this to be 'number', but got 'boolean'",
      "(11,7): TypeError: Expected this to be 'Hero', but got 'Body'",
      "(13,7): TypeError: Expected this to be 'number', but got 'string'"}},
    {"a member missing on a declared table of functions, printed as Luau prints it", "Engine.nope()\n",
     {"(2,1): TypeError: Key 'nope' not found in table '{ log: (string, number?) -> (), ping: () -> (), time: number }'"}},
    {"arguments of the script's own annotated functions",
     "local function scale(v: number, by: number?): number return v end\nscale('x')\nlocal f = function(s: string) end\nf(1)\n"
     "local n: string = scale(1)\n",
     {"(3,7): TypeError: Expected this to be 'number', but got 'string'",
      "(5,3): TypeError: Expected this to be 'string', but got 'number'",
      "(6,1): TypeError: Expected this to be 'string', but got 'number'"}},
    {"argument counts of the script's own functions, through a table field or a local",
     "local M = {}\nfunction M.g(a: number, b: string?) end\nM.g()\nM.g(1, 'x', 3)\n"
     "local function scale(v: number, by: number?): number return v end\nscale()\nscale(1, 2, 3, 4)\n"
     "local function none() end\nnone(1)\nlocal log = Engine.log\nlog()\n",
     {"(4,1): TypeError: Argument count mismatch. Function 'M.g' expects 1 to 2 arguments, but none are specified",
      "(5,13): TypeError: Argument count mismatch. Function 'M.g' expects 1 to 2 arguments, but 3 are specified",
      "(7,1): TypeError: Argument count mismatch. Function 'scale' expects 1 to 2 arguments, but none are specified",
      "(8,13): TypeError: Argument count mismatch. Function 'scale' expects 1 to 2 arguments, but 4 are specified",
      "(10,6): TypeError: Argument count mismatch. Function 'none' expects 0 arguments, but 1 is specified",
      "(12,1): TypeError: Argument count mismatch. Function 'log' expects 1 to 2 arguments, but none are specified"}},
    {"a function where a plain value is expected: a call left out",
     "local function value(): number return 1 end\nlocal n: number = value\nlocal function name(id: number): string return '' end\n"
     "local h: Hero = spawn('x')\nh.speed = value\npair(1, value)\nlocal s: string = Engine.ping\n",
     {"(3,1): TypeError: Expected this to be 'number', but got '() -> number'",
      "(6,11): TypeError: Expected this to be 'number', but got '() -> number'",
      "(7,9): TypeError: Expected this to be 'number', but got '() -> number'",
      "(8,1): TypeError: Expected this to be 'string', but got '() -> ()'"}},
    {"a string singleton outside its union",
     "local mode: 'a' | 'b' = 'c'\nlocal function pick(m: \"x\" | \"y\") end\npick('z')\nlocal m: 'on' | 'off' = 'on'\nm = 'dim'\n",
     {"(2,1): TypeError: Expected this to be '\"a\" | \"b\"', but got '\"c\"'; none of the union options are compatible",
      "(4,6): TypeError: Expected this to be '\"x\" | \"y\"', but got '\"z\"'; none of the union options are compatible",
      "(6,5): TypeError: Expected this to be '\"off\" | \"on\"', but got '\"dim\"'; none of the union options are compatible"}},
    {"a union alias of the declaration files, at a local, an assignment and an argument",
     "local layer: LayerName = \"sky\"\nlayer = 'sea'\nset_layer('top')\nlocal ok: LayerName = 'ui'\nset_layer('world')\n"
     "type Mine = LayerName\nlocal m: Mine = 'x'\n",
     {"(2,1): TypeError: Expected this to be '\"background\" | \"ui\" | \"world\"', but got '\"sky\"'; none of the union "
      "options are compatible",
      "(3,9): TypeError: Expected this to be '\"background\" | \"ui\" | \"world\"', but got '\"sea\"'; none of the union "
      "options are compatible",
      "(4,11): TypeError: Expected this to be '\"background\" | \"ui\" | \"world\"', but got '\"top\"'; none of the union "
      "options are compatible",
      "(8,1): TypeError: Expected this to be '\"background\" | \"ui\" | \"world\"', but got '\"x\"'; none of the union "
      "options are compatible"}},
    {"an optional result where the plain type is expected",
     "local function maybe(): number? return nil end\nlocal q: number = maybe()\nlocal function need(n: number) end\nneed(maybe())\n"
     "type T = { x: number? }\nlocal t: T = { x = 1 }\nlocal k: number = t.x\npair(1, maybe())\n",
     {"(3,1): TypeError: Expected this to be 'number', but got 'number?'",
      "(5,6): TypeError: Expected this to be 'number', but got 'number?'",
      "(8,1): TypeError: Expected this to be 'number', but got 'number?'",
      "(9,9): TypeError: Expected this to be 'number', but got 'number?'"}},
    {"method calls count the receiver and name the function by it",
     "local S = {}\nfunction S.play(self, name: string, speed: number?) end\nfunction S:stop(fade: number) end\nlocal s = S\n"
     "s:play()\ns:play('run', 1, 2)\nS:stop()\nS:stop(1, 2)\nlocal h: Hero = spawn('x')\nh:jump()\nh:jump(1, 2, 3)\n"
     "h.pal:free(1)\n",
     {"(6,1): TypeError: Argument count mismatch. Function 's.play' expects 2 to 3 arguments, but only 1 is specified",
      "(7,18): TypeError: Argument count mismatch. Function 's.play' expects 2 to 3 arguments, but 4 are specified",
      "(8,1): TypeError: Argument count mismatch. Function 'S.stop' expects 2 arguments, but only 1 is specified",
      "(9,11): TypeError: Argument count mismatch. Function 'S.stop' expects 2 arguments, but 3 are specified",
      "(11,1): TypeError: Argument count mismatch. Function 'h.jump' expects 2 to 3 arguments, but only 1 is specified",
      "(12,14): TypeError: Argument count mismatch. Function 'h.jump' expects 2 to 3 arguments, but 4 are specified",
      "(13,12): TypeError: Argument count mismatch. Function 'h.pal.free' expects 1 argument, but 2 are specified"}},
    {"a local written again keeps the type of its first value",
     "local count = 0\ncount = 'many'\nlocal name = 'a'\nname = 5\nlocal on = false\nif on then on = 1 end\n"
     "local function f(): string return '' end\ncount = f()\n",
     {"(3,9): TypeError: Expected this to be 'number', but got 'string'",
      "(5,8): TypeError: Expected this to be 'string', but got 'number'",
      "(7,17): TypeError: Expected this to be 'boolean', but got 'number'",
      "(9,9): TypeError: Expected this to be 'number', but got 'string'"}},
    {"a union alias is judged as the union it names and spelled out",
     "type LayerName = \"background\" | \"ui\" | \"world\"\nlocal layer: LayerName = \"sky\"\nlayer = 'sea'\n"
     "local function put(l: LayerName) end\nput('top')\ntype Front = LayerName\nlocal f: Front = 'x'\n",
     {"(3,1): TypeError: Expected this to be '\"background\" | \"ui\" | \"world\"', but got '\"sky\"'; none of the union "
      "options are compatible",
      "(4,9): TypeError: Expected this to be '\"background\" | \"ui\" | \"world\"', but got '\"sea\"'; none of the union "
      "options are compatible",
      "(6,5): TypeError: Expected this to be '\"background\" | \"ui\" | \"world\"', but got '\"top\"'; none of the union "
      "options are compatible",
      "(8,1): TypeError: Expected this to be '\"background\" | \"ui\" | \"world\"', but got '\"x\"'; none of the union "
      "options are compatible"}},
    {"a same-name mismatch names both modules", "type Hero = { speed: number }\nlocal mine: Hero = { speed = 1 }\nadopt(mine)\n",
     {"(4,7): TypeError: Expected this to be 'Hero' from '@tavric', but got 'Hero' from 'scripts/hero.luau'"}},
};

// Whole lists are compared, so a finding that is missing, extra, out of order or one column off
// fails its row. EXPECT lets the loop go on, and one run shows all the rows that differ.
TEST(LuauStrictChecker, EachKindGivesItsExactLine) {
  for (const Case& c : kFindings) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(c.script), c.expected);
  }
}

// Many rows sit close to one in kFindings and mark where the checker must hold back. pair(two())
// writes one argument for two parameters but gives no line, because a call in last place can yield
// several values; pair(1) is reported. x = 'now a string' :: any passes through its cast, while
// the bare count = 'many' is a mismatch. M.h(M, 1) hands over by dot the receiver that a colon
// would add. After f is assigned a second function, f(1, 2) passes although the first took one
// argument.
const std::vector<Case> kCorrect = {
    {"a method and a field inherited from a parent", "local h: Hero = spawn('x')\nh:free()\nprint(h.name, h:find('a'))\n", {}},
    {"an optional argument left out or given", "local h = spawn('x')\nh:jump(1)\nh:jump(1, 2)\nEngine.log('a')\n", {}},
    {"any passed anywhere", "local a: any = 1\nlocal h: Hero = a\nh:jump(a, a)\nspawn(a, a)\npair(a, a)\nadopt(a)\nh.speed = a\n", {}},
    {"a variadic tail takes any number", "emit('e')\nemit('e', 1, 2, 3)\n", {}},
    {"a call spread into the arguments is not counted", "local function two(): (number, number) return 1, 2 end\npair(two())\n", {}},
    {"a table grown field by field", "local t = {}\nt.x = 1\nt.y = t.x + 1\nprint(t.z)\n", {}},
    {"a :: cast", "local h: Hero = spawn('x')\nlocal anything = (h :: any):whatever()\nlocal b = (nil :: any) :: Body\nprint(b.name)\n", {}},
    {"a generic function", "local function id<T>(x: T): T return x end\nlocal q = id(3)\nlocal r: string = id('s')\n", {}},
    {"string methods", "local s = 'abc'\nlocal u = s:upper()\nlocal l = string.len(s)\nprint(u, l, s:rep(2))\n", {}},
    {"vector arithmetic", "local v = vector.create(1, 2, 3) + vector.create(1, 1, 1)\nprint(v.x * 2)\n", {}},
    {"setmetatable objects",
     "local M = {}\nM.__index = M\nfunction M.new() return setmetatable({ hp = 1 }, M) end\nfunction M:hit() self.hp -= 1 end\n"
     "local o = M.new()\no:hit()\nprint(o.hp, o.anything)\n",
     {}},
    {"a class with __call or an indexer may be called", "local c: Caller = nil :: any\nc()\nlocal b: Bag = nil :: any\nb()\n", {}},
    {"a class with an indexer takes any key", "local b: Bag = nil :: any\nprint(b.apples)\nb.pears = 2\n", {}},
    {"writes of declared members with the right types", "local h = spawn('x')\nh.flip_h = true\nh.speed = 3\nh.name = 'n'\nadopt(h)\n", {}},
    {"writes of declared table fields with the right types", "local p: Point = Origin\np.x = 3\np.y = p.x + 1\n", {}},
    {"a local that is reassigned keeps no inferred type", "local x = 1\nx = 'now a string' :: any\nprint(x)\n", {}},
    {"optional and union types are not judged",
     "local h: Hero? = nil\nif h then h:jump(1) end\nlocal u: number | string = 1\nprint(u)\n", {}},
    {"a global the script assigns is its own", "Engine = {} :: any\nEngine.nope()\n", {}},
    {"a generic or inner alias shadows a declared name",
     "local function f<Hero>(h: Hero) print(h.anything) end\ndo\n\ttype Point = { z: number }\n\tlocal p: Point = { z = 1 }\n\tprint(p.z)\nend\n",
     {}},
    {"aliases that name each other end in any", "type A = B\ntype B = A\nlocal a: A = nil :: any\nprint(a.x)\n", {}},
    {"the script's own functions called as their annotations allow",
     "local M = {}\nfunction M.g(a: number, b: string?) end\nM.g(1)\nM.g(1, 'x')\nfunction M:h(a: number) end\nM:h(1)\nM.h(M, 1)\n"
     "local function v(a: number, ...) end\nv(1, 2, 3)\nlocal function un(a, b) end\nun(1)\n"
     "local function gen<T>(x: T) end\nlocal t = { go = function(a: number) end }\nt.go(1)\n", {}},
    {"a function reassigned keeps no count",
     "local f = function(a: number) end\nf = function(a: number, b: number) end\nf(1, 2)\nlocal M = {}\n"
     "M.k = function(a: number) end\nM.k = function(a: number, b: number) end\nM.k(1, 2)\nlocal rec\nrec = function(a: number) end\nrec()\n",
     {}},
    {"functions where functions are expected, and calls where values are",
     "local function value(): number return 1 end\nlocal cb: () -> number = value\nlocal n: number = value()\n"
     "local a: any = value\nlocal s: string = tostring(value)\nlocal function two(): (number, number) return 1, 2 end\npair(two())\n", {}},
    {"singletons inside their union, and values the checker cannot see",
     "local mode: 'a' | 'b' = 'a'\nmode = 'b'\nlocal function pick(m: 'x' | 'y') end\npick('x')\nlocal e: 'a' | 'b' = 'c' :: any\n"
     "type Mode = 'p' | 'q'\nlocal p: Mode = 'p'\n", {}},
    {"method calls with the counts their functions take",
     "local S = {}\nfunction S.play(self, name: string, speed: number?) end\nfunction S:stop(fade: number) end\n"
     "function S.any(self, ...) end\nfunction S.loose(self, a, b) end\nlocal s = S\ns:play('run')\ns:play('run', 2)\n"
     "S:stop(1)\ns:any(1, 2, 3)\ns:loose()\nlocal function two(): (string, number) return 'a', 1 end\ns:play(two())\n"
     "local h = spawn('x')\nh:jump(1)\nh:jump(1, 2)\nh:free()\nh:find('a')\n"
     "local M = setmetatable({}, { __index = S })\nM:play()\nlocal t: { go: (self: any) -> () } = nil :: any\nt:go(1)\n", {}},
    {"a local written again with values of its type, any or nil",
     "local count = 0\ncount = count + 1\ncount = nil :: any\nlocal name = 'a'\nname = 'b' .. name\nlocal x = 1\nx = nil\n"
     "local h = spawn('x')\nh = spawn('y')\nlocal m = nil\nm = 1\nm = 'two'\n", {}},
    {"union aliases given one of their options, or a value the checker cannot see",
     "type LayerName = 'background' | 'ui'\nlocal l: LayerName = 'ui'\nl = 'background'\nlocal function put(n: LayerName) end\n"
     "put('ui')\nput(l)\nlocal s: string = 'x'\nlocal k: LayerName = s :: any\n"
     "do\n\ttype Inner = 'a' | 'b'\n\tlocal i: Inner = 'a'\nend\ntype G<T> = T | 'z'\nlocal g: G<string> = 'q'\n", {}},
    {"the builtin libraries are not judged", "print(math.floor(1.5), string.format('%d', 1), table.concat({}))\n", {}},
};

// The counterpart of EachKindGivesItsExactLine: that test catches a check that stops reporting,
// this one a check that reports too much.
TEST(LuauStrictChecker, CorrectScriptsGiveNoLine) {
  for (const Case& c : kCorrect) {
    SCOPED_TRACE(c.name);
    // expected is empty in each row here. Comparing with it, rather than testing for emptiness,
    // makes gtest print the unwanted lines on failure.
    EXPECT_EQ(check(c.script), c.expected);
  }
}

// Calls check_script directly, because check would put the strict marker in front of the script.
TEST(LuauStrictChecker, NonStrictScriptsGetNoTypeLines) {
  Environment env;
  Finding f;
  // ASSERT ends the test if the declarations do not load. Without them Hero, spawn and pair would
  // be unknown, and the results below would not depend on the mode alone.
  ASSERT_TRUE(env.load_definitions(kDefs, &f));
  // No mode comment at all. In strict mode h:nope() is a missing key and pair(1) is one argument
  // short, and kFindings expects a line for each.
  EXPECT_TRUE(check_script("local h: Hero = spawn('x')\nh:nope()\npair(1)\n", env).empty());
  // An explicit nonstrict marker has the same effect: the write to alive, which Hero inherits as
  // read-only, is a finding only in strict mode.
  EXPECT_TRUE(check_script("--!nonstrict\nlocal h: Hero = spawn('x')\nh.alive = false\n", env).empty());
}

// The script is the one in the last row of kFindings, which gives one line there. That message
// tells the two Hero types apart by their modules, '@tavric' for the declarations and the script's
// own name for the other. With an empty name there is nothing to print for the script's side, and
// the whole finding must be absent.
TEST(LuauStrictChecker, WithoutAModuleNameTheSameNameMismatchIsLeftOut) {
  // The empty string has to be passed explicitly, since leaving the argument out selects the
  // default name of check and brings the line back.
  EXPECT_TRUE(check("type Hero = { speed: number }\nlocal mine: Hero = { speed = 1 }\nadopt(mine)\n", "").empty());
}

}  // namespace
}  // namespace game::luau
