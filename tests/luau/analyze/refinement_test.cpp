// Values that may be nil in strict scripts: the line where one is used
// untested, and every refinement form that must keep correct code silent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "luau/analyze/checker.h"
#include "luau/analyze/environment.h"

namespace game::luau {
namespace {

// Checks which uses of a possibly nil value give a finding in strict scripts, and which must stay
// silent. The check helper puts the strict comment before a script, loads these declarations into
// a new Environment and returns the findings as strings. Two tables feed it: one whose rows each
// list findings, and one whose rows all expect none, so a change to the checker has to satisfy
// both sides. A last test runs a script without the strict comment and expects no nil findings.
const char* kDefs = R"(declare class Body
	name: string
	label: string?
	on_hit: (() -> ())?
	function free(self): ()
end
declare class Hero extends Body
	speed: number
	function jump(self, height: number): boolean
	function target(self): Body?
end
declare Engine: {
	find: (id: string) -> Hero?,
	version: () -> { version: string?, build: number },
	hit: () -> { point: { x: number, y: number }, distance: number }?,
	log: (msg: string) -> (),
}
declare function boost(amount: number): number
declare function later(f: () -> ()): ()
)";

// Shared by both tables, so the silent rows carry an empty list and go through the same comparison
// as the others.
struct Case {
  const char* name;
  const char* script;  // "--!strict\n" goes before it
  std::vector<std::string> expected;
};

std::vector<std::string> check(const std::string& script) {
  Environment env;
  Finding f;
  // A failed load is reported but does not stop the function, as ASSERT cannot be used where a
  // vector is returned. Findings that follow such a failure are mostly noise, since the declared
  // names are then missing.
  EXPECT_TRUE(env.load_definitions(kDefs, &f)) << f.line << ":" << f.message;
  std::vector<std::string> out;
  // The third argument is the path the script is checked under.
  for (const Finding& x : check_script("--!strict\n" + script, env, "scripts/t.luau"))
    out.push_back("(" + std::to_string(x.line) + "," + std::to_string(x.col) + "): " + x.kind + ": " + x.message);
  return out;
}

// Two kinds of message are kept apart. Reading a field of, calling or indexing an optional gives
// "could be nil" at the start of that expression; using it in arithmetic, as an argument or as the
// value of a typed local gives a type mismatch. The mismatch points at the operand or argument,
// but for a local at the statement itself, as boost(n) at column 7 and local m at column 1 show.
// The rows on branches and guards check that a refinement ends where its test stops holding: after
// a joined if and else, or after a guard whose body runs on.
const std::vector<Case> kNilLines = {
    {"a field of an optional result", "local h = Engine.find('a')\nprint(h.speed)\nprint(Engine.find('b').name)\n",
     {"(3,7): TypeError: Value of type 'Hero?' could be nil", "(4,7): TypeError: Value of type 'Hero?' could be nil"}},
    {"a method call on an optional local", "local h: Hero? = Engine.find('a')\nh:jump(1)\n",
     {"(3,1): TypeError: Value of type 'Hero?' could be nil"}},
    {"an optional field used with a method", "local v = Engine.version()\nprint(v.version:upper())\n",
     {"(3,7): TypeError: Value of type 'string?' could be nil"}},
    {"an optional table result, printed whole", "local r = Engine.hit()\nprint(r.distance)\n",
     {"(3,7): TypeError: Value of type '{ distance: number, point: { x: number, y: number } }?' could be nil"}},
    {"calling an optional function", "local h: Hero = nil :: any\nh.on_hit()\n",
     {"(3,1): TypeError: Value of type '(() -> ())?' could be nil"}},
    {"an optional argument used in arithmetic is a type mismatch",
     "local function f(a: number?): number\n\treturn a + 1\nend\nlocal function g(b: number?)\n\tprint(2 * b)\nend\n",
     {"(3,9): TypeError: Expected this to be 'number', but got 'number?'",
      "(6,12): TypeError: Expected this to be 'number', but got 'number?'"}},
    {"an optional value where a plain one is expected", "local n: number? = nil\nboost(n)\nlocal m: number = n\n",
     {"(3,7): TypeError: Expected this to be 'number', but got 'number?'",
      "(4,1): TypeError: Expected this to be 'number', but got 'number?'"}},
    {"a closure sees the local's own type", "local h = Engine.find('a')\nlater(function()\n\th:jump(1)\nend)\n",
     {"(4,2): TypeError: Value of type 'Hero?' could be nil"}},
    {"after both branches of a test the value may be nil again",
     "local h = Engine.find('a')\nif h then\n\th:jump(1)\nelse\n\tprint('none')\nend\nh:jump(2)\n",
     {"(8,1): TypeError: Value of type 'Hero?' could be nil"}},
    {"a guard inside a branch ends with that branch",
     "local function f(a: Hero?, c: boolean)\n\tif c then\n\t\tif not a then return end\n\t\ta:jump(1)\n\tend\n\ta:jump(2)\nend\n",
     {"(7,2): TypeError: Value of type 'Hero?' could be nil"}},
    {"where the value equals nil it keeps its declared type",
     "local hero = Engine.find('a')\nif hero ~= nil then\n\tprint(hero.name)\nelse\n\tprint(hero.name)\nend\n"
     "local tex: Body? = Engine.find('b')\nif tex == nil then\n\ttex:free()\nend\nlocal s = hero == nil and hero.speed\n"
     "if nil == tex then print(tex.label) end\n",
     {"(6,8): TypeError: Value of type 'Hero?' could be nil", "(10,2): TypeError: Value of type 'Body?' could be nil",
      "(12,27): TypeError: Value of type 'Hero?' could be nil", "(13,26): TypeError: Value of type 'Body?' could be nil"}},
    {"a guard that does not leave refines nothing after it", "local h = Engine.find('a')\nif not h then\n\tprint('none')\nend\nh:jump(1)\n",
     {"(6,1): TypeError: Value of type 'Hero?' could be nil"}},
};

// Each row must give its findings and no others, so a silent use in the same script is checked
// too.
TEST(LuauNilChecks, AnUntestedOptionalGivesItsLine) {
  for (const Case& c : kNilLines) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(c.script), c.expected);
  }
}

// Two sorts of silence are mixed here. In most rows a test, guard, cast or default really removes
// the nil. In others the checker declines to judge: locals written inside a closure or a loop, a
// use after a loop that tested the value, a closure made inside a tested branch. Note the pair
// with the table above: the else of "if h then" is silent, while the else of "if hero ~= nil then"
// still gives a line. Guards may leave by return, error, break or continue.
const std::vector<Case> kRefined = {
    {"if x then", "local h = Engine.find('a')\nif h then h:jump(1) end\n", {}},
    {"elseif chain", "local a = Engine.find('a')\nlocal b = Engine.find('b')\n"
     "if a then a:jump(1) elseif b then b:jump(2) else print('none') end\n"
     "if not a then print('x') elseif a.speed > 1 then a:jump(3) end\n", {}},
    {"x ~= nil", "local h = Engine.find('a')\nif h ~= nil then print(h.speed) end\nif nil ~= h then print(h.speed) end\n", {}},
    {"x == nil with its else", "local h = Engine.find('a')\nif h == nil then print('no') else print(h.speed) end\n", {}},
    {"not x then return", "local function f()\n\tlocal h = Engine.find('a')\n\tif not h then return end\n\th:jump(1)\nend\n", {}},
    {"x == nil then error", "local h = Engine.find('a')\nif h == nil then error('missing') end\nprint(h.speed)\n", {}},
    {"break and continue in a loop",
     "for i = 1, 3 do\n\tlocal h = Engine.find('a')\n\tif not h then continue end\n\th:jump(i)\nend\n"
     "while true do\n\tlocal h = Engine.find('b')\n\tif not h then break end\n\th:jump(1)\nend\n", {}},
    {"assert", "local h = Engine.find('a')\nassert(h)\nh:jump(1)\nlocal g = Engine.find('b')\nassert(g, 'no b')\nprint(g.name)\n", {}},
    {"x and x.y", "local h = Engine.find('a')\nlocal s = h and h.speed\nif h and h.speed > 1 then h:jump(1) end\n", {}},
    {"x or default", "local v = Engine.version()\nlocal text: string = v.version or 'dev'\nprint(text:upper())\n", {}},
    {"not x or ... then return", "local function f()\n\tlocal h = Engine.find('a')\n\tif not h or h.speed < 1 then return end\n\th:jump(1)\nend\n", {}},
    {"typeof and type", "local h = Engine.find('a')\nif typeof(h) == 'userdata' then h:jump(1) end\nlocal r = Engine.hit()\n"
     "if type(r) == 'table' then print(r.distance) end\nif typeof(h) ~= 'nil' then h:jump(2) end\n"
     "local function f()\n\tlocal q = Engine.hit()\n\tif type(q) ~= 'table' then return end\n\tprint(q.distance)\nend\n", {}},
    {"a :: cast", "local h = Engine.find('a');\n(h :: Hero):jump(1)\nprint((h :: any).speed)\n", {}},
    {"nested refinements", "local h = Engine.find('a')\nif h then\n\tlocal t = h:target()\n\tif t then print(t.name, h.speed) end\nend\n", {}},
    {"x = x or {} before use", "local opts: { n: number }? = nil\nopts = opts or { n = 1 }\nprint(opts.n)\n", {}},
    {"a loop that tests inside its body", "for i = 1, 3 do\n\tlocal h = Engine.find(tostring(i))\n\tif h then h:jump(i) end\nend\n", {}},
    {"a field path tested before use", "local v = Engine.version()\nif v.version then print(v.version:upper()) end\n", {}},
    {"an if-expression", "local h = Engine.find('a')\nlocal sp = if h then h.speed else 0\nprint(sp)\n", {}},
    {"an optional argument tested first", "local function f(a: number?): number\n\tif a then return a + 1 end\n\treturn 0\nend\n", {}},
    {"a local written inside a closure is not judged",
     "local h = Engine.find('a')\nlocal function reset() h = nil end\nif h then reset() h:jump(1) end\nh:jump(2)\n", {}},
    {"a local written in a loop is not judged", "local node: Body? = Engine.find('a')\nwhile node do\n\tprint(node.name)\n\tnode = nil\nend\n", {}},
    {"a closure does not guess at a refinement from outside",
     "local h = Engine.find('a')\nif h then later(function() h:jump(1) end) end\n", {}},
    {"where a test failed the value is nil: not guessed at",
     "local h = Engine.find('a')\nif h then\n\th:jump(1)\nelse\n\tprint(h.name)\nend\n", {}},
    {"an elseif chain of guards that leave",
     "local function f(a: Hero?)\n\tif a == nil then\n\t\treturn\n\telseif a.speed < 0 then\n\t\treturn\n\tend\n\ta:jump(1)\nend\n"
     "local function g(a: Hero?)\n\tif a then\n\t\tprint(a.speed)\n\telseif true then\n\t\terror('none')\n\telse\n\t\treturn\n\tend\n"
     "\ta:jump(1)\nend\n", {}},
    {"after a loop on a value it is not judged",
     "local h = Engine.find('a')\nwhile h == nil do\n\tprint('waiting')\nend\nh:jump(1)\nlocal g = Engine.find('b')\n"
     "repeat\n\tprint('waiting')\nuntil g\ng:jump(1)\n", {}},
    {"a value equal to nil and then given another, or tested again",
     "local h = Engine.find('a')\nif h == nil then\n\th = Engine.find('b')\n\tif h then h:jump(1) end\nend\n"
     "local g = Engine.find('c')\nif g == nil then\n\tif g then g:jump(1) end\n\treturn\nend\ng:jump(2)\n"
     "local k = Engine.find('d')\nif k ~= nil then return end\nprint(k)\n", {}},
    {"the else of a test that leaves", "local h = Engine.find('a')\nif h then\n\th:jump(1)\nelse\n\treturn\nend\nh:jump(2)\n", {}},
    {"optional parameters and members passed where they may be nil",
     "local function f(a: number?) return a end\nlocal n: number? = nil\nf(n)\nlocal h: Hero = nil :: any\nlocal l: string? = h.label\n", {}},
};

// A finding in this test is a false alarm on code the rows treat as correct or not decidable; the
// trace names the form that caused it.
TEST(LuauNilChecks, EveryRefinementFormKeepsCorrectCodeSilent) {
  for (const Case& c : kRefined) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(c.script), c.expected);
  }
}

// The script is the start of the first row of kNilLines, which gives a line when strict. It calls
// check_script directly because the check helper would add the strict comment. The declarations
// are still loaded, so the silence comes from the mode and not from unknown names.
TEST(LuauNilChecks, NonStrictScriptsGetNoNilLines) {
  Environment env;
  Finding f;
  ASSERT_TRUE(env.load_definitions(kDefs, &f));
  EXPECT_TRUE(check_script("local h = Engine.find('a')\nprint(h.speed)\n", env).empty());
}

}  // namespace
}  // namespace game::luau
