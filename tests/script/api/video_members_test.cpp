// The VideoPlayer2D members as scripts use them: the stored properties, the
// read-only playback state with its hints, and the controls reaching the node.
#include <utility>

#include "api_fixture.h"
#include "video/video_player_2d.h"

namespace api_test {
namespace {

// Each test gets one VideoPlayer2D in the tree and reaches it two ways: from scripts as `Screen`,
// and directly through screen_, so a value written on one side can be checked on the other.
class VideoMembersTest : public ScriptApiTest {
 protected:
  void SetUp() override {
    ScriptApiTest::SetUp();
    // The tree takes ownership of the node, so screen_ is a borrowed pointer, valid only while the
    // node is in the tree.
    screen_ = static_cast<game::VideoPlayer2D*>(
        tree_->root()->add_child(std::make_unique<game::VideoPlayer2D>("Screen")));
    prelude_ = "local Screen = Engine.tree_root():get_node('Screen'); ";
  }
  game::VideoPlayer2D* screen_ = nullptr;
};

TEST_F(VideoMembersTest, PropertiesAreStoredOnTheNode) {
  ASSERT_EQ(error_of("Screen.video = 'videos/intro.mp4'; Screen.loop = true; Screen.autoplay = true; "
                     "Screen.bus = 'Sfx'; Screen.volume = -3; Screen.paused = true"),
            "ok");
  EXPECT_EQ(screen_->video, "videos/intro.mp4");
  EXPECT_TRUE(screen_->loop);
  EXPECT_TRUE(screen_->autoplay);
  EXPECT_EQ(screen_->bus, "Sfx");
  // The script wrote -3; both this getter and the script's own read below give 0.
  EXPECT_EQ(screen_->volume(), 0.0f) << "stored as at least 0";
  EXPECT_TRUE(screen_->paused());
  EXPECT_EQ(eval("Screen.video, Screen.loop, Screen.autoplay, Screen.bus, Screen.volume, Screen.paused"),
            "videos/intro.mp4\ttrue\ttrue\tSfx\t0\ttrue");
  EXPECT_EQ(eval("Screen.playing, Screen.playback_position, Screen.duration, Screen.queue_length"),
            "false\t0\t0\t0");
}

TEST_F(VideoMembersTest, ReadOnlyMembersSayWhatToUseInstead) {
  const std::pair<const char*, const char*> cases[] = {
      {"Screen.playing = true", "playing is read-only (use play()/stop() or paused)"},
      {"Screen.playback_position = 3", "playback_position is read-only (use seek(t))"},
      {"Screen.duration = 3", "duration is read-only (comes from the opened video)"},
      {"Screen.queue_length = 3", "queue_length is read-only (use queue(path))"},
  };
  for (const auto& [body, message] : cases) EXPECT_EQ(error_of(body), message) << body;
  // An assignment reaches the setter as (object, key, value), so the rejected value is argument 3.
  // The number 1 is not taken as a boolean. `rfind(..., 0)` equal to 0 means the text starts with
  // this.
  EXPECT_EQ(error_of("Screen.loop = 1").rfind("invalid argument #3", 0), 0u);
}

TEST_F(VideoMembersTest, MethodsReachTheNode) {
  ASSERT_EQ(error_of("Screen:play()"), "ok");
  // Playing with no video set is only logged; the script itself ends with ok.
  EXPECT_TRUE(log_.contains("\"code\":\"video.play.no_source\""));
  ASSERT_EQ(error_of("Screen:queue('videos/a.mp4'); Screen:queue('')"), "ok");
  EXPECT_EQ(eval("Screen.queue_length"), "1") << "an empty path is ignored";
  // Not playing: a seek is kept for the next play; a negative one counts as 0.
  ASSERT_EQ(error_of("Screen:seek(-5); Screen:stop()"), "ok");
  // One path was queued above, so the 0 comes from stop(), and the position is 0 rather than -5.
  EXPECT_EQ(eval("Screen.queue_length, Screen.playback_position"), "0\t0") << "stop drops the queue";
  EXPECT_EQ(error_of("Screen:seek('x')").find("invalid argument"), 0u);
}

}  // namespace
}  // namespace api_test
