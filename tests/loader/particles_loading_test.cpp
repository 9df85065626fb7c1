// Particles2D nodes as a game author's scene builds them: each node's
// document read once per file, its findings printed one line each, the
// dimension and sprite checks, the key set and the death sub-emitter links.
#include <gtest/gtest.h>

#include "loader/scene_loader_state.h"
#include "loader_test_support.h"
#include "particles/particles_2d.h"

namespace {

using nlohmann::json;

// Particles2D nodes are loaded from scenes whose particle documents are written to disk by the
// fixture, and the tests compare the built nodes with the findings in the log. SetUp derives the
// faulty documents from this good one by changing a few keys, so each finding can be traced to its
// change. load() fills the tree, node() picks a child by position and objects() filters the
// structured log lines. The last test also instantiates prefabs, where links between emitters are
// checked on a spawned subtree.
const char* kSpark = R"({
  "main": {"duration": 1.0, "start_lifetime": 0.5, "start_speed": 40, "max_particles": 64},
  "emission": {"rate_over_time": 0, "bursts": [{"time": 0, "count": 24}]},
  "renderer": {"sprite": "spark", "blend": "additive"}
})";
// Its first burst comes at 0.5 s, none at time 0, which is what draws the no_zero_burst finding
// when another emitter names it as its death emitter. It also takes its texture by path, not by
// atlas id.
const char* kLate = R"({
  "main": {"duration": 2.0, "start_lifetime": 0.5, "start_speed": 10, "max_particles": 16},
  "emission": {"bursts": [{"time": 0.5, "count": 4}, {"time": 1.0, "count": 4}]},
  "renderer": {"texture": "assets/dust.png"}
})";

class ParticlesLoading : public loader_test::LoaderTest {
 protected:
  // Atlas entries and documents have to be in place before the first load. Each test gets a fresh
  // set.
  void SetUp() override {
    LoaderTest::SetUp();
    game::SpriteAtlasRegistry atlas;
    game::SpriteAtlasEntry spark;
    spark.texture_path = "assets/page.png";
    spark.region = {4, 4, 8, 8};
    spark.rotated = true;  // rotated is fine without a sheet
    atlas.sprites["spark"] = spark;
    // The packed region is 8 x 8 but the source image is 10 x 8 with the region starting at x = 1,
    // so the sprite counts as trimmed and cannot be cut into sheet tiles.
    game::SpriteAtlasEntry trimmed;
    trimmed.texture_path = "assets/page.png";
    trimmed.region = {0, 0, 8, 8};
    trimmed.source = {1, 0, 10, 8};
    atlas.sprites["trimmed"] = trimmed;
    game::SpriteAtlasEntry whole;  // no source rectangle: the region is the whole image
    whole.texture_path = "assets/page.png";
    whole.region = {8, 0, 8, 6};
    atlas.sprites["whole"] = whole;
    loader_.set_sprite_table(atlas);
    write("assets/page.png", "png");
    write("assets/dust.png", "png");
    write("particles/spark.particles.json", kSpark);
    write("particles/late.particles.json", kLate);
    // One document is written twice with only the sprite changed, so the refused and the accepted
    // sheet differ in nothing but the trimming. Assigning the whole renderer object also drops the
    // "blend" key of the spark.
    json sheet = json::parse(kSpark);
    sheet["renderer"] = {{"sprite", "trimmed"}};
    sheet["texture_sheet_animation"] = {{"tiles", {4, 2}}, {"frame_over_time", 7}};
    write("particles/sheet.particles.json", sheet.dump());
    sheet["renderer"] = {{"sprite", "whole"}};
    write("particles/whole_sheet.particles.json", sheet.dump());
    json unknown = json::parse(kSpark);
    unknown["renderer"]["sprite"] = "nowhere";
    write("particles/unknown.particles.json", unknown.dump());
    // Carries three separate faults, two unknown keys and a max_particles one above the limit of
    // 65536, to show that reading goes on after the first finding.
    json three = json::parse(kSpark);
    three["Zeta"] = 1;
    three["alpha"] = 2;
    three["main"]["max_particles"] = 65537;
    write("particles/bad.particles.json", three.dump());
    json d3 = json::parse(kSpark);
    d3["dimension"] = "3d";
    write("particles/deep.particles.json", d3.dump());
  }
  // Expects the complete JSON array, brackets included.
  bool load(const std::string& nodes) {
    write("scenes/main.json", R"({"nodes":)" + nodes + "}");
    return loader_.load_scene("scenes/main.json", tree_);
  }
  // The index is the position in the scene file. That holds in these tests because nodes with
  // findings are still built and keep their place; a node of another type gives null.
  game::Particles2D* node(size_t i) { return dynamic_cast<game::Particles2D*>(tree_.root()->child(i)); }
  // Captured lines are either plain text or JSON objects. Only the objects are kept, in the order
  // they were printed, so tests can compare whole sequences.
  static std::vector<json> objects(const testkit::LogCapture& log) {
    std::vector<json> out;
    for (const json& j : loader_test::captured_lines(log)) {
      if (j.is_object()) out.push_back(j);
    }
    return out;
  }
};

TEST_F(ParticlesLoading, ConstructorValues) {
  game::Particles2D p("P");
  EXPECT_TRUE(p.emitting);
  EXPECT_FALSE(p.above_ui);
  EXPECT_EQ(p.rng.state, 0x853c49e6748fea9bULL);
  EXPECT_EQ(p.alive_count, 0);
  // Zero marks a node that holds no particle document. The findings test relies on it to recognise
  // a refused resource.
  EXPECT_EQ(p.resource.max_particles, 0);
  EXPECT_EQ(p.texture, nullptr);
  EXPECT_TRUE(p.sub_emitter_death.empty());
}

TEST_F(ParticlesLoading, ResourcesTexturesAndOneReadPerFile) {
  testkit::LogCapture log;
  ASSERT_TRUE(load(R"([
    {"type":"Particles2D","name":"A","particles":"particles/spark.particles.json","above_ui":true},
    {"type":"Particles2D","name":"B","particles":"particles/spark.particles.json","emitting":false},
    {"type":"Particles2D","name":"C","particles":"particles/late.particles.json"},
    {"type":"Particles2D","name":"D","particles":"particles/whole_sheet.particles.json"}
  ])"));
  EXPECT_TRUE(objects(log).empty()) << json(loader_test::captured_lines(log)).dump();
  game::Particles2D* a = node(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->resource.max_particles, 64);
  EXPECT_TRUE(a->emitting);
  EXPECT_TRUE(a->above_ui);
  ASSERT_NE(a->texture, nullptr);
  EXPECT_EQ(a->region, (game::Rect2{4, 4, 8, 8}));
  EXPECT_TRUE(a->rotated);
  // A and B share one document, yet B alone is switched off: "emitting" belongs to the node and
  // does not leak through the shared file.
  EXPECT_FALSE(node(1)->emitting);
  EXPECT_EQ(node(1)->resource.max_particles, 64);
  ASSERT_NE(node(2)->texture, nullptr);
  // A texture given by path has no atlas rectangle, so the region stays empty.
  EXPECT_EQ(node(2)->region, (game::Rect2{}));
  // A sprite without a source rectangle is untrimmed, so a sheet may use it.
  ASSERT_NE(node(3)->texture, nullptr);
  EXPECT_EQ(node(3)->region, (game::Rect2{8, 0, 8, 6}));
  // The spark file is read once for its two nodes.
  EXPECT_EQ(loader_.state().particles_documents.size(), 3u);
}

// No finding here is fatal: load() returns true although each of the seven nodes has a fault.
TEST_F(ParticlesLoading, FindingsAreLinesAndTheSceneStillLoads) {
  testkit::LogCapture log;
  ASSERT_TRUE(load(R"([
    {"type":"Particles2D","name":"Empty"},
    {"type":"Particles2D","name":"Lost","particles":"particles/lost.particles.json"},
    {"type":"Particles2D","name":"Bad","particles":"particles/bad.particles.json"},
    {"type":"Particles2D","name":"Deep","particles":"particles/deep.particles.json"},
    {"type":"Particles2D","name":"Who","particles":"particles/unknown.particles.json"},
    {"type":"Particles2D","name":"Sheet","particles":"particles/sheet.particles.json"},
    {"type":"Particles2D","name":"Out","particles":"../outside.particles.json"}
  ])"));
  const std::vector<std::string> plain = [&] {
    std::vector<std::string> out;
    for (const json& j : loader_test::captured_lines(log)) {
      if (j.is_string()) out.push_back(j.get<std::string>());
    }
    return out;
  }();
  ASSERT_FALSE(plain.empty());
  EXPECT_NE(plain.front().find("cannot open particles"), std::string::npos) << plain.front();

  const std::string fix = "correct the particles resource to satisfy schemas/particles.json";
  // Findings follow the order of the nodes in the scene. Within "Bad" the unknown keys come first,
  // "Zeta" before "alpha" because JSON object keys are sorted by byte value and capitals sort
  // lower, and the range error of main follows. The sprite findings name the sprite instead of the
  // node.
  const std::vector<json> expected = {
      {{"code", "particles.file.missing"},
       {"fix", "add a 'particles' path (e.g. particles/<name>.particles.json) to the Particles2D node"},
       {"node", "/Empty"},
       {"path", "scenes/main.json"}},
      {{"code", "particles.file.missing"},
       {"fix", "create the particles resource at this path"},
       {"node", "/Lost"},
       {"path", "particles/lost.particles.json"}},
      {{"code", "particles.unknown_key"},
       {"detail", "unknown key 'Zeta' in particles document"},
       {"fix", fix},
       {"node", "/Bad"},
       {"path", "particles/bad.particles.json"}},
      {{"code", "particles.unknown_key"},
       {"detail", "unknown key 'alpha' in particles document"},
       {"fix", fix},
       {"node", "/Bad"},
       {"path", "particles/bad.particles.json"}},
      {{"code", "particles.main.invalid"},
       {"detail", "main.max_particles must be an integer in [1, 65536]"},
       {"fix", fix},
       {"node", "/Bad"},
       {"path", "particles/bad.particles.json"}},
      {{"code", "particles.dimension.mismatch"},
       {"detail", "the resource is \"dimension\": \"3d\" but the node is a Particles2D"},
       {"fix", "point a Particles3D node at it (a 3D resource is metres / Y up), or drop \"dimension\": \"3d\""},
       {"node", "/Deep"},
       {"path", "particles/deep.particles.json"}},
      {{"code", "sprite.reference.unknown"},
       {"fix", "check the id against `atlas_pack.py info`, or rebuild atlases (cmake --build)"},
       {"path", "particles/unknown.particles.json"},
       {"sprite", "nowhere"}},
      {{"code", "particles.sheet.sprite_incompatible"},
       {"fix", "texture_sheet_animation needs an untrimmed, unrotated region; disable trim/rotation for this sprite "
               "in the atlas pack, or reference the sheet PNG via renderer.texture"},
       {"path", "particles/sheet.particles.json"},
       {"sprite", "trimmed"}},
  };
  std::vector<json> got = objects(log);
  // back() and pop_back() on an empty vector are undefined, so an empty result has to end the test
  // here.
  ASSERT_FALSE(got.empty());
  // The path leaving the project is reported by a general asset check. Only its code is compared,
  // and the line is then removed so that the rest can be matched exactly.
  EXPECT_EQ(got.back().value("code", ""), "scene.asset_path.unsafe");
  got.pop_back();
  // Comparing the indented dumps gives a readable difference on failure. The order in which the
  // members are written above does not matter, as the JSON type sorts them.
  EXPECT_EQ(json(got).dump(2), json(expected).dump(2));
  // A document with invalid content and one of the wrong dimension are both left out entirely, so
  // these nodes keep the constructor's 0.
  for (size_t i : {2u, 3u}) EXPECT_EQ(node(i)->resource.max_particles, 0) << i;
  EXPECT_EQ(node(4)->resource.max_particles, 64);
  EXPECT_EQ(node(4)->texture, nullptr);
  EXPECT_EQ(node(5)->texture, nullptr);
  EXPECT_EQ(node(5)->resource.max_particles, 64);  // the resource stays; only the texture is refused
}

TEST_F(ParticlesLoading, SubEmitterKeysAndLinks) {
  // The root names an emitter that the prefab itself does not contain, and the child names itself,
  // so the root and its children each give their own finding.
  write("prefabs/burst.json", R"({"type":"Particles2D","name":"Root",
    "particles":"particles/spark.particles.json","sub_emitters":{"death":"Pop"},
    "children":[{"type":"Particles2D","name":"Kid","sub_emitters":{"death":"Kid"}}]})");
  testkit::LogCapture log;
  ASSERT_TRUE(load(R"([
    {"type":"Node2D","name":"Group","children":[
      {"type":"Particles2D","name":"Shot","particles":"particles/spark.particles.json","sub_emitters":{"death":"Pop"}},
      {"type":"Particles2D","name":"Pop","particles":"particles/late.particles.json"},
      {"type":"Particles2D","name":"Self","sub_emitters":{"death":"Self"}},
      {"type":"Particles2D","name":"Lone","sub_emitters":{"death":"Nobody"}},
      {"type":"Particles2D","name":"Two","sub_emitters":{"death":"Twin"}},
      {"type":"Node2D","name":"Twin"},
      {"type":"Particles2D","name":"Twin"},
      {"type":"Particles2D","name":"Plain","sub_emitters":{"death":"Group2"}},
      {"type":"Node2D","name":"Group2"},
      {"type":"Particles2D","name":"E1","sub_emitters":{"death":""}},
      {"type":"Particles2D","name":"E2","sub_emitters":{}},
      {"type":"Particles2D","name":"E3","sub_emitters":{"death":"Pop","birth":"Pop"}}
    ]}
  ])"));
  std::vector<std::pair<std::string, std::string>> seen;
  for (const json& j : objects(log)) {
    const std::string code = j.value("code", "");
    // Several nodes leave out "particles" to keep the scene short. The lines about that are
    // expected noise and would hide the order of the link findings.
    if (code == "particles.file.missing") continue;  // the nodes without a path
    seen.push_back({code, j.value("node", "")});
    // Malformed keys are reported without the further checks; the findings about links must carry
    // the scene's path and a detail.
    if (code.rfind("particles.sub_emitter.", 0) == 0 && code != "particles.sub_emitter.invalid") {
      EXPECT_EQ(j.value("path", ""), "scenes/main.json") << j.dump();
      EXPECT_TRUE(j.contains("detail")) << j.dump();
    }
  }
  // E1 to E3 come last in the scene but first here: malformed keys are reported before any link is
  // followed, and links need all siblings to be known. The no_zero_burst entry names the target
  // "Pop", not "Shot", which points at it.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"particles.sub_emitter.invalid", "E1"},
      {"particles.sub_emitter.invalid", "E2"},
      {"particles.sub_emitter.invalid", "E3"},
      {"particles.sub_emitter.no_zero_burst", "Pop"},
      {"particles.sub_emitter.self", "Self"},
      {"particles.sub_emitter.unknown_sibling", "Lone"},
      {"particles.sub_emitter.ambiguous", "Two"},
      {"particles.sub_emitter.not_particles", "Plain"},
  };
  EXPECT_EQ(seen, expected);
  game::Node* group = tree_.root()->child(0);
  auto* pop = dynamic_cast<game::Particles2D*>(group->child(1));
  ASSERT_NE(pop, nullptr);
  // A missing burst at time 0 is only a warning, so the link is still made and "Pop" is marked.
  EXPECT_TRUE(pop->is_sub_emitter);
  EXPECT_EQ(dynamic_cast<game::Particles2D*>(group->child(0))->sub_emitter_death, "Pop");
  EXPECT_FALSE(dynamic_cast<game::Particles2D*>(group->child(6))->is_sub_emitter);  // ambiguous: nothing marked
  // Child 9 is E1: an empty name is refused and nothing is stored.
  EXPECT_TRUE(dynamic_cast<game::Particles2D*>(group->child(9))->sub_emitter_death.empty());

  // An instantiated prefab whose root names a sub emitter: a warning, and
  // the children are still checked.
  testkit::LogCapture spawn_log;
  std::unique_ptr<game::Node> spawned = loader_.instantiate(game::resolve_project_path("prefabs/burst.json"), "");
  ASSERT_NE(spawned, nullptr);
  std::vector<std::string> codes;
  for (const json& j : objects(spawn_log)) codes.push_back(j.value("code", ""));
  // The first code comes from "Kid", which has no particles path. These lines are not filtered as
  // in the scene test above, so the list shows the full sequence, with the file findings ahead of
  // the link findings.
  EXPECT_EQ(codes, (std::vector<std::string>{"particles.file.missing", "particles.sub_emitter.dynamic_root",
                                             "particles.sub_emitter.self"}));

  // The links of a spawned subtree are checked last, once the spawn has said
  // what it does not support (a current camera).
  write("prefabs/burst_cam.json", R"({"type":"Particles2D","name":"Root","sub_emitters":{"death":"Pop"},
    "children":[{"type":"Camera2D","name":"Cam","current":true}]})");
  testkit::LogCapture order_log;
  // The spawned subtree is not kept; only the order of the messages it caused is of interest.
  ASSERT_NE(loader_.instantiate(game::resolve_project_path("prefabs/burst_cam.json"), ""), nullptr);
  std::vector<std::string> lines;
  // Messages are searched as raw text and reduced to two markers, so other lines, such as the one
  // for the missing particles path, do not disturb the comparison of the order.
  for (const std::string& m : order_log.messages()) {
    if (m.find("spawned camera") != std::string::npos) lines.push_back("camera");
    if (m.find("particles.sub_emitter.dynamic_root") != std::string::npos) lines.push_back("dynamic_root");
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"camera", "dynamic_root"}));
}

}  // namespace
