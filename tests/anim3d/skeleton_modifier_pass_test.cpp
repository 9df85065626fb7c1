// Skeleton modifiers inside the fixed-tick animation pass: they act on the
// pose the player sampled, the player's own pose returns when they leave,
// and modifier-driven skeletons are drawn between ticks.
#include <cmath>

#include "anim3d/animation_pass.h"
#include "anim_node_fixture.h"
#include "scene3d/skeleton/two_bone_ik_3d.h"

namespace game::testing_anim {
namespace {

class ModifierPassTest : public AnimTreeTest {
 protected:
  void SetUp() override { install_animation_services(tree); }
  Node3D* marker(const std::string& name, const Vec3d& at) {
    auto n = std::make_unique<Node3D>(name);
    n->set_position(at);
    return static_cast<Node3D*>(tree.root()->add_child(std::move(n)));
  }
  TwoBoneIK3D* add_ik(MeshInstance3D* mesh) {
    return add<TwoBoneIK3D>(mesh, "IK", [](TwoBoneIK3D& m) {
      m.root_bone_name = "root";
      m.middle_bone_name = "spine";
      m.end_bone_name = "hand";
      m.target_path = "../../Target";
      m.pole_path = "../../Pole";
    });
  }
  // The interpolation pair the frame guard calls, and what it undoes after drawing.
  void draw_frame() {
    tree.services().interpolate_skinned_poses();
    tree.services().interpolate_modifier_poses();
  }
  void end_frame() { tree.services().flush_skinned_mesh_updates(); }
};

TEST_F(ModifierPassTest, TheModifierActsOnThePlayersPoseAndLeavingGivesItBack) {
  MeshInstance3D* hero = add_mesh("Hero", hero_skin());
  add_player(hero, "hero.run");
  marker("Target", Vec3d{0.8, 0.9, 0.0});
  marker("Pole", Vec3d{3.0, 1.0, 0.0});
  TwoBoneIK3D* ik = add_ik(hero);
  for (int i = 0; i < 20; ++i) tree.update(1.0f / 60.0f);
  SkeletonInstance3D& s = *hero->skeleton();
  EXPECT_TRUE(ik->applied());
  const Vec3d hand = s.global_poses[2].origin;
  EXPECT_NEAR(hand.x, 0.8, 1e-6);
  EXPECT_NEAR(hand.y, 0.9, 1e-6);
  // The spine is still animated underneath (the run bends it).
  EXPECT_GT(std::abs(s.pose[1].rotation.z), 0.05);

  std::unique_ptr<Node> owned = hero->remove_child(ik);
  std::vector<Transform3D> animated;
  hero_skin()->compute_global_poses(s.pose, animated);
  EXPECT_NEAR(s.global_poses[2].origin.x, animated[2].origin.x, 1e-12);
  tree.update(1.0f / 60.0f);  // and the player finishes its skeleton itself again
  hero_skin()->compute_global_poses(s.pose, animated);
  EXPECT_NEAR(s.global_poses[2].origin.x, animated[2].origin.x, 1e-12);
  EXPECT_FALSE(s.modified);
}

TEST_F(ModifierPassTest, ModifierDrivenSkeletonsAreDrawnBetweenTicksOnlyWithInterpolation) {
  tree.set_physics_interpolation(true);
  MeshInstance3D* hero = add_mesh("Hero", hero_skin());  // no player: the modifier drives it alone
  Node3D* target = marker("Target", Vec3d{0.8, 0.9, 0.0});
  marker("Pole", Vec3d{3.0, 1.0, 0.0});
  add_ik(hero);
  SkeletonInstance3D& s = *hero->skeleton();
  tree.update(1.0f / 60.0f);
  target->set_position(Vec3d{-0.8, 0.9, 0.0});
  tree.update(1.0f / 60.0f);  // the second modified tick keeps the first to blend from
  const std::vector<float> tick = s.skinning_matrices;

  draw_frame();
  ASSERT_EQ(tree.skinned_interpolation_list().size(), 1u);
  const std::vector<float> frame1 = s.skinning_matrices;
  end_frame();
  EXPECT_EQ(s.skinning_matrices, tick);
  tree.update(0.004f);  // no tick: later between the same two ticks
  ASSERT_EQ(tree.ticks_this_frame(), 0);
  draw_frame();
  ASSERT_EQ(tree.skinned_interpolation_list().size(), 1u);
  const std::vector<float> frame2 = s.skinning_matrices;
  end_frame();
  EXPECT_NE(frame1, tick);
  EXPECT_NE(frame2, frame1);
  EXPECT_EQ(s.skinning_matrices, tick);

  StubEditorView editor;
  tree.set_editor_view(&editor);
  draw_frame();
  EXPECT_TRUE(tree.skinned_interpolation_list().empty());
  EXPECT_EQ(s.skinning_matrices, tick);
  tree.set_editor_view(nullptr);
  tree.set_physics_interpolation(false);
  draw_frame();
  EXPECT_TRUE(tree.skinned_interpolation_list().empty());
  EXPECT_EQ(s.skinning_matrices, tick);
}

}  // namespace
}  // namespace game::testing_anim
