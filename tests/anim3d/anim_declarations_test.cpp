// Bone masks and the root-motion bone resolved at ready against the
// target's skeleton: subtrees and exact sets, names that miss or repeat,
// masks that no set declares, the rest basis above the root bone.
#include "anim3d/anim_declarations.h"

#include <cmath>

#include "anim3d/bone_attachment_3d.h"
#include "anim_node_fixture.h"
#include "scene/bodies/physics_body_3d.h"

namespace game::testing_anim {
namespace {

using Json = nlohmann::json;

// Adds nothing to the fixture but a suite name; each test gets its own new tree.
class DeclarationsTest : public AnimTreeTest {};

TEST_F(DeclarationsTest, MasksTakeSubtreesOrExactBonesAndUnresolvedNamesAreLeftOut) {
  testkit::LogCapture log;
  MeshInstance3D* hero = add_mesh("Hero", hero_skin());
  AnimationPlayer3D* p = add(hero, "Anim", [](AnimationPlayer3D& pl) {
    // The first list of a mask names bones taken with everything below them, the second names
    // single bones. "Spine" misses because names are case-sensitive, yet the rest of its mask
    // still counts, so "bad" ends up with the hand alone.
    pl.bone_mask_decls = {{"arm", {"spine"}, {}}, {"pair", {}, {"root", "tail"}}, {"bad", {"Spine"}, {"hand"}}};
    ClipDecl3D run{"hero.run", {}};
    run.settings.mask = "arm";
    ClipDecl3D idle{"hero.idle", {}};
    idle.settings.mask = "legs";
    pl.clip_decls = {run, idle};
  });
  const auto& masks = p->mixer.bone_masks();
  ASSERT_EQ(masks.size(), 3u);
  // One byte per bone, in the skeleton's order root, spine, hand, tail. "arm" starts at the spine
  // and so takes in the hand, but not the tail, which hangs from the root.
  EXPECT_EQ(masks[0].bones, (std::vector<uint8_t>{0, 1, 1, 0}));
  EXPECT_EQ(masks[1].bones, (std::vector<uint8_t>{1, 0, 0, 1}));
  EXPECT_EQ(masks[2].bones, (std::vector<uint8_t>{0, 0, 1, 0}));
  // A track stores its mask as an index into bone_masks, with -1 for no mask. The undeclared
  // "legs" falls back to -1, so idle plays on the whole skeleton.
  EXPECT_EQ(p->mixer.tracks()[0].mask, 0);
  EXPECT_EQ(p->mixer.tracks()[1].mask, -1);
  const std::vector<Json> lines = json_lines(log);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["code"], "anim.bone_masks.unknown_bone");
  EXPECT_EQ(lines[0]["key"], "bone_masks");
  EXPECT_EQ(lines[0]["detail"],
            "'Spine' (bone_masks.bad.from) is not a bone of assets/hero.glb (bones: root, spine, hand, tail)");
  // Compared as raw text, not parsed, which also pins the sorted key order and the escaping of the
  // quotes around the clip name.
  EXPECT_EQ(log.messages()[1],
            R"j({"code":"anim.clips.unknown_mask","detail":"clips.\"hero.idle\".mask 'legs' is not one of the )j"
            R"j(player's bone_masks (arm, pair, bad)","fix":"declare it in \"bone_masks\" (the track plays on every )j"
            R"j(bone until then)","key":"clips","node":"/Hero/Anim"})j");
}

TEST_F(DeclarationsTest, TheRootMotionBoneTakesItsParentsRestBasisAndAnAmbiguousOneStaysOff) {
  testkit::LogCapture log;
  auto skin = hero_skin();
  skin->bones[0].rest.rotation = Quat(0.0, 0.70710678118654752, 0.0, 0.70710678118654752);  // 90 degrees about +Y
  MeshInstance3D* hero = add_mesh("Hero", skin);
  AnimationPlayer3D* p = add(hero, "Anim", [](AnimationPlayer3D& pl) {
    pl.root_motion_bone = "spine";
    pl.root_motion_axes = kRootMotionXyz;
  });
  EXPECT_EQ(p->mixer.root_motion_bone(), 1);
  EXPECT_EQ(p->mixer.root_motion_axes(), kRootMotionXyz);
  // The spine's parent is the turned root. A turn of 90 degrees about +Y takes +X to -Z, hence an
  // x axis with z = -1.
  EXPECT_NEAR(p->root_motion_basis.x_axis.z, -1.0, 1e-9);
  EXPECT_TRUE(json_lines(log).empty());

  // Renaming the tail gives two bones called "spine". The 30 extra bones make the name list long
  // enough to be cut off.
  auto twin = hero_skin();
  twin->bones[3].name = "spine";
  for (int i = 0; i < 30; ++i) twin->bones.push_back({"extra" + std::to_string(i), 0, {}});
  AnimationPlayer3D* q = add(add_mesh("Twin", twin, "assets/twin.glb"), "Anim",
                             [](AnimationPlayer3D& pl) { pl.root_motion_bone = "spine"; });
  AnimationPlayer3D* r = add(add_mesh("Odd", twin, "assets/twin.glb"), "Anim",
                             [](AnimationPlayer3D& pl) { pl.root_motion_bone = "hips"; });
  EXPECT_EQ(q->mixer.root_motion_bone(), -1);
  EXPECT_EQ(r->mixer.root_motion_bone(), -1);
  const std::vector<Json> lines = json_lines(log);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["code"], "anim.root_motion.ambiguous_bone");
  EXPECT_EQ(lines[0]["detail"], "'spine' (root_motion_bone) names more than one node of assets/twin.glb");
  EXPECT_EQ(lines[1]["code"], "anim.root_motion.unknown_bone");
  const std::string detail = lines[1]["detail"];
  // The list stops after 24 names: the first four bones and extra0 to extra19, then an ellipsis.
  EXPECT_NE(detail.find("(bones: root, spine, hand, spine, extra0, "), std::string::npos) << detail;
  EXPECT_TRUE(detail.ends_with("extra19, ...)")) << detail;
}

TEST_F(DeclarationsTest, TextHelpers) {
  // The 9 is a marker: a failed parse must leave the caller's value as it was.
  uint8_t axes = 9;
  EXPECT_FALSE(parse_root_motion_axes("XZ", axes));
  EXPECT_EQ(axes, 9);
  EXPECT_TRUE(parse_root_motion_axes("xz", axes));
  EXPECT_EQ(axes, kRootMotionXz);
  // Braces around one string build a JSON array with one element, not a string. An empty array and
  // an empty element are both refused below.
  EXPECT_TRUE(json_is_string_list(Json{"a"}));
  EXPECT_FALSE(json_is_string_list(Json::array()));
  EXPECT_FALSE(json_is_string_list(Json{"a", ""}));
  SkinData3D unnamed;
  unnamed.bones.push_back({"", -1, {}});
  EXPECT_EQ(list_bone_names(unnamed), "(no named bone)");
}

TEST_F(DeclarationsTest, ABodyBelowAnAttachmentIsMovedWithTheBone) {
  MeshInstance3D* hero = add_mesh("Hero", hero_skin());
  add_player(hero, "hero.run");
  // The body is attached during setup, so it enters the live tree together with the attachment.
  auto* sword = add<BoneAttachment3D>(hero, "Sword", [](BoneAttachment3D& a) {
    a.bone_name = "hand";
    a.add_child(std::make_unique<StaticBody3D>("Blade"));
  });
  auto* blade = static_cast<StaticBody3D*>(sword->get_node("Blade"));
  // Twenty steps are a third of a second, well inside the one-second run, so the hand has left its
  // rest position.
  for (int i = 0; i < 20; ++i) tree.update(1.0f / 60.0f);
  if (blade->body_id() == 0) GTEST_SKIP() << "a body without shapes has no physics object";
  const Transform3D body = tree.physics_server_3d().body_transform(blade->body_id());
  const Transform3D node = blade->get_global_transform();
  EXPECT_NEAR(body.origin.x, node.origin.x, 1e-6);
  EXPECT_NEAR(body.origin.y, node.origin.y, 1e-6);
  // At rest the hand sits at x = 0. Without this check the comparisons above would also hold if
  // nothing had moved at all.
  EXPECT_GT(std::abs(node.origin.x), 0.05);
}

}  // namespace
}  // namespace game::testing_anim
