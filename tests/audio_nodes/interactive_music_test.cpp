// Interactive music offline: stems start on one mixer frame, the format
// check speaks once per set of voices, and fades run on unscaled time.
#include "audio_nodes/interactive_music.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "audio/mix_graph.h"
#include "audio_node_fixture.h"
#include "scene/scene_tree.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using audio_nodes_test::AudioNodeTest;

class InteractiveMusicTest : public AudioNodeTest {
 protected:
  std::string sine(const std::string& relative, float sign, int rate = 48000) {
    return sound(
        relative, rate * 2,
        [sign, rate](int i) { return sign * 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 220.0 * i / rate)); },
        rate);
  }
  static double peak(const std::vector<float>& s) {
    double m = 0;
    for (float v : s) m = std::max(m, static_cast<double>(std::fabs(v)));
    return m;
  }
};

TEST_F(InteractiveMusicTest, StemsStartOnOneFrameAndStayAligned) {
  InteractiveMusic music("score");
  music.add_stem("up", sine("music/up.wav", 1.0f), 1.0f);
  music.add_stem("down", sine("music/down.wav", -1.0f), 1.0f);
  render(1000);  // the clock is not at 0
  music.play();
  EXPECT_TRUE(music.is_playing());
  // Each stem alone would sound; together they cancel on every frame.
  const std::vector<float> both = render(20000);
  EXPECT_LT(peak(both), 1e-5);
  music.set_stem_volume("down", 0.0f);
  EXPECT_GT(peak(render(2000)), 0.4);

  // 50 ms ahead of the clock: silent until then, then the stem.
  music.set_stem_volume("down", 1.0f);
  music.set_stem_volume("up", 1.0f);
  music.stop();
  music.set_stem_volume("down", 0.0f);
  music.play();
  const std::vector<float> lead = render(2400);
  EXPECT_LT(peak(lead), 1e-6) << "nothing before the scheduled frame";
  EXPECT_GT(peak(render(1000)), 0.4);
}

TEST_F(InteractiveMusicTest, TheFormatCheckSpeaksOncePerSetOfVoices) {
  testkit::LogCapture log;
  InteractiveMusic music("score");
  music.add_stem("drums", sine("music/drums.wav", 1.0f, 48000), 1.0f);
  music.add_stem("bass", sine("music/bass.wav", 1.0f, 44100), 1.0f);
  const std::string differs =
      "InteractiveMusic[score]: stem 'bass' (sr=44100 ch=1 len=88200) differs from 'drums' (sr=48000 ch=1 len=96000)";
  const std::string mismatch = "InteractiveMusic[score]: stem format mismatch \xE2\x80\x94 sync may drift";
  music.play();
  EXPECT_EQ(log.count(differs), 1);
  EXPECT_EQ(log.count(mismatch), 1);
  music.play();
  EXPECT_EQ(log.count(differs), 1) << "not again at the second play";
  EXPECT_EQ(log.count(mismatch), 1);
  music.release_stems();
  music.play();
  EXPECT_EQ(log.count(differs), 2) << "again after a release";
  EXPECT_EQ(log.count(mismatch), 2);
}

TEST_F(InteractiveMusicTest, AFadeRunsOnUnscaledTimeAndEndsWhenItsTimeIsUp) {
  SceneTree tree;
  tree.set_time_scale(0.0f);
  auto owned = std::make_unique<InteractiveMusic>("score");
  owned->add_stem("lead", sine("music/lead.wav", 1.0f), 1.0f);
  auto* music = static_cast<InteractiveMusic*>(tree.root()->add_child(std::move(owned)));
  music->play();
  music->fade_stem("lead", 0.0f, 2.0f);
  for (int frame = 1; frame <= 8; ++frame) {
    tree.update(0.25f);
    const bool fading = music->stems()[0].fading;
    if (frame == 4) {
      EXPECT_NEAR(music->stem_volume("lead"), 0.5f, 1e-6f) << "after 1 s";
    }
    if (frame < 8) {
      EXPECT_TRUE(fading) << frame;
    }
  }
  EXPECT_FLOAT_EQ(music->stem_volume("lead"), 0.0f);
  EXPECT_FALSE(music->stems()[0].fading) << "ends on the frame the summed time reaches 2 s";
  render(2400);
  EXPECT_LT(peak(render(2000)), 1e-6) << "the voice follows the volume";
}

TEST_F(InteractiveMusicTest, StemsByNameAndWhatReleasesThem) {
  testkit::LogCapture log;
  InteractiveMusic music("score");
  const std::string a = sine("music/a.wav", 1.0f);
  music.add_stem("a", a, 0.7f);
  music.add_stem("a", a, 0.2f);
  EXPECT_EQ(music.stem_count(), 1u);
  EXPECT_TRUE(log.contains("InteractiveMusic[score]: duplicate stem name 'a' (skipped)"));
  EXPECT_FLOAT_EQ(music.stem_volume("a"), 0.7f);
  EXPECT_FLOAT_EQ(music.stem_volume("nope"), -1.0f);
  music.set_stem_volume("nope", 1.0f);
  music.fade_stem("nope", 1.0f, 1.0f);
  EXPECT_TRUE(log.contains("InteractiveMusic[score]: set_stem_volume: unknown stem 'nope'"));
  EXPECT_TRUE(log.contains("InteractiveMusic[score]: fade_stem: unknown stem 'nope'"));

  // A fade of 0 seconds sets the volume at once; a play cancels a fade.
  music.fade_stem("a", 0.2f, 0.0f);
  EXPECT_FLOAT_EQ(music.stem_volume("a"), 0.2f);
  music.fade_stem("a", 1.0f, 5.0f);
  music.play();
  EXPECT_FALSE(music.stems()[0].fading);
  EXPECT_FLOAT_EQ(music.stem_volume("a"), 0.2f);

  // A fade asked for before the voices exist does not run without them.
  {
    InteractiveMusic early("early");
    early.add_stem("a", a, 0.8f);
    early.fade_stem("a", 0.0f, 1.0f);
    early.process(2.0f);
    EXPECT_FLOAT_EQ(early.stem_volume("a"), 0.8f);
    EXPECT_TRUE(early.stems()[0].fading);
  }

  // A new bus while playing: silent until the next play, which starts on it.
  music.set_bus("Music");
  EXPECT_FALSE(music.is_playing());
  EXPECT_EQ(server().live_voice_count(), 0);
  music.play();
  EXPECT_TRUE(music.is_playing());
  // Adding a stem while playing releases every voice.
  music.add_stem("b", sine("music/b.wav", 1.0f), 1.0f);
  EXPECT_FALSE(music.is_playing());
  EXPECT_EQ(server().live_voice_count(), 0);
  // streamed: only a change releases.
  music.play();
  music.set_streamed(true);
  EXPECT_TRUE(music.is_playing());
  music.set_streamed(false);
  EXPECT_FALSE(music.is_playing());

  // An empty stream is said at every play; the other stems play.
  log.clear();
  InteractiveMusic gap("gap");
  gap.add_stem("ok", a, 1.0f);
  gap.add_stem("hole", "", 1.0f);
  gap.play();
  gap.play();
  EXPECT_EQ(log.count("InteractiveMusic[gap]: stem 'hole' has empty stream"), 2);
  EXPECT_TRUE(gap.is_playing());
}

// A second play restarts a playing stem from its first frame.
TEST_F(InteractiveMusicTest, PlayingAgainRestartsFromTheBeginning) {
  InteractiveMusic music("score");
  music.add_stem("ramp", sound("music/ramp.wav", 96000, [](int i) { return i / 96000.0f; }), 1.0f);
  music.play();
  render(2400 + 20000);
  EXPECT_GT(peak(render(100)), 0.15) << "well into the ramp";
  music.play();
  EXPECT_LT(peak(render(2400)), 1e-6) << "silent until the scheduled frame";
  EXPECT_LT(peak(render(100)), 0.01) << "from the ramp's start again";
}

TEST_F(InteractiveMusicTest, LoopAppliesToEveryStem) {
  InteractiveMusic music("score");
  music.add_stem("short", sound("music/short.wav", 480, [](int) { return 0.5f; }), 1.0f);
  music.set_loop(false);
  music.play();
  render(2400 + 1000);
  EXPECT_FALSE(music.is_playing()) << "played out";
  music.set_loop(true);
  music.play();
  render(2400 + 1000);
  EXPECT_TRUE(music.is_playing());
  music.set_loop(false);
  music.apply_loop();
  // A streamed stem stops by the new flag from its next page (half a second).
  render(48000);
  EXPECT_FALSE(music.is_playing());
}

TEST(InteractiveMusicNoServer, NothingPlays) {
  active_audio_server = nullptr;
  InteractiveMusic music("score");
  music.add_stem("a", "music/a.wav", 1.0f);
  music.play();
  EXPECT_FALSE(music.is_playing());
  EXPECT_FALSE(music.ensure_stems());
}

}  // namespace
}  // namespace game
