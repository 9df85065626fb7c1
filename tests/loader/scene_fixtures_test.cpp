// The fixture scenes of tests/fixtures/scene_errors: each load prints exactly
// the lines of its .expected.json (compared as parsed JSON, plain messages as
// strings), never crashes, and a refused scene leaves the tree as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "loader/scene_loader_state.h"
#include "loader_test_support.h"

namespace {

using nlohmann::json;

// Each name stands for a pair in the scenes folder, <name>.json and <name>.expected.json; a new
// fixture needs both files and an entry here.
const char* const kScenes[] = {"node_types", "draw_order", "node2d_keys", "sprite_keys", "frames_errors",
                               "prefab_findings", "shape_keys", "audio_keys"};

// The trailing slash matters: file paths are built by plain concatenation, and the whole prefix is
// later replaced by "<project>/".
std::string fixture_root() { return std::string(TAVRIC_SOURCE_DIR) + "/tests/fixtures/scene_errors/"; }

// The atlas is filled in code, so the sprite ids the fixture scenes may use are hero_idle and
// lost_page.
game::SpriteAtlasRegistry fixture_atlas() {
  game::SpriteAtlasRegistry t;
  game::SpriteAtlasEntry idle;
  idle.texture_path = "assets/sheet.png";
  idle.region = {0, 0, 16, 16};
  idle.source = {1, 2, 20, 20};
  idle.source_origin = {10, 18};
  idle.has_source_origin = true;
  t.sprites["hero_idle"] = idle;
  game::SpriteAtlasEntry lost;
  lost.texture_path = "generated/sprite_atlases/gone/page0.png";
  lost.region = {0, 0, 8, 8};
  t.sprites["lost_page"] = lost;
  return t;
}

// Each test instance gets one scene name through GetParam and a fixture of its own.
class SceneFixtures : public loader_test::LoaderTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SceneFixtures, PrintsExactlyTheExpectedLines) {
  use_project(fixture_root());
  loader_.set_sprite_table(fixture_atlas());
  // This node is there before the load, so the final list of names shows whether a refused scene
  // removed it or added to it.
  tree_.root()->add_child(std::make_unique<game::Node>("Before"));
  const std::string scene = std::string("scenes/") + GetParam() + ".json";
  testkit::LogCapture log;
  const bool ok = loader_.load_scene(scene, tree_);
  // Paths the loader resolved carry the checkout's location; the expected
  // lines name it <project>/.
  std::vector<json> got = loader_test::captured_lines(log);
  for (json& line : got) {
    std::string text = line.dump();
    // Working on the dumped text reaches strings at any depth. The search restarts after each
    // replacement and ends because the replacement does not contain the root.
    for (size_t at; (at = text.find(fixture_root())) != std::string::npos;) text.replace(at, fixture_root().size(), "<project>/");
    line = json::parse(text);
  }

  // Prints the normalised lines before the assertions, so they are shown even when the comparison
  // then fails.
  if (std::getenv("TAVRIC_DUMP_SCENE_FIXTURES")) {
    std::cout << "@@" << GetParam() << "\n";
    for (const json& line : got) std::cout << line.dump() << "\n";
  }
  std::ifstream in(fixture_root() + "scenes/" + GetParam() + ".expected.json");
  ASSERT_TRUE(in) << "missing expected file for " << GetParam();
  const json expected = json::parse(in);
  // The sizes must agree first: the loop indexes the expected array by the captured count, and a
  // read past the end of a const json array is undefined.
  ASSERT_EQ(got.size(), expected["lines"].size()) << json(got).dump(1);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected["lines"][i]) << "line " << i;

  EXPECT_EQ(ok, expected["result"].get<bool>());
  std::vector<std::string> top;
  for (const auto& child : tree_.root()->children()) top.push_back(child->name());
  EXPECT_EQ(json(top), expected["top_level"]);
}

INSTANTIATE_TEST_SUITE_P(ErrorScenes, SceneFixtures, ::testing::ValuesIn(kScenes));

}  // namespace
