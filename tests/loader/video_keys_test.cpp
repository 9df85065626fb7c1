// The VideoPlayer2D as a scene builds it: its keys, the 2D keys every 2D
// node reads, and the one check of its own (autoplay without a video).
#include <gtest/gtest.h>

#include "loader_test_support.h"
#include "video/video_player_2d.h"

namespace {

using nlohmann::json;

// Loads a scene from text and looks its players up by name, so each test can describe several
// nodes at once and check them one by one.
class VideoKeys : public loader_test::LoaderTest {
 protected:
  // The result of the load is not returned; a scene that failed shows up as a null node in the
  // checks that follow.
  void load(const std::string& text) {
    write("scenes/main.json", text);
    loader_.load_scene("scenes/main.json", tree_);
  }
  game::VideoPlayer2D* named(const std::string& name) {
    // Null both for an unknown name and for a node of another type.
    return dynamic_cast<game::VideoPlayer2D*>(tree_.root()->get_node(name));
  }
};

TEST_F(VideoKeys, ItReadsItsKeysAndReportsAutoplayWithoutAVideo) {
  testkit::LogCapture log;
  load(R"j({"nodes":[
    {"type":"VideoPlayer2D","name":"Plain"},
    {"type":"VideoPlayer2D","name":"Full","position":[40,30],"video":"videos/intro.mp4","autoplay":false,
     "loop":true,"bus":"Sfx","volume":0.25,"modulate":[1,0.5,0.25,0.75]},
    {"type":"VideoPlayer2D","name":"Quiet","volume":-1},
    {"type":"VideoPlayer2D","name":"Odd","video":5,"bus":false,"loop":"yes"},
    {"type":"VideoPlayer2D","name":"Eager","autoplay":true}
  ]})j");
  EXPECT_FALSE(log.contains("is not built in yet")) << "no stand-in any more";

  game::VideoPlayer2D* plain = named("Plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->video, "");
  EXPECT_FALSE(plain->autoplay);
  EXPECT_FALSE(plain->loop);
  EXPECT_EQ(plain->bus, "");
  EXPECT_EQ(plain->volume(), 1.0f);
  EXPECT_EQ(plain->modulate, (game::Color{1, 1, 1, 1}));

  game::VideoPlayer2D* full = named("Full");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->position(), (game::Vec2{40, 30}));
  EXPECT_EQ(full->video, "videos/intro.mp4");
  EXPECT_TRUE(full->loop);
  EXPECT_EQ(full->bus, "Sfx");
  EXPECT_EQ(full->volume(), 0.25f);
  EXPECT_EQ(full->modulate, (game::Color{1, 0.5f, 0.25f, 0.75f}));
  EXPECT_FALSE(full->playing()) << "no autoplay";

  // The -1 from the scene is clamped to 0, so a negative volume means silence.
  EXPECT_EQ(named("Quiet")->volume(), 0.0f) << "stored as at least 0";
  game::VideoPlayer2D* odd = named("Odd");
  ASSERT_NE(odd, nullptr);
  // The number, the boolean and the string in "Odd" have the wrong types for their keys, so all
  // three fields keep the defaults seen on "Plain".
  EXPECT_EQ(odd->video, "");
  EXPECT_EQ(odd->bus, "");
  EXPECT_FALSE(odd->loop);

  ASSERT_NE(named("Eager"), nullptr) << "reported, still built";
  const std::vector<json> lines = loader_test::lines_with_code(log, "video.file.missing");
  // "Plain", "Quiet" and "Odd" have no video either, but none of them asks for autoplay, so
  // "Eager" is the only one reported.
  ASSERT_EQ(lines.size(), 1u);
  // Compared as parsed JSON, so key order does not matter. The j delimiter is needed because the
  // text holds a closing parenthesis followed by a quote, which would end a plain raw string
  // early.
  EXPECT_EQ(lines[0], json::parse(R"j({"code":"video.file.missing",
    "fix":"add a 'video' path (project-root relative mp4, e.g. videos/intro.mp4), or disable autoplay and assign video before play()",
    "node":"Eager","path":"/Eager"})j"));
  // Its ready() tried to play: the empty video says so in the node's own words.
  EXPECT_EQ(loader_test::lines_with_code(log, "video.play.no_source").size(), 1u);
}

}  // namespace
