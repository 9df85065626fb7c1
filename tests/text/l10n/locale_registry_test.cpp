// The locale block, the start-up choice of the active locale and the
// catalogues with each of their reports, on throw-away projects.
#include <gtest/gtest.h>

#include <SDL.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "assets/test_pack_writer.h"
#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"
#include "text/l10n/locale_registry.h"

namespace {

using game::LocaleConfig;
using game::LocaleRegistry;

// GoogleTest builds a new fixture for each test, so a catalogue written by one test cannot be
// picked up by the next. The asset roots, the project roots and the SDL hint are process-wide
// instead, and SetUp sets them again before each body runs; that is why a test may point the
// resolver at a pack without putting the old roots back.
class LocaleProject : public ::testing::Test {
 protected:
  void SetUp() override {
    // Removed from the process environment so that a value set in the calling shell has no say in
    // these tests.
    unsetenv(game::kAssetOverrideEnv);
    // canonical() gives an absolute path without symbolic links and needs the directory to exist
    // already. The slash at the end matters: the tests build paths by appending a bare name, as in
    // root_ + "game.pak".
    root_ = std::filesystem::canonical(dir_.path()).string() + "/";
    game::set_project_roots({.project = root_, .base = ""});
    // The third list holds the loose project directory. The second, for packs, stays empty until a
    // test supplies an archive.
    game::AssetResolver::instance().set_roots({}, {}, {root_});
    // The player's system locales come from the hint, never from the machine.
    SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, "ja_JP");
  }
  // Keeps the faked locale list from reaching tests that run later in the same process.
  void TearDown() override { SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, nullptr); }

  void write(const std::string& relative, const std::string& text) const { dir_.write(relative, text); }
  std::string project_json() const { return root_ + "project.json"; }

  // Replaces project.json and reads it back from disk, so a table can call this once per row. The
  // argument is pasted in as raw JSON: a bare string or an array is as possible as an object, and
  // any quoting is up to the caller.
  LocaleConfig block(const std::string& locale_json) const {
    write("project.json", "{\"main_scene\": \"x.json\", \"locale\": " + locale_json + "}");
    return game::read_locale_block(project_json());
  }

  testkit::TempDir dir_;
  std::string root_;
};

using game::platform::LogCategory;
using game::platform::LogPriority;

// The level of every captured line: each must go to the application category
// at the level given for it; lines not named are errors.
void expect_levels(const testkit::LogCapture& log, const std::vector<std::pair<std::string, LogPriority>>& named) {
  // Walks the records, not the expected names, so a name without any matching line passes here.
  // Whether a line was logged at all is for the callers to check.
  for (const game::platform::LogRecord& r : log.records()) {
    LogPriority want = LogPriority::Error;
    for (const auto& [text, priority] : named) {
      // Matches at the start of the message only. There is no early exit, so if two names fit one
      // line, the later one in the list decides.
      if (r.message.rfind(text, 0) == 0) want = priority;
    }
    EXPECT_EQ(r.priority, want) << r.message;
    EXPECT_EQ(r.category, LogCategory::Application) << r.message;
  }
}

const char* const kMissingSource =
    "[l10n] project.json locale block is missing `source` — localization disabled (run tools/l10n_validate.py)";

TEST_F(LocaleProject, LocaleBlockFillsItsDefaultsAndSkipsWhatIsNotAString) {
  // Where `enabled` is false the expected strings and the list are empty: a disabled block carries
  // no defaults.
  struct Case {
    const char* json;
    bool enabled;
    std::vector<std::string> supported;
    const char* fallback;
    const char* initial;
    bool missing_source;
  };
  // `supported` comes in several shapes. A string becomes a list of one, an array keeps its
  // strings, and an object gives its string values in key order: b=fr, a=de, c=3 ends as de, fr.
  // Where nothing is left, as with 7 or [], the source stands in. An empty `fallback` becomes the
  // source too, yet an empty `initial` stays empty, while a non-string `initial` turns into
  // "system".
  const Case cases[] = {
      {R"({"source": "en"})", true, {"en"}, "en", "system", false},
      {R"({"source": "en", "supported": "ja"})", true, {"ja"}, "en", "system", false},
      {R"({"source": "en", "supported": [1, "ja", null]})", true, {"ja"}, "en", "system", false},
      {R"({"source": "en", "supported": {"b": "fr", "a": "de", "c": 3}})", true, {"de", "fr"}, "en", "system", false},
      {R"({"source": "en", "supported": 7})", true, {"en"}, "en", "system", false},
      {R"({"source": "en", "supported": [], "fallback": "", "initial": ""})", true, {"en"}, "en", "", false},
      {R"({"source": "en", "supported": ["fr", "de"], "fallback": "fr", "initial": "de"})", true, {"fr", "de"}, "fr",
       "de", false},
      {R"({"source": "en", "fallback": 3, "initial": true})", true, {"en"}, "en", "system", false},
      {R"({"supported": ["en"]})", false, {}, "", "", true},
      {R"({"source": ""})", false, {}, "", "", true},
      {R"({"source": 5})", false, {}, "", "", true},
      {R"("en")", false, {}, "", "", false},
      {R"([])", false, {}, "", "", false},
  };
  for (const Case& c : cases) {
    // One capture per row, so a message from one row cannot satisfy or spoil the count of the
    // next.
    testkit::LogCapture log;
    const LocaleConfig config = block(c.json);
    EXPECT_EQ(config.enabled, c.enabled) << c.json;
    EXPECT_EQ(config.supported, c.supported) << c.json;
    EXPECT_EQ(config.fallback, c.fallback) << c.json;
    EXPECT_EQ(config.initial, c.initial) << c.json;
    EXPECT_EQ(config.source, c.enabled ? "en" : "") << c.json;
    EXPECT_EQ(log.count(kMissingSource), c.missing_source ? 1 : 0) << c.json;
    expect_levels(log, {});
    // A block of the wrong type, such as "en" or [], is disabled in silence. The message is kept
    // for an object whose `source` is absent, empty or not a string.
    if (!c.missing_source) {
      EXPECT_TRUE(log.messages().empty()) << c.json;
    }
  }
}

TEST_F(LocaleProject, UnreadableOrNonJsonProjectFileDisablesWithoutAMessage) {
  testkit::LogCapture log;
  EXPECT_FALSE(game::read_locale_block(root_ + "no_such_project.json").enabled);
  // Both objects are left open, so parsing fails although a usable source already stands in the
  // text; nothing may be salvaged from it.
  write("project.json", "{ \"locale\": { \"source\": \"en\" ");
  EXPECT_FALSE(game::read_locale_block(project_json()).enabled);
  write("project.json", "{}");
  EXPECT_FALSE(game::read_locale_block(project_json()).enabled);
  // Nested deeper than any project file may be is not JSON either.
  write("project.json", R"({"locale": {"source": "en"}, "x": )" + std::string(300, '[') + std::string(300, ']') + "}");
  // The 300 nested arrays sit beside a usable locale block, so the whole file has to be rejected,
  // not just the deep member.
  EXPECT_FALSE(game::read_locale_block(project_json()).enabled);
  EXPECT_TRUE(log.messages().empty());

  LocaleRegistry registry;
  // project.json still holds the deeply nested text here. With a disabled block the option "fr"
  // has no effect, and the active tag stays empty.
  EXPECT_FALSE(registry.initialize(game::read_locale_block(project_json()), "fr"));
  EXPECT_FALSE(registry.enabled());
  EXPECT_EQ(registry.active_locale(), "");
  EXPECT_TRUE(log.messages().empty());  // not even the --locale warning
}

// An empty `option` stands for a start without --locale. `warned` is about the option's warning
// alone, since an unsupported `initial` is accepted without one.
struct StartUpCase {
  const char* json;
  const char* option;
  const char* hint;  // the player's preferred locales
  const char* active;
  bool warned;
};

TEST_F(LocaleProject, StartUpLocaleComesFromTheOptionThenInitialThenTheSystemThenFallback) {
  // One key is enough: its count appears in the summary line that each row checks.
  write("locale/m.json", R"({"k": {"en": "x"}})");
  // An option is taken as it stands: fr-CA stays fr-CA and is not reduced to fr. An `initial`
  // other than "system" or "" is taken the same way. After that the player's locales count, in
  // their order: of ja, de and en_US the first two match neither fr nor en-GB, while en-US scores
  // 4 against en-GB, so en-GB is chosen. Plain en scores 5 against both en-GB and en-AU, and the
  // first listed wins. ja alone matches nothing and leaves the fallback.
  const StartUpCase cases[] = {
      {R"({"source": "en", "supported": ["en", "fr"]})", "fr", "ja_JP", "fr", false},
      {R"({"source": "en", "supported": ["en", "fr"]})", "fr-CA", "ja_JP", "fr-CA", true},
      {R"({"source": "en", "supported": ["en", "fr"]})", "de", "ja_JP", "de", true},
      {R"({"source": "en", "supported": ["en", "fr"]})", "qps-ploc", "ja_JP", "qps-ploc", false},
      {R"({"source": "en", "supported": ["en", "fr"], "initial": "de"})", "", "fr_FR", "de", false},
      {R"({"source": "en", "supported": ["en", "fr"], "initial": "system"})", "", "fr_FR", "fr", false},
      {R"({"source": "en", "supported": ["en", "fr"]})", "", "ja_JP", "en", false},
      {R"({"source": "en", "supported": ["en", "fr"], "fallback": "fr"})", "", "ja_JP", "fr", false},
      {R"({"source": "en", "supported": ["en", "fr"], "initial": ""})", "", "fr", "fr", false},
      {R"({"source": "en", "supported": ["en-GB", "fr"]})", "", "fr_CA,en_US", "fr", false},
      {R"({"source": "en", "supported": ["en-GB", "en-AU"]})", "", "en", "en-GB", false},
      {R"({"source": "en", "supported": ["fr", "en-GB"]})", "", "ja,de,en_US", "en-GB", false},
  };
  for (const StartUpCase& c : cases) {
    // Has to be set before initialize, because that call picks the active locale.
    SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, c.hint);
    testkit::LogCapture log;
    LocaleRegistry registry;
    EXPECT_TRUE(registry.initialize(block(c.json), c.option)) << c.json;
    EXPECT_EQ(registry.active_locale(), c.active) << c.json << " " << c.option << " " << c.hint;
    const std::string warning = std::string("[l10n] --locale=") + c.option + " is not in project.json locale.supported";
    EXPECT_EQ(log.count(warning), c.warned ? 1 : 0) << c.option;
    // The fallback is asked from the registry because one row sets it to fr, while in the others
    // the source stands in.
    const std::string summary = std::string("[l10n] 1 keys, active locale=") + c.active + " (source=en, fallback=" +
                                registry.fallback() + ")";
    EXPECT_EQ(log.count(summary), 1) << summary << "\n" << c.json;
    expect_levels(log, {{"[l10n] --locale=", LogPriority::Warning}, {"[l10n] 1 keys,", LogPriority::Info}});
  }
}

TEST_F(LocaleProject, SystemLocaleIsTheFirstBestSupportedMatch) {
  LocaleRegistry registry;
  // The option en is not in the list, yet start-up succeeds. The detection below works from the
  // supported list and the hint, not from this active tag.
  ASSERT_TRUE(registry.initialize(block(R"({"source": "en", "supported": ["en-GB", "fr", "zh-Hant-HK"]})"), "en"));
  struct Case {
    const char* hint;
    const char* expected;
  };
  // The player's order outranks the score: en_US comes first and reaches 4 against en-GB, so
  // fr_FR, which would reach 5 against fr, does not win. zh_TW still gets 4 against zh-Hant-HK,
  // since a script missing on one side is no conflict. Without any match the result is an empty
  // string, not the fallback.
  const Case cases[] = {
      {"fr_CA,en_US", "fr"},        // fr-CA scores 5 against fr; en-US is never looked at
      {"en_US,fr_FR", "en-GB"},
      {"zh_TW", "zh-Hant-HK"},
      {"de_DE,pt_BR", ""},
      {"de,fr", "fr"},
  };
  for (const Case& c : cases) {
    SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, c.hint);
    EXPECT_EQ(registry.detect_system_locale(), c.expected) << c.hint;
  }
  EXPECT_TRUE(registry.is_supported("fr"));
  // Membership goes by exact text. Case counts, and en is not covered by en-GB, although either
  // pair would match in the scoring.
  EXPECT_FALSE(registry.is_supported("FR"));
  EXPECT_FALSE(registry.is_supported("en"));
}

// The translations' tags of a key, in order.
std::vector<std::string> tags_of(const LocaleRegistry& registry, const std::string& key) {
  std::vector<std::string> out;
  const auto it = registry.catalogue().find(key);
  // A marker instead of an empty list, so that a key without translations, such as menu.empty, can
  // be told from a key that does not exist.
  if (it == registry.catalogue().end()) return {"<no key>"};
  for (const game::Translation& t : it->second) out.push_back(t.locale);
  return out;
}

TEST_F(LocaleProject, CataloguesReportEachBadFileEntryAndTranslationOnceAndLoadTheRest) {
  // Entries with an empty name or a name starting with $ are passed over. An underscore makes an
  // ordinary key at this level but hides a member inside an entry, where `_comment` would
  // otherwise be reported as a non-string. The order in this text has no effect on the reports, as
  // nlohmann::json keeps object members sorted by name.
  write("locale/menu.json", R"({
    "$schema": {"en": "skipped"},
    "$note": 5,
    "": {"en": "skipped"},
    "start": {"en": "Start", "fr": "Commencer", "_comment": 1, "$x": 2, "": 3},
    "coins": {"fr": "{n, plural, one {# pièce} other {# pièces}}", "en": "{n, plural, one {#} other {#}}"},
    "dup": {"en": "one", "en": "two"},
    "_hidden": {"en": "an underscore entry is a key"},
    "empty": {},
    "broken": {"en": "{n, plural, offset:1 other {#}}", "fr": "{x, date}", "de": "ok"},
    "count": {"en": 3, "de": "drei"},
    "plain": "not an object",
    "b.c": {"en": "first"}
  })");
  // A key is the file name without .json, a dot and the entry name. This c therefore becomes
  // menu.b.c, the same key as entry b.c of menu.json.
  write("locale/menu.b.json", R"({"c": {"en": "second"}, "d": {"en": "kept"}})");
  write("locale/array.json", R"([{"en": "x"}])");
  write("locale/bad.json", R"({"x": )");
  // Nested deeper than any project file may be: not JSON either.
  write("locale/deep.json", R"({"title": {"en": "T"}, "x": )" + std::string(300, '[') + std::string(300, ']') + "}");
  // The extension is compared with its case, so this file adds neither a key nor a report.
  write("locale/extra.JSON", R"({"never": {"en": "read"}})");
  write("locale/readme.txt", "not a catalogue");
  testkit::LogCapture log;
  LocaleRegistry registry;
  ASSERT_TRUE(registry.initialize(block(R"({"source": "en", "supported": ["en", "fr"]})"), "en"));

  // "locale/menu.b.json" sorts before "locale/menu.json": its menu.b.c wins.
  const std::vector<std::string> expected_log = {
      "[l10n] locale/array.json: catalog root must be an object",
      "[l10n] duplicate key 'menu.b.c'",
      "[l10n] locale/menu.json: key 'menu.broken' locale 'en': 'offset:' is not supported by the plural subset "
      "(plan §3.2)",
      "[l10n] locale/menu.json: key 'menu.broken' locale 'fr': '{x, date, ...}' is not supported — the subset "
      "allows only number / plural / select (plan §3.2 is fail-loud, no silent fallback)",
      "[l10n] locale/menu.json: count.en must be a string",
      "[l10n] locale/menu.json: entry 'plain' must be an object",
      "[l10n] 9 keys, active locale=en (source=en, fallback=en)",
  };
  std::vector<std::string> messages;
  std::string invalid_json;
  std::string too_deep;
  std::vector<std::string> failed_files;  // the catalogues that gave no keys, as diagnostics
  // Sorts the lines into kinds: the parser's own wording is checked loosely, diagnostics by their
  // JSON fields, and what is left must equal expected_log in full and in order.
  for (const std::string& m : log.messages()) {
    if (m.rfind("[l10n] locale/bad.json: invalid JSON: ", 0) == 0) {
      invalid_json = m;
    } else if (m.rfind("[l10n] locale/deep.json: invalid JSON: ", 0) == 0) {
      too_deep = m;
    } else if (!m.empty() && m[0] == '{') {
      const nlohmann::json d = nlohmann::json::parse(m);
      EXPECT_EQ(d["code"], "l10n.catalog.load_failed") << m;
      EXPECT_TRUE(d.contains("fix")) << m;
      failed_files.push_back(d.value("file", ""));
    } else {
      messages.push_back(m);
    }
  }
  EXPECT_EQ(messages, expected_log);
  expect_levels(log, {{"[l10n] 9 keys,", LogPriority::Info}});
  // array.json appears here as well as in expected_log: a file that gave no keys leaves a readable
  // line and a diagnostic. menu.json lost single entries and translations only, so it leaves no
  // diagnostic.
  EXPECT_EQ(failed_files, (std::vector<std::string>{"locale/array.json", "locale/bad.json", "locale/deep.json"}));
  // The JSON library's own message follows the path.
  EXPECT_NE(invalid_json.find("parse error"), std::string::npos) << invalid_json;
  EXPECT_NE(too_deep.find("nesting deeper than 256 levels"), std::string::npos) << too_deep;

  std::vector<std::string> keys;
  for (const auto& [key, translations] : registry.catalogue()) keys.push_back(key);
  // Seven keys come from menu.json and two from menu.b.json. `empty` counts although it has no
  // translation; `plain` does not, because its entry is no object.
  EXPECT_EQ(keys, (std::vector<std::string>{"menu._hidden", "menu.b.c", "menu.b.d", "menu.broken", "menu.coins",
                                            "menu.count", "menu.dup", "menu.empty", "menu.start"}));
  EXPECT_EQ(tags_of(registry, "menu.start"), (std::vector<std::string>{"en", "fr"}));
  EXPECT_EQ(tags_of(registry, "menu.coins"), (std::vector<std::string>{"en", "fr"}));  // byte order of the tags
  // Failure is per translation: en and fr do not parse and are dropped, while de stays, even
  // though de is not in locale.supported.
  EXPECT_EQ(tags_of(registry, "menu.broken"), (std::vector<std::string>{"de"}));
  EXPECT_EQ(tags_of(registry, "menu.count"), (std::vector<std::string>{"de"}));
  EXPECT_TRUE(tags_of(registry, "menu.empty").empty());
  // The first file's definition stays; a member named twice keeps its last value.
  const auto& bc = registry.catalogue().at("menu.b.c");
  // The losing definition is dropped whole and not merged, which leaves one translation.
  ASSERT_EQ(bc.size(), 1u);
  EXPECT_EQ(bc[0].message.at(0).text, "second");
  EXPECT_EQ(registry.catalogue().at("menu.dup").at(0).message.at(0).text, "two");
}

TEST_F(LocaleProject, NoCatalogueFileWarnsAndRunsWithAnEmptyCatalogue) {
  write("locale/notes.JSON", R"({"k": {"en": "x"}})");
  testkit::LogCapture log;
  LocaleRegistry registry;
  // `initial` defaults to "system", and the hinted ja does not match the one supported tag, so the
  // fallback en becomes active.
  ASSERT_TRUE(registry.initialize(block(R"({"source": "en"})"), ""));
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"[l10n] project.json declares a locale block but no locale/*.json catalog exists "
                                      "(loose or game.pak)",
                                      "[l10n] 0 keys, active locale=en (source=en, fallback=en)"}));
  expect_levels(log, {{"[l10n] project.json declares", LogPriority::Warning}, {"[l10n] 0 keys,", LogPriority::Info}});
  EXPECT_TRUE(registry.catalogue().empty());
}

TEST_F(LocaleProject, ShippedGameReadsItsBlockAndCataloguesFromThePack) {
  // No loose project.json: the block comes out of game.pak. A catalogue in
  // both places is listed once and read from the pack, which comes first.
  testkit::write_pak(root_ + "game.pak",
                     {{"project.json", R"({"locale": {"source": "en", "supported": ["en", "de"], "initial": "de"}})"},
                      {"locale/menu.json", R"({"start": {"de": "Los"}})"},
                      {"locale/shop.json", R"({"buy": {"de": "Kaufen"}})"}});
  // `quit` is the probe: it exists only in the loose copy, so its absence from the keys below
  // shows that the two copies are not merged.
  write("locale/menu.json", R"({"start": {"de": "loose"}, "quit": {"de": "Ende"}})");
  write("locale/extra.json", R"({"x": {"de": "y"}})");
  // Replaces the roots from SetUp, this time with the archive in the pack list.
  game::AssetResolver::instance().set_roots({}, {root_ + "game.pak"}, {root_});
  testkit::LogCapture log;
  LocaleRegistry registry;
  ASSERT_TRUE(registry.initialize(game::read_locale_block(game::resolve_project_path("project.json")), ""));
  EXPECT_EQ(registry.active_locale(), "de");
  std::vector<std::string> keys;
  for (const auto& [key, translations] : registry.catalogue()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"extra.x", "menu.start", "shop.buy"}));
  EXPECT_EQ(registry.catalogue().at("menu.start").at(0).message.at(0).text, "Los");
  // The whole log is this one line, so the shadowed loose menu.json does not count as a duplicate
  // of menu.start.
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"[l10n] 3 keys, active locale=de (source=en, fallback=en)"}));
}

}  // namespace
