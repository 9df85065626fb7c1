// The L10n and Text tables as scripts meet them: the Text tree and its
// collisions, argument tables, argument errors in Luau's words, callbacks and
// their handles, callbacks of freed selves, read-only globals and a key too
// deep for the Luau stack.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "../script_host_fixture.h"
#include "luau/runtime/luau_state.h"
#include "script/l10n/l10n_module.h"
#include "text/l10n/locale_registry.h"

namespace {

using game::LocaleRegistry;

class L10nModuleTest : public script_test::ScriptHostTest {
 protected:
  void SetUp() override {
    ScriptHostTest::SetUp();
    // Fixes the preferred locale to one the project does not support, so results do not depend on
    // the machine. SDL keeps hints for the whole process, which is why TearDown takes it back.
    SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, "ja_JP");
    use_temp_project();
    write("project.json", R"({"locale": {"source": "en", "supported": ["en", "fr"], "initial": "en"}})");
    write("scripts/r.luau", "local M = {}\nM.class = \"R\"\nreturn M\n");
  }
  void TearDown() override {
    SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, nullptr);
    ScriptHostTest::TearDown();
  }

  // Loads the catalogue `menu_json` as locale/menu.json and installs the tables.
  void install(const std::string& menu_json, const std::string& extra_file = {}, const std::string& extra = {}) {
    // The file name becomes the first part of the key: `start` in menu.json is menu.start, reached
    // as Text.menu.start().
    write("locale/menu.json", menu_json);
    if (!extra_file.empty()) write(extra_file, extra);
    registry_.initialize(game::read_locale_block(project_ + "project.json"), "");
    // A failed ASSERT leaves only this helper; the calling test would run on.
    ASSERT_TRUE(game::bind_luau(registry_, &vm_));
  }

  // The printed lines of `source`, which must run without an error.
  std::vector<std::string> prints(const std::string& source) {
    // The printed lines and errors are read from the log, so clearing it first limits the answer
    // to this source. A test that checks messages from install() must do so before calling
    // prints().
    log_.clear();
    EXPECT_TRUE(run(source)) << source << "\n" << last_error();
    return printed();
  }
  // The error `source` raised ("" when it ran).
  std::string error_of(const std::string& source) {
    log_.clear();
    if (run(source)) return "";
    return last_error();
  }
  std::string last_error() const {
    std::string all;
    for (const std::string& m : log_.messages()) all += m + "\n";
    return all;
  }

  const char* const kMenu = R"({
    "start": {"en": "Start", "fr": "Démarrer"},
    "quit": {"en": "Quit", "fr": "Quitter"},
    "items": {"en": "{count, plural, one {# item} other {# items}}", "fr": "{count, plural, one {# objet} other {# objets}}"},
    "pair": {"en": "{a} and {b}"}
  })";

  LocaleRegistry registry_;
};

TEST_F(L10nModuleTest, TextMirrorsTheKeysAndFollowsTheActiveLocale) {
  install(kMenu, "locale/title.json", R"({"sub": {"en": "Sub"}})");
  EXPECT_EQ(prints("print(Text.menu.start(), Text.menu.quit(), typeof(Text.menu), Text.title.sub())"),
            (std::vector<std::string>{"Start\tQuit\ttable\tSub"}));
  // 1000 is grouped as 1,000, and 1.5 takes the `other` form. 7 is not a table, so count is
  // missing and its name comes back in brackets.
  EXPECT_EQ(prints("print(Text.menu.items({count = 1000}), Text.menu.items({count = 1.5}), Text.menu.items(7))"),
            (std::vector<std::string>{"1,000 items\t1.5 items\t\u27E6count\u27E7"}));  // a plural without its number
  // The function a script kept answers in the new locale.
  ASSERT_TRUE(run("held = Text.menu.start"));
  // `held` was stored as a global, so it outlives its chunk. It must look the text up on each
  // call: a function that had captured "Start" would fail the next check.
  ASSERT_TRUE(registry_.set_locale("fr"));
  EXPECT_EQ(prints("print(held(), Text.menu.items({count = 1}))"), (std::vector<std::string>{"Démarrer\t1 objet"}));
}

TEST_F(L10nModuleTest, AKeyThatIsAlsoANamespaceStaysOutOfText) {
  // Text.a.b cannot be both the function for a.b and the table holding c, so b.c gets no place in
  // the tree. L10n.resolve takes the whole key and still finds it.
  install(kMenu, "locale/a.json", R"({"b": {"en": "leaf"}, "b.c": {"en": "deeper"}})");
  EXPECT_TRUE(log_.contains("[l10n] key 'a.b.c' collides with a namespace of the same name \u2014 skipped in Text tree"));
  EXPECT_EQ(prints("print(typeof(Text.a.b), Text.a.b(), L10n.resolve('a.b.c'))"),
            (std::vector<std::string>{"function\tleaf\tdeeper"}));
}

TEST_F(L10nModuleTest, ResolveTakesAnArgumentTableAndIgnoresAnythingElse) {
  // Gives the key 5.x, whose first part is a number. Passing 5 to resolve asks for the key "5",
  // which has no text of its own and comes back in brackets.
  install(kMenu, "locale/5.json", R"({"x": {"en": "five"}})");
  EXPECT_EQ(prints("print(L10n.resolve('menu.pair', {a = 'salt', b = 2}))"), (std::vector<std::string>{"salt and 2"}));
  // A number as the second argument: resolved without arguments.
  EXPECT_EQ(prints("print(L10n.resolve('menu.items', 5))"), (std::vector<std::string>{"\u27E6count\u27E7"}));
  // A number as the key is the key made of its digits.
  EXPECT_EQ(prints("print(L10n.resolve(5), L10n.resolve('5.x'))"),
            (std::vector<std::string>{"\u27E65\u27E7\tfive"}));
  // Booleans and tables are no argument values.
  EXPECT_EQ(prints("print(L10n.resolve('menu.pair', {a = true, b = {}}))"),
            (std::vector<std::string>{"\u27E6a\u27E7 and \u27E6b\u27E7"}));
  // __index is honoured, and its error is the script's.
  EXPECT_EQ(prints("print(L10n.resolve('menu.pair', setmetatable({}, {__index = function(_, k) return k .. '!' end})))"),
            (std::vector<std::string>{"a! and b!"}));
  // The error is raised by script code that runs while the native side is reading the arguments.
  // It must reach the caller, and the check after it shows that the VM still works.
  const std::string err = error_of(
      "L10n.resolve('menu.pair', setmetatable({}, {__index = function() error('no such field') end}))");
  EXPECT_NE(err.find("no such field"), std::string::npos) << err;
  EXPECT_EQ(prints("print(Text.menu.start())"), (std::vector<std::string>{"Start"}));  // still usable after
}

TEST_F(L10nModuleTest, WrongArgumentTypesRaiseLuausStandardErrors) {
  install(kMenu);
  struct Case {
    const char* source;
    const char* expected;
  };
  // resolve is given a table, not a number, because a number would pass as a key. An absent
  // argument is reported as missing, a wrong type as invalid.
  const Case cases[] = {
      {"L10n.resolve({})", "invalid argument #1 to 'L10n.resolve' (string expected, got table)"},
      {"L10n.resolve()", "missing argument #1 to 'L10n.resolve' (string expected)"},
      {"L10n.on_locale_changed(5)", "invalid argument #1 to 'L10n.on_locale_changed' (function expected, got number)"},
      {"L10n.off_locale_changed('x')", "invalid argument #1 to 'L10n.off_locale_changed' (number expected, got string)"},
  };
  for (const Case& c : cases) {
    const std::string err = error_of(c.source);
    EXPECT_NE(err.find(c.expected), std::string::npos) << c.source << "\n" << err;
  }
}

TEST_F(L10nModuleTest, CallbacksGetHandlesAndHearTheLastLocaleOnce) {
  install(kMenu);
  // Registering the same function twice gives two handles, 1 and 2, so removing one leaves the
  // other in place.
  EXPECT_EQ(prints("local function f(l) print('heard', l, Text.menu.start()) end\n"
                   "a = L10n.on_locale_changed(f)\n"
                   "b = L10n.on_locale_changed(f)\n"
                   "c = L10n.on_locale_changed(function(l) error('bad callback') end)\n"
                   "print(a, b, c)"),
            (std::vector<std::string>{"1\t2\t3"}));
  // Removing a handle twice, or one never given out, does nothing: three registrations less one
  // leave two.
  ASSERT_TRUE(run("L10n.off_locale_changed(a); L10n.off_locale_changed(a); L10n.off_locale_changed(99)"));
  ASSERT_EQ(registry_.callbacks().size(), 2u);
  // qps-ploc is accepted without being in the project's supported list. Both changes come before
  // the dispatch, so the callback hears only fr.
  ASSERT_TRUE(registry_.set_locale("qps-ploc"));
  ASSERT_TRUE(registry_.set_locale("fr"));
  ASSERT_TRUE(registry_.take_locale_changed());
  log_.clear();
  registry_.dispatch_locale_changed(vm_.state());
  EXPECT_EQ(printed(), (std::vector<std::string>{"heard\tfr\tDémarrer"}));  // b still runs; a was removed once
  EXPECT_TRUE(log_.contains("[l10n] on_locale_changed callback errored: "));
  EXPECT_TRUE(log_.contains("bad callback"));
  // Even with one callback raising an error, the dispatch must leave nothing on the Lua stack.
  EXPECT_EQ(lua_gettop(vm_.state()), 0);
}

TEST_F(L10nModuleTest, CallbacksOfAFreedSelfAreDroppedOrRefused) {
  install(kMenu);
  auto node = make("Owner", "r.luau");
  auto* instance = dynamic_cast<game::LuauScriptInstance*>(node->script());
  ASSERT_NE(instance, nullptr);
  lua_State* L = vm_.state();
  // Puts the instance's self into a global so that a separate chunk can capture it. The global
  // also keeps that value reachable after the node is gone, which the refusal at the end needs.
  game::luau::lua_getref(L, instance->self_ref());
  lua_setfield(L, LUA_GLOBALSINDEX, "owner_self");
  ASSERT_TRUE(run("local me = owner_self\n"
                  "L10n.on_locale_changed(function(l) print('owner heard', me.is_alive) end)\n"
                  "L10n.on_locale_changed(function(l) print('owner heard again', me.is_alive) end)\n"
                  "L10n.on_locale_changed(function(l) print('free heard', l) end)"));
  ASSERT_EQ(registry_.callbacks().size(), 3u);
  // `me` is an upvalue of the first two functions, and that is how a callback gets an owner; the
  // third captures no self and so outlives the node.
  EXPECT_EQ(registry_.callbacks()[0].owners.size(), 1u);
  EXPECT_EQ(registry_.callbacks()[1].owners.size(), 1u);

  node.reset();  // releases the instance: both of its callbacks go, side by side as they are
  ASSERT_EQ(registry_.callbacks().size(), 1u);
  ASSERT_TRUE(registry_.set_locale("fr"));
  log_.clear();
  registry_.dispatch_locale_changed(L);
  EXPECT_EQ(printed(), (std::vector<std::string>{"free heard\tfr"}));

  // The refusal comes at registration, from what the function captures; the callback never has to
  // run.
  const std::string err =
      error_of("local me = owner_self\nL10n.on_locale_changed(function() print(me) end)");
  EXPECT_NE(err.find("L10n.on_locale_changed: the callback captures a `self` whose node was already freed"),
            std::string::npos)
      << err;
  EXPECT_EQ(registry_.callbacks().size(), 1u);  // nothing registered
}

TEST_F(L10nModuleTest, ReadOnlyGlobalsStayReadOnlyAndTextIsRefreshedInPlace) {
  write("locale/menu.json", kMenu);
  registry_.initialize(game::read_locale_block(project_ + "project.json"), "");
  lua_State* L = vm_.state();
  ASSERT_TRUE(game::bind_luau(registry_, &vm_));
  // Freezes the globals, so the second bind_luau has to refresh Text in spite of that and leave
  // everything frozen again.
  game::luau::luaL_sandbox(L);
  lua_getfield(L, LUA_GLOBALSINDEX, "Text");
  // Luau's lua_ref leaves the value on the stack, hence the pop. The reference keeps the first
  // table for the identity check after the second install.
  const int held = game::luau::lua_ref(L, -1);
  lua_pop(L, 1);

  ASSERT_TRUE(game::bind_luau(registry_, &vm_));  // a second install over frozen globals
  EXPECT_TRUE(game::luau::lua_getreadonly(L, LUA_GLOBALSINDEX));
  lua_getfield(L, LUA_GLOBALSINDEX, "Text");
  game::luau::lua_getref(L, held);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));  // the same table a script may hold
  EXPECT_TRUE(game::luau::lua_getreadonly(L, -1));
  lua_pop(L, 2);
  game::luau::lua_unref(L, held);
  EXPECT_EQ(prints("print(Text.menu.start(), L10n.resolve('menu.quit'))"), (std::vector<std::string>{"Start\tQuit"}));
  EXPECT_NE(error_of("Text = nil").find("attempt to modify a readonly table"), std::string::npos);
  EXPECT_NE(error_of("Text.menu = nil").find("attempt to modify a readonly table"), std::string::npos);
}

TEST_F(L10nModuleTest, AKeyTooDeepForTheStackIsSkippedButStillResolves) {
  // The key ends up with 20001 parts after the file's own `deep`, and each level of the Text tree
  // would need a nested table.
  std::string deep = "x";
  for (int i = 0; i < 20000; ++i) deep += ".x";
  write("locale/deep.json", "{\"" + deep + "\": {\"en\": \"bottom\"}, \"near\": {\"en\": \"near\"}}");
  write("locale/menu.json", kMenu);
  registry_.initialize(game::read_locale_block(project_ + "project.json"), "");
  // Cleared after loading, so the count below sees only what bind_luau logs.
  log_.clear();
  ASSERT_TRUE(game::bind_luau(registry_, &vm_));
  EXPECT_EQ(log_.count("nests too deep for the Text tree \u2014 skipped"), 1);
  EXPECT_TRUE(log_.contains("[l10n] key 'deep.x.x.x.x"));  // the log cuts a line this long
  // Skipping is per key: `near` from the same file is still installed, and the long key resolves
  // because resolve does not go through the tree.
  EXPECT_EQ(prints("print(Text.deep.near(), Text.menu.start(), L10n.resolve('deep." + deep + "'))"),
            (std::vector<std::string>{"near\tStart\tbottom"}));
}

TEST_F(L10nModuleTest, NothingIsInstalledWithoutARegistryOrAState) {
  LocaleRegistry disabled;
  EXPECT_FALSE(game::bind_luau(disabled, &vm_));
  write("locale/menu.json", kMenu);
  registry_.initialize(game::read_locale_block(project_ + "project.json"), "");
  EXPECT_FALSE(game::bind_luau(registry_, nullptr));
  game::ScriptVM uninitialised;
  EXPECT_FALSE(game::bind_luau(registry_, &uninitialised));
  // The first refusal was given a working VM, so this checks that it left no global behind.
  EXPECT_EQ(prints("print(Text, L10n)"), (std::vector<std::string>{"nil\tnil"}));
}

}  // namespace
