// The pose mathematics of a skin: bone lookup, rest and global poses, the
// skinning matrix layout and the skinned bounds.
#include "assets/skin_data_3d.h"

#include <cmath>

#include <gtest/gtest.h>

namespace game {
namespace {

constexpr double kHalf = 0.70710678118654752;  // sin and cos of 45 degrees

void expect_near(const Vec3d& a, const Vec3d& b, double eps = 1e-9) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

BonePose3D pose_at(Vec3d translation, Quat rotation = Quat::identity(), Vec3d scale = {1, 1, 1}) {
  BonePose3D p;
  p.translation = translation;
  p.rotation = rotation;
  p.scale = scale;
  return p;
}

// root at (0, 1, 0) turned 90 degrees about Z; child 2 m along the parent's
// x; a second root at (5, 0, 0).
SkinData3D chain() {
  SkinData3D skin;
  skin.bones.push_back({"root", -1, pose_at({0, 1, 0}, {0, 0, kHalf, kHalf})});
  skin.bones.push_back({"child", 0, pose_at({2, 0, 0})});
  skin.bones.push_back({"other", -1, pose_at({5, 0, 0})});
  return skin;
}

TEST(SkinData3D, FindBoneGivesTheOnlyMatchMinusTwoForASharedNameAndMinusOneOtherwise) {
  SkinData3D skin;
  for (const char* name : {"hips", "hand", "", "hand", "hand", "Hips"}) skin.bones.push_back({name, -1, {}});
  const struct {
    const char* name;
    int32_t index;
  } cases[] = {{"hips", 0}, {"Hips", 5}, {"hand", -2}, {"", -1}, {"foot", -1}, {"hip", -1}};
  for (const auto& c : cases) EXPECT_EQ(skin.find_bone(c.name), c.index) << "'" << c.name << "'";
}

TEST(SkinData3D, GlobalPosesChainParentsAndMissingBonesTakeTheirRest) {
  const SkinData3D skin = chain();
  std::vector<Transform3D> globals;
  skin.compute_global_poses({}, globals);  // an empty pose is the rest pose
  ASSERT_EQ(globals.size(), 3u);
  expect_near(globals[0].origin, {0, 1, 0});
  expect_near(globals[1].origin, {0, 3, 0});  // the parent's x axis points along +y
  expect_near(globals[2].origin, {5, 0, 0});

  // A short pose moves the root only; the child follows at its rest offset.
  skin.compute_global_poses({pose_at({1, 0, 0})}, globals);
  expect_near(globals[0].origin, {1, 0, 0});
  expect_near(globals[1].origin, {3, 0, 0});
  expect_near(globals[2].origin, {5, 0, 0});

  // The output keeps its storage from call to call.
  const Transform3D* storage = globals.data();
  skin.compute_global_poses(skin.rest_pose(), globals);
  EXPECT_EQ(globals.data(), storage);
}

TEST(SkinData3D, APoseTransformIsRotationTimesAxisScale) {
  const Transform3D t = bone_pose_to_transform(pose_at({1, 2, 3}, {0, 0, kHalf, kHalf}, {2, 3, 4}));
  expect_near(t.basis.x_axis, {0, 2, 0});
  expect_near(t.basis.y_axis, {-3, 0, 0});
  expect_near(t.basis.z_axis, {0, 0, 4});
  expect_near(t.origin, {1, 2, 3});
}

TEST(SkinData3D, SkinningMatricesAreGlobalTimesInverseBindRowByRow) {
  SkinData3D skin = chain();
  SkinJoint3D joint;
  joint.bone = 1;
  joint.inverse_bind.origin = {0, -3, 0};
  skin.joints = {SkinJoint3D{}, joint};
  skin.joints[0].bone = 2;
  std::vector<Transform3D> globals;
  skin.compute_global_poses({}, globals);
  std::vector<float> m;
  skin.compute_skinning_matrices(globals, m);
  ASSERT_EQ(m.size(), 24u);
  // Joint 0: bone 2 with an identity inverse bind.
  const float first[12] = {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0};
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(m[static_cast<size_t>(i)], first[i]) << i;
  // Joint 1: rows of (x axis, y axis, z axis, origin); the bind offset of
  // (0, -3, 0) goes through the turned basis to (3, 0, 0).
  const float second[12] = {0, -1, 0, 3, 1, 0, 0, 3, 0, 0, 1, 0};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(m[12 + static_cast<size_t>(i)], second[i], 1e-6) << i;
}

TEST(SkinData3D, SkinnedBoundsCarryEveryJointBoxAndStayUntouchedWithoutAny) {
  SkinData3D skin = chain();
  SkinJoint3D a;
  a.bone = 0;
  a.bounds = AABB{{0, 0, 0}, {1, 2, 3}};
  a.has_bounds = true;
  SkinJoint3D b;
  b.bone = 2;
  skin.joints = {a, b};
  std::vector<Transform3D> globals;
  skin.compute_global_poses({}, globals);
  std::vector<float> m;
  skin.compute_skinning_matrices(globals, m);
  AABB box;
  ASSERT_TRUE(skin.compute_skinned_bounds(m, box));
  // Turned 90 degrees about Z and lifted 1: x in [-2, 0], y in [1, 2].
  expect_near(box.position, {-2, 1, 0}, 1e-6);
  expect_near(box.size, {2, 1, 3}, 1e-6);

  skin.joints[0].has_bounds = false;
  AABB untouched{{7, 7, 7}, {1, 1, 1}};
  EXPECT_FALSE(skin.compute_skinned_bounds(m, untouched));
  EXPECT_EQ(untouched, (AABB{{7, 7, 7}, {1, 1, 1}}));
}

}  // namespace
}  // namespace game
