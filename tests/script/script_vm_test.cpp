// The VM: engine print / clock / randomseed, the script-class cache, global
// names, require and its module cache.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "script_host_fixture.h"

namespace script_test {
namespace {

// Starts from an empty project, so a test can load only the scripts it writes itself.
class ScriptVmTest : public ScriptHostTest {
 protected:
  void SetUp() override {
    ScriptHostTest::SetUp();
    use_temp_project();
  }
  // Returns an empty string when the source runs, the message without its 20-character prefix when
  // it raises, and "?" when it fails without a runtime error line. It clears the log first, so
  // check printed() or log counts from earlier runs before calling it.
  std::string error_of(const std::string& source) {
    log_.clear();
    if (run(source)) return "";
    for (const std::string& m : log_.messages()) {
      if (m.rfind("luau runtime error: ", 0) == 0) return m.substr(20);
    }
    return "?";
  }
};

// A second initialize() must succeed without replacing the state, because the bindings registered
// in SetUp() live in the first one.
TEST_F(ScriptVmTest, InitializeTwiceKeepsTheState) {
  lua_State* L = vm_.state();
  EXPECT_TRUE(vm_.initialize());
  EXPECT_EQ(vm_.state(), L);
}

TEST_F(ScriptVmTest, PrintJoinsWithTabs) {
  ASSERT_TRUE(run("print(); print(nil, true, 1.5)"));
  EXPECT_TRUE(log_.contains("[luau] "));
  // print() without arguments still logs a line holding only the prefix, which printed() turns
  // into an empty string.
  EXPECT_EQ(printed(), (std::vector<std::string>{"", "nil\ttrue\t1.5"}));
}

TEST_F(ScriptVmTest, RandomSeed) {
  // Cutting 0.5 down to a whole number would give it the sequence of seed 0, which the third
  // comparison rules out. 2147483648 is one above the largest 32-bit integer, while -2147483648 is
  // the smallest and must be accepted.
  ASSERT_TRUE(run(R"(
    local function first(seed) math.randomseed(seed); return math.random() end
    print(first(7) == first(7), first(0.5) == first(0.5), first(0.5) ~= first(0), first(2147483648) ~= first(0))
    math.randomseed(-2147483648)
    local a = os.clock(); local b = os.clock()
    print(a >= 0, b >= a, a < 60)
  )"));
  EXPECT_EQ(printed(), (std::vector<std::string>{"true\ttrue\ttrue\ttrue", "true\ttrue\ttrue"}));
  // NaN and both infinities are not finite, so each must raise instead of seeding with some
  // arbitrary value.
  for (const char* bad : {"0/0", "math.huge", "-math.huge"}) {
    EXPECT_NE(error_of(std::string("math.randomseed(") + bad + ")").find("math.randomseed: seed must be a finite number"),
              std::string::npos)
        << bad;
  }
}

// A whole seed within 32 bits seeds the library as it stands (the reference
// runner gives these first numbers for those seeds); any other finite seed
// seeds it with the mixed bits of the double.
TEST_F(ScriptVmTest, RandomSeedKeepsWholeSeedsAndMixesTheOthers) {
  // Takes one ordinary seed and both ends of the 32-bit range. Seventeen significant digits
  // identify a double exactly, so comparing text here is as strict as comparing the numbers.
  ASSERT_TRUE(run(R"(
    for _, seed in ipairs({7, 2147483647, -2147483648}) do math.randomseed(seed); print(string.format("%.17g", math.random())) end
  )"));
  EXPECT_EQ(printed(), (std::vector<std::string>{"0.87370859248613331", "0.68039527279607959", "0.0026627190102729648"}));
  // None of these is a whole number within 32 bits: two have fractions, two lie one step outside
  // either limit, and one is far too large.
  for (const double seed : {0.5, 2147483648.0, -2147483649.0, 1e300, -0.25}) {
    uint64_t h = 0;
    // Copies the bits of the double, not its value. For 0.5 they are 0x3FE0000000000000, and the
    // first shift and xor give 0x3FE000001FF00000, which brings the high bits into the empty low
    // half.
    std::memcpy(&h, &seed, sizeof h);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    // Folds the two halves into 32 bits. The result is a whole seed in range, so the host uses it
    // unchanged when the script below passes it in.
    const auto mixed = static_cast<int32_t>(static_cast<uint32_t>(h >> 32) ^ static_cast<uint32_t>(h));
    char script[256];
    // Seeds once with the double and once with the mix computed here. Equal first numbers show
    // that the host does the same mixing, so a change to its steps must be repeated above.
    std::snprintf(script, sizeof script,
                  "math.randomseed(%.17g); local a = math.random(); math.randomseed(%d); print(a == math.random())",
                  seed, static_cast<int>(mixed));
    ASSERT_TRUE(run(script)) << seed;
    EXPECT_EQ(printed().back(), "true") << seed;
  }
}

TEST_F(ScriptVmTest, RunFileAndRunSourceFailures) {
  EXPECT_FALSE(vm_.run_file("scripts/none.luau"));
  EXPECT_TRUE(log_.contains("ScriptVM::run_file: cannot open scripts/none.luau"));
  EXPECT_FALSE(run("local = 1"));
  EXPECT_TRUE(log_.contains("luau_load failed: test:1:"));
  // This VM is never initialized, so it has no state to run in. The call must return false and log
  // the reason.
  game::ScriptVM fresh;
  EXPECT_FALSE(fresh.run_source("x", "print(1)"));
  EXPECT_TRUE(log_.contains("ScriptVM::run_source called before initialize()"));
}

TEST_F(ScriptVmTest, TheScriptCacheStoresOnlySuccessfulLoads) {
  write("scripts/ok.luau", "return { class = 'Ok' }");
  game::ScriptClass* a = vm_.get_script("scripts/ok.luau");
  ASSERT_NE(a, nullptr);
  // The same pointer comes back, so the class was taken from the cache and not loaded again.
  EXPECT_EQ(vm_.get_script("scripts/ok.luau"), a);
  EXPECT_TRUE(vm_.has_class_named("Ok"));
  EXPECT_FALSE(vm_.has_class_named(""));
  EXPECT_EQ(vm_.get_script("scripts/missing.luau"), nullptr);
  // Asked twice on purpose: two log lines prove that the failure was not remembered and the file
  // was tried again.
  EXPECT_EQ(vm_.get_script("scripts/missing.luau"), nullptr);
  EXPECT_EQ(log_.count("Script::load_from_file: cannot open scripts/missing.luau"), 2);
}

TEST_F(ScriptVmTest, GlobalNamesAndTheSandbox) {
  lua_State* L = vm_.state();
  lua_pushnumber(L, 1);
  // Not a valid Luau identifier, so the list must leave it out. It has to be set before the
  // sandbox call below, which makes the globals table read-only.
  lua_setfield(L, LUA_GLOBALSINDEX, "1bad");
  const std::vector<std::string> names = vm_.list_global_names();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (const char* n : {"print", "require", "math", "wait"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
  }
  EXPECT_EQ(std::find(names.begin(), names.end(), "1bad"), names.end());
  game::luau::luaL_sandbox(L);
  EXPECT_EQ(vm_.list_global_names(), names);  // still readable after the sandbox
  EXPECT_NE(error_of("newglobal = 1").find("attempt to modify a readonly table"), std::string::npos);
  EXPECT_NE(error_of("math.x = 1").find("attempt to modify a readonly table"), std::string::npos);
  // The sandbox locks the globals and the libraries but not tables that a script creates.
  EXPECT_EQ(error_of("local t = {}; t.x = 1"), "");
}

TEST_F(ScriptVmTest, RequireRefusesNamesOutsideTheScriptsFolder) {
  struct Case {
    const char* name;
    const char* error;
  };
  // The names are placed inside a Luau string literal, so they are unescaped twice. Four
  // backslashes in C++ are two in Luau and one in the path, and \\0 becomes a single NUL byte. As
  // "notes.txt" has nine characters, that byte is reported at offset 9, counted from 0.
  const Case cases[] = {
      {"", "require: empty module path"},
      {"@ui/Menu", "require: unknown layer alias in '@ui/Menu'"},
      {"@domain", "require: unknown layer alias in '@domain'"},
      {"@/x", "require: unknown layer alias in '@/x'"},
      {"./util", "require: './util' is relative to the calling file in standard Luau"},
      {"../util", "require: '../util' is relative to the calling file"},
      {"a/../b", "require: module path may not contain '..' ('a/../b')"},
      {"util.luau", "require: omit the .luau extension ('util.luau')"},
      {"/abs/x", "require: module path must be project-relative, got '/abs/x'"},
      {"dir\\\\x", "require: cannot read module 'dir\\x'"},
      // A NUL would end the C file name before the suffix and read notes.txt.
      {"notes.txt\\0", "require: module path may not contain control characters (byte 0x00 at 9 in 'notes.txt\\x00')"},
      {"a\\nb", "require: module path may not contain control characters (byte 0x0A at 1"},
  };
  write("scripts/notes.txt", "return { secret = 1 }");
  for (const Case& c : cases) {
    const std::string err = error_of(std::string("require('") + c.name + "')");
    EXPECT_NE(err.find(c.error), std::string::npos) << c.name << " -> " << err;
  }
}

TEST_F(ScriptVmTest, ModulesAreRunOnceFrozenAndSharedByTheirAliases) {
  write("scripts/domain/Inventory.luau", "print('loading inventory')\nreturn { items = 3 }");
  write("scripts/nodes/Enemy.luau", "return { hp = 7 }");
  write("scripts/app/Game.luau", "return { name = 'game' }");
  write("scripts/bad/Number.luau", "return 5");
  write("scripts/bad/Nothing.luau", "local x = 1");
  write("scripts/bad/Raises.luau", "print('raises runs')\nerror('module failed')");
  // The alias and the plain path must give the same table. The write inside pcall fails because a
  // loaded module is frozen, and its error is the last line printed.
  ASSERT_TRUE(run(R"(
    local a = require("@domain/Inventory")
    local b = require("domain/Inventory")
    print(a == b, a.items)
    print(pcall(function() a.items = 4 end))
  )"));
  // Must be counted before the first error_of() call, which clears the log.
  EXPECT_EQ(log_.count("[luau] loading inventory"), 1);
  EXPECT_NE(printed().back().find("attempt to modify a readonly table"), std::string::npos);
  // Every layer alias names its folder under scripts/.
  ASSERT_TRUE(run(R"(
    local e = require("@nodes/Enemy")
    local g = require("@app/Game")
    print(e == require("nodes/Enemy"), e.hp, g == require("app/Game"), g.name)
  )"));
  EXPECT_EQ(printed().back(), "true\t7\ttrue\tgame");
  EXPECT_NE(error_of("require('bad/Number')").find("require: module 'bad/Number' did not return a table"),
            std::string::npos);
  EXPECT_NE(error_of("require('bad/Nothing')").find("did not return a table"), std::string::npos);
  EXPECT_TRUE(log_.contains("require: failed to load 'bad/Nothing': require: module 'bad/Nothing' did not return a table"));
  // A failed module is not cached: its chunk runs again at the next require.
  for (int i = 0; i < 2; ++i) {
    // error_of() clears the log in both rounds, so the line found next was printed by this round's
    // run of the chunk.
    EXPECT_NE(error_of("require('bad/Raises')").find("module failed"), std::string::npos);
    EXPECT_TRUE(log_.contains("[luau] raises runs"));
  }
  // The modules above include failed ones, so this shows that a failed load also takes its entry
  // off the list.
  EXPECT_TRUE(vm_.loading().empty());
}

}  // namespace
}  // namespace script_test
