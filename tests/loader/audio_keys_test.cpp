// The audio nodes as a scene builds them: the keys each one reads and in
// what order, the refusals with their lines, and the paths that stay inside
// the project.
#include <gtest/gtest.h>

#include <limits>

#include "audio_nodes/audio_player.h"
#include "audio_nodes/interactive_music.h"
#include "loader_test_support.h"

namespace {

using nlohmann::json;

// Feeds small JSON scenes to the real loader and checks what the audio nodes hold afterwards, or
// which diagnostics were logged when a key is refused. A test writes scenes/main.json into the
// throw-away project, loader_ builds it into tree_, and the nodes are then looked up by name and
// read through their getters. Each test creates its LogCapture before loading, because the
// diagnostics come out during the load. Tests that expect a refusal call load_scene themselves,
// since load() drops its result.
class AudioKeys : public loader_test::LoaderTest {
 protected:
  // A failed load goes unnoticed here; it shows up only through the nodes or log lines the test
  // checks next.
  void load(const std::string& text) {
    write("scenes/main.json", text);
    loader_.load_scene("scenes/main.json", tree_);
  }
  // Null means either that no node has this name or that it has another type, as dynamic_cast
  // passes a null pointer through. Check the result with ASSERT_NE before the first of several
  // reads, so that a missing node ends the test instead of crashing it.
  template <class T>
  T* named(const std::string& name) {
    return dynamic_cast<T*>(tree_.root()->get_node(name));
  }
};

TEST_F(AudioKeys, PlayersTakeTheirKeysThroughTheAudioSource) {
  testkit::LogCapture log;
  load(R"({"nodes":[
    {"type":"AudioPlayer","name":"Plain","position":[5,5]},
    {"type":"AudioPlayer","name":"Full","stream":"sfx/a.wav","bus":"Sfx","volume":0.5,"loop":true,"autoplay":true,
     "streamed":true,"max_polyphony":2.9,"pitch_scale":1.5},
    {"type":"AudioPlayer","name":"Zero","max_polyphony":0},
    {"type":"AudioPlayer","name":"Huge","max_polyphony":1e12},
    {"type":"AudioPlayer","name":"Negative","max_polyphony":-1e12},
    {"type":"AudioPlayer","name":"Odd","stream":5,"bus":false,"volume":"loud","loop":"yes"},
    {"type":"AudioPlayer2D","name":"Coin","stream":"sfx/coin.wav","position":[10,20],"max_distance":600,
     "attenuation":2,"panning_strength":0.5}
  ]})");
  EXPECT_TRUE(loader_test::lines_with_code(log, "scene.node_type.unknown").empty());
  EXPECT_FALSE(log.contains("is not built in yet")) << "no stand-in any more";

  auto* plain = named<game::AudioPlayer>("Plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->get_stream(), "");
  EXPECT_EQ(plain->get_bus(), "Master");
  EXPECT_EQ(plain->get_volume(), 1.0f);
  EXPECT_EQ(plain->get_max_polyphony(), 1);
  EXPECT_FALSE(plain->autoplay());
  // Going through Node* asks the finished object for its real type. Plain has a 'position' in the
  // scene, and that key must not turn it into a 2D node.
  EXPECT_EQ(dynamic_cast<game::Node2D*>(static_cast<game::Node*>(plain)), nullptr) << "no 2D keys for it";

  auto* full = named<game::AudioPlayer>("Full");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->get_stream(), "sfx/a.wav");
  EXPECT_EQ(full->get_bus(), "Sfx");
  EXPECT_EQ(full->get_volume(), 0.5f);
  EXPECT_TRUE(full->get_loop());
  EXPECT_TRUE(full->autoplay());
  EXPECT_TRUE(full->get_streamed());
  EXPECT_EQ(full->get_max_polyphony(), 2) << "cut toward zero";
  EXPECT_EQ(full->get_pitch_scale(), 1.5f);

  // The count has a floor of 1, so 0 is raised to 1 and -1e12 ends there as well. 1e12 stops at
  // 2147483647; the clamp has to precede the conversion, because casting an out-of-range floating
  // value to int32_t is undefined in C++.
  EXPECT_EQ(named<game::AudioPlayer>("Zero")->get_max_polyphony(), 1);
  EXPECT_EQ(named<game::AudioPlayer>("Huge")->get_max_polyphony(), std::numeric_limits<int32_t>::max())
      << "clamped to int32 before the cut";
  EXPECT_EQ(named<game::AudioPlayer>("Negative")->get_max_polyphony(), 1);

  // Values of the wrong JSON type (5, false, "loud", "yes") fall back to the defaults and the node
  // is still built, whereas a wrong 'pitch_scale' refuses the node.
  auto* odd = named<game::AudioPlayer>("Odd");
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->get_stream(), "");
  EXPECT_EQ(odd->get_bus(), "Master");
  EXPECT_EQ(odd->get_volume(), 1.0f) << "a present volume that is no number takes the default";
  EXPECT_FALSE(odd->get_loop());

  auto* coin = named<game::AudioPlayer2D>("Coin");
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(coin->position(), (game::Vec2{10, 20}));
  EXPECT_EQ(coin->max_distance, 600.0f);
  EXPECT_EQ(coin->attenuation, 2.0f);
  EXPECT_EQ(coin->panning_strength, 0.5f);
}

TEST_F(AudioKeys, AnInvalidPlacementOrPitchRefusesTheNode) {
  testkit::LogCapture log;
  // Far breaks two keys, 'max_distance' and 'pitch_scale', yet only the first is expected in the
  // log: the first refusal ends that node. The siblings after it are still tried, which is why one
  // load reports four nodes.
  write("scenes/main.json", R"({"nodes":[
    {"type":"AudioPlayer","name":"BadPitch","pitch_scale":0},
    {"type":"AudioPlayer2D","name":"Far","max_distance":0,"pitch_scale":0},
    {"type":"AudioPlayer2D","name":"Wide","panning_strength":4},
    {"type":"AudioPlayer2D","name":"Slow","pitch_scale":"low"},
    {"type":"AudioPlayer","name":"Kept"}
  ]})");
  // A refused node refuses the scene it is in.
  EXPECT_FALSE(loader_.load_scene("scenes/main.json", tree_));
  // The tree keeps a root even after the failed load, but the refused node is not attached to it.
  EXPECT_EQ(tree_.root()->get_node("BadPitch"), nullptr);
  std::vector<json> lines;
  // Only diagnostics that name a key are compared; the failure message below dumps all captured
  // lines, including those filtered out here.
  for (const json& j : loader_test::captured_lines(log)) {
    if (j.is_object() && j.contains("key")) lines.push_back(j);
  }
  const std::string pitch_fix =
      "write 'pitch_scale' as a number > 0 (Unity AudioSource.pitch / three.js playbackRate mean the same)";
  const std::string pitch_expect =
      "a number > 0 (godot pitch_scale: 1 = as recorded, 2 = an octave up and twice as fast, 0.5 = an octave down)";
  // Compared whole and in scene order, so an extra field, a changed word or a swapped line fails.
  // The literal is split before "3.2" because a hex escape takes every hex digit that follows:
  // \xA7 joined to 3 would be read as \xA73.
  const std::vector<json> want = {
      {{"code", "scene.pitch_scale.invalid"},
       {"detail", "AudioPlayer 'pitch_scale' must be " + pitch_expect + ", got 0"},
       {"fix", pitch_fix},
       {"key", "pitch_scale"},
       {"node", "BadPitch"},
       {"path", "/BadPitch"}},
      {{"code", "scene.max_distance.invalid"},
       {"detail", "AudioPlayer2D 'max_distance' must be pixels > 0 (godot 2000; silent beyond it), got 0"},
       {"fix",
        "write 'max_distance' as pixels > 0 (godot 2000; silent beyond it) (godot AudioStreamPlayer2D's meaning, "
        "docs/audio-system.md \xC2\xA7" "3.2)"},
       {"key", "max_distance"},
       {"node", "Far"},
       {"path", "/Far"}},
      {{"code", "scene.panning_strength.invalid"},
       {"detail",
        "AudioPlayer2D 'panning_strength' must be a number in [0, 3] (godot 1; x godot's 2d_panning_strength 0.5), "
        "got 4"},
       {"fix",
        "write 'panning_strength' as a number in [0, 3] (godot 1; x godot's 2d_panning_strength 0.5) (godot "
        "AudioStreamPlayer2D's meaning, docs/audio-system.md \xC2\xA7" "3.2)"},
       {"key", "panning_strength"},
       {"node", "Wide"},
       {"path", "/Wide"}},
      {{"code", "scene.pitch_scale.invalid"},
       {"detail", "AudioPlayer2D 'pitch_scale' must be " + pitch_expect + ", got \"low\""},
       {"fix", pitch_fix},
       {"key", "pitch_scale"},
       {"node", "Slow"},
       {"path", "/Slow"}},
  };
  EXPECT_EQ(lines, want) << json(loader_test::captured_lines(log)).dump(1);
}

// The audio and video keys are read while the node is constructed, before
// the keys every 2D node shares: a refusal among them ends the build there.
TEST_F(AudioKeys, AudioKeysAreReadBeforeThe2DKeys) {
  testkit::LogCapture log;
  write("scenes/main.json", R"({"nodes":[
    {"type":"AudioPlayer2D","name":"Far","max_distance":0,"sorting_layer":"no_such_layer"},
    {"type":"AudioPlayer2D","name":"Good","sorting_layer":"no_such_layer"},
    {"type":"VideoPlayer2D","name":"Clip","autoplay":true,"sorting_layer":"no_such_layer"}
  ]})");
  EXPECT_FALSE(loader_.load_scene("scenes/main.json", tree_));
  std::vector<std::string> codes;
  for (const json& j : loader_test::captured_lines(log)) {
    if (j.is_object() && j.contains("code")) codes.push_back(j["code"]);
  }
  // Far stops at 'max_distance', so its bad layer is never reported; Good proves that the layer is
  // reported when nothing fails earlier. Clip gives two codes: the missing video file is logged
  // but does not end the build, so the shared 2D keys are still reached.
  EXPECT_EQ(codes, (std::vector<std::string>{"scene.max_distance.invalid", "scene.sorting_layer.unknown",
                                             "video.file.missing", "scene.sorting_layer.unknown"}));
}

TEST_F(AudioKeys, InteractiveMusicAndItsStems) {
  testkit::LogCapture log;
  load(R"({"nodes":[
    {"type":"InteractiveMusic","name":"Score","bus":"Music","loop":false,"autoplay":true,"streamed":false,
     "stems":[{"name":"drums","stream":"music/drums.ogg"},{"name":"lead","stream":"music/lead.ogg","volume":0.5},
              {"name":"drums","stream":"music/other.ogg"},{"name":"","stream":"music/x.ogg"},{"name":"pad"},
              "not an object",{"name":"far","stream":"../outside.ogg"}]},
    {"type":"InteractiveMusic","name":"Defaults","position":[1,2]}
  ]})");
  auto* score = named<game::InteractiveMusic>("Score");
  ASSERT_NE(score, nullptr);
  EXPECT_EQ(score->bus(), "Music");
  EXPECT_FALSE(score->loop());
  EXPECT_TRUE(score->autoplay());
  EXPECT_FALSE(score->streamed());
  // Seven entries leave two stems. The second "drums", the empty name, "pad" without a stream, the
  // plain string and the path outside the project are each dropped without refusing the node.
  ASSERT_EQ(score->stem_count(), 2u);
  EXPECT_EQ(score->stems()[0].name, "drums");
  EXPECT_EQ(score->stems()[0].volume, 1.0f);
  EXPECT_EQ(score->stems()[1].stream, "music/lead.ogg");
  EXPECT_EQ(score->stems()[1].volume, 0.5f);
  EXPECT_EQ(log.count("InteractiveMusic[Score]: duplicate stem name 'drums' (skipped)"), 1);
  const auto unsafe = loader_test::lines_with_code(log, "scene.asset_path.unsafe");
  ASSERT_EQ(unsafe.size(), 1u);
  EXPECT_EQ(unsafe[0]["file"], "../outside.ogg");

  // Score sets 'loop' and 'streamed' to false, the opposite of these defaults, so its checks can
  // pass only if the keys were read.
  auto* defaults = named<game::InteractiveMusic>("Defaults");
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(defaults->bus(), "Master");
  EXPECT_TRUE(defaults->loop());
  EXPECT_TRUE(defaults->streamed());
  EXPECT_EQ(defaults->stem_count(), 0u);
}

TEST_F(AudioKeys, AStreamThatLeavesTheProjectIsNotRead) {
  testkit::LogCapture log;
  load(R"({"nodes":[
    {"type":"AudioPlayer","name":"Up","stream":"../secret.wav","bus":"Sfx"},
    {"type":"AudioPlayer2D","name":"Root","stream":"/etc/passwd"}
  ]})");
  auto* up = named<game::AudioPlayer>("Up");
  ASSERT_NE(up, nullptr) << "the node is built";
  EXPECT_EQ(up->get_stream(), "");
  EXPECT_EQ(up->get_bus(), "Sfx") << "the other keys are read";
  EXPECT_EQ(named<game::AudioPlayer2D>("Root")->get_stream(), "");
  // One line per node in scene order, with 'file' holding the path as the scene wrote it. Both a
  // relative path that climbs out and an absolute one are caught.
  const auto unsafe = loader_test::lines_with_code(log, "scene.asset_path.unsafe");
  ASSERT_EQ(unsafe.size(), 2u);
  EXPECT_EQ(unsafe[0]["file"], "../secret.wav");
  EXPECT_EQ(unsafe[1]["file"], "/etc/passwd");
}

}  // namespace
