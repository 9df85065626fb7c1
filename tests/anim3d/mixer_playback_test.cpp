/*
 * Drives an AnimationMixer3D through clip time only: which events a step gives and in what order,
 * where the track time lands and how weights fade. The tests build a Rig, start or stop tracks on
 * its mixer, and tick it; the events of that step come back as strings, while time, weight and
 * loops are read from tracks(). Starting, seeking and stopping act on the mixer between ticks, so
 * the order of those calls is part of what is tested. Many steps are binary fractions such as
 * 0.25, which add up without rounding and allow exact comparison.
 */
#include <gtest/gtest.h>

#include "anim3d/animation_mixer_3d.h"
#include "mixer_test_skins.h"

namespace game {
namespace {

using namespace testing_anim;
using Events = std::vector<std::string>;

// "<clip>:<kind>[:<name>[:<param>]]", so sequences compare as plain lists.
Events describe(const std::vector<AnimationEvent3D>& events) {
  Events out;
  for (const AnimationEvent3D& e : events) {
    std::string s = std::to_string(e.clip) + ":" + animation_event_kind_name(e.kind);
    if (!e.name.empty()) s += ":" + e.name;
    if (!e.param.empty()) s += ":" + e.param;
    // The blend space index is not part of the string, so it is checked here: the events in these
    // tests belong to plain clips and must carry -1.
    EXPECT_EQ(e.blend_space, -1);
    out.push_back(s);
  }
  return out;
}

// set_clips receives a raw pointer, so the Rig owns the skin for as long as the mixer lives.
// Declared first, skin is ready before the constructor body uses it and is destroyed after mixer.
struct Rig {
  std::shared_ptr<SkinData3D> skin;
  AnimationMixer3D mixer;

  Rig(std::vector<float> lengths, std::vector<ClipSettings3D> settings) : skin(timing_skin(std::move(lengths))) {
    mixer.set_clips(skin.get(), settings);
  }
  Events tick(float dt) {
    std::vector<AnimationEvent3D> events;
    mixer.advance(dt, events);
    return describe(events);
  }
};

ClipSettings3D with(bool loop, std::vector<ClipMarker3D> markers, std::vector<ClipWindow3D> windows = {}) {
  ClipSettings3D s;
  s.loop = loop;
  s.markers = std::move(markers);
  s.windows = std::move(windows);
  return s;
}

TEST(MixerPlayback, AMarkerAtZeroFiresOnTheFirstTickAndAfterEveryWrap) {
  Rig rig({1.0f}, {with(true, {marker(0.0f, "step", "left")})});
  rig.mixer.play_track(0, 0.0f, 1.0f, 1.0f);
  // Starting at 0, four ticks of 0.25 reach exactly 1.0. That tick wraps, so it reports the loop
  // first and then the marker at 0; the fifth tick moves on to 0.25.
  const Events expected[] = {{"0:marker:step:left"}, {}, {}, {"0:did_loop", "0:marker:step:left"}, {}};
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(rig.tick(0.25f), expected[i]) << "tick " << i;
  EXPECT_DOUBLE_EQ(rig.mixer.tracks()[0].time, 0.25);
}

TEST(MixerPlayback, AMarkerAtTheTimeSetByScriptDoesNotFire) {
  Rig rig({1.0f}, {with(true, {marker(0.5f, "at"), marker(0.75f, "after")})});
  rig.mixer.play_track(0, 0.0f, 1.0f, 1.0f);
  rig.mixer.set_track_time(0, 0.5);
  // The step runs from 0.5 to 0.75: the start of a step is excluded and its end included, so only
  // the second marker fires.
  EXPECT_EQ(rig.tick(0.25f), (Events{"0:marker:after"}));
}

TEST(MixerPlayback, BackwardPlayFiresInDescendingOrderWithWindowEdgesSwapped) {
  Rig rig({1.0f}, {with(false, {marker(0.2f, "low"), marker(0.6f, "high")}, {window("w", 0.3f, 0.5f)})});
  rig.mixer.play_track(0, 0.0f, 1.0f, -1.0f);
  // A negative speed starts the track at the clip's end, not at 0.
  EXPECT_DOUBLE_EQ(rig.mixer.tracks()[0].time, 1.0);
  // Going from 1.0 down to 0.5 passes 0.6 and lands on the window's upper edge, which is the entry
  // edge when playing backward. The next tick leaves through 0.3, then passes 0.2.
  EXPECT_EQ(rig.tick(0.5f), (Events{"0:marker:high", "0:window_entered:w"}));
  EXPECT_TRUE(rig.mixer.is_in_window(0, 0));
  EXPECT_EQ(rig.tick(0.5f), (Events{"0:window_exited:w", "0:marker:low", "0:stopped"}));
  EXPECT_DOUBLE_EQ(rig.mixer.tracks()[0].time, 0.0);
}

TEST(MixerPlayback, AOneShotEndsStopsAndFadesOutFromTheMomentItEnded) {
  const std::vector<ClipMarker3D> markers = {marker(0.85f, "before"), marker(0.95f, "late"), marker(1.0f, "end")};
  struct Case {
    bool clamp;
    Events events;
    float weight;
  } cases[] = {
      {false, {"0:window_entered:w", "0:marker:late", "0:window_exited:w", "0:marker:end", "0:stopped", "0:ended"}, 0.0f},
      {true, {"0:window_entered:w", "0:marker:late", "0:window_exited:w", "0:marker:end", "0:stopped"}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clamp);
    // The track is set to 0.9, already inside the window, so the window is entered on the first
    // tick without an edge being crossed. The marker at 0.85 lies behind the start and stays
    // silent.
    ClipSettings3D s = with(false, markers, {window("w", 0.8f, 1.0f)});
    s.clamp_when_finished = c.clamp;
    Rig rig({1.0f}, {s});
    rig.mixer.play_track(0, 0.0f, 1.0f, 1.0f);
    rig.mixer.set_track_time(0, 0.9);
    // The end is reached 0.1 s into the 0.25 s tick. Without clamping, the remaining 0.15 s
    // outlasts the fade, so stopped and ended arrive together.
    EXPECT_EQ(rig.tick(0.25f), c.events);
    // This reference is read again after the second tick, so it must show the live track and not a
    // snapshot.
    const ClipTrack3D& t = rig.mixer.tracks()[0];
    EXPECT_FALSE(t.playing);
    EXPECT_DOUBLE_EQ(t.time, 1.0);
    EXPECT_EQ(t.weight, c.weight);
    EXPECT_EQ(rig.tick(0.25f), Events{});
    EXPECT_EQ(t.weight, c.weight);  // a clamped clip holds its end pose with its weight
    EXPECT_DOUBLE_EQ(t.time, 1.0);
  }
  // Crossed 0.025 s before the tick's end: a quarter of the fade has run.
  Rig rig({1.0f}, {with(false, {})});
  rig.mixer.play_track(0, 0.0f, 1.0f, 1.0f);
  rig.mixer.set_track_time(0, 0.9);
  EXPECT_EQ(rig.tick(0.125f), (Events{"0:stopped"}));
  EXPECT_NEAR(rig.mixer.tracks()[0].weight, 0.75f, 1e-4);
}

TEST(MixerPlayback, AHeldClipFadesOutWhenStopped) {
  ClipSettings3D s = with(false, {});
  s.clamp_when_finished = true;
  Rig rig({1.0f}, {s});
  rig.mixer.play_track(0, 0.0f, 1.0f, 1.0f);
  EXPECT_EQ(rig.tick(1.5f), (Events{"0:stopped"}));
  // The held clip has already reported stopped, so this call adds no second one. Half of the 0.5 s
  // fade leaves weight 0.5, and ended comes once the weight reaches zero.
  rig.mixer.stop_track(0, 0.5f);
  EXPECT_EQ(rig.tick(0.25f), Events{});
  EXPECT_FLOAT_EQ(rig.mixer.tracks()[0].weight, 0.5f);
  EXPECT_EQ(rig.tick(0.25f), (Events{"0:ended"}));
  EXPECT_FALSE(rig.mixer.has_weight());
}

TEST(MixerPlayback, AStopWithoutFadeQueuesItsEventsForTheNextAdvance) {
  Rig rig({1.0f, 1.0f}, {with(true, {marker(0.4f, "zero")}), with(true, {}, {window("w", 0.0f, 0.5f)})});
  rig.mixer.play_track(0, 0.0f, 1.0f, 1.0f);
  rig.mixer.play_track(1, 0.0f, 1.0f, 1.0f);
  EXPECT_EQ(rig.tick(0.25f), (Events{"1:window_entered:w"}));
  rig.mixer.stop_track(1, 0.0f);
  EXPECT_EQ(describe(rig.mixer.pending_events()), (Events{"1:window_exited:w", "1:stopped", "1:ended"}));
  // Queued events come out ahead of those of the step itself, in which clip 0 goes from 0.25 to
  // 0.5 and passes its marker at 0.4.
  EXPECT_EQ(rig.tick(0.25f), (Events{"1:window_exited:w", "1:stopped", "1:ended", "0:marker:zero"}));
  EXPECT_TRUE(rig.mixer.pending_events().empty());
  rig.mixer.stop_track(1, 0.0f);  // idle: nothing
  EXPECT_TRUE(rig.mixer.pending_events().empty());
}

TEST(MixerPlayback, AHugeStepGivesSixtyFourWrapsAndCountsTheRest) {
  Rig rig({0.125f}, {with(true, {})});
  // One second at speed 125 covers 125 s of a 0.125 s clip, which is 1000 wraps. Only the first 64
  // give events, but loops counts them all.
  rig.mixer.play_track(0, 0.0f, 1.0f, 125.0f);
  const Events events = rig.tick(1.0f);
  EXPECT_EQ(events, Events(64, "0:did_loop"));
  EXPECT_EQ(rig.mixer.tracks()[0].loops, 1000);
  EXPECT_EQ(rig.mixer.tracks()[0].time, 0.0);

  rig.mixer.play_track(0, 0.0f, 1.0f, -125.0f);
  EXPECT_EQ(rig.tick(1.0f), Events(64, "0:did_loop"));
  // Backward wraps count as negative, and the 1000 from the first run is not carried into this
  // result.
  EXPECT_EQ(rig.mixer.tracks()[0].loops, -1000);
}

TEST(MixerPlayback, AnEndlessStepLeavesTheTimeWhereItWasAndCapsTheLoopCount) {
  Rig rig({0.125f}, {with(true, {})});
  rig.mixer.play_track(0, 0.0f, 1.0f, 1e30f);
  const Events events = rig.tick(1.0f);
  EXPECT_EQ(events.size(), 64u);
  // The step would be about 8e30 wraps, so the count stops at its cap while the event list keeps
  // its own limit of 64.
  EXPECT_EQ(rig.mixer.tracks()[0].loops, 1000000);
  const double time = rig.mixer.tracks()[0].time;
  EXPECT_TRUE(time >= 0.0 && time < 0.125) << time;

  rig.mixer.play_track(0, 0.0f, 1.0f, std::numeric_limits<float>::infinity());
  // An infinite speed gives no events at all, and the time must still be a finite value inside the
  // clip.
  EXPECT_EQ(rig.tick(1.0f), Events{});
  EXPECT_TRUE(rig.mixer.tracks()[0].time >= 0.0 && rig.mixer.tracks()[0].time < 0.125);
}

TEST(MixerPlayback, SetTrackTimeClampsToTheClip) {
  Rig rig({2.0f}, {with(true, {})});
  // Pairs of requested and resulting time. Both ends are allowed, even on a looping clip, and NaN
  // becomes 0. The track is never played, so seeking does not depend on playback.
  const double cases[][2] = {{5.0, 2.0}, {-1.0, 0.0}, {1.25, 1.25}, {std::nan(""), 0.0}};
  for (const auto& c : cases) {
    rig.mixer.set_track_time(0, c[0]);
    EXPECT_EQ(rig.mixer.tracks()[0].time, c[1]) << c[0];
  }
}

TEST(MixerPlayback, FadesRunOverTimeAndWeightChangesNeedAPlayingTrack) {
  Rig rig({1.0f}, {with(true, {})});
  // The track is idle here, so its weight must stay 0 even though the change asks for 1 with no
  // fade.
  rig.mixer.adjust_track_weight(0, 1.0f, 0.0f);
  EXPECT_EQ(rig.mixer.tracks()[0].weight, 0.0f);
  rig.mixer.play_track(0, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(rig.mixer.tracks()[0].weight, 0.0f);
  rig.tick(0.25f);
  EXPECT_FLOAT_EQ(rig.mixer.tracks()[0].weight, 0.25f);
  rig.mixer.adjust_track_weight(0, 0.5f, 0.0f);
  EXPECT_EQ(rig.mixer.tracks()[0].weight, 0.5f);
  // Playing again keeps the time and only changes speed and weight.
  rig.mixer.play_track(0, 0.0f, 0.75f, 2.0f);
  EXPECT_DOUBLE_EQ(rig.mixer.tracks()[0].time, 0.25);
  EXPECT_EQ(rig.mixer.tracks()[0].weight, 0.75f);
  // A stopped track keeps moving while it fades, without events.
  rig.mixer.stop_track(0, 1.0f);
  EXPECT_EQ(describe(rig.mixer.pending_events()), (Events{"0:stopped"}));
  // A tick of zero length hands over the queued stopped event, so that the next tick can be
  // expected to give an empty list.
  rig.tick(0.0f);
  EXPECT_EQ(rig.tick(0.5f), Events{});
  EXPECT_DOUBLE_EQ(rig.mixer.tracks()[0].time, 0.25);  // 0.25 + 2 x 0.5 wrapped
  EXPECT_TRUE(rig.mixer.tracks()[0].advanced);
  // The wrap made during the fade is still counted, although no did_loop event was reported for
  // it.
  EXPECT_EQ(rig.mixer.tracks()[0].loops, 1);
}

}  // namespace
}  // namespace game
