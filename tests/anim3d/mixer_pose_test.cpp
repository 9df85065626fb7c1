/*
 * Checks what AnimationMixer3D makes of its playing clips: the blended local pose of the bones,
 * and the root motion taken out of that pose and reported as a delta. Small skins with known keys
 * are given to a mixer, clips are played with no fade so that weights hold at once, and the result
 * comes from sample_pose or root_motion_delta. Pose tests sample without advancing, while motion
 * tests advance through Walker first, since a delta belongs to one tick. The last test covers the
 * angle helpers alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "anim3d/animation_mixer_3d.h"
#include "anim3d/root_motion.h"
#include "mixer_test_skins.h"

namespace game {
namespace {

using namespace testing_anim;

constexpr double kTol = 1e-6;
constexpr float kQuarterTurn = 1.5707964f;

void expect_near(const Vec3d& a, const Vec3d& b, double tol = kTol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Gives the components in the x, y, z, w order in which rotation tracks store a key.
std::vector<float> quat_values(const Quat& q) {
  return {static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z), static_cast<float>(q.w)};
}

// root <- spine <- arm. Clip 0 moves the spine and the arm and turns the
// spine a quarter about Z; clip 1 moves the spine along Z; clip 2 moves the
// spine along X only. Single keys, so every time gives the same pose.
std::shared_ptr<SkinData3D> layered_skin() {
  // Track values are whole local transforms, not offsets from rest. The spine rests at (0, 1, 0),
  // which is why its keys repeat y = 1 to leave the height alone. Path 0 holds three floats per
  // key and path 1 holds four.
  auto skin = std::make_shared<SkinData3D>();
  skin->bones.push_back({"root", -1, {}});
  skin->bones.push_back({"spine", 0, {{0, 1, 0}, {}, {1, 1, 1}}});
  skin->bones.push_back({"arm", 1, {{1, 0, 0}, {}, {1, 1, 1}}});
  const Quat turn = Quat::from_axis_angle({0, 0, 1}, kQuarterTurn);
  skin->clips.push_back(clip("a", 1.0f,
                             {track(1, 0, {0}, {4, 1, 0}), track(1, 1, {0}, quat_values(turn)), track(2, 0, {0}, {1, 4, 0})}));
  skin->clips.push_back(clip("b", 1.0f, {track(1, 0, {0}, {0, 1, 4})}));
  skin->clips.push_back(clip("c", 1.0f, {track(1, 0, {0}, {8, 1, 0})}));
  return skin;
}

// One play_track call together with the layer and mask that go into the settings of its clip.
// Settings are kept per clip, so two entries for the same clip would share the later layer and
// mask.
struct Play {
  int32_t clip;
  float weight;
  uint8_t layer;
  std::string mask;
};

TEST(MixerPose, LayersAndMasksBlendAsDescribed) {
  struct Case {
    const char* what;
    std::vector<Play> plays;
    // Expected local translations. With clip 2 at 0.25 on layer 3, the spine's x goes from 4 a
    // quarter of the way to 8, giving 5, while the arm keeps 4 because clip 2 has no channel for
    // it. With clip 0 masked to the arm, the spine takes clip 1 in full instead of half of each.
    Vec3d spine;
    Vec3d arm;
    double spine_turn;  // radians about Z
  } cases[] = {
      {"one clip at half weight lies halfway from rest", {{0, 0.5f, 0, ""}}, {2, 1, 0}, {1, 2, 0}, kQuarterTurn / 2},
      {"two full Core clips count half each", {{0, 1, 0, ""}, {1, 1, 0, ""}}, {2, 1, 2}, {1, 4, 0}, kQuarterTurn},
      {"Action at 0.25 over Core goes a quarter of the way", {{0, 1, 0, ""}, {2, 0.25f, 3, ""}}, {5, 1, 0}, {1, 4, 0},
       kQuarterTurn},
      {"Action at 0.4 alone lies 0.4 from rest", {{2, 0.4f, 3, ""}}, {3.2, 1, 0}, {1, 0, 0}, 0},
      {"a mask keeps a sample off a bone and out of its total", {{0, 1, 0, "arm"}, {1, 1, 0, ""}}, {0, 1, 4}, {1, 4, 0}, 0},
      {"a masked higher layer leaves the bones below alone", {{1, 1, 0, ""}, {0, 1, 3, "arm"}}, {0, 1, 4}, {1, 4, 0}, 0},
  };
  auto skin = layered_skin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ClipSettings3D> settings(3);
    for (const Play& p : c.plays) {
      settings[static_cast<size_t>(p.clip)].priority = p.layer;
      settings[static_cast<size_t>(p.clip)].mask = p.mask;
    }
    AnimationMixer3D mixer;
    mixer.set_clips(skin.get(), settings);
    // One weight per bone in skin order, so this mask lets through only bone 2. Clips refer to it
    // by the name in their settings.
    mixer.set_bone_masks({BoneMask3D{"arm", {0, 0, 1}}});
    for (const Play& p : c.plays) mixer.play_track(p.clip, 0.0f, p.weight, 1.0f);
    std::vector<BonePose3D> pose;
    mixer.sample_pose(pose);
    ASSERT_EQ(pose.size(), 3u);
    expect_near(pose[0].translation, {0, 0, 0});
    expect_near(pose[1].translation, c.spine);
    expect_near(pose[2].translation, c.arm);
    const Quat expected = Quat::from_axis_angle({0, 0, 1}, c.spine_turn);
    // A quaternion and its negative are the same rotation, so the absolute dot product is compared
    // with 1.
    EXPECT_NEAR(std::fabs(pose[1].rotation.dot(expected)), 1.0, 1e-6);
    expect_near(pose[1].scale, {1, 1, 1});
  }
}

TEST(MixerPose, AClipWithTwoChannelsForOneSlotCountsTwiceAndAppliesBoth) {
  auto skin = layered_skin();
  skin->clips[1].tracks.push_back(track(1, 0, {0}, {0, 1, -4}));
  // The list stays empty although the skin has three clips, so the clip plays with default
  // settings.
  std::vector<ClipSettings3D> settings;
  AnimationMixer3D mixer;
  mixer.set_clips(skin.get(), settings);
  mixer.play_track(1, 0.0f, 1.0f, 1.0f);
  std::vector<BonePose3D> pose;
  mixer.sample_pose(pose);
  expect_near(pose[1].translation, {0, 1, 0});  // +4 and -4 at half each
}

// One root bone moving (0,0,0) -> (2,1,0) and turning a quarter about +Y over
// one second.
std::shared_ptr<SkinData3D> walking_skin(bool with_rotation) {
  auto skin = std::make_shared<SkinData3D>();
  skin->bones.push_back({"hips", -1, {}});
  skin->bones.push_back({"leg", 0, {{0, -1, 0}, {}, {1, 1, 1}}});
  // Two keys at 0 s and 1 s, with their values laid end to end: the first three floats belong to
  // the first key.
  std::vector<SkinTrack3D> tracks = {track(0, 0, {0, 1}, {0, 0, 0, 2, 1, 0})};
  if (with_rotation) {
    const std::vector<float> end = quat_values(Quat::from_axis_angle({0, 1, 0}, kQuarterTurn));
    tracks.push_back(track(0, 1, {0, 1}, {0, 0, 0, 1, end[0], end[1], end[2], end[3]}));
  }
  skin->clips.push_back(clip("walk", 1.0f, tracks));
  return skin;
}

// Plays the walking clip at full weight with bone 0 as the source of root motion. The skin is
// declared before the mixer that points to it, so it outlives the mixer.
struct Walker {
  std::shared_ptr<SkinData3D> skin;
  AnimationMixer3D mixer;
  std::vector<AnimationEvent3D> events;

  Walker(bool rotation, uint8_t axes, ClipSettings3D settings = {}) : skin(walking_skin(rotation)) {
    std::vector<ClipSettings3D> list = {settings};
    mixer.set_clips(skin.get(), list);
    mixer.set_root_motion(0, axes);
    mixer.play_track(0, 0.0f, 1.0f, 1.0f);
  }
  RootMotionDelta3D tick(float dt) {
    events.clear();
    mixer.advance(dt, events);
    // The delta covers the advance just made and is not a running total, so it has to be read
    // after each tick.
    return mixer.root_motion_delta();
  }
};

TEST(MixerRootMotion, XzYawKeepsFacingAndHeightInThePoseAndReportsTheRest) {
  Walker w(true, kRootMotionXzYaw);
  const RootMotionDelta3D d = w.tick(0.5f);
  // Half the way: (1, 0.5, 0) and an eighth turn. The horizontal step is
  // reported in the facing reached at the end of the tick.
  EXPECT_NEAR(d.yaw, kQuarterTurn / 2, 1e-6);
  EXPECT_NEAR(std::hypot(d.x, d.z), 1.0, 1e-6);
  // Seen from a facing turned 45 degrees about +Y, the step (1, 0, 0) becomes (0.707, 0, 0.707).
  // Its length stays 1, as the check above shows.
  EXPECT_NEAR(d.x, std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(d.z, std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(d.y, 0.0, 1e-9);
  std::vector<BonePose3D> pose;
  w.mixer.sample_pose(pose);
  expect_near(pose[0].translation, {0, 0.5, 0});
  EXPECT_NEAR(std::fabs(pose[0].rotation.dot(Quat::identity())), 1.0, 1e-6);
  expect_near(pose[1].translation, {0, -1, 0});
}

TEST(MixerRootMotion, AxesModesChooseWhatIsReportedAndWhatStaysInThePose) {
  struct Case {
    uint8_t axes;
    // Reported and posed add up to the bone's position at half time, (1, 0.5, 0), in each row, so
    // no part of the motion is lost or applied twice.
    Vec3d reported;
    Vec3d posed;
  } cases[] = {
      {kRootMotionXz, {1, 0, 0}, {0, 0.5, 0}},
      {kRootMotionXyz, {1, 0.5, 0}, {0, 0, 0}},
      {kRootMotionXyzYaw, {1, 0.5, 0}, {0, 0, 0}},  // no rotation channel: no yaw mode
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.axes));
    Walker w(false, c.axes);
    const RootMotionDelta3D d = w.tick(0.5f);
    expect_near({d.x, d.y, d.z}, c.reported);
    EXPECT_EQ(d.yaw, 0.0f);
    std::vector<BonePose3D> pose;
    w.mixer.sample_pose(pose);
    expect_near(pose[0].translation, c.posed);
  }
}

TEST(MixerRootMotion, AWrapSumsBothHalvesAndAHeldClipReportsNothing) {
  Walker loop(false, kRootMotionXz);
  loop.tick(0.75f);
  const RootMotionDelta3D d = loop.tick(0.5f);  // 0.75 -> 1.0, then 0 -> 0.25
  EXPECT_EQ(loop.mixer.tracks()[0].loops, 1);
  // Half a second at 2 units per second: 0.5 before the wrap and 0.5 after it. Subtracting the
  // start position from the end position would give 0.5 - 1.5 = -1 instead.
  EXPECT_NEAR(d.x, 1.0, 1e-6);

  ClipSettings3D held;
  held.loop = false;
  held.clamp_when_finished = true;
  Walker once(false, kRootMotionXz, held);
  EXPECT_NEAR(once.tick(1.5f).x, 2.0, 1e-6);  // the tick that reaches the end still moves
  const RootMotionDelta3D none = once.tick(0.5f);
  // The clip still has weight, so the zero delta below comes from its time standing still and not
  // from a fade.
  EXPECT_TRUE(once.mixer.has_weight());
  EXPECT_EQ(none.x, 0.0);
  EXPECT_EQ(none.z, 0.0);

  ClipSettings3D off;
  off.root_motion = false;
  Walker in_place(false, kRootMotionXz, off);
  EXPECT_EQ(in_place.tick(0.5f).x, 0.0);
  std::vector<BonePose3D> pose;
  in_place.mixer.sample_pose(pose);
  expect_near(pose[0].translation, {1, 0.5, 0});  // the clip keeps its motion
}

TEST(MixerRootMotion, TheFrameMapsMotionIntoTheMeshParentAndFallsBackToUp) {
  const double s = std::sqrt(0.5);
  struct Case {
    const char* what;
    Basis mesh;
    // The direction in the skeleton's own space that the mesh basis turns into the parent's +Y.
    // For the quarter about X, (0, 0, -1) maps to (0, 1, 0). A basis with determinant 0 has no
    // inverse, so plain +Y is used.
    Vec3d up;
    Vec3d reported;  // of the XZ step (1, 0, 0)
  } cases[] = {
      {"identity", Basis(), {0, 1, 0}, {1, 0, 0}},
      {"doubled", Basis({2, 0, 0}, {0, 2, 0}, {0, 0, 2}), {0, 1, 0}, {2, 0, 0}},
      {"a quarter about X", Basis({1, 0, 0}, {0, 0, 1}, {0, -1, 0}), {0, 0, -1}, {1, 0, 0}},
      {"an eighth about Y", Basis({s, 0, -s}, {0, 1, 0}, {s, 0, s}), {0, 1, 0}, {s, 0, -s}},
      {"determinant 0", Basis({1, 0, 0}, {0, 0, 0}, {0, 0, 1}), {0, 1, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Walker w(false, kRootMotionXz);
    update_root_motion_frame(w.mixer, c.mesh, Basis());
    expect_near(w.mixer.root_motion_up(), c.up);
    EXPECT_EQ(w.mixer.root_motion_basis(), c.mesh);
    // Only with +Y as up is the clip's rise of 0.5 vertical. In the row with up (0, 0, -1) that
    // rise lies in the horizontal plane, so the row checks just the frame.
    if (c.up.y == 1.0) {
      const RootMotionDelta3D d = w.tick(0.5f);
      expect_near({d.x, d.y, d.z}, c.reported);
    }
  }
}

TEST(MixerRootMotion, SharesFollowTheLayersFromTheTopDown) {
  auto skin = walking_skin(false);
  skin->clips.push_back(skin->clips[0]);
  std::vector<ClipSettings3D> settings(2);
  settings[1].priority = 3;
  AnimationMixer3D mixer;
  mixer.set_clips(skin.get(), settings);
  mixer.set_root_motion(0, kRootMotionXz);
  mixer.play_track(0, 0.0f, 1.0f, 1.0f);
  mixer.play_track(1, 0.0f, 0.25f, 1.0f);
  // Nothing here advances the mixer or samples a pose, so the samples are collected by hand before
  // the shares are asked for.
  mixer.collect_samples();
  std::vector<float> shares;
  mixer.root_motion_weights(0, 0, shares);
  ASSERT_EQ(shares.size(), 2u);
  // The higher layer takes its 0.25 first and the layer below gets the 0.75 that is left. Shares
  // are listed in clip order, not in layer order.
  EXPECT_FLOAT_EQ(shares[0], 0.75f);
  EXPECT_FLOAT_EQ(shares[1], 0.25f);
  mixer.root_motion_weights(0, 1, shares);  // no rotation channel anywhere
  EXPECT_EQ(shares, (std::vector<float>{0.0f, 0.0f}));
}

TEST(RootMotionMath, WrapAngleLandsInHalfOpenRange) {
  // The range is open at minus pi and closed at pi, so minus pi comes out as pi. An input of 4
  // gives about -2.283, and infinity and NaN give 0.
  const float cases[][2] = {{0.0f, 0.0f}, {4.0f, 4.0f - 6.2831855f}, {-4.0f, -4.0f + 6.2831855f},
                            {3.1415927f, 3.1415927f}, {-3.1415927f, 3.1415927f}, {INFINITY, 0.0f}, {NAN, 0.0f}};
  for (const auto& c : cases) EXPECT_NEAR(wrap_angle(c[0]), c[1], 1e-5f) << c[0];
  // A quaternion of all zeros holds no rotation, and its yaw must be 0 rather than NaN.
  EXPECT_EQ(yaw_of(Quat{0, 0, 0, 0}, {0, 1, 0}), 0.0f);
}

}  // namespace
}  // namespace game
