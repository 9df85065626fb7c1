// AnimationPlayer3D at ready: finding and claiming its target, the lines it
// prints when it cannot, clip ids into clip indices with their four
// explanations, the declared markers against the clip length, autoplay.
#include "anim3d/animation_player_3d.h"

#include "anim3d/anim_library_3d.h"
#include "anim3d/animation_pass.h"
#include "anim_node_fixture.h"

namespace game::testing_anim {
namespace {

using Json = nlohmann::json;

class PlayerTest : public AnimTreeTest {};

// Held as plain text and passed through dump() where a whole line is compared, because the quotes
// in it appear escaped in the printed JSON.
const char* const kTargetFix =
    "the AnimationPlayer3D drives the MeshInstance3D whose \"mesh\" is the skinned / animated .glb: make it a child "
    "of that MeshInstance3D (\"target\" defaults to \"..\" = the parent), or keep it where it is and point its "
    "\"target\" key at that node, relative to the AnimationPlayer3D (\"target\": \"../Model\" for a sibling named "
    "Model)";

// Three ways to have no target: the parent is not a mesh, the parent is a mesh without a skeleton,
// and the path leads nowhere. "Lost" sits under a valid hero, so its problem lies in the path
// alone; a wrong path does not fall back to the parent.
TEST_F(PlayerTest, TargetProblemsPrintOneExactLineEachAndLeaveThePlayerIdle) {
  testkit::LogCapture log;
  Node* group = tree.root()->add_child(std::make_unique<Node3D>("Group"));
  add_player(group);
  MeshInstance3D* rock = add_mesh("Rock", nullptr, "props/rock.glb");
  AnimationPlayer3D* on_rock = add_player(rock);
  MeshInstance3D* hero = add_mesh("Hero", hero_skin());
  add(hero, "Lost", [](AnimationPlayer3D& p) { p.target = "../Nope"; });
  const std::vector<Json> lines = json_lines(log);
  ASSERT_EQ(lines.size(), 3u);
  // The first line is compared as a whole, which also fixes the order of its keys. For the others
  // only the parts that differ are checked.
  EXPECT_EQ(log.messages()[0],
            std::string(R"j({"code":"anim.target.not_skinned","detail":"'..' (the default: the parent, node 'Group') )j"
                        R"j(is not a MeshInstance3D","fix":)j") +
                Json(kTargetFix).dump() + R"j(,"key":"target","node":"/Group/Anim"})j");
  EXPECT_EQ(lines[1]["detail"],
            "'..' (the default: the parent, node 'Rock') is a MeshInstance3D without a glTF skeleton (no skin / "
            "animation)");
  EXPECT_EQ(lines[2]["code"], "anim.target.not_found");
  EXPECT_EQ(lines[2]["detail"], "'../Nope' does not resolve from the AnimationPlayer3D");
  EXPECT_EQ(lines[2]["node"], "/Hero/Lost");
  // 0 is the id for no target. The player stays in the tree and can still be called, so load_clip
  // has to explain itself instead of reaching for a skin.
  EXPECT_EQ(on_rock->target_id, 0u);
  std::string why;
  EXPECT_EQ(on_rock->load_clip("hero.run", why), -1);
  EXPECT_EQ(why, "the player has no skinned target (see its anim.target.* diagnostic)");
}

// The claim is the node id of the player, stored as the driver on the skeleton. A second player
// finds that the id belongs to a living node and is refused. Once that node is gone the id leads
// nowhere, and the next player may take over without anyone having cleared it.
TEST_F(PlayerTest, ASecondPlayerOnOneMeshIsRefusedUntilTheFirstIsGone) {
  testkit::LogCapture log;
  MeshInstance3D* hero = add_mesh("Hero", hero_skin());
  AnimationPlayer3D* first = add_player(hero);
  EXPECT_EQ(first->target_id, hero->node_id());
  EXPECT_EQ(hero->skeleton()->driver, first->node_id());
  // This player is a sibling of the hero and not its child, so the path goes up to the root and
  // down again. The claim works the same from any place in the tree.
  AnimationPlayer3D* second = add(tree.root(), "Second", [](AnimationPlayer3D& p) { p.target = "../Hero"; });
  ASSERT_EQ(json_lines(log).size(), 1u);
  EXPECT_EQ(log.messages()[0],
            R"j({"code":"anim.target.shared","detail":"'../Hero' is already driven by another AnimationPlayer3D",)j"
            R"j("fix":"use one AnimationPlayer3D per mesh (blend several clips with its tracks)","key":"target",)j"
            R"j("node":"/Second"})j");
  EXPECT_EQ(second->target_id, 0u);

  hero->remove_child(first);  // destroyed; the stale claim stays on the skeleton
  log.clear();
  // No line may be printed this time: a claim left over from a destroyed player is not a conflict.
  AnimationPlayer3D* third = add(tree.root(), "Third", [](AnimationPlayer3D& p) { p.target = "../Hero"; });
  EXPECT_TRUE(json_lines(log).empty());
  EXPECT_EQ(hero->skeleton()->driver, third->node_id());
  EXPECT_EQ(third->target_mesh(), hero);
}

// A lookup can fail at three stages once there is a target: the id does not have the form of two
// names joined by one dot, its asset is not among those of the player, or the asset has no clip of
// that name. Each stage has its own text, so a caller can tell a misspelt id from a missing
// library.
TEST_F(PlayerTest, LoadClipExplainsEachWayAnIdCanMiss) {
  MeshInstance3D* hero = add_mesh("Hero", hero_skin());
  AnimationPlayer3D* p = add_player(hero);
  // A skin with a bone but no clips. The message then has no names to list and says so. The path
  // with two dots shows that the asset is called "crate", the part before the first one.
  auto bare = std::make_shared<SkinData3D>();
  bare->bones.push_back({"root", -1, {}});
  AnimationPlayer3D* q = add_player(add_mesh("Crate", bare, "props/crate.final.glb"));
  const std::string list = "hero.run, hero.idle";
  struct Case {
    AnimationPlayer3D* player;
    std::string id;
    int32_t index;
    std::string explanation;
  };
  const Case cases[] = {
      {p, "hero.run", 0, ""},
      {p, "hero.idle", 1, ""},
      {p, "hero", -1,
       "'hero' is not a clip id: pass Anim.hero.<clip> (the value is \"hero.<clip>\"; the clips: " + list + ")"},
      {p, "hero.run.fast", -1,
       "'hero.run.fast' is not a clip id: pass Anim.hero.<clip> (the value is \"hero.<clip>\"; the clips: " + list +
           ")"},
      {p, "other.run", -1,
       "clip 'other.run' belongs to asset 'other', which is neither this player's target 'hero' "
       "(assets/hero.glb) nor one of its \"libraries\" (hero): add the file to \"libraries\""},
      {p, "Hero.run", -1,
       "clip 'Hero.run' belongs to asset 'Hero', which is neither this player's target 'hero' "
       "(assets/hero.glb) nor one of its \"libraries\" (hero): add the file to \"libraries\""},
      {p, "hero.Jump", -1,
       "'Jump' is not a clip of assets/hero.glb (clips: " + list +
           "; regenerate the ids with `tavric validate` after re-exporting)"},
      {q, "crate.Jump", -1,
       "'Jump' is not a clip of props/crate.final.glb (clips: (the file has no animation); regenerate the ids with "
       "`tavric validate` after re-exporting)"},
  };
  for (const Case& c : cases) {
    // Starts empty for each case, so a successful lookup is also checked to leave the explanation
    // untouched.
    std::string why;
    EXPECT_EQ(c.player->load_clip(c.id, why), c.index) << c.id;
    EXPECT_EQ(why, c.explanation) << c.id;
  }
  // The way back from index to id. The hero has two clips, so 2 is the first index past the end,
  // and it gives an empty id just as -1 does.
  EXPECT_EQ(p->clip_id(1), "hero.idle");
  EXPECT_EQ(p->clip_id(-1), "");
  EXPECT_EQ(p->clip_id(2), "");
}

// The name starts after the last slash or backslash and ends at the first dot, so "hero.final.glb"
// and "hero.anim.glb" both give "hero". A hyphen turns into an underscore, since scripts use the
// name as an identifier. A path without folder or extension passes unchanged.
TEST(ClipAssetId, TakesTheFileStemAsAScriptIdentifier) {
  EXPECT_EQ(asset_name_from_path("assets/anim/ual1.glb"), "ual1");
  EXPECT_EQ(asset_name_from_path("models\\hero.final.glb"), "hero");
  EXPECT_EQ(asset_name_from_path("my-hero.glb"), "my_hero");
  EXPECT_EQ(asset_name_from_path("plain"), "plain");
  EXPECT_EQ(asset_name_from_path("chars/hero.anim.glb"), "hero");
}

// The clip lasts 1 s and a small tolerance applies past its end. Of the markers, 1.0001 is kept
// and 1.001 refused; of the windows, an end at 1.00005 is kept and one at 1.0002 refused. Each
// refused entry is dropped alone, with one line, and the rest of the declaration stays.
TEST_F(PlayerTest, DeclaredMarkersAreCutAtTheClipLengthAndSortedStably) {
  testkit::LogCapture log;
  MeshInstance3D* hero = add_mesh("Hero", hero_skin());
  AnimationPlayer3D* p = add(hero, "Anim", [](AnimationPlayer3D& pl) {
    ClipDecl3D d{"hero.run", {}};
    // "b" and "c" share the time 0.5 and are declared in that order, with the earlier "a" last.
    // Sorting has to move "a" to the front and still leave "b" before "c".
    d.settings.markers = {{1.0f + 0.001f, "late", ""}, {0.5f, "b", ""}, {1.0001f, "edge", ""}, {0.5f, "c", ""},
                          {0.1f, "a", ""}};
    d.settings.windows = {{"w_ok", 0.0f, 1.00005f}, {"w_late", 0.2f, 1.0002f}};
    pl.clip_decls.push_back(d);
    // An id that matches no clip is reported once, after the problems of the declaration before
    // it.
    pl.clip_decls.push_back(ClipDecl3D{"hero.nope", {}});
  });
  // Declarations are keyed by clip id, but the mixer holds settings by clip index; "hero.run" is
  // clip 0 of the hero.
  const auto& markers = p->mixer.clip_settings_at(0).markers;
  std::vector<std::string> names;
  for (const auto& m : markers) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "edge"}));
  ASSERT_EQ(p->mixer.clip_settings_at(0).windows.size(), 1u);
  EXPECT_EQ(p->mixer.clip_settings_at(0).windows[0].name, "w_ok");
  const std::vector<Json> lines = json_lines(log);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["code"], "anim.marker.out_of_range");
  EXPECT_EQ(lines[0]["detail"], "marker 'late' of 'hero.run' at 1.001000 s is past the clip's length 1.000000 s");
  EXPECT_EQ(lines[1]["code"], "anim.window.out_of_range");
  EXPECT_EQ(lines[1]["detail"],
            "window 'w_late' of 'hero.run' ends at 1.000200 s, past the clip's length 1.000000 s");
  EXPECT_EQ(lines[2]["code"], "anim.clips.unknown");
  EXPECT_EQ(lines[2]["fix"],
            "key \"clips\" by the clip id \"<asset>.<clip>\" (the value of Anim.<asset>.<clip>; assets: hero)");
}

TEST_F(PlayerTest, AutoplayPosesTheSkeletonFromTheFirstTickButNotInTheEditor) {
  testkit::LogCapture log;
  MeshInstance3D* hero = add_mesh("Hero", hero_skin());
  AnimationPlayer3D* p = add_player(hero, "hero.run");
  // The hero skin has "run" and "idle" but no "walk", so this player gives the one expected line
  // while the first starts without any.
  add_player(add_mesh("Other", hero_skin()), "hero.walk");
  ASSERT_EQ(json_lines(log).size(), 1u);
  EXPECT_EQ(json_lines(log)[0]["code"], "anim.autoplay.unknown");
  EXPECT_EQ(json_lines(log)[0]["key"], "autoplay");

  // Taken before the first tick, as a reference for the pose at rest. Bone 2, the hand, must then
  // move in each of the two ticks, which shows that the first tick already poses the skeleton and
  // that the clip advances.
  const std::vector<Transform3D> rest = hero->skeleton()->global_poses;
  tree.update(1.0f / 60.0f);
  const std::vector<Transform3D> first = hero->skeleton()->global_poses;
  tree.update(1.0f / 60.0f);
  const std::vector<Transform3D> second = hero->skeleton()->global_poses;
  EXPECT_TRUE(p->posed);
  EXPECT_NE(first[2].origin.x, rest[2].origin.x);
  EXPECT_NE(second[2].origin.x, first[2].origin.x);
  EXPECT_GT(tree.animation_ms, 0.0f);
}

// When the last weight of a one-shot clip is gone the skeleton goes back to
// its rest pose, and stays there.
TEST_F(PlayerTest, AnEndedClipLeavesTheSkeletonAtRest) {
  MeshInstance3D* hero = add_mesh("Hero", hero_skin());
  AnimationPlayer3D* p = add(hero, "Anim", [](AnimationPlayer3D& a) {
    ClipDecl3D d{"hero.run", {}};
    // A looping clip would keep its weight and the skeleton would not return to rest, so looping
    // is turned off.
    d.settings.loop = false;
    a.clip_decls.push_back(d);
    a.autoplay = "hero.run";
  });
  const std::vector<Transform3D> rest = hero->skeleton()->global_poses;
  tree.update(0.5f);
  // Checks first that the clip has moved the skeleton. Without this the comparison with the rest
  // pose further down would pass even if nothing had ever played.
  ASSERT_TRUE(p->posed);
  ASSERT_NE(hero->skeleton()->global_poses[2].origin.x, rest[2].origin.x);
  // Runs until the weight is gone, but for 120 ticks at most, which is two seconds. If the weight
  // stayed, the test would fail at the next check and not hang.
  for (int i = 0; i < 120 && p->mixer.has_weight(); ++i) tree.update(1.0f / 60.0f);
  ASSERT_FALSE(p->mixer.has_weight());
  EXPECT_FALSE(p->posed);
  for (size_t b = 0; b < rest.size(); ++b) {
    EXPECT_EQ(hero->skeleton()->global_poses[b].origin, rest[b].origin) << "bone " << b;
  }
  // One more tick after the end: the pass must not pose the skeleton again from a track that has
  // no weight.
  tree.update(1.0f / 60.0f);
  EXPECT_EQ(hero->skeleton()->global_poses[2].origin, rest[2].origin);
}

}  // namespace
}  // namespace game::testing_anim
