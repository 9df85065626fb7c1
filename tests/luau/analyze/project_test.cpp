// Types across required modules: how a literal require names its module,
// what a module's return and exported types carry into the scripts that
// require it, and the cases that must give `any` and no line.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "luau/analyze/environment.h"
#include "luau/analyze/project.h"

namespace game::luau {
namespace {

// Tests how a require name becomes a file path, and then how types travel along those paths
// between modules. The later tests keep their sources in a map and hand Project a reader over it,
// so no disk is involved; check_all wires up the environment, the project and the reader, checks
// the files in the order given and returns the findings by path. That order matters, because
// checking a script also brings in the modules it requires. The expected results are either exact
// findings, or silence where a module's type must fall back to any.
TEST(LuauModulePath, ARequireNamesAFileUnderTheScriptsFolder) {
  struct Case {
    const char* from;
    const char* name;
    const char* path;  // empty: refused
  };
  // The part of the requiring path up to its scripts folder is kept, and the name is appended with
  // .luau: "/abs/p/scripts/a.luau" with "@nodes/player" gives "/abs/p/scripts/nodes/player.luau".
  // The folder must be a whole path component, so myscripts does not count. A leading @ changes
  // nothing for the folders accepted here, but @ui, a bare @domain and an empty folder name are
  // refused, as are relative steps, absolute names, empty names and names that already carry the
  // extension.
  const Case cases[] = {
      {"proj/scripts/app/a.luau", "@domain/Score", "proj/scripts/domain/Score.luau"},
      {"proj/scripts/app/a.luau", "domain/Score", "proj/scripts/domain/Score.luau"},
      {"/abs/p/scripts/a.luau", "@nodes/player", "/abs/p/scripts/nodes/player.luau"},
      {"scripts/a.luau", "util", "scripts/util.luau"},
      {"proj/scripts/a.luau", "@app/sub/x", "proj/scripts/app/sub/x.luau"},
      {"proj/scripts/a.luau", "@ui/Menu", ""},
      {"proj/scripts/a.luau", "@domain", ""},
      {"proj/scripts/a.luau", "@/x", ""},
      {"proj/scripts/a.luau", "./util", ""},
      {"proj/scripts/a.luau", "../util", ""},
      {"proj/scripts/a.luau", "a/../b", ""},
      {"proj/scripts/a.luau", "util.luau", ""},
      {"proj/scripts/a.luau", "/abs/x", ""},
      {"proj/scripts/a.luau", "", ""},
      {"proj/other/a.luau", "util", ""},
      {"proj/myscripts/a.luau", "util", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(module_path(c.from, c.name), c.path) << c.from << " " << c.name;
}

// The method takes any arguments and returns anything, so a finding on a jump call in these tests
// can only be about its receiver. The function use_player gives a place where a declared Player is
// demanded from outside the module.
const char* kDefs = R"(declare class Player
	function jump(self, ...: any): ...any
end
declare function use_player(p: Player): ()
)";

// An in-memory project: sources by path, and how often each path was asked for. A path that is
// missing from text is counted too.
struct Files {
  std::map<std::string, std::string> text;
  std::map<std::string, int> reads;
};

// Only paths with findings get an entry in the result. Callers look up silent files with
// operator[], which adds an empty list, so the returned map must not be made const.
std::map<std::string, std::vector<std::string>> check_all(Files& files, const std::vector<std::string>& order) {
  Environment env;
  Finding f;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
  // function that returns a map.
  EXPECT_TRUE(env.load_definitions(kDefs, &f)) << f.message;
  // The reader holds files by reference, so the caller sees the read counts afterwards; files has
  // to outlive project.
  Project project(env, [&files](const std::string& path, std::string& text, std::string& reason) {
    ++files.reads[path];
    auto it = files.text.find(path);
    if (it == files.text.end()) {
      reason = "No such file or directory";
      return false;
    }
    text = it->second;
    return true;
  });
  std::map<std::string, std::vector<std::string>> out;
  for (const std::string& path : order) {
    std::vector<Finding> findings;
    std::string reason;
    // Must hold even for a script that requires a missing module: only the file named here has to
    // be readable.
    EXPECT_TRUE(project.check(path, findings, reason)) << path << ": " << reason;
    for (const Finding& x : findings)
      out[path].push_back("(" + std::to_string(x.line) + "," + std::to_string(x.col) + "): " + x.kind + ": " + x.message);
  }
  return out;
}

// Offers one of each thing that can cross a require: an exported type, a function with plain
// types, a function with an optional result, and a field assigned after the table was made.
const char* kScore = R"(--!strict
--@layer domain
local Score = {}
export type Entry = { points: number, name: string }
function Score.add(total: number, points: number): number
	return total + points
end
function Score.best(entries: { Entry }): Entry?
	return entries[1]
end
Score.LIMIT = 10
return Score
)";

// The three scripts use the same module differently: wrong argument and unknown key in a, untested
// optional and wrong field type in b, optional passed on in c. In a, the unknown key on an Entry
// gives a line while Score.anything on the module table gives none.
TEST(LuauModules, AModuleTypeReachesEveryScriptThatRequiresIt) {
  Files files;
  files.text["proj/scripts/domain/Score.luau"] = kScore;
  files.text["proj/scripts/app/a.luau"] =
      "--!strict\nlocal Score = require(\"@domain/Score\")\nlocal n = Score.add(1, \"two\")\n"
      "local e: Score.Entry = { points = 1, name = \"x\" }\nprint(e.nope, n + Score.LIMIT)\nprint(Score.anything)\n";
  files.text["proj/scripts/app/b.luau"] =
      "--!strict\nlocal Score = require(\"domain/Score\")\nlocal best = Score.best({})\nprint(best.name)\n"
      "local limit: string = Score.LIMIT\n";
  // Only the first two uses are wrong. Testing b before passing it, and storing the result in an
  // optional local, must stay silent.
  files.text["proj/scripts/app/c.luau"] =
      "--!strict\nlocal Score = require(\"@domain/Score\")\nlocal function show(e: Score.Entry) end\n"
      "show(Score.best({}))\nlocal e: Score.Entry = Score.best({})\nlocal b = Score.best({})\nif b then show(b) end\n"
      "local maybe: Score.Entry? = Score.best({})\n";
  // The module is listed last, after the scripts have already pulled it in, so the read counts
  // below show that checking it directly uses the earlier work.
  auto out = check_all(files, {"proj/scripts/app/a.luau", "proj/scripts/app/b.luau", "proj/scripts/app/c.luau",
                               "proj/scripts/domain/Score.luau"});
  EXPECT_EQ(out["proj/scripts/app/a.luau"],
            (std::vector<std::string>{"(3,24): TypeError: Expected this to be 'number', but got 'string'",
                                      "(5,7): TypeError: Key 'nope' not found in table 'Entry'"}));
  EXPECT_EQ(out["proj/scripts/app/b.luau"],
            (std::vector<std::string>{"(4,7): TypeError: Value of type 'Entry?' could be nil",
                                      "(5,1): TypeError: Expected this to be 'string', but got 'number'"}));
  // an optional result where the module's table type is expected, at the argument
  EXPECT_EQ(out["proj/scripts/app/c.luau"],
            (std::vector<std::string>{"(4,6): TypeError: Expected this to be 'Entry', but got 'Entry?'",
                                      "(5,1): TypeError: Expected this to be 'Entry', but got 'Entry?'"}));
  EXPECT_TRUE(out["proj/scripts/domain/Score.luau"].empty());
  // each file is read (and checked) once, however many scripts require it
  for (const auto& [path, n] : files.reads) EXPECT_EQ(n, 1) << path;
}

// Most calls here pass a string to a parameter declared as number, so following a require that
// should not be followed would show up as a mismatch line.
TEST(LuauModules, WhatCannotBeFollowedIsAnyAndGivesNoLine) {
  Files files;
  files.text["proj/scripts/c1.luau"] = "--!strict\nlocal C2 = require(\"c2\")\nC2.go(1, 2, 3)\nreturn { go = function(x: number) end }\n";
  files.text["proj/scripts/c2.luau"] = "--!strict\nlocal C1 = require(\"c1\")\nC1.go(\"x\")\nreturn { go = function(x: number) end }\n";
  // Four requires that lead nowhere: a refused folder, a file that does not exist, a name held in
  // a variable and a relative path. The last two would reach c1 if they were resolved.
  files.text["proj/scripts/a.luau"] =
      "--!strict\nlocal A = require(\"@ui/Menu\")\nA.anything(1)\nlocal B = require(\"missing/Thing\")\nprint(B.x.y)\n"
      "local name = \"c1\"\nlocal C = require(name)\nC.go(\"x\")\nlocal D = require(\"./c1\")\nD.go(\"x\")\n";
  // This module has a well-typed return, but its nocheck comment means the requiring script must
  // see any.
  files.text["proj/scripts/nocheck.luau"] = "--!nocheck\nreturn { go = function(x: number) end }\n";
  files.text["proj/scripts/b.luau"] = "--!strict\nlocal N = require(\"nocheck\")\nN.go(\"x\")\n";
  // Neither a nor b leads to c1 or c2, so c1 is the first of the cycle to be checked and c2 is
  // reached from inside it.
  auto out = check_all(files, {"proj/scripts/a.luau", "proj/scripts/b.luau", "proj/scripts/c1.luau", "proj/scripts/c2.luau"});
  // the first of a cycle sees the second's type; the second sees `any` for the first
  EXPECT_EQ(out["proj/scripts/c1.luau"], std::vector<std::string>{});
  EXPECT_EQ(out["proj/scripts/c2.luau"], std::vector<std::string>{});
  EXPECT_EQ(out["proj/scripts/a.luau"], std::vector<std::string>{});
  EXPECT_EQ(out["proj/scripts/b.luau"], std::vector<std::string>{});
}

// Checked without the declaration, the string passed to go would be a mismatch. Declaring require
// as any switches the module lookup off for the script. The test builds its own Project because
// check_all loads only the shared definitions.
TEST(LuauModules, ADeclaredAnyRequireGivesAny) {
  Files files;
  files.text["proj/scripts/m.luau"] = "--!strict\nreturn { go = function(x: number) end }\n";
  files.text["proj/scripts/a.luau"] = "--!strict\nlocal M = require(\"m\")\nM.go(\"x\")\n";
  Environment env;
  Finding f;
  ASSERT_TRUE(env.load_definitions("declare require: any\n", &f));
  Project project(env, [&files](const std::string& path, std::string& text, std::string&) {
    auto it = files.text.find(path);
    if (it == files.text.end()) return false;
    text = it->second;
    return true;
  });
  std::vector<Finding> findings;
  std::string reason;
  ASSERT_TRUE(project.check("proj/scripts/a.luau", findings, reason));
  EXPECT_TRUE(findings.empty());
}

// A `--@layer nodes` module whose methods take `self: Player` while its own
// local table is also `Player`: the table is no Player, inside the module
// and in the scripts that require it.
TEST(LuauModules, TheModuleTableIsNotTheDeclaredClassOfItsName) {
  Files files;
  files.text["proj/scripts/nodes/player.luau"] =
      "--!strict\n--@layer nodes\nlocal Player = {}\nfunction Player.jump(self: Player, height: number)\nend\n"
      "function Player.Ready(self: Player)\n\tPlayer:jump(2)\n\tself:jump(3)\nend\nreturn Player\n";
  files.text["proj/scripts/nodes/coach.luau"] =
      "--!strict\nlocal P = require(\"@nodes/player\")\nuse_player(P)\n";
  // The casts through any make the return value a declared Player, so the script requiring this
  // module may pass it to use_player. It is the counterpart to coach, which passes the bare table.
  files.text["proj/scripts/nodes/fixed.luau"] =
      "--!strict\n--@layer nodes\nlocal Fixed = {}\nreturn ((Fixed :: any) :: Player)\n";
  files.text["proj/scripts/nodes/user.luau"] = "--!strict\nlocal F = require(\"@nodes/fixed\")\nuse_player(F)\n";
  auto out = check_all(files, {"proj/scripts/nodes/coach.luau", "proj/scripts/nodes/player.luau",
                               "proj/scripts/nodes/user.luau"});
  // Both types print as Player, so the message adds where each comes from: the declarations, shown
  // as @tavric, or the module's own path.
  const std::string line = "TypeError: Expected this to be 'Player' from '@tavric', but got 'Player' from "
                           "'proj/scripts/nodes/player.luau'";
  EXPECT_EQ(out["proj/scripts/nodes/player.luau"], std::vector<std::string>{"(7,2): " + line});
  EXPECT_EQ(out["proj/scripts/nodes/coach.luau"], std::vector<std::string>{"(3,12): " + line});
  EXPECT_EQ(out["proj/scripts/nodes/user.luau"], std::vector<std::string>{});
}

}  // namespace
}  // namespace game::luau
