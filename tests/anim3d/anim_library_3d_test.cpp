// Clip sets built from a target and its loaded libraries: what each kind of
// library contributes, the texts of the unusable ones, and the sharing of
// sets between players by the identity of what built them.
#include "anim3d/anim_library_3d.h"

#include <gtest/gtest.h>

#include "mixer_test_skins.h"
#include "retarget_test_skins.h"

namespace game::testing_anim {
namespace {

using Libraries = std::vector<std::shared_ptr<const AnimLibrary3D>>;

// Builds a new object on each call. Two results have equal content but different identity, which
// the sharing test relies on.
std::shared_ptr<SkinData3D> hero() {
  auto s = std::make_shared<SkinData3D>(skeleton_of(
      {{"hips", "", {0, 1, 0}, {}}, {"spine", "hips", {0, 0.2, 0}, {}}, {"head", "spine", {0, 0.3, 0}, {}}}));
  s->clips.push_back(clip("idle", 1.0f, {track(1, 1, {0}, {0, 0, 0, 1})}));
  return s;
}

// Wraps a skin the way a loaded file would arrive, with the name derived from the path. A null map
// stands for a library without a bone map sidecar.
std::shared_ptr<const AnimLibrary3D> library(const std::string& path, std::shared_ptr<SkinData3D> skin,
                                             std::shared_ptr<const BoneMap3D> map = nullptr) {
  auto l = std::make_shared<AnimLibrary3D>();
  l->path = path;
  l->name = asset_name_from_path(path);
  l->skin = std::move(skin);
  l->bone_map = std::move(map);
  return l;
}

// Cut from the hero's skeleton (no head), two clips on the spine.
std::shared_ptr<SkinData3D> same_skeleton_clips() {
  auto s = std::make_shared<SkinData3D>(skeleton_of({{"hips", "", {0, 1, 0}, {}}, {"spine", "hips", {0, 0.2, 0}, {}}}));
  s->clips.push_back(clip("walk", 2.0f, {track(1, 1, {0, 2}, {0, 0, 0, 1, 0, 0, 0, 1})}));
  s->clips.push_back(clip("run", 1.0f, {track(0, 0, {0}, {0, 1, 0})}));
  return s;
}

// Another skeleton: other names, longer spine.
std::shared_ptr<SkinData3D> other_skeleton_clips() {
  auto s = std::make_shared<SkinData3D>(skeleton_of({{"Pelvis", "", {0, 0.9, 0}, {}},
                                                     {"Spine01", "Pelvis", {0, 0.1, 0}, {}},
                                                     {"Spine02", "Spine01", {0, 0.1, 0}, {}}}));
  // The second track scales Spine02, a bone the test's map leaves out, so that retargeting has
  // something to drop.
  s->clips.push_back(clip("dance", 1.0f, {track(1, 1, {0}, {0, 0, 0, 1}), track(2, 2, {0}, {1, 1, 1})}));
  return s;
}

// Passes one library for each outcome in a single call and checks the entries, the merged clips
// and the diagnostics against one another.
TEST(LoadAnimLibrary, EachKindOfLibraryEndsAsItsOwnEntry) {
  const auto target = hero();
  auto target_map = std::make_shared<BoneMap3D>(map_of(*target, {{"Hips", "hips"}, {"Spine", "spine"}}));
  const auto other = other_skeleton_clips();
  // The two maps meet through the profile names: Hips joins Pelvis to hips, and Spine joins
  // Spine01 to spine. That gives the two mapped bones expected below.
  auto other_map = std::make_shared<BoneMap3D>(map_of(*other, {{"Hips", "Pelvis"}, {"Spine", "Spine01"}}));
  // The order matters, since the first library to claim a name keeps it. The second entry has the
  // target's own path; the last has another path but the same stem, so it counts as a collision
  // and not as the target itself.
  const Libraries libs = {library("assets/anim/moves.glb", same_skeleton_clips()),
                          library("chars/hero.glb", hero()),
                          library("assets/anim/dance.glb", other, other_map),
                          library("more/moves.glb", same_skeleton_clips()),
                          library("assets/anim/hero.gltf", same_skeleton_clips())};
  const auto set = load_anim_library(target, "chars/hero.glb", target_map, libs);
  ASSERT_TRUE(set && set->skin);
  ASSERT_EQ(set->libraries.size(), 6u);
  struct Row {
    std::string name;
    int32_t kind, first, count;
  };
  // The target's own clips come first, then the libraries in the order passed. first is the number
  // of clips placed so far, so an unusable entry repeats the position and adds nothing: moves
  // takes 1 and 2, the unusable hero stands at 3 with no clips, and dance then takes 3.
  const Row rows[] = {{"hero", kClipSourceOwn, 0, 1},          {"moves", kClipSourceSameSkeleton, 1, 2},
                      {"hero", kClipSourceUnusable, 3, 0},     {"dance", kClipSourceRetargeted, 3, 1},
                      {"moves", kClipSourceUnusable, 4, 0},    {"hero", kClipSourceUnusable, 4, 0}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(set->libraries[i].name, rows[i].name) << i;
    EXPECT_EQ(set->libraries[i].kind, rows[i].kind) << i;
    EXPECT_EQ(set->libraries[i].first_clip, rows[i].first) << i;
    EXPECT_EQ(set->libraries[i].clip_count, rows[i].count) << i;
  }
  // One own clip, two from moves and one from dance. The bones stay the target's three, as no
  // library adds any.
  ASSERT_EQ(set->skin->clips.size(), 4u);
  EXPECT_EQ(set->skin->bones.size(), 3u);
  // An id is the library name, a dot and the clip name. Index 2 is moves.run because moves starts
  // at index 1 with walk.
  EXPECT_EQ(set->clip_id(0), "hero.idle");
  EXPECT_EQ(set->clip_id(2), "moves.run");
  EXPECT_EQ(set->clip_id(3), "dance.dance");
  EXPECT_EQ(set->skin->clips[1].tracks[0].bone, 1);  // renumbered onto the target's spine
  EXPECT_EQ(target->clips.size(), 1u);               // the target's own skin is untouched

  // Index 3 although dance was passed third: the target's own entry holds index 0, and the
  // unusable hero library keeps its place.
  const ClipSetLibrary& dance = set->libraries[3];
  EXPECT_EQ(dance.mapped_bones, 2);
  EXPECT_EQ(dance.dropped_tracks, 1);  // Spine02's scale
  EXPECT_EQ(dance.folded_tracks, 0);
  EXPECT_TRUE(dance.message.empty());

  // The usable libraries report nothing. The three unusable ones report in the order in which they
  // were passed.
  ASSERT_EQ(set->diagnostics.size(), 3u);
  EXPECT_EQ(set->diagnostics[0].code, "anim.libraries.self");
  EXPECT_EQ(set->diagnostics[0].message, "'chars/hero.glb' is the target's own file: its clips are always loaded");
  EXPECT_EQ(set->diagnostics[0].fix, "remove it from \"libraries\" (Anim.hero.<clip> plays them)");
  EXPECT_EQ(set->libraries[2].message, set->diagnostics[0].message);
  EXPECT_EQ(set->diagnostics[1].code, "anim.libraries.collision");
  EXPECT_EQ(set->diagnostics[1].message, "'more/moves.glb' becomes Anim.moves, like the target or an earlier library");
  EXPECT_EQ(set->diagnostics[1].fix, "rename one file (the library name is the file stem)");
  EXPECT_EQ(set->diagnostics[2].code, "anim.libraries.collision");
  EXPECT_EQ(set->diagnostics[2].message,
            "'assets/anim/hero.gltf' becomes Anim.hero, like the target or an earlier library");
}

TEST(LoadAnimLibrary, AnotherSkeletonWithoutTwoValidMapsNamesBothProblems) {
  const auto target = hero();
  auto broken = std::make_shared<BoneMap3D>();  // read, but not valid
  auto valid = std::make_shared<BoneMap3D>(map_of(*target, {{"Hips", "hips"}}));
  const auto other = other_skeleton_clips();
  // problems is the end of the expected message, the one part that differs between the cases.
  struct Case {
    std::shared_ptr<const BoneMap3D> target_map;
    std::shared_ptr<const BoneMap3D> library_map;
    std::string problems;
  };
  // A null map means the sidecar does not exist, and a map that is present but invalid means it
  // has errors. A side with a valid map is not mentioned, and two bad sides are joined with "and",
  // the target's first.
  const Case cases[] = {
      {nullptr, broken,
       "'chars/hero.bonemap.json' does not exist and 'anim/dance.bonemap.json' has errors (its anim.bonemap.* "
       "diagnostics)"},
      {valid, nullptr, "'anim/dance.bonemap.json' does not exist"},
      {broken, std::make_shared<BoneMap3D>(map_of(*other, {{"Hips", "Pelvis"}})),
       "'chars/hero.bonemap.json' has errors (its anim.bonemap.* diagnostics)"},
  };
  for (const Case& c : cases) {
    const auto set = load_anim_library(target, "chars/hero.glb", c.target_map,
                                       {library("anim/dance.glb", other, c.library_map)});
    ASSERT_EQ(set->diagnostics.size(), 1u);
    EXPECT_EQ(set->diagnostics[0].code, "anim.libraries.bonemap_missing");
    // None of the library's bones is in the target; the message names the first of them, Pelvis,
    // as the example.
    EXPECT_EQ(set->diagnostics[0].message,
              "'anim/dance.glb' has another skeleton than the target 'chars/hero.glb' (bone 'Pelvis' is not in the "
              "target), so its clips are retargeted, which needs a bone map on both sides: " +
                  c.problems);
    // The literal is split before BONEMAP on purpose: a hex escape takes in every hex digit that
    // follows, so the B would otherwise become part of the escape.
    EXPECT_EQ(set->diagnostics[0].fix,
              "write the sidecars by hand (chars/hero.bonemap.json and anim/dance.bonemap.json: \"bones\" maps each "
              "profile bone to a node name, docs/3d-general.md\xe3\x80\x8c"
              "BONEMAP\xe3\x80\x8d) and fix what it reports");
    // Index 0 is the target's own entry, so the library sits at 1. It stays listed even though it
    // adds no clips, which leaves the hero's idle as the only one.
    EXPECT_EQ(set->libraries[1].kind, kClipSourceUnusable);
    EXPECT_EQ(set->skin->clips.size(), 1u);
  }
}

TEST(LoadAnimLibrary, TheSilhouetteListNamesTheLibrarysTurnedBonesFirst) {
  // Both arms point straight up, far off the profile's sideways T-pose.
  auto arm = [](const std::string& prefix) {
    // The prefix gives the two skeletons different bone names, so the library counts as another
    // skeleton and goes through the bone maps. The lower arm lies straight above the upper arm,
    // and that offset is what points the arm up.
    auto s = std::make_shared<SkinData3D>(skeleton_of({{prefix + "hips", "", {0, 1, 0}, {}},
                                                       {prefix + "upper", prefix + "hips", {0.2, 0.4, 0}, {}},
                                                       {prefix + "lower", prefix + "upper", {0, 0.3, 0}, {}}}));
    auto map = std::make_shared<BoneMap3D>(
        map_of(*s, {{"Hips", prefix + "hips"}, {"LeftUpperArm", prefix + "upper"}, {"LeftLowerArm", prefix + "lower"}}));
    // Set on both maps, since both skeletons have a turned arm and both are expected in the list.
    map->fix_silhouette_enable = true;
    return std::make_pair(s, map);
  };
  auto [target, target_map] = arm("t_");
  auto [lib, lib_map] = arm("l_");
  // A clip without tracks is enough, because the list comes from the skeletons and their maps, not
  // from the animation.
  lib->clips.push_back(clip("wave", 1.0f));
  const auto set = load_anim_library(target, "chars/hero.glb", target_map, {library("anim/wave.glb", lib, lib_map)});
  ASSERT_EQ(set->libraries[1].kind, kClipSourceRetargeted);
  // Each entry is a library or target name, a colon and the profile bone. Both sides turn the same
  // bone, so the name in front is what tells them apart.
  EXPECT_EQ(set->libraries[1].silhouette_fixed, (std::vector<std::string>{"wave:LeftUpperArm", "hero:LeftUpperArm"}));
}

TEST(LoadAnimLibrary, PlayersShareASetOnlyForTheSameObjectsInTheSameOrder) {
  const auto target = hero();
  const auto a = library("anim/a.glb", same_skeleton_clips());
  const auto b = library("anim/b.glb", same_skeleton_clips());
  auto first = load_anim_library(target, "chars/hero.glb", nullptr, {a, b});
  // Taken after the first build, so that the second, identical call can be shown to add no entry.
  const size_t cached = clip_set_cache_size();
  EXPECT_EQ(load_anim_library(target, "chars/hero.glb", nullptr, {a, b}), first);
  EXPECT_EQ(clip_set_cache_size(), cached);
  // Order is part of the key because it decides the clip indices: with b in front, index 1, right
  // after the hero's idle, is b.walk.
  const auto swapped = load_anim_library(target, "chars/hero.glb", nullptr, {b, a});
  EXPECT_NE(swapped, first);
  EXPECT_EQ(swapped->clip_id(1), "b.walk");
  // Equal content is not enough: a reloaded library builds anew, and so does
  // a bone map passed where none was.
  EXPECT_NE(load_anim_library(target, "chars/hero.glb", nullptr, {library("anim/a.glb", same_skeleton_clips()), b}),
            first);
  EXPECT_NE(load_anim_library(target, "chars/hero.glb", std::make_shared<BoneMap3D>(), {a, b}), first);
  // A second hero() has the same bones and clips but is another object, so it must not get the
  // first one's set.
  EXPECT_NE(load_anim_library(hero(), "chars/hero.glb", nullptr, {a, b}), first);

  // The cache holds sets weakly: once no player holds one it is purged.
  std::weak_ptr<const ClipSet3D> gone = first;
  // Compared with the size before the release and not with zero, because swapped is still held
  // here and keeps its own entry.
  const size_t before = clip_set_cache_size();
  // This was the last strong reference: the other calls compared temporary pointers that are
  // already gone.
  first.reset();
  EXPECT_TRUE(gone.expired());
  EXPECT_LT(clip_set_cache_size(), before);
}

}  // namespace
}  // namespace game::testing_anim
