// TwoBoneIK3D: the limb reaches, straightens or folds as the target asks,
// bends toward the pole, leaves the end bone's own rotation alone and blends
// by influence; broken chains name the key to fix.
#include "scene3d/skeleton/two_bone_ik_3d.h"

#include "skeleton_modifier_test_support.h"

namespace game::testing_modifiers {
namespace {

using Json = nlohmann::json;

// Runs the solver on bare positions, with no tree or skeleton: the upper bone is always 1 long and
// hangs from y = 2, while each case picks the lower length and the target.
TEST(TwoBoneSolve, PlacesTheJointsForEveryReach) {
  const Vec3d root{0.0, 2.0, 0.0};
  const Vec3d pole{0.0, 1.0, 5.0};
  // Reach runs from |upper - lower| to upper + lower. The first target is 6 away with a reach of
  // 2, so the end stops at y = 0. The second is 1.5 away and is met exactly. The third is 0.2
  // away, but bones of 1 and 0.5 cannot fold closer than 0.5, so the end lands at y = 1.5.
  struct Case {
    const char* what;
    float lower;
    Vec3d target;
    Vec3d end;
  } cases[] = {
      {"out of reach: straight at the target", 1.0f, {0.0, -4.0, 0.0}, {0.0, 0.0, 0.0}},
      {"within reach: the end on the target", 1.0f, {0.5, 0.6, 0.2}, {0.5, 0.6, 0.2}},
      {"inside the inner reach: pushed out", 0.5f, {0.0, 1.8, 0.0}, {0.0, 1.5, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TwoBoneSolution s = solve_two_bone_positions(root, 1.0f, c.lower, c.target, pole);
    ASSERT_TRUE(s.ok);
    expect_near(s.end, c.end, 1e-6);
    EXPECT_NEAR((s.middle - root).length(), 1.0, 1e-6);
    EXPECT_NEAR((s.end - s.middle).length(), c.lower, 1e-6);
  }
  // Within reach the knee bends toward the pole; the other side flips it.
  const Vec3d target{0.0, 0.5, 0.0};
  // The target is 1.5 away and both bones are 1 long, so the foot point is 0.75 down the line and
  // the knee stands sqrt(1 - 0.75 * 0.75), about 0.66, off it.
  EXPECT_GT(solve_two_bone_positions(root, 1.0f, 1.0f, target, pole).middle.z, 0.5);
  EXPECT_LT(solve_two_bone_positions(root, 1.0f, 1.0f, target, Vec3d{0.0, 1.0, -5.0}).middle.z, -0.5);
  // A pole on the line gives no bend: the knee sits on the line at the foot point.
  const TwoBoneSolution line = solve_two_bone_positions(root, 1.0f, 1.0f, target, Vec3d{0.0, -3.0, 0.0});
  ASSERT_TRUE(line.ok);
  // y = 2 - 0.75. With no bend to add, the knee is only 0.75 from the root, so here the bone
  // lengths are not kept although the solve reports ok.
  expect_near(line.middle, Vec3d{0.0, 1.25, 0.0}, 1e-6);
  EXPECT_EQ(pole_bend_direction(root, target, Vec3d{0.0, 7.0, 0.0}), Vec3d{});
  // On a slanted line t rounds in single precision: still no bend.
  const Vec3d slant{0.3, 0.7, 0.1};
  EXPECT_EQ(pole_bend_direction(root, root + slant, root + slant * 2.37), Vec3d{});
  // Off the line: the unit vector from the closest point, with t in single precision.
  const Vec3d off_line = root + slant * 0.6 + Vec3d{0.0, 0.0, 0.002};
  // Both the squared length and the quotient are rounded to float, as the solver is expected to
  // do. The pole is only 0.002 off the line, so a rounding of about 1e-8 in t can tilt the unit
  // vector by about 1e-5, far beyond the 1e-12 tolerance.
  const double t = static_cast<double>(static_cast<float>((off_line - root).dot(slant) /
                                                          static_cast<double>(static_cast<float>(slant.length_squared()))));
  expect_near(pole_bend_direction(root, root + slant, off_line), (off_line - (root + slant * t)).normalized(), 1e-12);
  EXPECT_EQ(pole_bend_direction(root, root, pole), Vec3d{});
  // A target on the root fails.
  EXPECT_FALSE(solve_two_bone_positions(root, 1.0f, 1.0f, root + Vec3d{1e-6, 0.0, -1e-6}, pole).ok);
}

// Puts an IK node under a leg mesh and reads the result back in world space. Bones are addressed
// by index: 0 is the thigh, 1 the calf, 2 the foot.
class TwoBoneIKTest : public ModifierTreeTest {
 protected:
  TwoBoneIK3D* add_ik(MeshInstance3D* leg, float influence = 1.0f) {
    return add<TwoBoneIK3D>(leg, "IK", [&](TwoBoneIK3D& m) {
      m.root_bone_name = "thigh";
      m.middle_bone_name = "calf";
      m.end_bone_name = "foot";
      // The paths climb from the IK node past its mesh, so the markers must be siblings of the
      // leg; several legs can then share one pair.
      m.target_path = "../../Target";
      m.pole_path = "../../Pole";
      m.influence = influence;
    });
  }
  Vec3d world_of(MeshInstance3D* leg, int bone) {
    return leg->get_global_transform().xform(leg->skeleton()->global_poses[static_cast<size_t>(bone)].origin);
  }
};

TEST_F(TwoBoneIKTest, TheFootReachesTheTargetInTheWorldWithTheKneeTowardThePole) {
  MeshInstance3D* leg = add_mesh("Leg", leg_skin());
  Transform3D placed;
  placed.basis = Basis::from_axis_angle(Vec3d{0.0, 1.0, 0.0}, 0.7);
  placed.origin = Vec3d{3.0, 0.5, -2.0};
  // Turned and moved so that world and skeleton space differ; with the leg at the origin, a
  // missing conversion between them would go unnoticed.
  leg->set_transform(placed);
  const Vec3d target_world = placed.xform(Vec3d{0.3, 0.7, 0.4});
  Node3D* target = marker("Target", target_world);
  Node3D* pole = marker("Pole", placed.xform(Vec3d{0.0, 1.0, 4.0}));
  TwoBoneIK3D* ik = add_ik(leg);
  EXPECT_EQ(ik->target_node(), target);
  EXPECT_EQ(ik->pole_node(), pole);
  const Quat foot_local = leg->skeleton()->pose[2].rotation;
  tick();
  EXPECT_TRUE(ik->applied());
  expect_near(world_of(leg, 2), target_world, 1e-6);
  // Brought back into the leg's own space, where the pole lies toward +Z whatever way the leg
  // faces.
  EXPECT_GT(leg->get_global_transform().affine_inverse().xform(world_of(leg, 1)).z, 0.3);
  EXPECT_EQ(leg->skeleton()->modified_pose[2].rotation, foot_local);  // the end keeps its local rotation

  pole->set_position(placed.xform(Vec3d{0.0, 1.0, -4.0}));  // the other side flips the knee next tick
  tick();
  EXPECT_LT(leg->get_global_transform().affine_inverse().xform(world_of(leg, 1)).z, -0.3);
  expect_near(world_of(leg, 2), target_world, 1e-6);
}

TEST_F(TwoBoneIKTest, DegenerateOrMissingTargetsLeaveThePose) {
  MeshInstance3D* leg = add_mesh("Leg", leg_skin());
  Node3D* target = marker("Target", Vec3d{0.0, 2.0, 0.0});  // on the root
  marker("Pole", Vec3d{0.0, 1.0, 4.0});
  TwoBoneIK3D* ik = add_ik(leg);
  const std::vector<BonePose3D> animated = leg->skeleton()->pose;
  tick();
  EXPECT_FALSE(ik->applied());
  EXPECT_EQ(0, std::memcmp(animated.data(), leg->skeleton()->modified_pose.data(), animated.size() * sizeof(BonePose3D)));
  // A freed target simply stops resolving; a script may set another.
  tree.root()->remove_child(target);
  // Already null before the next tick. The removed node is destroyed along with the discarded
  // result of remove_child, so `target` must not be used from here on.
  EXPECT_EQ(ik->target_node(), nullptr);
  tick();
  EXPECT_FALSE(ik->applied());
  // Its name does not match target_path, so only the explicit set_target_node can make it the
  // target.
  Node3D* other = marker("Other", Vec3d{0.0, 0.5, 0.5});
  ik->set_target_node(other);
  tick();
  EXPECT_TRUE(ik->applied());
  Node3D loose("Loose");  // never in a tree: no id, so no target
  ik->set_target_node(&loose);
  EXPECT_EQ(ik->target_id, 0u);
  tick();
  EXPECT_FALSE(ik->applied());
}

TEST_F(TwoBoneIKTest, HalfInfluenceTurnsRootAndMiddleHalfway) {
  MeshInstance3D* full_leg = add_mesh("Full", leg_skin());
  MeshInstance3D* half_leg = add_mesh("Half", leg_skin());
  marker("Target", Vec3d{0.6, 0.6, 0.3});
  marker("Pole", Vec3d{0.0, 1.0, 4.0});
  add_ik(full_leg, 1.0f);
  add_ik(half_leg, 0.5f);
  tick();
  for (int bone : {0, 1}) {
    SCOPED_TRACE(bone);
    const Quat animated = full_leg->skeleton()->pose[static_cast<size_t>(bone)].rotation;
    const Quat solved = full_leg->skeleton()->modified_pose[static_cast<size_t>(bone)].rotation;
    const Quat half = half_leg->skeleton()->modified_pose[static_cast<size_t>(bone)].rotation;
    // Guards the next check: if the solve had not turned the bone, halfway would equal both ends
    // and prove nothing.
    EXPECT_GT(angle_between(animated, solved), 0.1);
    // Influence blends each bone's local rotation, not the joint positions, so the half leg's foot
    // need not lie midway to the target.
    EXPECT_LT(angle_between(half, Quat::slerp(animated, solved, 0.5).normalized()), 1e-9);
  }
}

TEST_F(TwoBoneIKTest, BrokenChainsNameTheKeyAndNeverChangeThePose) {
  marker("Target", Vec3d{0.6, 0.6, 0.3});
  marker("Pole", Vec3d{0.0, 1.0, 4.0});
  const std::string fix =
      "name three bones of one limb from the body outward: root_bone_name = the thigh / upper arm, "
      "middle_bone_name = the calf / forearm, end_bone_name = the foot / hand";
  // The middle bone is checked against the root first, then the end against the middle, and the
  // key names the first that fails. In the last case the foot passes as the middle because it is
  // below the thigh, though not its direct child; the calf then fails as the end.
  struct Case {
    const char* root;
    const char* middle;
    const char* end;
    const char* key;
    const char* detail;
  } cases[] = {
      {"calf", "thigh", "foot", "middle_bone_name",
       "'thigh' is not below 'calf' in the skeleton (the chain is root > middle > end, parent to child)"},
      {"thigh", "calf", "thigh", "end_bone_name",
       "'thigh' is not below 'calf' in the skeleton (the chain is root > middle > end, parent to child)"},
      {"thigh", "foot", "calf", "end_bone_name",
       "'calf' is not below 'foot' in the skeleton (the chain is root > middle > end, parent to child)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Has to exist before the IK node is added, since the error is logged then and not on the
    // tick.
    testkit::LogCapture log;
    MeshInstance3D* leg = add_mesh("Leg", leg_skin());
    auto* ik = add<TwoBoneIK3D>(leg, "IK", [&](TwoBoneIK3D& m) {
      m.root_bone_name = c.root;
      m.middle_bone_name = c.middle;
      m.end_bone_name = c.end;
      m.target_path = "../../Target";
      m.pole_path = "../../Pole";
    });
    const std::vector<Json> lines = json_lines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (Json{{"code", "ik.chain.invalid"}, {"detail", c.detail}, {"fix", fix}, {"key", c.key},
                              {"node", "/Leg/IK"}}));
    EXPECT_EQ(ik->root_bone, -1);
    EXPECT_EQ(ik->end_bone, -1);
    tick();
    EXPECT_FALSE(ik->applied());
    // Frees the name, so the next round's node is again found at /Leg/IK as the expected line
    // says.
    tree.root()->remove_child(leg);
  }
}

}  // namespace
}  // namespace game::testing_modifiers
