// The modifier base and pass: influence blending of touched bones, child
// order, inactive and misplaced modifiers, bone and node resolution
// diagnostics, and giving the animated pose back when the last one leaves.
#include "scene3d/skeleton/skeleton_modifier_3d.h"

#include <cstring>
#include <numbers>

#include "scene3d/skeleton/two_bone_ik_3d.h"
#include "skeleton_modifier_test_support.h"

namespace game::testing_modifiers {
namespace {

using Json = nlohmann::json;

// Turns one bone by `turn` on top of its current local rotation and notes
// what it saw of the globals.
struct TurnBone : SkeletonModifier3D {
  using SkeletonModifier3D::SkeletonModifier3D;
  const char* class_name() const override { return "TurnBone"; }
  // A failed lookup leaves a negative index and returns false, and apply_modifier then checks the
  // index again before using it to subscript the pose.
  bool resolve_bones(const SkinData3D& skin) override {
    bone = resolve_bone(skin, bone_name, "bone_name");
    return bone >= 0;
  }
  // The flag is cleared before the early return, so a modifier whose bone did not resolve counts a
  // run and logs its order but does not report itself as applied.
  void apply_modifier(SkeletonModifierContext& c) override {
    applied_ = false;
    ++runs;
    if (order) *order += name() + " ";
    if (bone < 0) return;
    // Read before the rotation is set, so it holds the global rotation that the earlier modifiers
    // left, not this modifier's own result.
    seen_global = basis_rotation(c.global_poses[static_cast<size_t>(bone)].basis);
    // Multiplying on the right turns the bone in its own local frame, on top of what is already in
    // the working pose. Normalizing keeps repeated products at unit length.
    c.set_bone_rotation(bone, (c.working_pose[static_cast<size_t>(bone)].rotation * turn).normalized());
    applied_ = true;
  }
  std::string bone_name = "calf";
  int32_t bone = -1;
  Quat turn = Quat::from_axis_angle(Vec3d{1.0, 0.0, 0.0}, std::numbers::pi / 2.0);
  int runs = 0;
  // Optional and not owned: several modifiers can append to one string to record the order they
  // ran in, and null records nothing.
  std::string* order = nullptr;
  Quat seen_global;
};

class ModifierPassTest : public ModifierTreeTest {};

// Calls the per-mesh pass directly instead of through tick(), so the test can look at the scratch
// buffer afterwards.
TEST_F(ModifierPassTest, InfluenceBlendsOnlyTouchedBonesAndIsClampedToZeroOne) {
  const struct {
    float influence;
    // Weights outside the range are clamped first: 1.5 acts as 1 and gives the full quarter turn,
    // -0.5 acts as 0 and gives none, and 0.5 gives half of it, pi / 4.
    double expected_angle;  // of the calf's local rotation
    // Whether the pass saved the pose from before the modifier in order to blend back towards it.
    // Full weight needs no such copy, while a weight of 0 still does, because the modifier runs
    // and its change has to be undone.
    bool copies_pose;
  } cases[] = {
      {0.0f, 0.0, true}, {1.5f, std::numbers::pi / 2.0, false}, {-0.5f, 0.0, true},
      {1.0f, std::numbers::pi / 2.0, false}, {0.5f, std::numbers::pi / 4.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.influence);
    // Each case gets its own tree, mesh and scratch buffers, so a buffer filled by one weight
    // cannot make the next case look as if it had copied the pose.
    SceneTree local;
    auto mesh = std::make_unique<MeshInstance3D>("Leg");
    auto asset = std::make_shared<MeshAsset3D>();
    asset->skin = leg_skin();
    mesh->set_mesh(asset);
    MeshInstance3D* leg = static_cast<MeshInstance3D*>(local.root()->add_child(std::move(mesh)));
    auto mod = std::make_unique<TurnBone>("Turn");
    mod->influence = c.influence;
    TurnBone* turn = static_cast<TurnBone*>(leg->add_child(std::move(mod)));
    SkeletonInstance3D& s = *leg->skeleton();
    std::vector<BonePose3D> scratch;
    std::vector<uint8_t> touched;
    apply_mesh_modifiers(*leg, s, 1.0f / 60.0f, false, scratch, touched);
    EXPECT_EQ(turn->runs, 1);
    EXPECT_TRUE(turn->applied());  // the modifier ran, whatever its weight
    EXPECT_EQ(!scratch.empty(), c.copies_pose);
    EXPECT_NEAR(angle_between(s.modified_pose[1].rotation, Quat::identity()), c.expected_angle, 1e-9);
    // The angle alone says nothing about the axis. A turn purely about X has x = sin(angle / 2),
    // about 0.707 for the quarter turn, so this also pins the axis.
    EXPECT_NEAR(std::abs(s.modified_pose[1].rotation.x), std::sin(c.expected_angle / 2), 1e-9);
    // Untouched bones keep the animated pose; globals and skinning follow the result.
    EXPECT_EQ(s.modified_pose[2].rotation, Quat::identity());
    const Vec3d foot = s.global_poses[2].origin;
    // The calf sits at (0, 2 - 1, 0) and the foot hangs 1 below it, so the foot swings about (0,
    // 1, 0). A quarter turn about X takes the offset (0, -1, 0) to (0, 0, -1) and puts the foot at
    // (0, 1, -1).
    const Vec3d expected_foot = Quat::from_axis_angle(Vec3d{1.0, 0.0, 0.0}, c.expected_angle).xform(Vec3d{0.0, -1.0, 0.0}) +
                                Vec3d{0.0, 1.0, 0.0};
    expect_near(foot, expected_foot, 1e-9);
    // Each joint takes 12 floats, three rows of four. Joint 2 starts at 24, and 7 more is row 1,
    // column 3: the Y of its origin.
    EXPECT_FLOAT_EQ(s.skinning_matrices[2 * 12 + 7], static_cast<float>(expected_foot.y));
    EXPECT_FALSE(s.updating);
  }
}

TEST_F(ModifierPassTest, ModifiersRunInChildOrderAndEachReadsTheOnesBefore) {
  MeshInstance3D* leg = add_mesh("Leg", leg_skin());
  std::string order;
  // B enters the tree first but is the second child.
  auto* b = add<TurnBone>(leg, "B", [&](TurnBone& m) {
    m.order = &order;
    // A different axis from A's default X turn, because two turns about the same axis would give
    // the same result in either order.
    m.turn = Quat::from_axis_angle(Vec3d{0.0, 1.0, 0.0}, std::numbers::pi / 2.0);
  });
  // Built by hand because the add helper appends, and A has to go in front of B.
  auto a_node = std::make_unique<TurnBone>("A");
  a_node->order = &order;
  auto* a = static_cast<TurnBone*>(leg->insert_child(0, std::move(a_node)));
  // Confirms that the tree's registry starts with B, so the order checked below can only come from
  // the child order.
  ASSERT_EQ(tree.skeleton_modifiers().front(), b);
  tick();
  EXPECT_EQ(order, "A B ");
  // Each modifier multiplies on the right, starting from identity, so A then B gives A * B. For
  // quarter turns about X and Y that is (0.5, 0.5, 0.5) with w 0.5, while the reverse order has z
  // = -0.5, a rotation 120 degrees away.
  const Quat expected = (a->turn * b->turn).normalized();
  EXPECT_LT(angle_between(leg->skeleton()->modified_pose[1].rotation, expected), 1e-9);
  // The thigh is not rotated, so the calf's global rotation equals its local one and can be
  // compared with A's turn directly.
  EXPECT_LT(angle_between(b->seen_global, a->turn), 1e-9);  // B saw A's result in the globals
}

TEST_F(ModifierPassTest, AnInactiveOnlyModifierStillFinishesThePose) {
  MeshInstance3D* leg = add_mesh("Leg", leg_skin());
  auto* m = add<TurnBone>(leg, "Turn", [](TurnBone&) {});
  tick();
  ASSERT_TRUE(m->applied());
  m->set_active(false);
  EXPECT_FALSE(m->applied());  // cleared when switched off
  SkeletonInstance3D& s = *leg->skeleton();
  s.pose[1].rotation = Quat::from_axis_angle(Vec3d{0.0, 0.0, 1.0}, 0.3);  // as a player would write it
  tick();
  // Still the single run from the first tick: the second pass skipped the inactive modifier but
  // finished the pose all the same.
  EXPECT_EQ(m->runs, 1);
  // Exact equality: the modified pose is taken afresh from the animated one, so nothing of the
  // first tick's turn is left in it.
  EXPECT_EQ(s.modified_pose[1].rotation, s.pose[1].rotation);
  EXPECT_LT(angle_between(basis_rotation(s.global_poses[1].basis), s.pose[1].rotation), 1e-9);
  EXPECT_FALSE(s.updating);
}

TEST_F(ModifierPassTest, RemovingTheLastModifierShowsTheAnimatedPoseAgain) {
  MeshInstance3D* leg = add_mesh("Leg", leg_skin());
  auto* m = add<TurnBone>(leg, "Turn", [](TurnBone&) {});
  SkeletonInstance3D& s = *leg->skeleton();
  // Taken by value before the first pass, since the skeleton's own matrices change when the
  // modifier runs.
  const std::vector<float> animated = s.skinning_matrices;
  tick();
  EXPECT_EQ(s.modifier_count, 1);
  EXPECT_NE(s.skinning_matrices, animated);
  // Holding the returned pointer keeps the node alive through the checks, so the skeleton's return
  // to the animated pose comes from leaving the tree, not from the node's destruction.
  std::unique_ptr<Node> owned = leg->remove_child(m);
  EXPECT_TRUE(tree.skeleton_modifiers().empty());
  EXPECT_EQ(s.modifier_count, 0);
  EXPECT_EQ(s.skinning_matrices, animated);
  EXPECT_FALSE(s.modified);
  tick();  // nothing registered: the pass leaves the skeleton alone
  EXPECT_EQ(s.skinning_matrices, animated);
}

TEST_F(ModifierPassTest, AModifierNotUnderASkinnedMeshReportsItsParentAndNeverRuns) {
  testkit::LogCapture log;
  MeshInstance3D* leg = add_mesh("Leg", leg_skin());
  Node3D* holder = static_cast<Node3D*>(leg->add_child(std::make_unique<Node3D>("Holder")));
  auto* m = add<TurnBone>(holder, "Turn", [](TurnBone&) {});
  // Several ticks but one expected line: the misplacement is reported when the node becomes ready,
  // not on each pass.
  for (int i = 0; i < 3; ++i) tick();
  EXPECT_EQ(m->runs, 0);
  const std::vector<Json> lines = json_lines(log);
  ASSERT_EQ(lines.size(), 1u);
  // Compared as raw text rather than parsed JSON, so the order of the keys is pinned as well as
  // the wording.
  EXPECT_EQ(log.messages()[0],
            R"j({"code":"ik.parent.not_skinned","detail":"this TurnBone changes the pose of its PARENT's skeleton, )j"
            R"j(and the parent is 'Holder' (not a MeshInstance3D drawing a glTF skeleton)","fix":"put the modifier )j"
            R"j(directly under the character's skinned MeshInstance3D (next to its AnimationPlayer3D); the modifiers )j"
            R"j(run in child order","key":"type","node":"/Leg/Holder/Turn"})j");
  EXPECT_EQ(leg->skeleton()->modifier_count, 0);
}

TEST_F(ModifierPassTest, BoneProblemsListAtMost32NamesAndSkipUnnamedBones) {
  auto big = std::make_shared<SkinData3D>();
  std::string first32;
  int named = 0;
  for (int i = 0; i < 40; ++i) {
    const bool unnamed = i % 5 == 4;  // 8 unnamed, 32 named: the list would be complete
    std::string name = unnamed ? "" : "b\xC3\xA9" + std::to_string(i);  // non-ASCII stays UTF-8
    // The counter moves only for named bones, because the left side is tested first. All 32 names
    // from this loop end up in the expected list, the last one from i = 38.
    if (!unnamed && named++ < 32) first32 += (first32.empty() ? "" : ", ") + name;
    big->bones.push_back({name, i - 1, {}});
  }
  big->bones.push_back({"extra", 39, {}});  // the 33rd named bone
  // A second bone of the same name makes 'extra' ambiguous for the Twin modifier below.
  big->bones.push_back({"extra", 40, {}});
  auto blank = std::make_shared<SkinData3D>();
  for (int i = 0; i < 3; ++i) blank->bones.push_back({"", i - 1, {}});

  testkit::LogCapture log;
  MeshInstance3D* a = add_mesh("Big", big);
  add<TurnBone>(a, "Gone", [](TurnBone& m) { m.bone_name = "nope"; });
  add<TurnBone>(a, "Twin", [](TurnBone& m) { m.bone_name = "extra"; });
  // An empty name must not match the skin's unnamed bones: it is reported as unknown like any
  // other name that is not found.
  add<TurnBone>(a, "Empty", [](TurnBone& m) { m.bone_name = ""; });
  MeshInstance3D* b = add_mesh("Blank", blank);
  add<TurnBone>(b, "None", [](TurnBone& m) { m.bone_name = "x"; });
  const std::vector<Json> lines = json_lines(log);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]["code"], "ik.bone.unknown");
  EXPECT_EQ(lines[0]["key"], "bone_name");
  EXPECT_EQ(lines[0]["detail"], "'nope' is not a bone of assets/Big.glb (bones: " + first32 + ", ...)");
  EXPECT_EQ(lines[0]["fix"], "use a node name of the glTF file (inspect-scene lists them under the mesh's `skin`)");
  // The literal is split because a hex escape takes in every hex digit that follows, so the 0
  // would otherwise become part of the last escape.
  EXPECT_NE(log.messages()[0].find("b\xC3\xA9" "0"), std::string::npos);  // written unescaped
  EXPECT_EQ(lines[1]["code"], "ik.bone.ambiguous");
  EXPECT_EQ(lines[1]["detail"], "'extra' names more than one node of assets/Big.glb");
  EXPECT_EQ(lines[1]["fix"], "rename the nodes in the file so the bone's name is unique");
  EXPECT_EQ(lines[2]["detail"].get<std::string>().rfind("'' is not a bone of assets/Big.glb (bones: ", 0), 0u);
  EXPECT_EQ(lines[3]["detail"], "'x' is not a bone of assets/Blank.glb (bones: )");
  EXPECT_EQ(lines[3]["node"], "/Blank/None");

  // A 32-named skin lists all without the ellipsis.
  SkinData3D exact;
  for (int i = 0; i < 32; ++i) exact.bones.push_back({"n" + std::to_string(i), i - 1, {}});
  // This makes 33 bones but still 32 names, so the limit has to count the names listed and not the
  // bones.
  exact.bones.push_back({"", 31, {}});
  EXPECT_EQ(format_bone_list(exact).find("..."), std::string::npos);
}

TEST_F(ModifierPassTest, NodePathsResolveToNode3DIdsAndReportWhatTheyName) {
  testkit::LogCapture log;
  MeshInstance3D* leg = add_mesh("Leg", leg_skin());
  Node3D* goal = marker("Goal", Vec3d{0.0, 0.0, 1.0});
  tree.root()->add_child(std::make_unique<Node>("Plain"));
  // An empty detail means that no line is expected. That covers the path that resolves and also
  // the empty path, which counts as unset: the id stays 0 and nothing is reported.
  struct Case {
    std::string path;
    bool resolves;
    std::string detail;
  } cases[] = {
      {"../../Goal", true, ""},
      {"", false, ""},
      {"../../Plain", false, "'../../Plain' does not name a Node3D from the TwoBoneIK3D (it names 'Plain', not a Node3D)"},
      {"../../Missing", false, "'../../Missing' does not name a Node3D from the TwoBoneIK3D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    log.clear();
    auto* ik = add<TwoBoneIK3D>(leg, "IK", [&](TwoBoneIK3D& m) {
      m.root_bone_name = "thigh";
      m.middle_bone_name = "calf";
      m.end_bone_name = "foot";
      m.target_path = c.path;
    });
    EXPECT_EQ(ik->target_id, c.resolves ? goal->node_id() : 0u);
    const std::vector<Json> lines = json_lines(log);
    if (c.detail.empty()) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0]["code"], "ik.node.not_found");
      EXPECT_EQ(lines[0]["key"], "target_node");
      EXPECT_EQ(lines[0]["detail"], c.detail);
      EXPECT_EQ(lines[0]["fix"],
                "a node path relative to the modifier (\"../../FootTargetL\" for a node next to the character's "
                "mesh), or set it from Luau (`modifier.target_node = node`)");
    }
    // Drops the returned owner and so destroys the node, leaving the name IK free for the next
    // case. The ik pointer must not be used after this.
    leg->remove_child(ik);
  }
}

}  // namespace
}  // namespace game::testing_modifiers

namespace game {
namespace {

// The pass refreshes only the globals below the bones a modifier touched:
// every global equals the full recompute's, bit for bit, for any touched
// set, with bones whose "parent" comes later (a root for the full pass)
// and a pose shorter than the skeleton (rest poses past its end).
TEST(ModifierGlobals, ARefreshBelowTheTouchedBonesEqualsTheFullRecompute) {
  SkinData3D skin;
  const int32_t parents[] = {-1, 0, 1, 1, 3, 0, 5, 7, 2, 8};  // bone 6's parent 7 comes later
  for (int32_t i = 0; i < 10; ++i) {
    BonePose3D rest;
    rest.translation = {0.1 * i, 0.3, -0.2 * (i % 3)};
    rest.rotation = Quat::from_axis_angle(Vec3d{0.0, 1.0, 0.0}, 0.1 * i);
    skin.bones.push_back({"b" + std::to_string(i), parents[i], rest});
  }
  std::vector<BonePose3D> pose = skin.rest_pose();
  pose.resize(9);  // the last bone takes its rest pose
  std::vector<Transform3D> globals;
  skin.compute_global_poses(pose, globals);
  // Reused from one mask to the next without being cleared here, so the refresh has to cope with
  // whatever the previous call left in it.
  std::vector<uint8_t> stale;
  // Bit b selects bone b: 0x104 is 256 + 4, so bones 8 and 2, where 8 is a child of 2 and both are
  // touched. The last mask touches nothing and must leave the globals as they are.
  for (uint32_t mask : {0x001u, 0x002u, 0x008u, 0x040u, 0x080u, 0x104u, 0x3FFu, 0x000u}) {
    SCOPED_TRACE(mask);
    std::vector<uint8_t> touched(10, 0);
    // Stops at the pose's 9 entries, so bit 9 of 0x3FF selects nothing. Bone 9 can still change,
    // through its parent 8.
    for (size_t b = 0; b < 9; ++b) {
      if (!(mask & (1u << b))) continue;
      touched[b] = 1;
      pose[b].rotation = (pose[b].rotation * Quat::from_axis_angle(Vec3d{1.0, 0.0, 0.0}, 0.37 + 0.01 * b)).normalized();
      pose[b].translation.y += 0.05;
    }
    // The pose and globals carry over between masks, so a bone that one refresh missed would show
    // up as a difference against the recompute.
    refresh_touched_globals(skin, pose, globals, touched, stale);
    std::vector<Transform3D> full;
    skin.compute_global_poses(pose, full);
    ASSERT_EQ(globals.size(), full.size());
    for (size_t b = 0; b < full.size(); ++b) {
      // Comparing bytes leaves no tolerance for rounding: the partial refresh has to reach the
      // very same bits as the full pass.
      EXPECT_EQ(std::memcmp(&globals[b], &full[b], sizeof(Transform3D)), 0) << "bone " << b;
    }
  }
}

}  // namespace
}  // namespace game
