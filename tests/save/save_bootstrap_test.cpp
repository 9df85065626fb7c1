// The save bootstrap: manifest, defaults and the project's "save" block.
#include "save/save_bootstrap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "fixture_migrators.h"
#include "save/save_manifest_json.h"
#include "testkit/log_capture.h"

using namespace game::save;
using savetest::FixtureScriptLayer;
using json = nlohmann::json;

namespace {

// 64 hex digits, the only length the bootstrap accepts, so that a Project is valid until a test
// edits it.
const char* kHash = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// A project in a temporary folder whose files the test writes.
struct Project {
  // Stays the first member: members are initialised in order of declaration, and save_dir below
  // calls dir.path().
  testkit::TempDir dir;
  std::string save_dir = (dir.path() / "saves").string();
  // One section with nothing but a name and an index. Version, references and migrators are left
  // out, so a test that needs them has to add them before init().
  json manifest = {{"schema_manifest_hash", kHash},
                   {"sections", json::array({{{"name", "player"}, {"index", 0}}})}};
  // Just the two names the bootstrap demands. Slot, intervals, mode and project id are left to
  // their defaults.
  json project = {{"save", {{"org_name", "Org"}, {"app_name", "App"}}}};
  std::string defaults;  // empty: no file

  // Writes the files only now, so edits to the JSON members count when they are made before this
  // call and have no effect after it. The layer may be null, which stands for a program without a
  // script host.
  SaveInitResult init(FixtureScriptLayer* layer) {
    dir.write("generated/save_manifest.json", manifest.dump());
    dir.write("project.json", project.dump());
    // A project without defaults has no such file at all, which is different from a file that
    // holds an empty object.
    if (!defaults.empty()) dir.write("generated/save_defaults.json", defaults);
    return save_init(layer, dir.path().string(), save_dir);
  }
  // Runs init() and turns a thrown std::exception into its text. An empty string means that init
  // succeeded, so a table case that fails to throw shows up as a mismatch with its expected text.
  std::string error(FixtureScriptLayer* layer) {
    try {
      init(layer);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
};

}  // namespace

TEST(SaveBootstrap, NoManifestMeansNoSaveSystem) {
  testkit::TempDir dir;
  testkit::LogCapture log;
  FixtureScriptLayer layer;
  // The folder is empty. A project without a manifest is a normal case: the result is merely not
  // enabled, nothing is thrown, and the log line tells why.
  SaveInitResult r = save_init(&layer, dir.path().string(), "");
  EXPECT_FALSE(r.enabled());
  EXPECT_FALSE(layer.module_registered);
  EXPECT_TRUE(log.contains("save_init: " + dir.path().string() +
                           "/generated/save_manifest.json not found; SaveSystem disabled"));
}

TEST(SaveBootstrap, FixtureProjectBuildsItsSystem) {
  // Saves go to a folder of their own, so the run leaves no save file in the shared fixture
  // project.
  testkit::TempDir saves;
  FixtureScriptLayer layer;
  SaveInitResult r = save_init(&layer, savetest::fixture_project(), saves.path().string());
  ASSERT_TRUE(r.enabled());
  EXPECT_TRUE(layer.module_registered);
  // The layer receives the defaults as text. Parsing it first keeps the comparison free of spacing
  // and key order.
  EXPECT_EQ(json::parse(layer.defaults_json)["settings"], json({{"volume", 0.8}}));
  ASSERT_EQ(r.sections.size(), 2u);
  EXPECT_EQ(r.sections[0].name, "player");
  EXPECT_EQ(r.sections[0].version, 3);
  EXPECT_EQ(r.sections[0].data_ref, 100);
  ASSERT_EQ(r.sections[0].master_refs.size(), 1u);  // the entry without a field path is dropped
  EXPECT_EQ(r.sections[0].master_refs[0].target_table, "Weapons");

  SaveSystem& sys = *r.system;
  EXPECT_EQ(sys.settings().auto_save_mode, AutoSaveMode::Manual);
  EXPECT_EQ(sys.paths().save, saves.path().string() + "/player.save");
  // Two hex digits make one byte. For an id that begins 0123abcd456789EF, byte 0 is 01 and byte 7
  // is EF, the eighth pair.
  EXPECT_EQ(sys.header().project_id[0], 0x01);
  EXPECT_EQ(sys.header().project_id[7], 0xEF);
  // The 64 digits of the manifest hash become 32 bytes; the first and the last are checked, so a
  // conversion that is shifted or cut short is noticed.
  EXPECT_EQ(sys.header().schema_hash[0], 0x9f);
  EXPECT_EQ(sys.header().schema_hash[31], 0x08);

  // A v1 player file written by an old build migrates through both scripts.
  {
    SaveSystemBuilder old_build;
    // Both systems share the same paths, so the file saved in this block is the one that
    // sys.load() reads after it.
    old_build.WithPaths(sys.paths());
    savetest::FakeSection old_player;
    old_player.state = {{"gold", 30}, {"xp", 120}};
    // Section index 0 at version 1: the index matches "player" in the fixture manifest, while the
    // version is two steps behind its 3.
    savetest::register_fake(old_build, 0, 1, old_player);
    old_build.settings().project_id_uuid = "0123abcd456789EF0123456789abcdef";
    auto old_sys = old_build.build();
    old_sys->load();
    // Nothing has changed since load(), so each section is marked dirty to make save() write it.
    old_sys->mark_all_dirty();
    ASSERT_TRUE(old_sys->save());
  }
  EXPECT_EQ(sys.load(), SaveLoadResult::success);
  // Starting from gold 30 and xp 120, the two steps yield coins 30 and level 2. The name, which
  // the old file never had, ends up as an empty string.
  EXPECT_EQ(layer.sections[0].state, json({{"coins", 30}, {"level", 2}, {"name", ""}}));
  EXPECT_EQ(layer.sections[1].state, json({{"volume", 0.8}}));  // missing: from its defaults
  // The two steps of "player" count as one record that ends at version 3. "settings" was absent
  // from the file and adds none.
  ASSERT_EQ(sys.last_load_migrations().size(), 1u);
  EXPECT_EQ(sys.last_load_migrations()[0].to_version, 3);
}

// GCC 12 at -O3 warns falsely (-Wrestrict) on std::string operator+ and
// assignment with a short literal (GCC bug 105329); off for this test only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
TEST(SaveBootstrap, Failures) {
  // One row of the table: edit() changes a fresh Project before its files are written, and error
  // is what init() must then throw.
  struct Case {
    const char* name;
    std::function<void(Project&)> edit;
    std::string error;  // the whole text, or a part of it when it starts with "~"
  };
  // Each row starts from a valid project, so the text belongs to its edit. The values are picked
  // to get past earlier checks: 63 times 'a' plus 'g' has the right length of 64, so the digit
  // check is the one that answers.
  const std::vector<Case> cases = {
      {"no hash", [](Project& p) { p.manifest.erase("schema_manifest_hash"); },
       "save_manifest.schema_manifest_hash: must be 64 hex chars"},
      {"non-hex hash",
       [](Project& p) { p.manifest["schema_manifest_hash"] = std::string(63, 'a') + "g"; },
       "save_manifest.schema_manifest_hash: non-hex char"},
      {"no app name", [](Project& p) { p.project["save"].erase("app_name"); },
       "project.json save.{org_name, app_name} are required"},
      {"no save block", [](Project& p) { p.project.erase("save"); },
       "project.json missing 'save' block"},
      {"slot of the wrong type", [](Project& p) { p.project["save"]["slot"] = 3; },
       "~type must be string"},
      // beyond the float range: a conversion the language leaves undefined
      {"interval min beyond a float", [](Project& p) { p.project["save"]["auto_save_interval_min"] = 1e39; },
       "[json.exception.type_error.302] 'auto_save_interval_min' must be a number within the float range, but is "
       "1e+39"},
      {"interval max beyond a float", [](Project& p) { p.project["save"]["auto_save_interval_max"] = -1e39; },
       "[json.exception.type_error.302] 'auto_save_interval_max' must be a number within the float range, but is "
       "-1e+39"},
      {"no sections", [](Project& p) { p.manifest.erase("sections"); },
       "save_manifest.json missing 'sections'"},
      {"empty section name", [](Project& p) { p.manifest["sections"][0]["name"] = ""; },
       "save_manifest.sections[]: invalid name/index"},
      {"negative index", [](Project& p) { p.manifest["sections"][0]["index"] = -1; },
       "save_manifest.sections[]: invalid name/index"},
      // The generator writes whole numbers: anything else would be taken for
      // a nearby section or version.
      {"string index", [](Project& p) { p.manifest["sections"][0]["index"] = "0"; },
       "~type must be number, but is string"},
      {"fractional index", [](Project& p) { p.manifest["sections"][0]["index"] = 1.5; },
       "~type must be an integer, but is 1.5"},
      {"boolean index", [](Project& p) { p.manifest["sections"][0]["index"] = true; },
       "~type must be number, but is boolean"},
      {"index beyond 32 bits", [](Project& p) { p.manifest["sections"][0]["index"] = 4294967296LL; },
       "~type must be an integer, but is 4294967296"},
      {"fractional version", [](Project& p) { p.manifest["sections"][0]["version"] = 2.5; },
       "~type must be an integer, but is 2.5"},
      {"boolean version", [](Project& p) { p.manifest["sections"][0]["version"] = false; },
       "~type must be number, but is boolean"},
      {"migrator of boolean index and version",
       [](Project& p) {
         // The JSON library converts booleans to numbers on request. Here false and true would
         // become index 0 and version 1, both acceptable values, so the type itself has to be
         // refused.
         p.manifest["migrators"] = json::array(
             {{{"name", "player"}, {"index", false}, {"from_version", true}, {"path", "m.luau"}}});
       },
       "~type must be number, but is boolean"},
      {"migrator of boolean version",
       [](Project& p) {
         // The index is valid in this row, so it is the check of from_version that must refuse the
         // boolean.
         p.manifest["migrators"] = json::array(
             {{{"name", "player"}, {"index", 0}, {"from_version", true}, {"path", "m.luau"}}});
       },
       "~type must be number, but is boolean"},
      {"migrator of fractional version",
       [](Project& p) {
         // Cut to a whole number, 1.5 would be 1 and the script would pass for the step from
         // version 1.
         p.manifest["migrators"] = json::array(
             {{{"name", "player"}, {"index", 0}, {"from_version", 1.5}, {"path", "m.luau"}}});
       },
       "~type must be an integer, but is 1.5"},
      {"migrator of fractional index",
       [](Project& p) {
         // Cut to a whole number, 0.5 would be 0 and the script would be tied to the "player"
         // section.
         p.manifest["migrators"] = json::array(
             {{{"name", "player"}, {"index", 0.5}, {"from_version", 1}, {"path", "m.luau"}}});
       },
       "~type must be an integer, but is 0.5"},
      {"index above 63", [](Project& p) { p.manifest["sections"][0]["index"] = 64; },
       "RegisterSection: section_index >= 64 (Bitflag64DirtyTracker capacity)"},
      {"defaults above 63",
       [](Project& p) {
         // With defaults present, an index out of range is reported by WithSectionDefaults rather
         // than by RegisterSection as in the row above. Swapping those two calls in the bootstrap
         // would change this text.
         p.manifest["sections"][0]["index"] = 70;
         p.defaults = R"({"player": {"a": 1}})";
       },
       "WithSectionDefaults: section_index out of [0, 64)"},
      {"defaults not JSON", [](Project& p) { p.defaults = "{"; }, "~parse error"},
      // Nested deeper than any project file may be: not JSON either.
      {"manifest nested too deep",
       [](Project& p) {
         // Gives 300 nested arrays. Keys are dumped in sorted order, so the text begins with
         // {"deep": in 8 bytes. The object is level 1 and 255 arrays reach level 256, so the 256th
         // bracket, at byte 8 + 256 = 264, is one too many.
         json deep = json::array();
         for (int i = 1; i < 300; ++i) deep = json::array({deep});
         p.manifest["deep"] = deep;
       },
       "~[json.exception.parse_error.101] parse error at byte 264: syntax error while parsing value - nesting deeper "
       "than 256 levels"},
      {"migrator from version 0",
       [](Project& p) {
         // Zero is a whole number, so it passes the type check and is refused by the check of the
         // entry as a whole.
         p.manifest["migrators"] = json::array(
             {{{"name", "player"}, {"index", 0}, {"from_version", 0}, {"path", "m.luau"}}});
       },
       "save_manifest.migrators[]: invalid entry (re-run gen_save_data.py)"},
      {"migrator file missing",
       [](Project& p) {
         // The entry itself is well formed, but no test code writes the script, so the error comes
         // from reading the file and names the path as the manifest gives it.
         p.manifest["migrators"] = json::array({{{"name", "player"},
                                                 {"index", 0},
                                                 {"from_version", 1},
                                                 {"path", "m_v1_to_v2.luau"}}});
       },
       "save_init: migrator load failed: m_v1_to_v2.luau: cannot read migrator file"},
      {"duplicate migrators",
       [](Project& p) {
         // The script must exist, or the read error of the row above would come first. An empty
         // file is enough for the fixture layer.
         p.dir.write("m_v1_to_v2.luau", "");
         json m = {
             {"name", "player"}, {"index", 0}, {"from_version", 1}, {"path", "m_v1_to_v2.luau"}};
         p.manifest["migrators"] = json::array({m, m});
       },
       "MigrationRunner: duplicate migrator for section 0 from_version 1"},
      {"save folder is a file", [](Project& p) { p.dir.write("saves", "x"); },
       "~' is not a usable directory"},
  };
  for (const Case& c : cases) {
    // A new Project for each row, with its own temporary folder, so no file or edit carries over
    // to the next.
    Project p;
    c.edit(p);
    FixtureScriptLayer layer;
    const std::string got = p.error(&layer);
    // The "~" is only a marker and is cut off before the search. It serves texts that contain a
    // path or a longer message from the JSON library.
    if (c.error[0] == '~') {
      EXPECT_NE(got.find(c.error.substr(1)), std::string::npos) << c.name << ": " << got;
    } else {
      EXPECT_EQ(got, c.error) << c.name;
    }
  }
}
#pragma GCC diagnostic pop

TEST(SaveBootstrap, SettingsDefaultsAndIdentity) {
  {
    Project p;
    p.manifest["schema_manifest_hash"] = std::string(64, 'A');  // upper case is fine
    // An unknown mode is no error: it falls back to Interval, as checked below.
    p.project["save"]["auto_save_mode"] = "sometimes";
    p.project["save"]["project_id_uuid"] = "0123abcd-4567-89ef-0123-456789ABCDE";  // 31 digits
    // "ghost" and "list" match no section of the manifest. They are ignored, and only the "player"
    // defaults reach a section.
    p.defaults = R"({"player": {"hp": 3}, "ghost": {"x": 1}, "list": [1]})";
    FixtureScriptLayer layer;
    SaveInitResult r = p.init(&layer);
    ASSERT_TRUE(r.enabled());
    EXPECT_EQ(r.system->settings().auto_save_mode, AutoSaveMode::Interval);
    // The project sets neither the slot nor the interval, so this line and the next pin their
    // defaults.
    EXPECT_EQ(r.system->settings().slot, "player");
    EXPECT_EQ(r.system->settings().auto_save_interval_min, 5.0f);
    // A malformed id does not stop the bootstrap; it leaves 16 zero bytes, the same as having no
    // id.
    EXPECT_EQ(r.system->header().project_id, (std::array<uint8_t, 16>{}));
    EXPECT_EQ(r.system->header().schema_hash[5], 0xAA);
    // The save folder holds no file, so load() reports a new user and fills the section from its
    // defaults.
    EXPECT_EQ(r.system->load(), SaveLoadResult::new_user);
    EXPECT_EQ(layer.sections[0].state, json({{"hp", 3}}));
  }
  {
    Project p;
    p.project["save"]["auto_save_mode"] = "off";
    // A negative interval is kept as given; only numbers beyond the float range are refused. -2.5
    // has an exact float form, so the equality test below is sound.
    p.project["save"]["auto_save_interval_min"] = -2.5;
    p.project["save"]["project_id_uuid"] = "0123ABCD-4567-89EF-0123-456789ABCDEF";
    FixtureScriptLayer layer;
    SaveInitResult r = p.init(&layer);
    EXPECT_EQ(r.system->settings().auto_save_mode, AutoSaveMode::Off);
    EXPECT_EQ(r.system->settings().auto_save_interval_min, -2.5f);
    EXPECT_EQ(r.system->header().project_id, parse_project_id("0123abcd456789ef0123456789abcdef"));
    // Guards the comparison above: if both parses had failed, two all-zero ids would be equal as
    // well.
    EXPECT_EQ(r.system->header().project_id[15], 0xEF);
  }
}

// What the manifest leaves out takes its default, and what is read counts
// only in the form the generator writes.
TEST(SaveBootstrap, ManifestEntriesAndStoredSettings) {
  Project p;
  // Of the three references the second has no target table. Once it is dropped, "ring" moves from
  // third place to second, and the order of the others stays.
  p.manifest["sections"] = json::array(
      {{{"name", "player"},
        {"index", 0},
        {"master_refs", json::array({{{"field_path", "weapon"}, {"target_table", "Weapons"}},
                                     {{"field_path", "armour"}, {"target_table", ""}},
                                     {{"field_path", "ring"}, {"target_table", "Rings"}, {"kind", "list"}}})}},
       {{"name", "list"}, {"index", 1}, {"version", 4}}});
  // The value for "list" is an array, while section defaults have to be an object.
  p.defaults = R"({"player": {"hp": 3}, "list": [1, 2]})";
  p.project["save"]["ios_excluded_from_backup"] = false;
  FixtureScriptLayer layer;
  SaveInitResult r = p.init(&layer);
  ASSERT_TRUE(r.enabled());
  ASSERT_EQ(r.sections.size(), 2u);
  EXPECT_EQ(r.sections[0].version, 1) << "a section without a version is at version 1";
  EXPECT_EQ(r.sections[1].version, 4);
  ASSERT_EQ(r.sections[0].master_refs.size(), 2u) << "a reference without a target table is dropped";
  EXPECT_EQ(r.sections[0].master_refs[0].field_path, "weapon");
  // A reference without a "kind" counts as "single"; "ring" states its own and keeps it.
  EXPECT_EQ(r.sections[0].master_refs[0].kind, "single");
  EXPECT_EQ(r.sections[0].master_refs[1].kind, "list");
  EXPECT_FALSE(r.system->settings().ios_excluded_from_backup);
  // A defaults member that is not an object gives its section no defaults.
  EXPECT_EQ(r.system->load(), SaveLoadResult::new_user);
  EXPECT_EQ(layer.sections[0].state, json({{"hp", 3}}));
  // With no save file and no usable defaults there is nothing to hand to this section, so its
  // deserializer is not called at all.
  EXPECT_EQ(layer.sections[1].deserialize_calls, 0);

  struct Storage {
    const char* text;
    IosStorage expected;
  };
  // The last entry differs from a known name only in its capital letter. Matching is
  // case-sensitive, and an unknown name becomes ApplicationSupport without an error.
  for (const Storage c : {Storage{"documents", IosStorage::Documents}, Storage{"caches", IosStorage::Caches},
                          Storage{"application_support", IosStorage::ApplicationSupport},
                          Storage{"Caches", IosStorage::ApplicationSupport}}) {
    // read_save_config works on parsed JSON alone, so this loop needs no files. Both names are
    // still required in the block.
    json project = {{"save", {{"org_name", "Org"}, {"app_name", "App"}, {"ios_storage", c.text}}}};
    EXPECT_EQ(read_save_config(project).ios_storage, c.expected) << c.text;
  }
}

TEST(SaveBootstrap, WithoutAScriptHostSectionsStillSave) {
  Project p;
  p.defaults = R"({"player": {"hp": 3}})";
  SaveInitResult r = p.init(nullptr);
  ASSERT_TRUE(r.enabled());
  // -1 means that the section has no script table behind it, since there was no layer to create
  // one.
  EXPECT_EQ(r.sections[0].data_ref, -1);
  EXPECT_EQ(r.system->load(), SaveLoadResult::new_user);
  // Saving must work without scripts too: the call succeeds and the file is there afterwards.
  EXPECT_TRUE(r.system->save());
  EXPECT_TRUE(std::filesystem::exists(r.system->paths().save));

  Project with_migrator;
  with_migrator.manifest["migrators"] = json::array(
      {{{"name", "player"}, {"index", 0}, {"from_version", 1}, {"path", "m_v1_to_v2.luau"}}});
  // The script file was never written, yet the error names the absent host: that check comes
  // before the file is read. Sections can do without a host, migrators cannot.
  EXPECT_EQ(with_migrator.error(nullptr),
            "save_init: migrator load failed: no script host to run the migrator scripts");
}
