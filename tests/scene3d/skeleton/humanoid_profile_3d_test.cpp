// The humanoid profile table, its lookups and the composed reference poses.
#include "scene3d/skeleton/humanoid_profile_3d.h"

#include <cmath>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace game {
namespace {

TEST(HumanoidProfile3D, TableHoldsFiftySixBonesWithParentsFirstAndTheDocumentedCounts) {
  const auto& profile = humanoid_profile();
  // Asserted because fixed positions up to 55 are read further down.
  ASSERT_EQ(profile.size(), 56u);
  std::map<std::string, int> groups;
  std::vector<std::string> required;
  for (size_t i = 0; i < profile.size(); ++i) {
    const HumanoidBone3D& b = profile[i];
    ++groups[b.group];
    if (b.required) required.push_back(b.name);
    // Two bones of one name could not both get their own index back, so this round trip proves
    // that names are unique.
    EXPECT_EQ(humanoid_bone_index(b.name), static_cast<int32_t>(i)) << b.name << " is not unique";
    if (i > 0) {
      // With each parent at a lower index, global poses can be composed in a single forward pass.
      EXPECT_LT(humanoid_parent_index(static_cast<int32_t>(i)), static_cast<int32_t>(i)) << b.name;
    }
    if (b.tail_kind == kHumanoidTailBone) {
      // A tail of kind bone must name a bone of the table; the other kinds must leave the name
      // empty.
      EXPECT_GE(humanoid_bone_index(b.tail_bone), 0) << b.name;
    } else {
      EXPECT_STREQ(b.tail_bone, "") << b.name;
    }
  }
  // The groups add up to the whole table: 23 + 3 + 15 + 15 = 56.
  EXPECT_EQ(groups, (std::map<std::string, int>{{"Body", 23}, {"Face", 3}, {"LeftHand", 15}, {"RightHand", 15}}));
  EXPECT_EQ(required, (std::vector<std::string>{"Hips", "Spine", "Head", "LeftShoulder", "LeftUpperArm",
                                                "LeftLowerArm", "LeftHand", "RightShoulder", "RightUpperArm",
                                                "RightLowerArm", "RightHand", "LeftUpperLeg", "LeftLowerLeg",
                                                "LeftFoot", "RightUpperLeg", "RightLowerLeg", "RightFoot"}));
  EXPECT_STREQ(profile[0].name, "Root");
  EXPECT_STREQ(profile[0].parent, "");
  EXPECT_STREQ(profile[55].name, "RightToes");
  EXPECT_EQ(profile[1].tail_kind, kHumanoidTailBone);
  EXPECT_STREQ(profile[1].tail_bone, "Spine");
  EXPECT_EQ(profile[6].tail_kind, kHumanoidTailNone);
  EXPECT_STREQ(profile[32].tail_bone, "RightMiddleProximal");
}

TEST(HumanoidProfile3D, LookupsAreExactAndRefuseOutOfRange) {
  struct NameCase {
    const char* name;
    int32_t index;
  };
  // Names must match in case and length: "hips" and "Hips " with a trailing blank are both refused
  // with -1.
  for (const NameCase& c : {NameCase{"Hips", 1}, {"hips", -1}, {"Root", 0}, {"RightToes", 55}, {"", -1},
                            {"Hips ", -1}, {"LeftThumbIntermediate", -1}}) {
    EXPECT_EQ(humanoid_bone_index(c.name), c.index) << c.name;
  }
  struct ParentCase {
    int32_t index, parent;
  };
  // 56 is one past the end. The root and an index out of range both answer -1, so a climb can stop
  // on a negative value, but the result does not tell the two apart.
  for (const ParentCase& c : {ParentCase{0, -1}, {1, 0}, {20, 13}, {29, 4}, {55, 54}, {56, -1}, {-1, -1}}) {
    EXPECT_EQ(humanoid_parent_index(c.index), c.parent) << c.index;
  }
}

TEST(HumanoidProfile3D, RotationsAreOrthonormalAndTheThumbsKeepTheDecimalsAsWritten) {
  for (const HumanoidBone3D& b : humanoid_profile()) {
    const auto& r = b.rest_rotation;
    // The nine values are read as three rows, and the determinant is expanded along the first. A
    // value near +1 rules out a mirrored basis, which would give -1.
    const double det = r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
                       r[2] * (r[3] * r[7] - r[4] * r[6]);
    EXPECT_NEAR(det, 1.0, 2e-3) << b.name;  // the thumbs' 0.577 / 0.816 are rounded decimals
  }
  const HumanoidBone3D& left_thumb = humanoid_profile()[14];
  // Exact comparison on purpose: recomputing the thumbs as 1/sqrt(3) = 0.57735 would change the
  // table's values and fail here.
  EXPECT_EQ(left_thumb.rest_rotation[1], -0.577f);
  EXPECT_EQ(left_thumb.rest_rotation[2], 0.816f);
  EXPECT_NE(left_thumb.rest_rotation[5], static_cast<float>(1.0 / std::sqrt(3.0)));
  EXPECT_EQ(humanoid_profile()[33].rest_rotation[2], -0.816f);
}

TEST(HumanoidProfile3D, ReferenceGlobalsComposeParentFirst) {
  const auto& globals = humanoid_profile_init();
  ASSERT_EQ(globals.size(), 56u);
  EXPECT_EQ(&humanoid_profile_init(), &globals);  // built once
  // Head: Hips 0.75 plus five 0.1 steps, all identity rotations, each the float value widened.
  const double step = static_cast<double>(0.1f);
  // The sum is bracketed from the hips upwards because the check below is exact. Another grouping,
  // or 0.1 as a double in place of the widened float, could round differently.
  const double head_y = ((((static_cast<double>(0.75f) + step) + step) + step) + step) + step;
  EXPECT_EQ(globals[6].origin, Vec3d(0.0, head_y, 0.0));
  // The readable form of the same height: 0.75 + 5 x 0.1 = 1.25.
  EXPECT_NEAR(globals[6].origin.y, 1.25, 1e-6);
  EXPECT_EQ(globals[6].basis, Basis());
  // LeftEye: the rows (1,0,0) (0,0,-1) (0,1,0) are the matrix rows, so its y axis is (0, 0, 1).
  EXPECT_EQ(globals[7].basis.y_axis, Vec3d(0.0, 0.0, 1.0));
  EXPECT_NEAR(globals[7].origin.x, 0.05, 1e-7);
  EXPECT_NEAR(globals[7].origin.y, 1.40, 1e-6);
  // LeftUpperArm sits 0.05 along the shoulder's rotated y: the shoulder's rows send y to x.
  EXPECT_NEAR(globals[11].origin.x, 0.10, 1e-6);
  EXPECT_NEAR(globals[11].origin.y, 1.05 + 0.1, 1e-6);
  // The legs hang down: LeftFoot is 0.75 below the left hip.
  EXPECT_NEAR(globals[50].origin.x, 0.1, 1e-7);
  EXPECT_NEAR(globals[50].origin.y, 0.0, 1e-6);
}

TEST(HumanoidProfile3D, ReferenceGlobalsAreTheSameVectorOnEveryThread) {
  const std::vector<Transform3D>* seen[4] = {};
  std::vector<std::thread> threads;
  // Each thread writes a slot of its own through the captured reference, so the writes need no
  // lock.
  for (auto& s : seen) threads.emplace_back([&s] { s = &humanoid_profile_init(); });
  // All threads are joined before `seen` is read; reading earlier would race with the writes.
  for (auto& t : threads) t.join();
  for (auto* s : seen) EXPECT_EQ(s, &humanoid_profile_init());
}

}  // namespace
}  // namespace game
