// A scene's environment block through the loader: what is installed in the
// tree, what is kept when the block or a sky file fails, which files are
// watched, and the lines printed on the way.
#include <gtest/gtest.h>

#include "../../assets/sky_file_fixtures.h"
#include "loader/scene_loader_state.h"
#include "../loader_test_support.h"
#include "renderer/render3d/environment_settings.h"

namespace {

using nlohmann::json;

// Every test starts from an environment that is already installed, loads a scene, and then
// compares the tree with either that earlier environment or the defaults. The captured JSON lines
// and the loader's map of file stamps show what was reported and which files were read in.
class Scene3DSettings : public loader_test::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    // What the previous scene left: a failing load must keep it.
    previous_.wetness = 0.25f;
    previous_.sky.type = game::SkyType::Procedural;
    // Later checks compare both environment() and scene_environment() with this value, so a failed
    // load must leave the two of them untouched.
    tree_.set_environment(previous_);
  }
  // Takes the scene without its nodes and always puts in an empty list, overwriting one given in
  // the text. Writing goes through parse and dump, which sorts the object keys, so the file does
  // not keep the order typed in the test.
  bool load(const std::string& settings) {
    json scene = json::parse(settings);
    scene["nodes"] = json::array();
    write("scenes/s.json", scene.dump());
    return loader_.load_scene("scenes/s.json", tree_);
  }
  // Stamps are filed under resolved paths; a project-relative name would not be found in the map.
  bool watched(const std::string& relative) {
    const std::string resolved = game::resolve_project_path(relative);
    return loader_.state().file_stamps.count(resolved) != 0;
  }
  // Structured lines start with an opening brace, plain text messages are passed over. Whole
  // records are returned because the tests also need the priority, and the empty check protects
  // the look at the first character.
  std::vector<game::platform::LogRecord> json_records(const testkit::LogCapture& log) const {
    std::vector<game::platform::LogRecord> out;
    for (const auto& r : log.records()) {
      if (!r.message.empty() && r.message[0] == '{') out.push_back(r);
    }
    return out;
  }
  game::EnvironmentSettings previous_;
};

TEST_F(Scene3DSettings, NoBlockInstallsTheDefaults) {
  EXPECT_TRUE(load(R"({})"));
  // A scene without an environment block resets the tree to the defaults. This is the opposite of
  // a block that fails, which leaves the previous values in place.
  EXPECT_EQ(tree_.environment(), game::EnvironmentSettings{});
  EXPECT_EQ(tree_.scene_environment(), game::EnvironmentSettings{});
}

TEST_F(Scene3DSettings, AcceptedPanoramaIsStoredNormalisedStampedAndWatched) {
  // 64 by 32 meets the rule that a panorama is twice as wide as it is tall.
  write("assets/sky/x.hdr", testkit::hdr_header_only(64, 32));
  testkit::LogCapture log;
  // The doubled slash and the "." segment have to vanish, giving assets/sky/x.hdr both in the
  // stored settings and as the name the file is watched under.
  EXPECT_TRUE(load(R"({"environment": {"sky": {"type": "panorama", "path": "assets//sky/./x.hdr"}}})"));
  EXPECT_TRUE(json_records(log).empty()) << log.messages().size();
  const game::SkySettings& sky = tree_.environment().sky;
  EXPECT_EQ(sky.type, game::SkyType::Panorama);
  EXPECT_EQ(sky.path, "assets/sky/x.hdr");
  // Zero is what a sky map that names no file carries, as the cloud layer test shows, so an
  // accepted file must give something else.
  EXPECT_NE(sky.panorama_stamp, 0u);
  EXPECT_EQ(tree_.scene_environment(), tree_.environment());
  EXPECT_TRUE(watched("assets/sky/x.hdr"));
}

TEST_F(Scene3DSettings, RefusedSkyFilesKeepThePreviousEnvironment) {
  // 100 by 30 is not two to one: a height of 30 would need a width of 60.
  write("assets/sky/wide.hdr", testkit::hdr_header_only(100, 30));
  write("assets/sky/bad.png", "not a png at all");
  // detail may be null, in which case the text is not compared and code and key suffice. An empty
  // unwatched means there is no file to look for in the map.
  struct Case {
    const char* settings;
    const char* code;
    const char* key;
    const char* detail;
    const char* unwatched;  // a file that must not enter the hot-reload map
  };
  const Case cases[] = {
      {R"({"environment": {"sky": {"type": "panorama", "path": "../x.hdr"}}})", "scene3d.environment.sky.missing",
       "environment.sky.path", "'../x.hdr' is not a path inside the project", ""},
      {R"({"environment": {"sky": {"type": "panorama", "path": "assets/sky/none.hdr"}}})",
       "scene3d.environment.sky.missing", "environment.sky.path", "'assets/sky/none.hdr' could not be read",
       "assets/sky/none.hdr"},
      {R"({"environment": {"sky": {"type": "panorama", "path": "./assets/sky/wide.hdr"}}})",
       "scene3d.environment.sky.invalid", "environment.sky.path",
       "'assets/sky/wide.hdr': a panorama is an equirect image twice as wide as it is tall (got 100 x 30)", ""},
      {R"({"environment": {"sky": {"type": "atmosphere", "cloud_layer": {"texture": "a/../../c.png"}}}})",
       "scene3d.environment.sky.missing", "environment.sky.cloud_layer.texture",
       "'a/../../c.png' is not a path inside the project", ""},
      {R"({"environment": {"sky": {"type": "atmosphere", "cloud_layer": {"texture": "assets/sky/gone.png"}}}})",
       "scene3d.environment.sky.missing", "environment.sky.cloud_layer.texture", nullptr, "assets/sky/gone.png"},
      {R"({"environment": {"sky": {"type": "atmosphere", "cloud_layer": {"texture": "assets/sky/bad.png"}}}})",
       "scene3d.environment.sky.invalid", "environment.sky.cloud_layer.texture", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    testkit::LogCapture log;
    EXPECT_FALSE(load(c.settings));
    const auto records = json_records(log);
    // One refused file gives one structured line. The ASSERT also protects the access to
    // records[0].
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].priority, game::platform::LogPriority::Error);
    const json line = json::parse(records[0].message);
    EXPECT_EQ(line["code"], c.code);
    EXPECT_EQ(line["key"], c.key);
    EXPECT_EQ(line["file"], "scenes/s.json");
    if (c.detail) {
      EXPECT_EQ(line["detail"], c.detail);
    }
    // previous_ is installed once, before the loop, and never again. A case that wrongly changed
    // the tree would therefore make the cases after it fail as well.
    EXPECT_EQ(tree_.environment(), previous_);
    EXPECT_EQ(tree_.scene_environment(), previous_);
    // Looks at the first character, so the empty string skips the check.
    if (*c.unwatched) {
      EXPECT_FALSE(watched(c.unwatched));
    }
  }
  // The fixes name the kind of file each key wants.
  testkit::LogCapture log;
  // The results are ignored here since the refusals were proved above; these two loads are made
  // for the advice text alone.
  load(R"({"environment": {"sky": {"type": "panorama", "path": "../x.hdr"}}})");
  load(R"({"environment": {"sky": {"type": "atmosphere", "cloud_layer": {"texture": "/../c.png"}}}})");
  const auto records = json_records(log);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(json::parse(records[0].message)["fix"],
            "name the .hdr by its project-root-relative path (assets/sky/x.hdr)");
  EXPECT_EQ(json::parse(records[1].message)["fix"],
            "name the PNG by its project-root-relative path (assets/sky/clouds.png)");
}

TEST_F(Scene3DSettings, CloudLayersReadTheirMapOnlyWhenNamed) {
  write("assets/sky/clouds.png", testkit::png_header_only(64, 16));
  testkit::LogCapture log;
  // Procedural clouds: nothing to read, nothing watched.
  EXPECT_TRUE(load(R"({"environment": {"sky": {"type": "atmosphere", "cloud_layer": {"coverage": 0.3}}}})"));
  // coverage alone is enough to count as a declared layer, while the empty texture and zero stamp
  // say that no file stands behind it.
  const game::CloudLayerSettings& procedural = tree_.environment().sky.atmosphere.cloud_layer;
  EXPECT_TRUE(procedural.declared);
  EXPECT_TRUE(procedural.texture.empty());
  EXPECT_EQ(procedural.texture_stamp, 0u);
  EXPECT_EQ(loader_.state().file_stamps.size(), 1u);  // the scene file alone

  // In the JSON the pair of backslashes is one backslash. It and the doubled slash both become
  // single forward slashes in the stored path.
  EXPECT_TRUE(load(R"({"environment": {"sky": {"type": "atmosphere", "cloud_layer": {"texture": "assets\\sky//clouds.png"}}}})"));
  const game::CloudLayerSettings& mapped = tree_.environment().sky.atmosphere.cloud_layer;
  EXPECT_EQ(mapped.texture, "assets/sky/clouds.png");
  EXPECT_NE(mapped.texture_stamp, 0u);
  EXPECT_TRUE(watched("assets/sky/clouds.png"));
  EXPECT_TRUE(json_records(log).empty());
}

// A valid key that this kind of sky makes no use of costs a warning and nothing more: the load
// succeeds and the block is installed.
TEST_F(Scene3DSettings, UnusedKeysWarnAndStillInstall) {
  testkit::LogCapture log;
  EXPECT_TRUE(load(R"({"environment": {"ambient_color": [1, 0, 0, 1], "sky": {"type": "procedural"}}})"));
  const auto records = json_records(log);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].priority, game::platform::LogPriority::Warning);
  const json line = json::parse(records[0].message);
  EXPECT_EQ(line["code"], "scene3d.environment.ambient_color.unused");
  EXPECT_EQ(line["file"], "scenes/s.json");
  EXPECT_EQ(tree_.environment().sky.type, game::SkyType::Procedural);
  // The sky type is the same as in previous_ and proves little by itself. Wetness back at its
  // default shows that the new block replaced the old one instead of being merged into it.
  EXPECT_EQ(tree_.environment().wetness, game::EnvironmentSettings{}.wetness);
}

TEST_F(Scene3DSettings, BlockFindingsPrintInOrderAndNoSkyFileIsLookedAt) {
  testkit::LogCapture log;
  // Three things are wrong here: a key that is not known, a value out of range and a sky file that
  // does not exist. The first two stop the block before the file is looked for, so the third
  // brings no line.
  EXPECT_FALSE(load(R"({"environment": {"zeta": 1, "wetness": 3,
                                        "sky": {"type": "panorama", "path": "assets/sky/none.hdr"}}})"));
  std::vector<std::string> keys;
  for (const auto& r : json_records(log)) {
    EXPECT_EQ(r.priority, game::platform::LogPriority::Error);
    const json line = json::parse(r.message);
    // The five fields are code, file, key, detail and fix, the same ones the other tests here read
    // one by one.
    EXPECT_EQ(line.size(), 5u) << r.message;
    keys.push_back(line["key"]);
  }
  // load() sorts the keys, so the file holds sky, wetness, zeta. Zeta coming first is thus the
  // order in which the block is checked, not the order of the file.
  EXPECT_EQ(keys, (std::vector<std::string>{"environment.zeta", "environment.wetness"}));
  EXPECT_EQ(tree_.environment(), previous_);
}

TEST_F(Scene3DSettings, AFailedBlockStillBuildsTheNodes) {
  // Written directly because load() would replace the node list with an empty one.
  write("scenes/n.json", R"({"environment": {"wetness": 3}, "nodes": [{"type": "Node", "name": "Kept"}]})");
  testkit::LogCapture log;
  EXPECT_FALSE(loader_.load_scene("scenes/n.json", tree_));
  // The load reports failure for the environment, yet the node is in the tree: the two parts of a
  // scene fail independently.
  EXPECT_NE(tree_.root()->get_node("Kept"), nullptr);
}

}  // namespace
