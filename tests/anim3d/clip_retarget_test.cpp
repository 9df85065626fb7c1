// Carrying clips between skeletons: the same-skeleton test and its reasons,
// renumbering by bone name, and retargeting through two bone maps (dropped
// and folded tracks, the 30-a-second bake, rest fill, cubic splines, the
// hips-height scale) on small skeletons built in code.
#include "anim3d/clip_retarget.h"

#include <gtest/gtest.h>

#include "mixer_test_skins.h"
#include "retarget_test_skins.h"

namespace game::testing_anim {
namespace {

const Vec3d kX{1, 0, 0};
const Vec3d kY{0, 1, 0};

SkinData3D hips_spine_hand() {
  return skeleton_of({{"hips", "", {0, 1, 0}, {}}, {"spine", "hips", {0, 2, 0}, {}}, {"hand", "spine", {0, 1, 0}, {}}});
}

TEST(CompareLibrarySkeleton, NamesTheFirstDifferenceOrAcceptsASubset) {
  struct Case {
    const char* what;
    SkinData3D library;
    SkinData3D target;
    bool same;
    std::string reason;
  };
  SkinData3D twice = hips_spine_hand();
  twice.bones.push_back({"spine", 0, {}});
  const Case cases[] = {
      {"subset", skeleton_of({{"hips", "", {0, 1, 0}, {}}, {"spine", "hips", {0, 2, 0}, {}}}), hips_spine_hand(), true,
       ""},
      {"0.1 mm on 2 m", skeleton_of({{"hips", "", {0, 1, 0}, {}}, {"spine", "hips", {0, 2.0001, 0}, {}}}),
       hips_spine_hand(), true, ""},
      {"0.5 mm on 2 m", skeleton_of({{"hips", "", {0, 1, 0}, {}}, {"spine", "hips", {0, 2.0005, 0}, {}}}),
       hips_spine_hand(), false, "bone 'spine' has another rest (translation) in the library"},
      {"1 degree", skeleton_of({{"hips", "", {0, 1, 0}, about(kY, 1.0)}}), hips_spine_hand(), false,
       "bone 'hips' has another rest (rotation) in the library"},
      {"missing", skeleton_of({{"hips", "", {0, 1, 0}, {}}, {"tail", "hips", {}, {}}}), hips_spine_hand(), false,
       "bone 'tail' is not in the target"},
      {"ambiguous", skeleton_of({{"hips", "", {0, 1, 0}, {}}, {"spine", "hips", {0, 2, 0}, {}}}), twice, false,
       "bone 'spine' is not in the target"},
      {"other parent", skeleton_of({{"hips", "", {0, 1, 0}, {}}, {"hand", "hips", {0, 1, 0}, {}}}), hips_spine_hand(),
       false, "bone 'hand' hangs under 'hips' in the library and 'spine' in the target"},
      {"unnamed", skeleton_of({{"", "", {}, {}}}), hips_spine_hand(), false, "the library has an unnamed bone"},
      {"no bones", SkinData3D{}, hips_spine_hand(), true, ""},
  };
  for (const Case& c : cases) {
    std::string reason = "stale";
    EXPECT_EQ(compare_library_skeleton(c.library, c.target, reason), c.same) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
  }
  SkinData3D scaled = hips_spine_hand();
  scaled.bones[2].rest.scale = {1.001, 1, 1};
  std::string reason;
  EXPECT_FALSE(compare_library_skeleton(scaled, hips_spine_hand(), reason));
  EXPECT_EQ(reason, "bone 'hand' has another rest (scale) in the library");
}

TEST(RemapClipsToTarget, MovesEveryTrackToTheTargetBoneOfTheSameName) {
  SkinData3D target = skeleton_of({{"hips", "", {0, 1, 0}, {}}, {"tail", "hips", {0, -1, 0}, {}},
                                   {"spine", "hips", {0, 2, 0}, {}}, {"hand", "spine", {0, 1, 0}, {}}});
  SkinData3D library = skeleton_of({{"hips", "", {0, 1, 0}, {}}, {"spine", "hips", {0, 2, 0}, {}}});
  library.clips.push_back(clip("walk", 1.0f,
                               {track(1, 1, {0, 1}, {0, 0, 0, 1, 0, 0, 0.7071f, 0.7071f}),
                                track(0, 0, {0, 0.5f}, {0, 1, 0, 0, 1.5f, 0}), track(7, 2, {0}, {1, 1, 1})}));
  std::string reason;
  ASSERT_TRUE(compare_library_skeleton(library, target, reason));
  const std::vector<SkinClip3D> out = remap_clips_to_target(library, target, library.clips);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].name, "walk");
  EXPECT_EQ(out[0].duration, 1.0f);
  ASSERT_EQ(out[0].tracks.size(), 2u);  // the track of a bone neither has is gone
  EXPECT_EQ(out[0].tracks[0].bone, 2);
  EXPECT_EQ(out[0].tracks[0].values, library.clips[0].tracks[0].values);
  EXPECT_EQ(out[0].tracks[1].bone, 0);
  EXPECT_EQ(out[0].tracks[1].times, library.clips[0].tracks[1].times);
}

// Library: hips (1 m up) > spine > spine1 (unmapped) > chest.
// Target: root > hips (0.5 m up) > spine > chest; Root is mapped only here.
struct Spines {
  SkinData3D library = skeleton_of({{"L_hips", "", {0, 1, 0}, about(kY, 90)},
                                    {"L_spine", "L_hips", {0, 0.1, 0}, {}},
                                    {"L_spine1", "L_spine", {0, 0.1, 0}, {}},
                                    {"L_chest", "L_spine1", {0, 0.1, 0}, {}}});
  SkinData3D target = skeleton_of({{"T_root", "", {}, {}},
                                   {"T_hips", "T_root", {0, 0.5, 0}, {}},
                                   {"T_spine", "T_hips", {0, 0.05, 0}, {}},
                                   {"T_chest", "T_spine", {0, 0.05, 0}, {}}});
  BoneMap3D library_map = map_of(library, {{"Hips", "L_hips"}, {"Spine", "L_spine"}, {"Chest", "L_chest"}});
  BoneMap3D target_map =
      map_of(target, {{"Root", "T_root"}, {"Hips", "T_hips"}, {"Spine", "T_spine"}, {"Chest", "T_chest"}});
};

TEST(RetargetClips, CountsDropsFoldsAndBakesTheFoldedSpineAtThirtyASecond) {
  Spines s;
  const Quat spine1_end = about(kX, 30);
  const Quat chest_end = about(kX, 20);
  const float h = 0.70710678f;
  std::vector<SkinTrack3D> tracks = {
      track(0, 0, {0, 1}, {0, 1, 0, 0.2f, 1.4f, 0}),  // hips translation: carried, scaled
      track(1, 0, {0}, {0, 0.3f, 0}),                 // spine translation: dropped
      track(0, 2, {0}, {2, 2, 2}),                    // scale: dropped
      track(-1, 1, {0}, {0, 0, 0, 1}),                // no bone: dropped
      track(2, 1, {0, 1}, {0, 0, 0, 1, float(spine1_end.x), float(spine1_end.y), float(spine1_end.z), float(spine1_end.w)}),
      track(3, 1, {0, 0.5f}, {0, 0, 0, 1, float(chest_end.x), float(chest_end.y), float(chest_end.z), float(chest_end.w)}),
      // spine: cubic spline, in-tangent / value / out-tangent per key
      track(1, 1, {0, 1}, {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, h, 0, h, 0, 0, 0, 0}),
  };
  tracks.back().interpolation = 2;
  s.library.clips.push_back(clip("walk", 1.0f, tracks));

  const RetargetRig lib = build_retarget_rig(s.library, s.library_map);
  const RetargetRig tgt = build_retarget_rig(s.target, s.target_map);
  EXPECT_FLOAT_EQ(lib.hips_height, 1.0f);
  EXPECT_FLOAT_EQ(tgt.hips_height, 0.5f);
  RetargetStats stats;
  const std::vector<SkinClip3D> out = retarget_clips(lib, tgt, s.library.clips, stats);
  EXPECT_EQ(stats.mapped_bones, 3);
  EXPECT_EQ(stats.dropped_tracks, 3);
  EXPECT_EQ(stats.folded_tracks, 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].name, "walk");
  EXPECT_EQ(out[0].identifier, "walk");
  EXPECT_EQ(out[0].duration, 1.0f);
  // Converted in input order, then the bake, then the rest fill of the hips.
  ASSERT_EQ(out[0].tracks.size(), 4u);
  const SkinTrack3D& hips = out[0].tracks[0];
  const SkinTrack3D& spine = out[0].tracks[1];
  const SkinTrack3D& chest = out[0].tracks[2];
  const SkinTrack3D& fill = out[0].tracks[3];

  // Hips 1.0 -> 0.5: the offset from the rest is halved.
  EXPECT_EQ(hips.bone, 1);
  EXPECT_EQ(hips.path, 0);
  ASSERT_EQ(hips.values.size(), 6u);
  EXPECT_NEAR(hips.values[1], 0.5f, 1e-6);
  EXPECT_NEAR(hips.values[3], 0.1f, 1e-6);
  EXPECT_NEAR(hips.values[4], 0.7f, 1e-6);

  EXPECT_EQ(spine.bone, 2);
  EXPECT_EQ(spine.interpolation, 2);
  ASSERT_EQ(spine.values.size(), 24u);
  EXPECT_FLOAT_EQ(spine.values[3], 2.0f);  // a tangent is not normalised
  EXPECT_NEAR(angle_between(key_quat(spine, 4), about(kY, 90)), 0.0, 1e-3);

  EXPECT_EQ(chest.bone, 3);
  EXPECT_EQ(chest.path, 1);
  EXPECT_EQ(chest.interpolation, 0);
  // {0, 0.5, 1} and 29 samples between 0 and 1, the one at 0.5 merged.
  ASSERT_EQ(chest.times.size(), 31u);
  EXPECT_EQ(chest.times.front(), 0.0f);
  EXPECT_EQ(chest.times.back(), 1.0f);
  for (size_t i = 1; i < chest.times.size(); ++i) {
    EXPECT_GT(chest.times[i] - chest.times[i - 1], 1e-5f);
    EXPECT_LT(chest.times[i] - chest.times[i - 1], 0.0334f);
  }
  // The folded spine1 turn and the chest's own add up on the target's chest,
  // seen through the library's quarter-turned hips.
  const Quat expected = about(kY, 90) * about(kX, 50) * about(kY, -90);
  EXPECT_NEAR(angle_between(key_quat(chest, chest.times.size() - 1), expected), 0.0, 1e-3);
  EXPECT_NEAR(angle_between(key_quat(chest, 0), Quat::identity()), 0.0, 1e-3);

  // The hips had no rotation track: the library's rest, carried over, is
  // the target's rest, not the library's quarter turn.
  EXPECT_EQ(fill.bone, 1);
  EXPECT_EQ(fill.times, std::vector<float>{0.0f});
  EXPECT_NEAR(angle_between(key_quat(fill, 0), Quat::identity()), 0.0, 1e-3);
}

TEST(RetargetClips, CarriesARotationThroughBothRestPoses) {
  // The target's spine rests a quarter turn about Y; a library bend about X
  // must end as the same world-space bend.
  SkinData3D library = skeleton_of({{"hips", "", {0, 1, 0}, {}}, {"spine", "hips", {0, 0.1, 0}, {}}});
  SkinData3D target = skeleton_of({{"hips", "", {0, 1, 0}, {}}, {"spine", "hips", {0, 0.1, 0}, about(kY, 90)}});
  const BoneMap3D lm = map_of(library, {{"Hips", "hips"}, {"Spine", "spine"}});
  const BoneMap3D tm = map_of(target, {{"Hips", "hips"}, {"Spine", "spine"}});
  const Quat bend = about(kX, 40);
  library.clips.push_back(clip("bend", 1.0f, {track(1, 1, {0}, {float(bend.x), float(bend.y), float(bend.z), float(bend.w)})}));
  RetargetStats stats;
  const auto out = retarget_clips(build_retarget_rig(library, lm), build_retarget_rig(target, tm), library.clips, stats);
  ASSERT_EQ(out[0].tracks.size(), 2u);
  const Quat carried = key_quat(out[0].tracks[0], 0);
  // World rotation of the target bone over its rest equals the library's.
  EXPECT_NEAR(angle_between(carried * about(kY, 90).conjugate(), bend), 0.0, 1e-3);
}

// Hips > LeftUpperArm > LeftLowerArm > LeftHand with the arm pointing
// `degrees` off the profile's arm direction.
struct Arm {
  SkinData3D skin;
  BoneMap3D map;
};

// The arm's globals do not depend on `hips_rest`: a rest rotation of the
// hips is taken back out of its children's local rests.
Arm arm_off_by(double degrees, std::vector<std::string> filter = {}, const Quat& hips_rest = Quat::identity()) {
  const auto& ref = humanoid_profile_init();
  const Vec3d upper = ref[static_cast<size_t>(humanoid_bone_index("LeftUpperArm"))].origin;
  const Vec3d lower = ref[static_cast<size_t>(humanoid_bone_index("LeftLowerArm"))].origin;
  const Vec3d hand = ref[static_cast<size_t>(humanoid_bone_index("LeftHand"))].origin;
  const Vec3d d1 = lower - upper;
  const Vec3d d2 = hand - lower;
  const Vec3d axis = d1.cross({0, 0, 1}).normalized();
  const Quat turn = about(axis, degrees);
  Arm a;
  const Quat back = hips_rest.conjugate();
  a.skin = skeleton_of({{"hips", "", {0, 1, 0}, hips_rest},
                        {"upper", "hips", back.xform({0.2, 0.4, 0}), {}},
                        {"lower", "upper", back.xform(turn.xform(d1)), {}},
                        {"hand", "lower", back.xform(turn.xform(d2)), {}}});
  a.map = map_of(a.skin, {{"Hips", "hips"}, {"LeftUpperArm", "upper"}, {"LeftLowerArm", "lower"}, {"LeftHand", "hand"}});
  a.map.fix_silhouette_enable = true;
  for (const std::string& f : filter) a.map.fix_silhouette_filter.push_back(humanoid_bone_index(f));
  return a;
}

TEST(RetargetRig, TheSilhouetteFixTurnsBonesPastTheThresholdParentsFirst) {
  const auto& ref = humanoid_profile_init();
  const Vec3d d1 = ref[static_cast<size_t>(humanoid_bone_index("LeftLowerArm"))].origin -
                   ref[static_cast<size_t>(humanoid_bone_index("LeftUpperArm"))].origin;
  const Vec3d d2 = ref[static_cast<size_t>(humanoid_bone_index("LeftHand"))].origin -
                   ref[static_cast<size_t>(humanoid_bone_index("LeftLowerArm"))].origin;
  ASSERT_NEAR(angle_between(d1, d2), 0.0, 1e-3);  // the fixture relies on a straight profile arm
  const int32_t upper = humanoid_bone_index("LeftUpperArm");
  const int32_t lower = humanoid_bone_index("LeftLowerArm");
  struct Case {
    double degrees;
    std::vector<std::string> filter;
    bool enabled;
    std::vector<int32_t> turned;
    Quat hips_rest = Quat::identity();
  };
  const Case cases[] = {
      // The turn is made in the parent's space: a hips resting a quarter
      // turn about Y changes nothing.
      {20, {}, true, {upper}, about({0, 1, 0}, 90)},
      {30, {}, true, {upper}, about(Vec3d{1, 1, 0}.normalized(), 50)},
      {10, {}, true, {}},
      // The threshold is 15 degrees: at or under it nothing turns.
      {14.9, {}, true, {}},
      {15.1, {}, true, {upper}},
      // The lower arm is measured after the upper arm turned: then straight.
      {20, {}, true, {upper}},
      // Exactly opposite: a half turn about an axis across the arm.
      {180, {}, true, {upper}},
      // A filtered bone stays, its child does not.
      {20, {"LeftUpperArm"}, true, {lower}},
      {20, {}, false, {}},
  };
  for (const Case& c : cases) {
    Arm a = arm_off_by(c.degrees, c.filter, c.hips_rest);
    a.map.fix_silhouette_enable = c.enabled;
    const RetargetRig rig = build_retarget_rig(a.skin, a.map);
    EXPECT_EQ(rig.turned_bones, c.turned) << c.degrees << " filter " << c.filter.size();
    const auto& g = rig.corrected_global_rest;
    const double upper_off = angle_between(g[2].origin - g[1].origin, d1);
    const double lower_off = angle_between(g[3].origin - g[2].origin, d2);
    const bool upper_turned = !c.turned.empty() && c.turned[0] == upper;
    EXPECT_NEAR(upper_off, upper_turned ? 0.0 : c.degrees, 1e-3) << c.degrees;
    EXPECT_NEAR(lower_off, c.turned.empty() ? c.degrees : 0.0, 1e-3) << c.degrees;
    if (c.turned.empty()) {
      for (size_t i = 0; i < g.size(); ++i) EXPECT_EQ(g[i], rig.global_rest[i]);
    }
  }
}

// A bone measured by its children's average needs every one of them mapped:
// the upper chest 40 degrees off turns with its neck and both shoulders
// mapped, and stays as it is when one shoulder is not.
TEST(RetargetRig, ABoneWhoseChildrenArePartlyMappedStaysUnturned) {
  const auto& ref = humanoid_profile_init();
  const auto origin = [&](const char* name) { return ref[static_cast<size_t>(humanoid_bone_index(name))].origin; };
  const Vec3d chest = origin("UpperChest");
  const Quat turn = about({0, 0, 1}, 40);
  // The skin's chest sits at its own origin: only directions are compared.
  const SkinData3D skin = skeleton_of({{"uc", "", {}, {}},
                                       {"neck", "uc", turn.xform(origin("Neck") - chest), {}},
                                       {"ls", "uc", turn.xform(origin("LeftShoulder") - chest), {}},
                                       {"rs", "uc", turn.xform(origin("RightShoulder") - chest), {}}});
  const int32_t upper_chest = humanoid_bone_index("UpperChest");
  for (const bool right_mapped : {true, false}) {
    SCOPED_TRACE(right_mapped);
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"UpperChest", "uc"}, {"Neck", "neck"}, {"LeftShoulder", "ls"}};
    if (right_mapped) pairs.push_back({"RightShoulder", "rs"});
    BoneMap3D map = map_of(skin, pairs);
    map.fix_silhouette_enable = true;
    const RetargetRig rig = build_retarget_rig(skin, map);
    EXPECT_EQ(rig.turned_bones, right_mapped ? std::vector<int32_t>{upper_chest} : std::vector<int32_t>{});
    const auto& g = rig.corrected_global_rest;
    EXPECT_NEAR(angle_between(g[1].origin - g[0].origin, origin("Neck") - chest), right_mapped ? 0.0 : 40.0, 1e-3);
  }
}

TEST(RetargetRig, HipsHeightFallsBackToOneWithoutMappedOrRaisedHips) {
  SkinData3D flat = skeleton_of({{"hips", "", {0, 0, 0}, {}}, {"spine", "hips", {0, 0.1, 0}, {}}});
  EXPECT_FLOAT_EQ(build_retarget_rig(flat, map_of(flat, {{"Hips", "hips"}})).hips_height, 1.0f);
  EXPECT_FLOAT_EQ(build_retarget_rig(flat, map_of(flat, {{"Spine", "spine"}})).hips_height, 1.0f);
  SkinData3D low = skeleton_of({{"hips", "", {0, -0.8, 0}, {}}});
  EXPECT_FLOAT_EQ(build_retarget_rig(low, map_of(low, {{"Hips", "hips"}})).hips_height, 0.8f);
}

TEST(RetargetRig, ProfileChildrenListsDirectChildrenInProfileOrder) {
  const std::vector<int32_t> expected = {humanoid_bone_index("Spine"), humanoid_bone_index("LeftUpperLeg"),
                                         humanoid_bone_index("RightUpperLeg")};
  EXPECT_EQ(profile_children(humanoid_bone_index("Hips")), expected);
  EXPECT_TRUE(profile_children(humanoid_bone_index("LeftToes")).empty());
  EXPECT_TRUE(profile_children(-1).empty());
  EXPECT_TRUE(profile_children(56).empty());
}

}  // namespace
}  // namespace game::testing_anim
