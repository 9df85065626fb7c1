// Resolution through the fallback chain with its once-only reports, run-time
// switching and its frame handshake, the callback pass (through a recording
// script port) and the key tree behind the script table Text.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"
#include "text/l10n/locale_registry.h"
#include "text/l10n/text_key_tree.h"

namespace {

using game::LocaleRegistry;

// A script side without Luau: a reference names a C++ function; calls and
// releases are recorded in order.
struct FakeScript {
  // Keyed by function reference. A reference without an entry counts as a callback that succeeds,
  // so a test fills in just the ones whose behaviour matters.
  std::map<int32_t, std::function<bool(const std::string&, std::string&)>> functions;
  // Calls, releases and the unhook share one list, which lets a test check their order against
  // each other.
  std::vector<std::string> events;
};
// The port's lambdas capture nothing, so they reach the running test's recorder through this
// pointer. It is valid from SetUp to TearDown and null outside, so the port must not be called
// there.
FakeScript* g_script = nullptr;

// Release, call and unhook, in that order. None of them touches the state pointer, which is why a
// made-up one will do. The call returns false for a callback that failed and then leaves the
// reason in `error`.
const game::LocaleScriptPort kFakePort{
    [](lua_State*, int32_t ref) { g_script->events.push_back("release " + std::to_string(ref)); },
    [](lua_State*, int32_t ref, const std::string& locale, std::string& error) {
      g_script->events.push_back("call " + std::to_string(ref) + " " + locale);
      auto it = g_script->functions.find(ref);
      return it == g_script->functions.end() ? true : it->second(locale, error);
    },
    [](LocaleRegistry*) { g_script->events.push_back("unhook"); },
};
// Any non-null pointer stands for the VM's state.
lua_State* const kState = reinterpret_cast<lua_State*>(&g_script);

class LocaleResolve : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv(game::kAssetOverrideEnv);
    root_ = std::filesystem::canonical(dir_.path()).string() + "/";
    game::set_project_roots({.project = root_, .base = ""});
    game::AssetResolver::instance().set_roots({}, {}, {root_});
    SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, "ja_JP");
    g_script = &script_;
  }
  void TearDown() override {
    SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, nullptr);
    g_script = nullptr;
  }

  // A registry over one catalogue file, with `option` as --locale.
  void load(const std::string& block, const std::string& catalogue, const std::string& option) {
    dir_.write("project.json", "{\"locale\": " + block + "}");
    dir_.write("locale/m.json", catalogue);
    // The result is not checked, so a block that fails to enable the registry shows up only in the
    // later expectations. The script side is attached after the catalogue is loaded.
    registry_.initialize(game::read_locale_block(root_ + "project.json"), option);
    registry_.attach_script(&kFakePort, kState);
  }

  // The map is copied into the returned function, so the lookup stays valid after the argument is
  // gone. An unknown name gives false, which the formatter treats as missing. Use whole numbers:
  // the text is cut to an integer, so 3 gives "3", but 2.5 would give the text "2" beside the
  // number 2.5.
  static game::l10n::ArgLookup args(std::map<std::string, double> numbers) {
    return [numbers](const std::string& name, game::l10n::ArgValue& out) {
      auto it = numbers.find(name);
      if (it == numbers.end()) return false;
      out.is_number = true;
      out.number = it->second;
      out.text = std::to_string(static_cast<long long>(it->second));
      return true;
    };
  }

  testkit::TempDir dir_;
  std::string root_;
  FakeScript script_;
  // Declared after script_ and therefore destroyed before it, but only after TearDown has cleared
  // g_script.
  LocaleRegistry registry_;
};

TEST_F(LocaleResolve, TheChainPicksTheBestTranslationAndItsLanguageRules) {
  struct Case {
    const char* name;
    const char* active;
    const char* translations;  // the members of the key "m.k"
    double n;
    const char* expected;
  };
  // pt counts 0 as "one"; en does not, so the text shows whose rules ran.
  const char* const plural_en = R"("en": "{n, plural, one {en-one} other {en-other}}")";
  const char* const plural_pt = R"("pt": "{n, plural, one {pt-one} other {pt-other}}")";
  const std::string pt_en = std::string(plural_en) + ", " + plural_pt;
  // pt-BR scores 5 against pt and 0 against en, so pt supplies both the text and the plural rules.
  // en-US scores 4 against en-AU and en-GB alike, and the first in byte order is kept, while an
  // active en-GB reaches 10 on its own tag. For de nothing matches, so fr is tried, then en. The
  // pseudo-locale pads the five letters of Start by 30 percent, 1.5 rounded up to two tildes.
  const Case cases[] = {
      {"pt-BR takes pt with pt's rules", "pt-BR", pt_en.c_str(), 0, "pt-one"},
      {"en-US takes the first of equal scores", "en-US", R"("en-AU": "aussie", "en-GB": "british")", 0, "aussie"},
      {"an exact tag wins over a closer-sorted one", "en-GB", R"("en-AU": "aussie", "en-GB": "british")", 0,
       "british"},
      {"no active match falls to the fallback", "de", R"("fr": "français", "en": "english")", 0, "français"},
      {"then to the source", "de", R"("en": "english")", 0, "english"},
      {"the pseudo-locale formats the source text", "qps-ploc", R"("en": "Start")", 0,
       "\u27E6\u015C\u0167\u00E1\u0155\u0167~~\u27E7"},
  };
  for (const Case& c : cases) {
    // Each row starts from a new registry, so neither the catalogue nor the active tag of the row
    // before can leak in.
    LocaleRegistry fresh;
    dir_.write("project.json", R"({"locale": {"source": "en", "fallback": "fr", "supported": ["en", "fr"]}})");
    dir_.write("locale/m.json", std::string(R"({"k": {)") + c.translations + "}}");
    fresh.initialize(game::read_locale_block(root_ + "project.json"), c.active);
    const game::l10n::ArgLookup lookup = args({{"n", c.n}});
    EXPECT_EQ(fresh.resolve_with("m.k", lookup), c.expected) << c.name;
  }
}

TEST_F(LocaleResolve, EachProblemIsReportedOncePerActiveLocale) {
  load(R"({"source": "en", "supported": ["en", "fr"]})",
       R"({"empty": {}, "count": {"en": "{count} left"}, "start": {"en": "Start", "fr": "Démarrer"}})", "en");
  testkit::LogCapture log;
  // A key without an entry and a key whose entry has no usable translation show the same bracketed
  // name on screen, so the log text is what tells them apart.
  const char* const miss_en = "[l10n] missing key=menu.nope locale=en (no catalog entry)";
  const char* const untr = "[l10n] missing key=m.empty locale=en (no usable translation)";
  const char* const arg = "[l10n] key=m.count: missing/non-stringifiable arg 'count'";
  // Repeats the calls as a game loop would, where text is resolved every frame; without the memory
  // of past reports each line would be logged five times.
  for (int frame = 0; frame < 5; ++frame) {
    EXPECT_EQ(registry_.resolve_plain("menu.nope"), "\u27E6menu.nope\u27E7");
    EXPECT_EQ(registry_.resolve_plain("m.empty"), "\u27E6m.empty\u27E7");
    // A missing argument does not discard the message: its name appears in brackets and the rest
    // of the text stays.
    EXPECT_EQ(registry_.resolve_plain("m.count"), "\u27E6count\u27E7 left");
  }
  EXPECT_EQ(log.count(miss_en), 1);
  EXPECT_EQ(log.count(untr), 1);
  EXPECT_EQ(log.count(arg), 1);
  // The argument given: no report, even for a key that reported before.
  EXPECT_EQ(registry_.resolve_with("m.count", args({{"count", 3}})), "3 left");

  // The switch makes the same miss reportable again, now with fr in the line, while the count for
  // en must stay at one.
  ASSERT_TRUE(registry_.set_locale("fr"));
  for (int frame = 0; frame < 5; ++frame) registry_.resolve_plain("menu.nope");
  EXPECT_EQ(log.count(miss_en), 1);
  EXPECT_EQ(log.count("[l10n] missing key=menu.nope locale=fr (no catalog entry)"), 1);
  EXPECT_EQ(registry_.resolve_plain("m.start"), "Démarrer");
}

TEST_F(LocaleResolve, SwitchingLogsRefusalsAndRaisesTheFrameFlagOnce) {
  testkit::LogCapture log;
  LocaleRegistry disabled;
  EXPECT_FALSE(disabled.set_locale("fr"));
  EXPECT_TRUE(log.contains("[l10n] Engine.set_locale(\"fr\") ignored \u2014 project.json has no locale block"));
  EXPECT_EQ(disabled.resolve_plain("a.b"), "\u27E6a.b\u27E7");  // an empty catalogue: every key is a miss

  load(R"({"source": "en", "supported": ["en", "fr"]})", R"({"k": {"en": "x"}})", "en");
  // Loading writes its own summary line, which has to go before the checks for silence below.
  log.clear();
  EXPECT_FALSE(registry_.set_locale(""));
  EXPECT_TRUE(log.contains("[l10n] Engine.set_locale(\"\") ignored \u2014 pass a BCP47 tag from locale.supported"));
  log.clear();
  EXPECT_FALSE(registry_.set_locale("en"));  // the active tag: silent
  EXPECT_TRUE(log.messages().empty());
  // Choosing the tag that is already active must not raise the flag, or the callbacks would run
  // for a change that did not happen.
  EXPECT_FALSE(registry_.take_locale_changed());

  // Unlike the empty tag, an unsupported one is warned about and still taken, the same as for
  // --locale at start-up.
  EXPECT_TRUE(registry_.set_locale("de"));
  EXPECT_TRUE(log.contains("[l10n] Engine.set_locale(\"de\") is not in project.json locale.supported"));
  EXPECT_TRUE(log.contains("[l10n] locale change en -> de"));
  EXPECT_TRUE(registry_.set_locale("qps-ploc"));
  // The log was not cleared since the switch to de, so the one match is that warning and qps-ploc
  // added none.
  EXPECT_EQ(log.count("is not in project.json"), 1);  // the pseudo-locale is never warned about
  EXPECT_EQ(registry_.active_locale(), "qps-ploc");
  // Two switches in one frame: one take, one pass with the last tag.
  EXPECT_TRUE(registry_.take_locale_changed());
  EXPECT_FALSE(registry_.take_locale_changed());
  registry_.add_locale_callback(7, {});
  // The pass does not ask for the flag, which was already taken above. Asking first is up to the
  // caller, and the callback receives the tag active at this moment.
  registry_.dispatch_locale_changed(kState);
  EXPECT_EQ(script_.events, (std::vector<std::string>{"call 7 qps-ploc"}));
}

TEST_F(LocaleResolve, CallbacksChangingTheListDuringThePassAreSafe) {
  load(R"({"source": "en", "supported": ["en", "fr"]})", R"({"k": {"en": "x"}})", "en");
  // add_locale_callback returns an id of its own, counted from 1. Removal goes by this id, whereas
  // the recorded events name the function reference.
  const int32_t first = registry_.add_locale_callback(10, {});
  const int32_t second = registry_.add_locale_callback(20, {});
  const int32_t third = registry_.add_locale_callback(30, {});
  EXPECT_EQ((std::vector<int32_t>{first, second, third}), (std::vector<int32_t>{1, 2, 3}));
  int32_t added = 0;
  // Runs inside the pass and changes the list that the pass is walking. References 20 and 40 must
  // both stay uncalled, each for its own reason.
  script_.functions[10] = [&](const std::string&, std::string&) {
    registry_.remove_locale_callback(second);                 // a later one: not called, released after
    added = registry_.add_locale_callback(40, {});            // a new one: not called in this pass
    return true;
  };
  // Fails with a message; the pass has to log it and carry on to the pending release.
  script_.functions[30] = [&](const std::string&, std::string& error) {
    error = "boom";
    return false;
  };
  testkit::LogCapture log;
  ASSERT_TRUE(registry_.set_locale("fr"));
  registry_.dispatch_locale_changed(kState);
  // The release of 20 comes last although its removal was asked for during the first call:
  // references are given back once the pass is over.
  EXPECT_EQ(script_.events, (std::vector<std::string>{"call 10 fr", "call 30 fr", "release 20"}));
  EXPECT_TRUE(log.contains("[l10n] on_locale_changed callback errored: boom"));
  // The new callback gets id 4; the id of the removed one is not handed out again.
  EXPECT_EQ(added, 4);

  // Off twice: the second does nothing; outside a pass the release is at once.
  script_.events.clear();
  EXPECT_TRUE(registry_.remove_locale_callback(third));
  EXPECT_FALSE(registry_.remove_locale_callback(third));
  EXPECT_FALSE(registry_.remove_locale_callback(99));
  EXPECT_EQ(script_.events, (std::vector<std::string>{"release 30"}));

  // No state, or no callbacks: no pass.
  script_.events.clear();
  // References 10 and 40 are still registered, so the empty event list comes from the null state.
  registry_.dispatch_locale_changed(nullptr);
  EXPECT_TRUE(script_.events.empty());
}

TEST_F(LocaleResolve, DroppingAnOwnerRemovesEveryCallbackThatCapturesIt) {
  load(R"({"source": "en"})", R"({"k": {"en": "x"}})", "en");
  // These addresses point at no object. They work because owners are told apart by address alone.
  auto* a = reinterpret_cast<game::ScriptSelfData*>(0x10);
  auto* b = reinterpret_cast<game::ScriptSelfData*>(0x20);
  registry_.add_locale_callback(1, {a});
  registry_.add_locale_callback(2, {a});
  registry_.add_locale_callback(3, {b});
  // Captures both owners, so dropping a removes it even though b lives on.
  registry_.add_locale_callback(-1, {b, a});
  registry_.drop_callbacks_of_owner(a);
  ASSERT_EQ(registry_.callbacks().size(), 1u);
  EXPECT_EQ(registry_.callbacks()[0].function_ref, 3);
  EXPECT_EQ(script_.events, (std::vector<std::string>{"release 1", "release 2"}));  // -1 holds nothing
}

TEST_F(LocaleResolve, DestructionUnhooksButReleasesNoReference) {
  {
    // The inner scope ends the registry's life while g_script is still set, so its destructor can
    // be recorded.
    LocaleRegistry registry;
    registry.attach_script(&kFakePort, kState);
    registry.add_locale_callback(5, {});
    // Marks the hook as present, which is what makes the destructor call the port's unhook entry.
    // Reference 5 must not appear as released.
    registry.set_release_hook_registered(true);
  }
  EXPECT_EQ(script_.events, (std::vector<std::string>{"unhook"}));
}

TEST(TextKeyTree, ShorterKeysWinAndSegmentsMayBeEmpty) {
  game::TextKeyNode root;
  struct Case {
    const char* key;
    bool inserted;
  };
  // The order of the rows matters. "menu" comes first and becomes a leaf, so "menu.title" finds no
  // room below it. "menu2" comes after its longer keys and is refused, because that node is
  // already a branch. A repeated key is refused as well. In a sorted catalogue a prefix stands
  // before its extensions, so there the shorter key wins.
  const Case cases[] = {
      {"menu", true},         {"menu.title", false}, {"menu2.start", true}, {"menu2.quit", true},
      {"menu2.start", false}, {"menu2", false},      {"a..b", true},        {"5", true},
  };
  for (const Case& c : cases) EXPECT_EQ(game::insert_text_key(root, c.key), c.inserted) << c.key;
  EXPECT_EQ(root.children.at("menu").key, "menu");
  EXPECT_TRUE(root.children.at("menu").children.empty());
  EXPECT_EQ(root.children.at("menu2").children.at("quit").key, "menu2.quit");
  // The two dots enclose an empty segment, which gets a node of its own instead of being skipped.
  EXPECT_EQ(root.children.at("a").children.at("").children.at("b").key, "a..b");
}

TEST(TextKeyTree, AKeyOfManyThousandDotsBuildsAndFreesWithoutRecursion) {
  std::string key = "deep";
  for (int i = 0; i < 200000; ++i) key += ".x";
  // Held by pointer so that the tree is freed at a chosen line, with its 200001 nested levels.
  auto root = std::make_unique<game::TextKeyNode>();
  EXPECT_TRUE(game::insert_text_key(*root, key));
  root.reset();  // a recursive destructor would overflow the C stack here
}

}  // namespace
