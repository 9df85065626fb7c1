// The skeleton instance's tick and render protocol, driven by a small
// stand-in for the animation player, the modifier pass and the scene tree's
// render-time calls, each making the calls in the order they do.
#include "scene3d/skeleton/skeleton_instance_3d.h"

#include <functional>

#include <gtest/gtest.h>

namespace game {
namespace {

// Two bones: a root resting at (0, 0, 0) and a child 1 m above it. The root's
// joint has a unit box, so bounds follow the root.
std::shared_ptr<const SkinData3D> two_bones() {
  auto skin = std::make_shared<SkinData3D>();
  skin->bones.push_back({"root", -1, {}});
  BonePose3D up;
  up.translation = {0, 1, 0};
  skin->bones.push_back({"child", 0, up});
  SkinJoint3D root;
  root.bone = 0;
  root.bounds = AABB{{0, 0, 0}, {1, 1, 1}};
  root.has_bounds = true;
  SkinJoint3D child;
  child.bone = 1;
  skin->joints = {root, child};
  return skin;
}

std::vector<BonePose3D> root_at(double x) {
  std::vector<BonePose3D> pose(2);
  pose[0].translation = {x, 0, 0};
  pose[1].translation = {0, 1, 0};
  return pose;
}

struct Driver {
  SkeletonInstance3D& s;
  bool interpolation_on = true;
  bool had_tracks = false;

  // The driving player's tick: `sampled` null when its clips are not playing.
  void player_tick(const std::vector<BonePose3D>* sampled) {
    s.begin_pose_update(interpolation_on && (had_tracks || s.modified));
    if (sampled) {
      s.pose = *sampled;
      s.finish_pose_unless_modified();
    } else if (had_tracks) {
      s.reset_to_rest();
    }
    had_tracks = sampled != nullptr;
  }
  // The modifier pass over this mesh.
  void modifier_pass(const std::function<void(std::vector<BonePose3D>&)>& modify) {
    if (s.modifier_count <= 0) return;
    if (!s.updating) s.begin_pose_update(interpolation_on && s.modified);
    std::vector<BonePose3D>& pose = s.begin_modifiers();
    modify(pose);
    s.skin->compute_global_poses(pose, s.global_poses);
    s.finish_modifiers();
  }
};

double root_x(const SkeletonInstance3D& s) { return s.global_poses[0].origin.x; }
// The root joint's skinning matrix origin (row 0, column 3).
double matrix_x(const SkeletonInstance3D& s) { return s.skinning_matrices[3]; }

TEST(SkeletonInstance3D, StartsShowingTheRestPoseWithBounds) {
  const SkeletonInstance3D s(two_bones());
  ASSERT_EQ(s.global_poses.size(), 2u);
  EXPECT_EQ(s.global_poses[1].origin, (Vec3d{0, 1, 0}));
  EXPECT_EQ(s.skinning_matrices.size(), 24u);
  EXPECT_TRUE(s.has_bounds);
  EXPECT_EQ(s.bounds, (AABB{{0, 0, 0}, {1, 1, 1}}));
  EXPECT_FALSE(s.modified || s.updating || s.interpolate || s.interpolated_shown);
  EXPECT_EQ(s.driver, 0u);
}

TEST(SkeletonInstance3D, AMovingPoseIsBlendedOnceAndPublishedBack) {
  SkeletonInstance3D s(two_bones());
  Driver d{s};
  const auto a = root_at(0), b = root_at(1);
  d.player_tick(&a);
  d.player_tick(&b);
  ASSERT_TRUE(s.interpolate_pose(0.25));
  EXPECT_DOUBLE_EQ(root_x(s), 0.25);
  EXPECT_FLOAT_EQ(static_cast<float>(matrix_x(s)), 0.25f);
  EXPECT_DOUBLE_EQ(s.bounds.position.x, 0.25);
  EXPECT_DOUBLE_EQ(s.global_poses[1].origin.x, 0.25);  // the child rides along
  // A second blend before the publish is refused and leaves the first shown.
  EXPECT_FALSE(s.interpolate_pose(0.75));
  EXPECT_DOUBLE_EQ(root_x(s), 0.25);
  s.publish_pose();
  EXPECT_DOUBLE_EQ(root_x(s), 1.0);
  EXPECT_DOUBLE_EQ(s.bounds.position.x, 1.0);
  EXPECT_FALSE(s.interpolated_shown);
  s.publish_pose();  // nothing to restore
  EXPECT_DOUBLE_EQ(root_x(s), 1.0);
}

TEST(SkeletonInstance3D, AlphaBelowZeroBlendsAsZeroAndOneOrMoreDoesNotBlend) {
  const struct {
    double alpha;
    bool blended;
    double shown_x;
  } cases[] = {{-0.5, true, 0.0}, {0.0, true, 0.0}, {0.5, true, 1.0}, {1.0, false, 2.0}, {1.5, false, 2.0}};
  for (const auto& c : cases) {
    SkeletonInstance3D s(two_bones());
    Driver d{s};
    const auto a = root_at(0), b = root_at(2);
    d.player_tick(&a);
    d.player_tick(&b);
    EXPECT_EQ(s.interpolate_pose(c.alpha), c.blended) << c.alpha;
    EXPECT_DOUBLE_EQ(root_x(s), c.shown_x) << c.alpha;
  }
}

TEST(SkeletonInstance3D, AStillSkeletonOrInterpolationOffIsNotBlended) {
  SkeletonInstance3D still(two_bones());
  Driver a{still};
  const auto p = root_at(3);
  a.player_tick(&p);
  a.player_tick(&p);
  EXPECT_TRUE(still.interpolate);
  EXPECT_FALSE(still.interpolate_pose(0.5));

  SkeletonInstance3D off(two_bones());
  Driver b{off, false};
  const auto q = root_at(0), r = root_at(1);
  b.player_tick(&q);
  b.player_tick(&r);
  EXPECT_FALSE(off.interpolate);
  EXPECT_FALSE(off.interpolate_pose(0.5));
  off.publish_pose();
  EXPECT_DOUBLE_EQ(root_x(off), 1.0);
}

TEST(SkeletonInstance3D, StoppedClipsReturnToRestOnTheNextTickAndStayThere) {
  SkeletonInstance3D s(two_bones());
  Driver d{s};
  const auto a = root_at(4);
  d.player_tick(&a);
  EXPECT_DOUBLE_EQ(root_x(s), 4.0);
  d.player_tick(nullptr);
  EXPECT_DOUBLE_EQ(root_x(s), 0.0);
  EXPECT_EQ(s.pose[0].translation, (Vec3d{0, 0, 0}));
  // The return to rest is blended from the last played pose.
  EXPECT_TRUE(s.interpolate_pose(0.5));
  EXPECT_DOUBLE_EQ(root_x(s), 2.0);
  s.publish_pose();
  d.player_tick(nullptr);
  EXPECT_DOUBLE_EQ(root_x(s), 0.0);
  EXPECT_FALSE(s.interpolate);  // nothing played on the previous tick
}

TEST(SkeletonInstance3D, AModifierUnderAPlayerTakesOverAndItsRemovalShowsThePlayersPoseAtOnce) {
  SkeletonInstance3D s(two_bones());
  Driver d{s};
  const auto a = root_at(1), b = root_at(2);
  d.player_tick(&a);
  s.add_modifier();
  d.player_tick(&b);
  EXPECT_DOUBLE_EQ(root_x(s), 1.0);  // the player's finish is skipped
  d.modifier_pass([](std::vector<BonePose3D>& pose) { pose[0].translation.y = 5; });
  EXPECT_TRUE(s.modified);
  EXPECT_EQ(s.global_poses[0].origin, (Vec3d{2, 5, 0}));
  EXPECT_EQ(s.animated_global_poses[0].origin, (Vec3d{2, 0, 0}));
  EXPECT_DOUBLE_EQ(s.skinning_matrices[7], 5.0);  // row 1, origin
  EXPECT_DOUBLE_EQ(s.bounds.position.y, 5.0);
  EXPECT_FALSE(s.updating);

  s.remove_modifier();
  EXPECT_FALSE(s.modified);
  EXPECT_EQ(s.global_poses[0].origin, (Vec3d{2, 0, 0}));
  EXPECT_DOUBLE_EQ(s.bounds.position.y, 0.0);
  s.remove_modifier();  // one too many: the count stays at 0
  EXPECT_EQ(s.modifier_count, 0);
}

TEST(SkeletonInstance3D, OnAMeshWithoutAPlayerTheFirstModifiedTickIsNotInterpolated) {
  SkeletonInstance3D s(two_bones());
  Driver d{s};
  s.add_modifier();
  double x = 0;
  const auto move = [&x](std::vector<BonePose3D>& pose) { pose[0].translation.x = x; };
  x = 1;
  d.modifier_pass(move);
  EXPECT_FALSE(s.interpolate);
  EXPECT_FALSE(s.interpolate_pose(0.5));
  x = 3;
  d.modifier_pass(move);
  ASSERT_TRUE(s.interpolate_pose(0.5));
  EXPECT_DOUBLE_EQ(root_x(s), 2.0);
  s.publish_pose();
  EXPECT_DOUBLE_EQ(root_x(s), 3.0);
}

TEST(SkeletonInstance3D, RemovingTheLastModifierDuringABlendKeepsTheTicksBuffersForThePublish) {
  SkeletonInstance3D s(two_bones());
  Driver d{s};
  s.add_modifier();
  double x = 1;
  const auto move = [&x](std::vector<BonePose3D>& pose) { pose[0].translation.x = x; };
  d.modifier_pass(move);
  x = 3;
  d.modifier_pass(move);
  ASSERT_TRUE(s.interpolate_pose(0.5));
  s.remove_modifier();
  EXPECT_TRUE(s.modified);
  EXPECT_DOUBLE_EQ(root_x(s), 2.0);
  s.publish_pose();
  EXPECT_DOUBLE_EQ(root_x(s), 3.0);
}

TEST(SkeletonInstance3D, BuffersAreExchangedNotCopiedAndKeepTheirStorageFromTickToTick) {
  SkeletonInstance3D s(two_bones());
  Driver d{s};
  const auto a = root_at(0), b = root_at(1);
  d.player_tick(&a);
  d.player_tick(&b);
  ASSERT_TRUE(s.interpolate_pose(0.5));
  s.publish_pose();
  const Transform3D* front = s.global_poses.data();
  const float* matrices = s.skinning_matrices.data();
  const Transform3D* back = s.back_global_poses.data();
  for (int tick = 0; tick < 4; ++tick) {
    d.player_tick(tick % 2 ? &b : &a);
    ASSERT_TRUE(s.interpolate_pose(0.5));
    EXPECT_EQ(s.global_poses.data(), back);  // the blend is shown from the back storage
    s.publish_pose();
    EXPECT_EQ(s.global_poses.data(), front);
    EXPECT_EQ(s.skinning_matrices.data(), matrices);
  }
}

}  // namespace
}  // namespace game
