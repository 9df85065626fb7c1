// The scene load and its neighbours: stage order, refusal without a trace,
// the pre-pass sharing the blocking loads' requests, unsafe paths, scripts,
// scene change, reload and spawns with their pins.
#include <gtest/gtest.h>

#include <algorithm>

#include "assets/asset_loader.h"
#include "audio_nodes/audio_player.h"
#include "loader/node_factory.h"
#include "loader/scene_loader_state.h"
#include "loader_test_support.h"
#include "renderer/post/post_settings.h"
#include "scene/nodes2d/animated_sprite_2d.h"
#include "scene/nodes2d/camera_2d.h"
#include "scene/nodes2d/parallax_layer_2d.h"
#include "scene/script_instance.h"
#include "scene/nodes2d/sprite_2d.h"

namespace {

using nlohmann::json;

// Fixture for whole loads: a test writes scene text to a file, loads it into tree_ and then
// inspects the nodes, the log, the requests recorded in textures_ and the calls recorded in
// renderer_. All loads of one test share the same loader and tree, so a test that needs an empty
// tree between loads clears it itself.
class SceneLoad : public loader_test::LoaderTest {
 protected:
  // The files contain just the text png, so the textures the tests get do not come from decoding
  // real images.
  void SetUp() override {
    LoaderTest::SetUp();
    write("assets/a.png", "png");
    write("assets/b.png", "png");
  }
  // Writes the file first, so a second call with the default path overwrites the scene of the
  // first. The result is that of load_scene, false for a refused scene.
  bool load(const std::string& text, const std::string& path = "scenes/main.json") {
    write(path, text);
    return loader_.load_scene(path, tree_);
  }
  // The tree owns the node. Fetch it again after a reload or a scene change, because the old
  // pointer is no longer valid then.
  game::Node* top(size_t i) { return tree_.root()->child(i); }
  std::vector<std::string> top_names() {
    std::vector<std::string> out;
    for (const auto& c : tree_.root()->children()) out.push_back(c->name());
    return out;
  }
};

TEST_F(SceneLoad, BuildsNamesAndAddsInOrder) {
  testkit::LogCapture log;
  // A missing and an empty name both fall back to the type, at the top and among children. Equal
  // names stay equal: the two nodes called S are not renumbered.
  ASSERT_TRUE(load(R"({"nodes":[{"type":"Node2D"},{"type":"Sprite2D","name":"S"},{"type":"Sprite2D","name":"S"},
    {"type":"Node2D","name":"","children":[{"type":"Sprite2D","name":""}]}]})"));
  EXPECT_EQ(top_names(), (std::vector<std::string>{"Node2D", "S", "S", "Node2D"}));
  EXPECT_EQ(loader_.state().top_level_names, top_names());
  EXPECT_EQ(top(3)->child(0)->name(), "Sprite2D");
  EXPECT_TRUE(top(0)->is_inside_tree());
  EXPECT_EQ(loader_.state().current_scene_path, "scenes/main.json");
  EXPECT_EQ(loader_.state().file_stamps.count("scenes/main.json"), 1u);
  // The per-scene render state is reset before anything else.
  const auto names = renderer_.names();
  // Guards the two index reads below, which would run past the end if the renderer had recorded
  // nothing.
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], "set_postprocess_material");
  EXPECT_EQ(names[1], "set_screen_material");
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(SceneLoad, EmptyAndMissingNodes) {
  testkit::LogCapture log;
  // An empty nodes array is a valid scene, while a missing one is an error. The three failures
  // that follow each have a log line of their own: no array, broken JSON, no file.
  EXPECT_TRUE(load(R"({"nodes":[]})"));
  EXPECT_FALSE(load(R"({"post":{}})"));
  EXPECT_TRUE(log.contains("SceneLoader: scene 'scenes/main.json' missing 'nodes' array"));
  EXPECT_FALSE(load(R"({"nodes":[)"));
  EXPECT_TRUE(log.contains("SceneLoader: JSON parse error in 'scenes/main.json'"));
  EXPECT_FALSE(loader_.load_scene("scenes/none.json", tree_));
  EXPECT_TRUE(log.contains("SceneLoader: cannot open scene file 'scenes/none.json'"));
  // Neither the empty scene nor the failures left a node behind.
  EXPECT_EQ(tree_.root()->child_count(), 0u);
}

TEST_F(SceneLoad, ARefusedSceneLeavesTheTreeAsItWas) {
  // Gives the tree a node and a current camera, both of which the refused load must leave alone.
  ASSERT_TRUE(load(R"({"nodes":[{"type":"Camera2D","name":"Cam","current":true}]})"));
  game::Node* cam = top(0);
  EXPECT_EQ(tree_.current_camera_2d(), cam);
  testkit::LogCapture log;
  // Two good nodes come before the bad one, and the bad one sits a level deeper. A loader that
  // added nodes while building them would have left New in the tree and made Cam2 current by the
  // time it met the error.
  EXPECT_FALSE(load(R"({"nodes":[{"type":"Sprite2D","name":"New","texture":"assets/a.png"},
    {"type":"Camera2D","name":"Cam2","current":true},
    {"type":"Node2D","name":"Bad","children":[{"type":"Node2D","name":"Old","y_sort_enabled":true}]}]})",
                    "scenes/bad.json"));
  EXPECT_EQ(top_names(), std::vector<std::string>{"Cam"});
  EXPECT_EQ(tree_.current_camera_2d(), cam);  // the refused scene's camera never became current
  // The list describes the latest load attempt, not the tree: it is empty although Cam is still
  // there.
  EXPECT_TRUE(loader_.state().top_level_names.empty());
  EXPECT_EQ(loader_test::lines_with_code(log, "scene.y_sort_enabled.removed").size(), 1u);
}

TEST_F(SceneLoad, PrePassAndBlockingLoadShareOneRequest) {
  // "./assets/a.png" and "assets/a.png" normalise to one key: one decode.
  ASSERT_TRUE(load(R"({"nodes":[{"type":"Sprite2D","name":"A","texture":"./assets/a.png"},
    {"type":"Sprite2D","name":"B","texture":"assets/a.png"},
    {"type":"Sprite2D","name":"C","texture":"assets/b.png"}]})"));
  // Three sprites but two distinct files, so two decodes.
  EXPECT_EQ(*textures_.decodes, 2);
  // The requests come in two rounds over the same nodes, so entry i of the pre-pass belongs with
  // entry i + 3 of the build. Key and version must both agree for the two to be one request.
  ASSERT_EQ(textures_.specs.size(), 6u);  // 3 pre-pass + 3 blocking
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(textures_.specs[i].key, textures_.specs[i + 3].key);
    EXPECT_EQ(textures_.specs[i].version, textures_.specs[i + 3].version);
  }
  EXPECT_EQ(textures_.specs[0].key, "assets/a.png");
  auto* a = dynamic_cast<game::Sprite2D*>(top(0));
  auto* b = dynamic_cast<game::Sprite2D*>(top(1));
  ASSERT_TRUE(a && b && a->texture);
  // Both spellings give the very same texture object, and the scene holds one pin per distinct
  // texture, two in total, not one per sprite.
  EXPECT_EQ(a->texture, b->texture);
  EXPECT_EQ(loader_.scene_pins().size(), 2u);
}

TEST_F(SceneLoad, UnsafePathsAreNeverRead) {
  // The file really exists outside the project, so the null texture below comes from the path
  // check and not from a missing file.
  write("../outside_of_project.png", "png");
  testkit::LogCapture log;
  // An unsafe path costs the node its asset, not the scene: the load still succeeds and all three
  // nodes are built.
  ASSERT_TRUE(load(R"({"nodes":[{"type":"Sprite2D","name":"A","texture":"../outside_of_project.png"},
    {"type":"Sprite2D","name":"B","texture":"/etc/hostname.png"},
    {"type":"AnimatedSprite2D","name":"C","frames":"../../x.frames.json"}]})"));
  EXPECT_TRUE(textures_.specs.empty());  // not even the pre-pass asked
  // One line per refused path: the climbing texture, the absolute one and the frames file.
  EXPECT_EQ(loader_test::lines_with_code(log, "scene.asset_path.unsafe").size(), 3u);
  EXPECT_TRUE(log.contains("SceneLoader: failed to load frames '../../x.frames.json' for '/C'"));
  EXPECT_EQ(dynamic_cast<game::Sprite2D*>(top(0))->texture, nullptr);
}

TEST_F(SceneLoad, Node2DKeysAndValueForms) {
  testkit::LogCapture log;
  // Node A uses the object forms and out-of-range numbers, B arrays of the wrong length and a
  // large integer, C values of the wrong type. None of them refuses the scene or logs a line.
  ASSERT_TRUE(load(R"({"nodes":[
    {"type":"Node2D","name":"A","position":{"x":5},"scale":{"y":2},"rotation":1,"opacity":2.5,
     "order_in_layer":2.9,"canvas_layer":-3,"sorting_layer":"default","texture_filter":"nearest"},
    {"type":"Node2D","name":"B","scale":[1,2,3],"opacity":-1,"order_in_layer":5000000000,"texture_filter":"linear"},
    {"type":"Node2D","name":"C","opacity":"half","position":[1,"2"],"texture_filter":"inherit"}]})"));
  auto* a = dynamic_cast<game::Node2D*>(top(0));
  auto* b = dynamic_cast<game::Node2D*>(top(1));
  auto* c = dynamic_cast<game::Node2D*>(top(2));
  // An object may name one axis; the other keeps its default. That is 0 for position, giving (5,
  // 0), and 1 for scale, giving (1, 2).
  EXPECT_EQ(a->position(), (game::Vec2{5, 0}));
  EXPECT_EQ(a->scale(), (game::Vec2{1, 2}));
  EXPECT_FLOAT_EQ(a->rotation(), 1.0f);
  // Opacity is clamped to [0, 1]: 2.5 becomes 1 here, and B's -1 becomes 0.
  EXPECT_FLOAT_EQ(a->opacity(), 1.0f);
  // The fraction is cut off, not rounded: 2.9 gives 2.
  EXPECT_EQ(a->order_in_layer(), 2);
  EXPECT_EQ(a->canvas_layer(), -3);
  EXPECT_EQ(a->sorting_layer(), 0);
  // The filter names map to numbers: nearest is 2, linear 1 and inherit 0.
  EXPECT_EQ(a->texture_filter(), 2);
  // An array of three is not a pair, so the whole value is ignored instead of its first two
  // numbers being used.
  EXPECT_EQ(b->scale(), (game::Vec2{1, 1}));
  EXPECT_FLOAT_EQ(b->opacity(), 0.0f);
  // 5000000000 minus 4294967296 leaves 705032704, which is what the node stores.
  EXPECT_EQ(b->order_in_layer(), static_cast<int32_t>(5000000000ll & 0xffffffff));  // low 32 bits
  EXPECT_EQ(b->texture_filter(), 1);
  // Text is no opacity, so the default 1 stays; it is not treated as 0.
  EXPECT_FLOAT_EQ(c->opacity(), 1.0f);
  // One bad element drops the whole array: the result is (0, 0), not (1, 0).
  EXPECT_EQ(c->position(), (game::Vec2{0, 0}));
  EXPECT_EQ(c->texture_filter(), 0);
  EXPECT_TRUE(log.messages().empty());
}

// An animated sprite's own animations: an atlas id that is not found drops
// its frame and its duration together, and an animation without timing
// plays at 8 frames a second in a loop.
TEST_F(SceneLoad, SpriteFramesKeepDurationsWithTheirFrames) {
  // The entry e is copied into the map, so changing its region afterwards affects only the next
  // id.
  game::SpriteAtlasRegistry atlas;
  game::SpriteAtlasEntry e;
  e.texture_path = "assets/b.png";
  e.region = {0, 0, 8, 8};
  atlas.sprites["a"] = e;
  e.region = {8, 0, 8, 8};
  atlas.sprites["b"] = e;
  loader_.set_sprite_table(atlas);
  testkit::LogCapture log;
  // Durations are given in milliseconds and stored in seconds. The unknown id takes the 50 with
  // it, leaving 0.1 and 0.025; if only the frame were dropped, sprite b would be shown for 50 ms.
  ASSERT_TRUE(load(R"({"nodes":[{"type":"AnimatedSprite2D","name":"Hero","animations":{
    "run":{"sprites":["a","nowhere","b"],"durations":[100,50,25]},
    "walk":{"frames":[[0,0,4,4],[4,0,4,4],"x"]}}}]})"));
  auto* hero = dynamic_cast<game::AnimatedSprite2D*>(top(0));
  ASSERT_NE(hero, nullptr);
  const game::SpriteAnimation& run = hero->animations.at("run");
  ASSERT_EQ(run.frames.size(), 2u);
  EXPECT_EQ(run.frames[1].region, (game::Rect2{8, 0, 8, 8}));
  ASSERT_EQ(run.durations.size(), 2u);
  EXPECT_FLOAT_EQ(run.durations[0], 0.1f);
  EXPECT_FLOAT_EQ(run.durations[1], 0.025f);
  EXPECT_TRUE(log.contains("\"code\":\"sprite.reference.unknown\""));
  const game::SpriteAnimation& walk = hero->animations.at("walk");
  // The entry "x" is not a region and is skipped, which leaves two frames.
  EXPECT_EQ(walk.frames.size(), 2u);
  // No durations were written, so the list stays empty and fps sets the pace.
  EXPECT_TRUE(walk.durations.empty());
  EXPECT_EQ(walk.fps, 8.0f);
  EXPECT_EQ(walk.loop, game::SpriteLoopMode::Loop);
}

TEST_F(SceneLoad, SpriteFamilyKeys) {
  // The atlas entry is rotated and has a source rectangle, so that clearing these values leaves a
  // visible difference.
  game::SpriteAtlasRegistry atlas;
  game::SpriteAtlasEntry e;
  e.texture_path = "assets/b.png";
  e.region = {4, 4, 8, 8};
  e.rotated = true;
  e.source = {1, 1, 10, 10};
  atlas.sprites["gem"] = e;
  loader_.set_sprite_table(atlas);
  testkit::LogCapture log;
  // Each node covers one precedence rule: a region beside an atlas id, a sprite key of the wrong
  // type, a pivot beside centered, and a bad repeat size.
  ASSERT_TRUE(load(R"({"nodes":[
    {"type":"Sprite2D","name":"Atlas","sprite":"gem","region":[0,0,2,2]},
    {"type":"Sprite2D","name":"NumberSprite","sprite":5,"texture":"assets/a.png","centered":false,
     "offset":[1,2],"flip_h":true,"modulate":[1,0,0,0.5],"material":{"shader":"project/x.frag","params":[1,2,3,4]}},
    {"type":"Sprite2D","name":"Pivot","texture":"assets/a.png","pivot":[0.25,1],"centered":false},
    {"type":"ParallaxLayer","name":"P","texture":"assets/a.png","repeat_size":[-0.5,3],"motion_scale":[0,0.5],
     "repeat_mirror_x":true}]})"));
  auto* atlas_sprite = dynamic_cast<game::Sprite2D*>(top(0));
  EXPECT_EQ(atlas_sprite->sprite_id, "gem");
  EXPECT_EQ(atlas_sprite->region, (game::Rect2{0, 0, 2, 2}));  // the explicit region wins and clears atlas data
  EXPECT_FALSE(atlas_sprite->rotated);
  EXPECT_EQ(atlas_sprite->source_size, (game::Vec2{0, 0}));
  auto* n = dynamic_cast<game::Sprite2D*>(top(1));
  EXPECT_NE(n->texture, nullptr);  // "sprite" not a string: the texture loads
  // "centered": false without a pivot means the top left corner, (0, 0).
  EXPECT_EQ(n->pivot, (game::Vec2{0, 0}));
  EXPECT_EQ(n->offset, (game::Vec2{1, 2}));
  EXPECT_TRUE(n->flip_h);
  EXPECT_EQ(n->modulate, (game::Color{1, 0, 0, 0.5f}));
  ASSERT_NE(n->material, nullptr);
  EXPECT_EQ(n->material->shader, "project/x.frag");
  EXPECT_EQ(n->material->params[3], 4.0f);
  // Material records are found by the node's path in the tree, here "/NumberSprite".
  EXPECT_EQ(loader_.node_materials().at("/NumberSprite"), n->material);
  // An explicit pivot wins over "centered": false, which alone would have given (0, 0).
  EXPECT_EQ(dynamic_cast<game::Sprite2D*>(top(2))->pivot, (game::Vec2{0.25f, 1}));
  auto* p = dynamic_cast<game::ParallaxLayer*>(top(3));
  // Only the negative axis is reset: -0.5 becomes 0, the 3 stays, and the layer causes one
  // finding.
  EXPECT_EQ(p->repeat_size, (game::Vec2{0, 3}));
  EXPECT_EQ(p->motion_scale, (game::Vec2{0, 0.5f}));
  EXPECT_TRUE(p->repeat_mirror_x);
  EXPECT_EQ(loader_test::lines_with_code(log, "sprite.reference.conflict").size(), 1u);
  EXPECT_EQ(loader_test::lines_with_code(log, "parallax.repeat_size.invalid").size(), 1u);
}

TEST_F(SceneLoad, AnimatedSpritesFromFramesFilesAndInlineAnimations) {
  // Four frame entries stand beside four durations. The text entry at index 2 lines up with 999,
  // so that number must disappear with it.
  write("frames/hero.json", R"({"texture":"assets/b.png","animations":{
    "walk":{"frames":[[0,0,8,8],[8,0,8,8],"skip",[16,0,8,8]],"durations":[100,50,999,25],"loop":"pingpong"}}})");
  testkit::LogCapture log;
  // One and Two use the same file, and One adds an animation of its own. Three and Four name a
  // missing file, one with inline animations to fall back on and one without.
  ASSERT_TRUE(load(R"({"nodes":[
    {"type":"AnimatedSprite2D","name":"One","frames":"frames/hero.json","default_animation":"walk","autoplay":true,
     "speed_scale":2,"animations":{"idle":{"frames":[[0,8,8,8]],"fps":4}}},
    {"type":"AnimatedSprite2D","name":"Two","frames":"frames/hero.json"},
    {"type":"AnimatedSprite2D","name":"Three","frames":"frames/missing.json","animations":{"idle":{"frames":[[0,0,1,1]]}}},
    {"type":"AnimatedSprite2D","name":"Four","frames":"frames/missing.json"}]})"));
  auto* one = dynamic_cast<game::AnimatedSprite2D*>(top(0));
  ASSERT_NE(one, nullptr);
  EXPECT_TRUE(one->playing);
  EXPECT_EQ(one->speed_scale, 2.0f);
  EXPECT_NE(one->default_texture, nullptr);
  const game::SpriteAnimation& walk = one->animations.at("walk");
  // Counts the three valid regions; the text entry does not leave an empty frame.
  EXPECT_EQ(walk.frames.size(), 3u);
  EXPECT_EQ(walk.durations, (std::vector<float>{0.1f, 0.05f, 0.025f}));  // the skipped frame's duration goes too
  EXPECT_EQ(walk.loop, game::SpriteLoopMode::PingPong);
  EXPECT_EQ(one->region, (game::Rect2{0, 0, 8, 8}));  // ready showed the first frame
  EXPECT_EQ(one->texture, one->default_texture);
  // Inline animations are added to those of the file: One has both idle and walk.
  EXPECT_EQ(one->animations.count("idle"), 1u);
  // The frames file was read once and its stamp recorded.
  EXPECT_EQ(loader_.state().frames_documents.size(), 1u);
  // The missing frames file does not stop the node's inline animation from loading.
  EXPECT_EQ(dynamic_cast<game::AnimatedSprite2D*>(top(2))->animations.count("idle"), 1u);
  EXPECT_EQ(log.count("SceneLoader: failed to load frames 'frames/missing.json'"), 2);  // failures are not cached
  tree_.update(0.1f);
  EXPECT_EQ(one->frame, 1);  // 0.2 s of clock at speed 2: past the 0.1 s first frame
}

// A frames file that parses but is no object holds no animations: the same
// failed load as a missing file, naming what the file held.
TEST_F(SceneLoad, AFramesFileThatIsNoObjectIsAFailedLoad) {
  // Both files are valid JSON, so the parse succeeds and only the check for an object can refuse
  // them.
  write("frames/list.json", "[]");
  write("frames/number.json", "42");
  testkit::LogCapture log;
  ASSERT_TRUE(load(R"({"nodes":[
    {"type":"AnimatedSprite2D","name":"A","frames":"frames/list.json","animations":{"idle":{"frames":[[0,0,1,1]]}}},
    {"type":"AnimatedSprite2D","name":"B","frames":"frames/number.json"}]})"));
  // The plain line names the file and the node, while the structured line below says which kind of
  // value was found.
  EXPECT_EQ(log.count("SceneLoader: failed to load frames 'frames/list.json' for '/A'"), 1);
  EXPECT_EQ(log.count("SceneLoader: failed to load frames 'frames/number.json' for '/B'"), 1);
  const auto lines = loader_test::lines_with_code(log, "sprite_frames.file.load_failed");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["message"], "the frames file is JSON array, not an object");
  EXPECT_EQ(lines[1]["message"], "the frames file is JSON number, not an object");
  // A refused document is not stored as an empty one, so a later node that names the file does not
  // find it in the cache.
  EXPECT_TRUE(loader_.state().frames_documents.empty());
  // the node's own animations still load
  EXPECT_EQ(dynamic_cast<game::AnimatedSprite2D*>(top(0))->animations.count("idle"), 1u);
}

// A key that refuses a 2D node for a value it cannot take refuses it for a
// number beyond the float range too, with its own line: the draw-order keys,
// an animation's loop mode, fps beside durations, points and widths that
// must be finite.
TEST_F(SceneLoad, ARefusingKeyRefusesEvenANumberBeyondTheFloatRange) {
  // The node field is a piece of JSON text, the keys that go after the name inside one node
  // object.
  struct Case {
    const char* node;
    const char* code;
  };
  // 1e39 fits a double, so the JSON parser accepts it, but it is above the largest float, about
  // 3.4e38. Each case puts it under a key that refuses the scene.
  const Case cases[] = {
      {R"("type":"Node2D","z_index":1e39)", "scene.z_index.removed"},
      {R"("type":"Node2D","y_sort_enabled":1e39)", "scene.y_sort_enabled.removed"},
      {R"("type":"Node2D","sorting_layer":1e39)", "scene.sorting_layer.unknown"},
      {R"("type":"Node2D","texture_filter":1e39)", "scene.texture_filter.invalid"},
      {R"("type":"AnimatedSprite2D","animations":{"idle":{"frames":[[0,0,1,1]],"loop":1e39}})",
       "sprite_frames.loop.invalid"},
      {R"("type":"AnimatedSprite2D","animations":{"idle":{"frames":[[0,0,1,1]],"fps":1e39,"durations":[100]}})",
       "sprite_frames.animation.fps_with_durations"},
      {R"("type":"Polygon2D","points":[[0,0],[1e39,0],[0,1]])", "shape.points.invalid"},
      {R"("type":"Line2D","width":1e39)", "shape.width.invalid"},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps the count below to the lines of one load.
    testkit::LogCapture log;
    EXPECT_FALSE(load(std::string(R"({"nodes":[{"name":"A",)") + c.node + "}]}")) << c.node;
    // Exactly one line with the key's own code, so the refusal is neither silent nor reported
    // twice.
    EXPECT_EQ(loader_test::lines_with_code(log, c.code).size(), 1u) << c.node;
  }
}

// Keys read as integers keep their own conversion or range line, numbers in
// milliseconds are judged after their division, and a float beyond the range
// takes only its own key (or array element) back to the default.
TEST_F(SceneLoad, OnlyFloatKeysBeyondTheFloatRangeFallBackAlone) {
  testkit::LogCapture log;
  // Apart from the two ordinary float keys and the frame region, the big number also sits under
  // order_in_layer, durations and max_polyphony, which each treat it in their own way.
  ASSERT_TRUE(load(R"({"nodes":[
    {"type":"AnimatedSprite2D","name":"S","position":[1e39,5],"scale":[2,3],"order_in_layer":1e39,
     "animations":{
       "idle":{"frames":[[0,0,16,16],[0,0,1e39,16],[16,0,16,16]],"fps":5,"loop":"none"},
       "slow":{"frames":[[0,0,16,16]],"durations":[1e39]}}},
    {"type":"Camera2D","name":"C","zoom":{"x":1e39,"y":3}},
    {"type":"AudioPlayer2D","name":"P","max_polyphony":1e39}]})"));
  auto* s = dynamic_cast<game::AnimatedSprite2D*>(top(0));
  ASSERT_NE(s, nullptr);
  // In the array form one bad element costs both axes, so the 5 is lost too. The scale beside it
  // is untouched.
  EXPECT_EQ(s->position(), (game::Vec2{0, 0}));
  EXPECT_EQ(s->scale(), (game::Vec2{2, 3}));
  const game::SpriteAnimation& idle = s->animations.at("idle");
  ASSERT_EQ(idle.frames.size(), 2u);  // the broken region is skipped, its neighbours stay
  // The x of 16 shows that this is the third region of the file, moved up into the place of the
  // skipped one.
  EXPECT_EQ(idle.frames[1].region.x, 16.0f);
  EXPECT_EQ(idle.fps, 5.0f);
  EXPECT_EQ(idle.loop, game::SpriteLoopMode::None);
  const game::SpriteAnimation& slow = s->animations.at("slow");
  ASSERT_EQ(slow.durations.size(), 1u);
  // 1e39 milliseconds divided by 1000 is 1e36 seconds, which a float can hold, so the value is
  // used.
  EXPECT_EQ(slow.durations[0], 1e36f);
  // In the object form only the bad axis falls back: x keeps the default 1 and y takes the 3.
  EXPECT_EQ(dynamic_cast<game::Camera2D*>(top(1))->zoom, (game::Vec2{1, 3}));
  // This integer key saturates at the largest 32-bit value and, as the last check shows, reports
  // nothing.
  EXPECT_EQ(dynamic_cast<game::AudioPlayer2D*>(top(2))->get_max_polyphony(), 2147483647);

  // Pairs a finding's code with the key path it must carry.
  struct Want {
    const char* code;
    const char* key;
  };
  // The path goes down to the element: frames[1][2] is the width of the second region. For the
  // object form it ends in the axis name.
  const Want wants[] = {{"scene.position.out_of_range", "position[0]"},
                        {"scene.animations.out_of_range", "animations.idle.frames[1][2]"},
                        {"scene.zoom.out_of_range", "zoom.x"}};
  for (const Want& w : wants) {
    const auto lines = loader_test::lines_with_code(log, w.code);
    ASSERT_EQ(lines.size(), 1u) << w.code;
    EXPECT_EQ(lines[0]["key"], w.key);
  }
  // order_in_layer also reports the number, but as an integer with its own range in the fix text.
  const auto order = loader_test::lines_with_code(log, "scene.order_in_layer.out_of_range");
  ASSERT_EQ(order.size(), 1u);
  EXPECT_EQ(order[0]["fix"], "order_in_layer is an integer in [-2147483648, 2147483647]; the value is not used");
  EXPECT_TRUE(loader_test::lines_with_code(log, "scene.max_polyphony.out_of_range").empty());
}

TEST_F(SceneLoad, CurrentCamerasAndCameraKeys) {
  // Camera A gets out-of-range values, while B leaves its keys out and so shows the defaults.
  ASSERT_TRUE(load(R"({"nodes":[
    {"type":"Camera2D","name":"A","current":true,"zoom":[2,2],"position_smoothing_speed":-5,"drag_left_margin":1.5,
     "drag_top_margin":-0.2,"limit_left":-100,"limit_enabled":false},
    {"type":"Camera2D","name":"B","current":true}]})"));
  auto* a = dynamic_cast<game::Camera2D*>(top(0));
  auto* b = dynamic_cast<game::Camera2D*>(top(1));
  EXPECT_EQ(a->zoom, (game::Vec2{2, 2}));
  // A negative smoothing speed becomes 0. The drag margins are clamped to [0, 1], so 1.5 gives 1
  // and -0.2 gives 0.
  EXPECT_EQ(a->position_smoothing_speed, 0.0f);
  EXPECT_EQ(a->drag_left_margin, 1.0f);
  EXPECT_EQ(a->drag_top_margin, 0.0f);
  // The limit is stored as written even though limits are switched off on this camera.
  EXPECT_EQ(a->limit_left, -100.0f);
  EXPECT_FALSE(a->limit_enabled);
  EXPECT_EQ(b->zoom, (game::Vec2{1, 1}));
  EXPECT_EQ(b->drag_left_margin, 0.2f);  // constructor values stay
  EXPECT_EQ(tree_.current_camera_2d(), b);  // listed in build order, the last made current wins
}

TEST_F(SceneLoad, PostprocessMaterialGoesToTheRenderer) {
  write("assets/lut.png", "png");
  // Three params are not the four a material takes, so none of them is used and all four stay 0.
  ASSERT_TRUE(load(R"({"postprocess":{"shader":"project/crt.frag","params":[1,2,3],"channels":["assets/lut.png"]},
    "nodes":[]})"));
  ASSERT_NE(renderer_.postprocess_material, nullptr);
  // Renderer and loader point to the same material object, not to two equal ones.
  EXPECT_EQ(renderer_.postprocess_material, loader_.scene_postprocess_material());
  EXPECT_EQ(loader_.scene_postprocess_material()->params, (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_NE(loader_.scene_postprocess_material()->channel_textures[0], nullptr);
  // This list holds materials of nodes; the scene's own one is reached through its separate
  // getter.
  EXPECT_TRUE(loader_.postprocess_materials().empty());
}

// A node's material block: four channel slots kept by index (a refused
// channel leaves its slot empty), channels past the fourth never requested,
// one record per block, and no record without a shader.
TEST_F(SceneLoad, MaterialBlocksOfNodes) {
  testkit::LogCapture log;
  // In A's channels the null and the 7 sit between usable entries, so a loader that packed the
  // good ones together would put the textures into the wrong slots.
  ASSERT_TRUE(load(R"({"nodes":[
    {"type":"Sprite2D","name":"A","material":{"shader":"project/fx.frag","params":[1,2,3,4],
      "channels":[null,"assets/a.png",7,{"texture":"assets/b.png","encoding":"data"},"assets/c.png","assets/d.png"]}},
    {"type":"Sprite2D","name":"B","material":{"shader":"project/fx.frag","params":[1,2,3,4,5]}},
    {"type":"Sprite2D","name":"C","material":{"shader":5}}]})"));
  auto* a = static_cast<const game::ShaderMaterial*>(dynamic_cast<game::Sprite2D*>(top(0))->material);
  auto* b = static_cast<const game::ShaderMaterial*>(dynamic_cast<game::Sprite2D*>(top(1))->material);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The same shader does not make a shared material: each node has its own record, so their params
  // stay apart.
  EXPECT_NE(a, b);
  EXPECT_EQ(a->shader, "project/fx.frag");
  EXPECT_EQ(a->params, (std::array<float, 4>{1, 2, 3, 4}));
  // Five numbers count as little as three: unless there are exactly four, all are 0.
  EXPECT_EQ(b->params, (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(a->channel_textures[0], nullptr);
  EXPECT_NE(a->channel_textures[1], nullptr);
  EXPECT_EQ(a->channel_textures[2], nullptr);
  EXPECT_NE(a->channel_textures[3], nullptr);
  EXPECT_NE(a->channel_textures[1], a->channel_textures[3]);
  // The "data" channel is asked for as a data texture, the plain path as colour.
  std::vector<std::string> channel_keys;
  for (const auto& r : textures_.specs) {
    // rfind with position 0 is a test for the beginning of the text, so "assets/b.png" is caught
    // both with and without the "#data" suffix.
    if (r.key.rfind("assets/a.png", 0) == 0 || r.key.rfind("assets/b.png", 0) == 0) channel_keys.push_back(r.key);
  }
  ASSERT_FALSE(channel_keys.empty());
  for (const std::string& k : channel_keys) {
    EXPECT_TRUE(k == "assets/a.png" || k == "assets/b.png#data") << k;
  }
  // The loop above would also pass if only a.png had been asked for, so the data request is looked
  // up by itself.
  EXPECT_NE(std::find(channel_keys.begin(), channel_keys.end(), "assets/b.png#data"), channel_keys.end());
  EXPECT_TRUE(log.contains("SceneLoader: material.channels[2]: "));
  // The fifth and sixth files do not exist: a request would have said so.
  EXPECT_FALSE(log.contains("assets/c.png"));
  EXPECT_FALSE(log.contains("assets/d.png"));
  EXPECT_EQ(dynamic_cast<game::Sprite2D*>(top(2))->material, nullptr);
  EXPECT_TRUE(log.contains("SceneLoader: material missing 'shader' string"));
  // A and B have records; C, whose shader is not a string, has none.
  EXPECT_EQ(loader_.node_materials().size(), 2u);
  EXPECT_EQ(loader_.node_materials().at("/A"), a);
}

// A reload reads the scene's prefabs and frames files again and keeps no
// material of the scene before it.
TEST_F(SceneLoad, AReloadStartsFromFreshDocumentsAndMaterials) {
  write("prefabs/rock.json", R"({"type":"Node2D","name":"Rock","position":[1,1]})");
  write("frames/hero.json", R"({"texture":"assets/a.png","animations":{"idle":{"frames":[[0,0,8,8]]}}})");
  ASSERT_TRUE(load(R"({"postprocess":{"shader":"project/crt.frag"},"nodes":[
    {"$instance":"prefabs/rock.json"},
    {"type":"AnimatedSprite2D","name":"Hero","frames":"frames/hero.json","default_animation":"idle"},
    {"type":"Sprite2D","name":"Tinted","material":{"shader":"project/fx.frag"}}]})"));
  EXPECT_EQ(loader_.postprocess_materials().size(), 1u);  // the node's; the scene's own went to the renderer
  // The files change while their scene is loaded. If the reload used the documents it already has,
  // the position would stay (1, 1) and the animation would keep one frame.
  write("prefabs/rock.json", R"({"type":"Node2D","name":"Rock","position":[7,7]})");
  write("frames/hero.json", R"({"texture":"assets/a.png","animations":{"idle":{"frames":[[0,0,8,8],[8,0,8,8]]}}})");
  ASSERT_TRUE(loader_.reload_scene());
  // The reload built new nodes, so each one is looked up in the tree again.
  EXPECT_EQ(dynamic_cast<game::Node2D*>(top(0))->position(), (game::Vec2{7, 7}));
  auto* hero = dynamic_cast<game::AnimatedSprite2D*>(top(1));
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->animations.at("idle").frames.size(), 2u);
  // Still one and not two: the material of the previous load is gone.
  EXPECT_EQ(loader_.postprocess_materials().size(), 1u);
  EXPECT_EQ(loader_.node_materials().size(), 1u);
  // The record under the old path points to the new node's material, so it cannot lead to one that
  // was dropped.
  EXPECT_EQ(loader_.node_materials().at("/Tinted"), dynamic_cast<game::Sprite2D*>(top(2))->material);
}

TEST_F(SceneLoad, ChangeAndReload) {
  write("scenes/b.json", R"({"nodes":[{"type":"Node2D","name":"InB"}]})");
  EXPECT_FALSE(loader_.change_scene());  // nothing pending
  loader_.request_scene_change("scenes/b.json");
  // The request is used up by this call, so it does not fire after the first real load.
  EXPECT_FALSE(loader_.change_scene());  // no scene loaded yet: the request is dropped
  ASSERT_TRUE(load(R"({"nodes":[{"type":"Sprite2D","name":"InA","texture":"assets/a.png"}]})"));
  // The pin of a.png belongs to the first scene, so its absence after the change shows that the
  // old pins were released.
  EXPECT_EQ(loader_.scene_pins().size(), 1u);
  testkit::LogCapture log;
  // This path does not exist. If both requests were carried out, or the first one won, the change
  // would fail.
  loader_.request_scene_change("scenes/none.json");
  loader_.request_scene_change("scenes/b.json");  // the last request wins
  EXPECT_TRUE(loader_.change_scene());
  EXPECT_EQ(top_names(), std::vector<std::string>{"InB"});
  EXPECT_TRUE(loader_.scene_pins().empty());
  // Changing to another path logs both the change and the reload. Asking for the scene already
  // loaded, further down, logs only the reload.
  EXPECT_TRUE(log.contains("[scene-change] scenes/main.json -> scenes/b.json"));
  EXPECT_TRUE(log.contains("[scene-reload] scenes/b.json (force_reload)"));
  log.clear();
  tree_.add_hit_stop(0.0f, 5.0f);  // a freeze of the old scene does not outlive it
  loader_.request_scene_change("scenes/b.json");
  EXPECT_TRUE(loader_.change_scene());
  // The count is back at 0 even though the freeze was asked to last far longer than this test.
  EXPECT_EQ(tree_.hit_stop_count(), 0);
  EXPECT_FALSE(log.contains("[scene-change]"));
  EXPECT_TRUE(log.contains("[scene-reload] scenes/b.json (force_reload)"));
  EXPECT_EQ(top_names(), std::vector<std::string>{"InB"});
}

// A spawn walks its prefab once before building it, as a scene load does:
// every texture is asked for by the pre-pass (keys in name order, so the
// children come before the root's own texture) and then by its node.
TEST_F(SceneLoad, ASpawnAsksForItsAssetsBeforeBuildingItsNodes) {
  // Two levels with different textures, so the order of the requests tells the two rounds apart.
  write("scenes/prefabs/pair.json", R"({"type":"Sprite2D","name":"A","texture":"assets/a.png",
    "children":[{"type":"Sprite2D","name":"B","texture":"assets/b.png"}]})");
  std::unique_ptr<game::Node> node = loader_.instantiate(game::resolve_project_path("scenes/prefabs/pair.json"), "");
  ASSERT_NE(node, nullptr);
  std::vector<std::string> keys;
  for (const auto& s : textures_.specs) keys.push_back(s.key);
  // The first two keys are the pre-pass and the last two the build, where the root asks before its
  // child.
  EXPECT_EQ(keys, (std::vector<std::string>{"assets/b.png", "assets/a.png", "assets/a.png", "assets/b.png"}));
  // Four requests end in two decodes, because the build finds what the pre-pass asked for.
  EXPECT_EQ(*textures_.decodes, 2);
}

TEST_F(SceneLoad, SpawnsPinTheirAssetsForTheirLifetime) {
  write("scenes/prefabs/coin.json", R"({"type":"Sprite2D","name":"Coin","texture":"assets/a.png",
    "children":[{"type":"Node","name":"Shine"}]})");
  write("scenes/prefabs/empty.json", R"({"type":"Node2D","name":"Plain"})");
  const std::string coin = game::resolve_project_path("scenes/prefabs/coin.json");
  // The overrides are JSON text laid over the prefab, so the name changes and a position is added
  // while the texture stays.
  std::unique_ptr<game::Node> node = loader_.instantiate(coin, R"({"name":"Gold","position":[3,4]})");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->name(), "Gold");
  EXPECT_EQ(dynamic_cast<game::Node2D*>(node.get())->position(), (game::Vec2{3, 4}));
  // The spawned instance has its own entry, and the scene's pins are not touched.
  EXPECT_EQ(loader_.instance_pins().size(), 1u);
  EXPECT_TRUE(loader_.scene_pins().empty());
  // After the spawn the active set is the scene's again. If it still pointed to the instance's
  // pins, later loads would tie their assets to that one node.
  EXPECT_EQ(loader_.active_pins(), &loader_.scene_pins());

  std::unique_ptr<game::Node> plain = loader_.instantiate(game::resolve_project_path("scenes/prefabs/empty.json"), "{}");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(loader_.instance_pins().size(), 1u);  // nothing pinned, no entry

  // Dropping the scene's pins must not take a texture away from a spawned node that is still
  // alive.
  loader_.drop_scene_pins();
  EXPECT_EQ(loader_.instance_pins().size(), 1u);  // live instances keep theirs
  // Destroying the node ends the need for its pins; the entry is expected to be gone once pump has
  // run.
  node.reset();
  loader_.pump();
  EXPECT_TRUE(loader_.instance_pins().empty());

  testkit::LogCapture log;
  // Two appended children from a Luau table have no known order, and here that refuses the whole
  // spawn instead of guessing one.
  EXPECT_EQ(loader_.instantiate(coin, R"({"children":{"+a":{"type":"Node"},"+b":{"type":"Node"}}})"), nullptr);
  const auto findings = loader_test::lines_with_code(log, "scene.children.order_unknown");
  ASSERT_EQ(findings.size(), 1u);
  // rfind giving 0 means the message starts with this prefix, which tells the author that the
  // error is in the overrides and not in the prefab file.
  EXPECT_EQ(findings[0]["message"].get<std::string>().rfind("spawn overrides: ", 0), 0u);
  // Overrides that do not parse refuse the spawn, whereas the valid but useless array two lines
  // below is ignored and the prefab is built as written.
  EXPECT_EQ(loader_.instantiate(coin, "{nope"), nullptr);
  EXPECT_TRUE(log.contains("SceneLoader::instantiate: overrides parse error:"));
  EXPECT_EQ(loader_.instantiate(coin, "[]")->name(), "Coin");
  // The current flag only produces a message; the node is still returned.
  EXPECT_NE(loader_.instantiate(coin, R"({"type":"Camera2D","current":true})"), nullptr);
  EXPECT_TRUE(log.contains("'current: true' on a spawned camera is not yet supported"));

  // A spawn path that climbs out of the project is refused before it is read.
  write("../outside_prefab.json", R"({"type":"Node"})");
  log.clear();
  // From scenes/ the path goes up twice and so ends one level above the project, where the file
  // exists. The null result therefore comes from the path check, and the missing "cannot open"
  // line shows that no opening was tried.
  EXPECT_EQ(loader_.instantiate(game::resolve_project_path("scenes/../../outside_prefab.json"), ""), nullptr);
  EXPECT_EQ(loader_test::lines_with_code(log, "scene.asset_path.unsafe").size(), 1u);
  EXPECT_FALSE(log.contains("cannot open prefab"));
}

// A script host stand-in: every instance records its props and refs.
struct RecordedScript : game::ScriptInstance {
  // One list for the instances and the property hook together, so the order between props and refs
  // can be checked. Being static it outlives the instances and the fixture, so a test has to clear
  // it before use.
  static inline std::vector<std::string> journal;
  void release() override {}
  void on_enter_tree() override {}
  void call_exit_tree() override {}
  void resolve_refs() override {}
  void call_ready() override {}
  void call_process(float) override {}
  void tick_coroutines(float, float) override {}
  void call_physics_process(float) override {}
  void call_input(const SDL_Event&) override {}
  // Of the script's methods only this one records something; the props arrive through the loader's
  // hook.
  void add_scene_prop(std::string member, std::string path) override { journal.push_back("ref " + member + "=" + path); }
};

TEST_F(SceneLoad, ScriptsPropsAndRefs) {
  // Serves only as an address: the class hook needs a non-null pointer to return. It is not a real
  // ScriptClass, so nothing may read through that pointer.
  static int script_class_tag = 0;
  RecordedScript::journal.clear();
  // The factory is set outside the loader and is not part of the fixture, so it is set back to
  // null after the load to keep later tests from getting these instances.
  game::set_script_instance_factory([](const game::ScriptClass&, game::Node&) -> std::unique_ptr<game::ScriptInstance> {
    return std::make_unique<RecordedScript>();
  });
  // Returning null stands for a script that could not be registered, so every path without
  // good.luau in it fails.
  loader_.hooks().get_script = [](const std::string& resolved) -> const game::ScriptClass* {
    if (resolved.find("good.luau") == std::string::npos) return nullptr;
    return reinterpret_cast<const game::ScriptClass*>(&script_class_tag);
  };
  loader_.hooks().set_script_prop = [](game::ScriptInstance&, const std::string& member, const std::string& value) {
    RecordedScript::journal.push_back("prop " + member + "=" + value);
  };
  testkit::LogCapture log;
  ASSERT_TRUE(load(R"({"nodes":[
    {"type":"Node2D","name":"A","script":"scripts/good.luau","props":{"b":1,"a":[true,null,"x"]},
     "refs":{"z":3,"a":"Child"}},
    {"type":"Node2D","name":"B","script":"scripts/bad.luau","props":{"c":1},"children":[{"type":"Node","name":"Kid"}]}]})"));
  game::set_script_instance_factory(nullptr);
  // Props come in key order, a before b although the file has them the other way round, with each
  // value as JSON text. Refs follow after the props, and the entry z, which is a number, is left
  // out.
  EXPECT_EQ(RecordedScript::journal,
            (std::vector<std::string>{"prop a=[true,null,\"x\"]", "prop b=1", "ref a=Child"}));
  const auto invalid = loader_test::lines_with_code(log, "ref.binding_invalid");
  ASSERT_EQ(invalid.size(), 1u);
  // The raw string needs its own delimiter j: the text "(3)" followed by a quote would end an
  // ordinary one.
  EXPECT_EQ(invalid[0], json::parse(R"j({"code":"ref.binding_invalid","fix":"scene 'refs' values must be a child node name or relative path string","message":"scene 'refs' entry 'z' is not a string (3)","node":"/A","ref":"z"})j"));
  EXPECT_TRUE(log.contains("SceneLoader: failed to register script 'scripts/bad.luau' for node '/B'"));
  // A script that fails to register does not cost the node its children.
  EXPECT_EQ(top(1)->child_count(), 1u);

  RecordedScript::journal.clear();
  // With scripts disabled neither the bad path nor the bad ref is looked at, so the scene that
  // would log two problems logs none.
  loader_.scripts_disabled = true;
  log.clear();
  ASSERT_TRUE(load(R"({"nodes":[{"type":"Node2D","script":"scripts/bad.luau","refs":{"z":3}}]})", "scenes/c.json"));
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(SceneLoad, RegistryTypesAreBuiltAfterTheBuiltIns) {
  // The entry is added to the registry itself, not to the fixture, so it is erased once the scene
  // is built.
  game::node_type_registry()["TestGadget2D"] = [](const std::string& name, const json&, game::NodeFactoryContext&) {
    return std::make_unique<game::Node2D>(name);
  };
  ASSERT_TRUE(load(R"({"nodes":[{"type":"TestGadget2D","name":"G","position":[7,8],"children":[{"type":"Node"}]}]})"));
  game::node_type_registry().erase("TestGadget2D");
  auto* g = dynamic_cast<game::Node2D*>(top(0));
  ASSERT_NE(g, nullptr);
  // The factory sets only the name. Position and children therefore come from the loader's common
  // steps, which run for registered types as well.
  EXPECT_EQ(g->position(), (game::Vec2{7, 8}));
  EXPECT_EQ(g->child_count(), 1u);
}

TEST_F(SceneLoad, NodeTypesAreDecidedByTheTypeListNotByTheirSuffix) {
  // One node type and the expected verdict. The fields hint and keys are used only where they
  // apply; keys is JSON text put after the name.
  struct Case {
    const char* type;
    bool unknown;      // reported as scene.node_type.unknown
    const char* hint;  // part of the fix text when unknown
    const char* keys = "";  // what the type needs to load at all
  };
  // The pairs show why the suffix cannot decide: Spatial3D is unknown while FogVolume is known.
  // Case counts as well, so node3d is unknown. GPUParticles3D gets a hint that names its
  // replacement, the other unknown types a general one.
  const Case cases[] = {
      {"GPUParticles3D", true, "a Particles3D node"},
      {"Spatial3D", true, "use a node type of schemas/scene.json"},
      {"Particles3D", false, nullptr},
      {"MeshInstance3D", false, nullptr, R"(,"mesh":{"primitive":"box","size":[1,1,1]})"},
      {"FogVolume", false, nullptr},
      {"OmniLight3D", false, nullptr},
      {"SliderJoint3D", false, nullptr, R"(,"node_b":"../N")"},
      {"node3d", true, "use a node type of schemas/scene.json"},
  };
  for (const Case& c : cases) {
    testkit::LogCapture log;
    const std::string scene =
        std::string(R"({"nodes":[{"type":")") + c.type + R"(","name":"N")" + c.keys + R"(},{"type":"Node"}]})";
    // An unknown type does not refuse the scene; it is reported and the load still returns true.
    EXPECT_TRUE(load(scene, std::string("scenes/t_") + c.type + ".json")) << c.type;
    const auto unknown = loader_test::lines_with_code(log, "scene.node_type.unknown");
    if (c.unknown) {
      ASSERT_EQ(unknown.size(), 1u) << c.type;
      EXPECT_EQ(unknown[0]["type"], c.type);
      EXPECT_EQ(unknown[0]["path"], "/N");
      EXPECT_NE(unknown[0]["fix"].get<std::string>().find(c.hint), std::string::npos) << unknown[0].dump();
      // An unknown type must be reported as unknown and not be taken for a 3D type because of its
      // ending.
      EXPECT_FALSE(log.contains("3D scene loading is not part of this build")) << c.type;
    } else {
      EXPECT_TRUE(unknown.empty()) << c.type;
    }
    // Each case begins with an empty tree, so the node N of one case does not meet that of the
    // next.
    tree_.clear_scene_nodes();
  }
}

TEST_F(SceneLoad, ThePostBlockBecomesTheStacksSceneLayer) {
  // The loader is given the address of this local, so the stack has to stay alive for all loads of
  // the test. Its layers start out with a value in the project base and one on the command line,
  // to see which wins over the scene.
  game::PostSettingsStack stack;
  stack.base.bloom_enabled = true;
  stack.command_line.tonemap_operator = game::TonemapOperator::agx;
  loader_.set_post_stack(&stack);
  // Run-time values of the previous scene are dropped by the load.
  stack.param_overrides[static_cast<size_t>(game::PostParamId::bloom_intensity)] = 5.0f;
  stack.dof_flags.enabled = true;
  testkit::LogCapture log;
  // The block meets all layers at once: aces loses to the command line, the bloom intensity joins
  // the enabled flag of the base, and exposure comes from the scene alone.
  ASSERT_TRUE(load(R"({"post":{"exposure":1.5,"tonemap":{"operator":"aces"},"bloom":{"intensity":2},
    "screen":{"vignette":{"intensity":0.3}},"dof":{"mode":"depth","far":{}}},
    "nodes":[{"type":"Node2D","name":"A"}]})"));
  EXPECT_FLOAT_EQ(stack.scene.exposure.value_or(0), 1.5f);
  // The override of 5 would hide the scene's 2 if it survived the load.
  EXPECT_FALSE(stack.param_overrides[static_cast<size_t>(game::PostParamId::bloom_intensity)].has_value());
  EXPECT_FALSE(stack.dof_flags.enabled.has_value());
  const game::PostSettings pushed = renderer_.post_settings();
  EXPECT_FLOAT_EQ(pushed.exposure, 1.5f);
  EXPECT_EQ(pushed.tonemap_operator, game::TonemapOperator::agx);  // the command line beats the scene
  EXPECT_TRUE(pushed.bloom_enabled);
  EXPECT_FLOAT_EQ(pushed.bloom_intensity, 2.0f);
  // The scene gives only an intensity, and the vignette still comes out enabled.
  EXPECT_TRUE(pushed.vignette_enabled);
  EXPECT_FLOAT_EQ(pushed.vignette_intensity, 0.3f);
  // The empty "far" object is enough to name the band, so together with the mode the depth of
  // field is complete.
  EXPECT_TRUE(pushed.dof.declared && pushed.dof.enabled && pushed.dof.far_enabled);
  EXPECT_EQ(pushed.dof.status(), game::DofStatus::complete);
  EXPECT_TRUE(log.messages().empty()) << testing::PrintToString(log.messages());

  // A postprocess object with a shader gives its four params (zeros unless
  // exactly four numbers), a knee under the default operator only warns.
  log.clear();
  ASSERT_TRUE(load(R"({"post":{"tonemap":{"knee":0.7}},"postprocess":{"shader":"project/crt.frag","params":[1,2,3]},
    "nodes":[]})", "scenes/b.json"));
  EXPECT_TRUE(renderer_.post_settings().postprocess_declared);
  EXPECT_EQ(renderer_.post_settings().postprocess_params, (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_FLOAT_EQ(renderer_.post_settings().tonemap_knee, 0.7f);
  // The severity is a warning, so the load succeeds and the knee is stored even though the current
  // operator does not use it.
  const auto unused = loader_test::lines_with_code(log, "scene.post.unused");
  ASSERT_EQ(unused.size(), 1u);
  EXPECT_EQ(unused[0]["severity"], "warning");
  EXPECT_EQ(unused[0]["key"], "post.tonemap.knee");
  EXPECT_EQ(unused[0]["file"], "scenes/b.json");

  // A rejected block: its findings as error lines, the scene layer empty, the
  // nodes still built and the load false.
  log.clear();
  tree_.clear_scene_nodes();
  // The bloom intensity of 9 is over the limit of 8. The exposure of 3 and the four postprocess
  // params are valid by themselves but go with the rejected block.
  EXPECT_FALSE(load(R"({"post":{"exposure":3,"bloom":{"intensity":9},"dof":{"mode":"depth"}},
    "postprocess":{"shader":"project/crt.frag","params":[1,2,3,4]},"nodes":[{"type":"Node2D","name":"Kept"}]})",
                    "scenes/c.json"));
  EXPECT_EQ(top_names(), (std::vector<std::string>{"Kept"}));
  EXPECT_FALSE(stack.scene.exposure.has_value());
  EXPECT_FALSE(stack.scene.postprocess_params.has_value());
  // The renderer gets the default exposure, neither the rejected 3 nor the 1.5 of the first scene.
  EXPECT_FLOAT_EQ(renderer_.post_settings().exposure, 0.0f);
  const auto range = loader_test::lines_with_code(log, "scene.post.range");
  ASSERT_EQ(range.size(), 1u);
  EXPECT_EQ(range[0], json::parse(R"({"code":"scene.post.range","file":"scenes/c.json","fix":"use a value inside the range","key":"post.bloom.intensity","message":"'post.bloom.intensity' = 9.000000 is outside [0.000000, 8.000000]"})"));

  // An incomplete depth of field is refused the same way.
  log.clear();
  // A mode without a near or far band does not say what to blur, so the block is incomplete.
  EXPECT_FALSE(load(R"({"post":{"dof":{"mode":"depth"}},"nodes":[]})", "scenes/d.json"));
  const auto incomplete = loader_test::lines_with_code(log, "scene.post.incomplete");
  ASSERT_EQ(incomplete.size(), 1u);
  EXPECT_EQ(incomplete[0]["key"], "post.dof");
  EXPECT_FALSE(renderer_.post_settings().dof.declared);

  // The check sees the project's settings under the scene's: a project that
  // names the band lets a scene switch the depth of field on with no more.
  log.clear();
  stack.base.dof.declared = stack.base.dof.has_mode = stack.base.dof.has_band = true;
  EXPECT_TRUE(load(R"({"post":{"dof":{"enabled":true}},"nodes":[]})", "scenes/e.json"));
  EXPECT_TRUE(loader_test::lines_with_code(log, "scene.post.incomplete").empty()) << testing::PrintToString(log.messages());
  EXPECT_TRUE(renderer_.post_settings().dof.enabled);
}

TEST_F(SceneLoad, LoadedSpritesDrawThroughTheTree) {
  ASSERT_TRUE(load(R"({"nodes":[{"type":"Node2D","name":"Root","position":[100,50],"opacity":0.5,"children":[
    {"type":"Sprite2D","name":"S","texture":"assets/a.png","region":[0,0,32,16],"centered":false,"order_in_layer":1}]}]})"));
  // Drops the calls made during the load, so the list holds only what one render draws.
  renderer_.calls.clear();
  tree_.render(renderer_);
  std::vector<testkit::RecordingRenderer::Call> sprites;
  for (const auto& c : renderer_.calls) {
    if (c.what == "draw_sprite") sprites.push_back(c);
  }
  ASSERT_EQ(sprites.size(), 1u);
  // With "centered": false the rectangle starts at the node's origin; centred it would start at
  // half its size to the left and above.
  EXPECT_EQ(sprites[0].rect, (game::Rect2{0, 0, 32, 16}));
  // A region of 32 by 16 covers half of each side, so the test texture measures 64 by 32.
  EXPECT_EQ(sprites[0].uv, (game::Rect2{0, 0, 0.5f, 0.5f}));
  // The sprite has no position of its own, so its origin is the parent's. The parent's opacity of
  // 0.5 reaches it in the same way as alpha.
  EXPECT_EQ(sprites[0].transform.origin, (game::Vec2{100, 50}));
  EXPECT_FLOAT_EQ(sprites[0].state.alpha, 0.5f);
}

}  // namespace

namespace {

// Every key of every built type given values of the wrong shape: the load
// reports or ignores them and never ends the program.
TEST_F(SceneLoad, HostileValuesNeverCrash) {
  // The values are JSON text pasted into the scene as they stand. They include doubles far beyond
  // the float range and arrays that are too short, nested or of the wrong type.
  const char* values[] = {"null", "true", "-1e308", "1e308", "\"x\"", "[]", "[1]", "[\"a\",\"b\"]", "{}",
                          "{\"x\":\"y\"}", "[[[]]]", "\"\\u00ff\""};
  const char* types[] = {"Node", "Node2D", "Sprite2D", "AnimatedSprite2D", "ParallaxLayer", "Camera2D"};
  const char* keys[] = {"name", "position", "rotation", "scale", "sorting_layer", "order_in_layer", "canvas_layer",
                        "opacity", "texture_filter", "sprite", "texture", "pivot", "centered", "offset", "flip_h",
                        "modulate", "region", "material", "motion_scale", "repeat_size", "autoscroll", "frames",
                        "animations", "default_animation", "autoplay", "speed_scale", "zoom", "current", "script",
                        "props", "refs", "children", "$instance", "drag_left_margin"};
  testkit::LogCapture log;
  int n = 0;
  for (const char* type : types) {
    for (const char* key : keys) {
      for (const char* value : values) {
        const std::string scene = std::string(R"({"nodes":[{"type":")") + type + R"(",")" + key + "\":" + value + "}]}";
        write("scenes/h.json", scene);
        // Without this the nodes of up to 2448 loads would pile up in one tree.
        tree_.clear_scene_nodes();
        // The result is ignored on purpose, since many of these scenes may rightly be refused; the
        // test is passed by getting through all of them.
        loader_.load_scene("scenes/h.json", tree_);
        ++n;
      }
    }
  }
  // 6 types times 34 keys times 12 values make 2448 loads. A new entry in one of the lists needs
  // its factor changed here.
  EXPECT_EQ(n, 6 * 34 * 12);
}

}  // namespace

namespace {

TEST_F(SceneLoad, ASceneChangeEndsThePostTweensOfItsTree) {
  std::vector<game::SceneTree*> calls;
  // The hook keeps a reference to the local vector, so no load may run through this loader after
  // the test body ends.
  loader_.hooks().kill_render_post_tweens = [&calls](game::SceneTree& tree) { calls.push_back(&tree); };
  ASSERT_TRUE(load(R"({"nodes":[]})"));
  ASSERT_TRUE(load(R"({"nodes":[{"type":"Node2D"}]})", "scenes/other.json"));
  // One call per load, the first one included, although no scene came before it. Each call gets
  // the tree that was loaded into.
  EXPECT_EQ(calls, (std::vector<game::SceneTree*>{&tree_, &tree_}));
}

}  // namespace
