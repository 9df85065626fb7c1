/*
 * Exercises the mixer on its own, without a scene tree, and checks that the lists it keeps per
 * clip stay in step with the skin it was given. Each mixer test hands a skin and a settings list
 * to set_clips, which must come first because tracks and timelines are built there, and then reads
 * the results back. Bone masks are given afterwards and resolved into the tracks by name. Tests
 * that need a moving track call play_track and then advance, since flags and events come from
 * advancing time. One test stands apart and covers the layer names, which a clip's priority number
 * refers to.
 */
#include "anim3d/animation_mixer_3d.h"

#include <gtest/gtest.h>

#include "anim3d/anim_layers.h"
#include "mixer_test_skins.h"

namespace game {
namespace {

using namespace testing_anim;

// Dropping the skin has to clear state left by an earlier one, so the mixer is first filled with
// two clips and a mask, and the assertion before the second call proves there was something to
// clear.
TEST(AnimationMixer3D, ANullSkinEmptiesEveryListAndTheGivenSettings) {
  auto skin = timing_skin({1.0f, 2.0f});
  AnimationMixer3D mixer;
  std::vector<ClipSettings3D> settings(2);
  mixer.set_clips(skin.get(), settings);
  mixer.set_bone_masks({BoneMask3D{"m", {1}}});
  ASSERT_EQ(mixer.tracks().size(), 2u);

  // Three entries match neither the two earlier clips nor an empty skin, so an empty vector
  // afterwards can only mean that set_clips emptied the caller's list.
  std::vector<ClipSettings3D> more(3);
  mixer.set_clips(nullptr, more);
  EXPECT_TRUE(more.empty());
  EXPECT_TRUE(mixer.tracks().empty());
  EXPECT_TRUE(mixer.settings().empty());
  EXPECT_TRUE(mixer.timelines().empty());
  EXPECT_TRUE(mixer.bone_masks().empty());
  // Index 0 was valid a moment ago. With no clips left it has to answer 0 instead of reading an
  // empty list.
  EXPECT_EQ(mixer.clip_length(0), 0.0f);
  EXPECT_FALSE(mixer.has_weight());
  // sample_pose sizes the caller's vector itself: four poses go in and none come out, because
  // there are no bones to fill.
  std::vector<BonePose3D> pose(4);
  mixer.sample_pose(pose);
  EXPECT_TRUE(pose.empty());
}

// The skin has three clips. With one entry given, clips 1 and 2 get default settings; with five
// given, the last two are dropped. Entry 0 is the custom one in both cases, so it must come
// through unchanged while the others read as defaults.
TEST(AnimationMixer3D, SettingsAreCutOrPaddedWithDefaultsAndCopiedIntoTheTracks) {
  auto skin = timing_skin({1.0f, 1.0f, 1.0f});
  ClipSettings3D custom;
  custom.loop = false;
  custom.priority = 3;
  custom.root_motion = false;
  custom.mask = "upper";
  custom.windows = {window("a", 0.1f, 0.2f), window("b", 0.3f, 0.4f)};
  struct Case {
    size_t given;
  } cases[] = {{1}, {5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    // Built anew for each case, because set_clips takes the contents and leaves the vector empty.
    std::vector<ClipSettings3D> settings(c.given);
    settings[0] = custom;
    AnimationMixer3D mixer;
    mixer.set_clips(skin.get(), settings);
    EXPECT_TRUE(settings.empty());
    ASSERT_EQ(mixer.settings().size(), 3u);
    ASSERT_EQ(mixer.tracks().size(), 3u);
    EXPECT_FALSE(mixer.tracks()[0].loop);
    // The priority of the settings becomes the layer of the track, and each window gets one flag:
    // two windows, two flags.
    EXPECT_EQ(mixer.tracks()[0].layer, 3);
    EXPECT_EQ(mixer.tracks()[0].window_flags.size(), 2u);
    for (size_t i = 1; i < 3; ++i) {
      const ClipSettings3D& d = mixer.settings()[i];
      EXPECT_TRUE(d.loop);
      EXPECT_TRUE(d.root_motion);
      EXPECT_FALSE(d.clamp_when_finished);
      EXPECT_EQ(d.priority, 0);
      EXPECT_EQ(d.mask, "");
      // Each track carries the index of its own clip, which ties the track list to the skin's clip
      // order. A mask of -1 means that no mask applies.
      EXPECT_EQ(mixer.tracks()[i].clip, static_cast<int32_t>(i));
      EXPECT_TRUE(mixer.tracks()[i].loop);
      EXPECT_EQ(mixer.tracks()[i].mask, -1);
      EXPECT_EQ(mixer.tracks()[i].weight, 0.0f);
      EXPECT_FALSE(mixer.tracks()[i].playing);
    }
  }
}

TEST(AnimationMixer3D, SetClipsRestartsEveryTrack) {
  auto skin = timing_skin({1.0f});
  AnimationMixer3D mixer;
  std::vector<ClipSettings3D> settings;
  mixer.set_clips(skin.get(), settings);
  // Playing, advancing and then fading out leaves a nonzero time and a running fade on the track,
  // so the zeros checked below come from the second set_clips and not from a track that was
  // untouched.
  mixer.play_track(0, 0.0f, 1.0f, 1.0f);
  std::vector<AnimationEvent3D> events;
  mixer.advance(0.25f, events);
  mixer.stop_track(0, 0.5f);
  // The settings vector is already empty from the first call, so the clip is padded with defaults
  // again.
  mixer.set_clips(skin.get(), settings);
  const ClipTrack3D& t = mixer.tracks()[0];
  EXPECT_FALSE(t.playing);
  EXPECT_FALSE(t.loaded);
  EXPECT_EQ(t.time, 0.0);
  EXPECT_EQ(t.weight, 0.0f);
  EXPECT_EQ(t.fade_duration, 0.0);
  EXPECT_TRUE(mixer.pending_events().empty());
}

// At 1.0 s three things coincide: "first" ends, "second" starts and the marker "hit" fires. The
// end has to come before the start so that adjoining windows hand over without overlapping, and
// the marker comes last so that it falls inside the window that has just opened.
TEST(AnimationMixer3D, TimelineOrdersWindowEndsThenStartsThenMarkersAtOneTime) {
  auto skin = timing_skin({2.0f});
  std::vector<ClipSettings3D> settings(1);
  settings[0].markers = {marker(1.0f, "hit")};
  settings[0].windows = {window("first", 0.5f, 1.0f), window("second", 1.0f, 2.0f)};
  AnimationMixer3D mixer;
  mixer.set_clips(skin.get(), settings);
  struct Point {
    double time;
    uint8_t kind;
    // The index counts within the list its kind refers to: windows for starts and ends, markers
    // for markers. That is why 0 occurs for both window "first" and marker "hit".
    int32_t index;
  };
  const Point expected[] = {{0.5, kTimelineWindowStart, 0},
                            {1.0, kTimelineWindowEnd, 0},
                            {1.0, kTimelineWindowStart, 1},
                            {1.0, kTimelineMarker, 0},
                            {2.0, kTimelineWindowEnd, 1}};
  const std::vector<ClipTimelinePoint3D>& line = mixer.timelines()[0];
  ASSERT_EQ(line.size(), std::size(expected));
  for (size_t i = 0; i < line.size(); ++i) {
    SCOPED_TRACE(i);
    // Exact comparison works because 0.5, 1.0 and 2.0 have exact values in both float and double.
    EXPECT_EQ(line[i].time, expected[i].time);
    EXPECT_EQ(line[i].kind, expected[i].kind);
    EXPECT_EQ(line[i].index, expected[i].index);
  }
}

TEST(AnimLayers, NamesParseExactlyAndOutOfRangeIsCore) {
  const char* names[] = {"Core", "Idle", "Movement", "Action", "Action2", "Action3", "Action4"};
  for (uint8_t i = 0; i < 7; ++i) {
    // 99 is no valid layer, so a match shows that the parser really wrote the result.
    uint8_t layer = 99;
    EXPECT_TRUE(parse_anim_layer(names[i], layer));
    EXPECT_EQ(layer, i);
    EXPECT_EQ(anim_layer_name(i), names[i]);
  }
  for (const char* bad : {"core", "ACTION", "Action5", "Core ", " Core", "Actio", ""}) {
    // A refused name must leave the output as it was. The bad names differ from real ones by case,
    // a space, a missing letter or a number past Action4.
    uint8_t layer = 42;
    EXPECT_FALSE(parse_anim_layer(bad, layer)) << bad;
    EXPECT_EQ(layer, 42) << bad;
  }
  // 7 is the first value past the last layer and 255 the largest a uint8_t holds; both fall back
  // to the name of layer 0.
  EXPECT_EQ(anim_layer_name(7), "Core");
  EXPECT_EQ(anim_layer_name(9), "Core");
  EXPECT_EQ(anim_layer_name(255), "Core");
  EXPECT_EQ(anim_layer_names_text(), "Core / Idle / Movement / Action / Action2 / Action3 / Action4");
}

TEST(AnimationMixer3D, MasksAndWindowsAreFoundByExactName) {
  auto skin = timing_skin({1.0f, 1.0f, 1.0f});
  std::vector<ClipSettings3D> settings(3);
  settings[0].mask = "upper";
  settings[1].mask = "missing";
  settings[2].mask = "";
  settings[0].windows = {window("combo", 0.0f, 0.5f), window("combo2", 0.5f, 0.9f)};
  AnimationMixer3D mixer;
  mixer.set_clips(skin.get(), settings);
  // The masks arrive after the clips, so the tracks have to look their names up again at this
  // point. "upper" is third in the list, hence index 2 for track 0.
  mixer.set_bone_masks({BoneMask3D{"", {1}}, BoneMask3D{"lower", {1}}, BoneMask3D{"upper", {0}}});
  EXPECT_EQ(mixer.tracks()[0].mask, 2);
  EXPECT_EQ(mixer.tracks()[1].mask, -1);  // not declared
  EXPECT_EQ(mixer.tracks()[2].mask, -1);  // every bone, even beside a mask named ""
  EXPECT_EQ(mixer.find_bone_mask(""), -1);
  EXPECT_EQ(mixer.find_bone_mask("lower"), 1);
  EXPECT_EQ(mixer.find_bone_mask("Lower"), -1);
  // One window name is a prefix of the other, which would expose a lookup that compares only the
  // beginning. Clip 1 has no windows, so a name that exists on clip 0 is not found there.
  EXPECT_EQ(mixer.find_window(0, "combo2"), 1);
  EXPECT_EQ(mixer.find_window(0, "combo"), 0);
  EXPECT_EQ(mixer.find_window(0, "comb"), -1);
  EXPECT_EQ(mixer.find_window(1, "combo"), -1);
}

TEST(AnimationMixer3D, IsInWindowNeedsAPlayingTrackAndAValidWindow) {
  auto skin = timing_skin({1.0f});
  std::vector<ClipSettings3D> settings(1);
  settings[0].windows = {window("w", 0.0f, 0.5f)};
  AnimationMixer3D mixer;
  mixer.set_clips(skin.get(), settings);
  mixer.track(0).window_flags[0] = true;
  EXPECT_FALSE(mixer.is_in_window(0, 0));  // not playing, whatever the flag holds
  mixer.play_track(0, 0.0f, 1.0f, 1.0f);
  std::vector<AnimationEvent3D> events;
  // 0.1 s lies inside the window from 0 to 0.5, so the advance sets the flag that the query reads.
  // The clip has a single window, which makes index 1 the first one out of range.
  mixer.advance(0.1f, events);
  EXPECT_TRUE(mixer.is_in_window(0, 0));
  EXPECT_FALSE(mixer.is_in_window(0, 1));
  EXPECT_FALSE(mixer.is_in_window(0, -1));
}

}  // namespace
}  // namespace game
