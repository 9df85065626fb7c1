/*
 * Holds the reference humanoid skeleton as a constant table and answers lookups by name, by parent
 * and by composed pose. The rows are the single source: name lookups scan them directly, the
 * public vector is a copy of them, and the reference pose is composed from their rest columns. A
 * row's position is its bone index, so moving a row renumbers the bones. Parents are stored as
 * names and turned into indices on each request, while the pose is composed once in a forward pass
 * over the rows.
 */
#include "scene3d/skeleton/humanoid_profile_3d.h"

#include <iterator>

namespace game {

namespace {

// Listed row by row like the other rotations in the table; a bone that uses it has its axes
// aligned with its parent's.
constexpr std::array<float, 9> kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

// The decimals are the values as written, rounded to float (0.577 and 0.816
// on the thumbs too, not 1/sqrt(3) and sqrt(2/3)): every tool that shares a
// clip through this profile must compose the same reference pose.
constexpr HumanoidBone3D kRows[kHumanoidBoneCount] = {
    {"Root", "", "Body", 0, kIdentity, {0, 0, 0}, 0, ""},  // 0
    {"Hips", "Root", "Body", 1, kIdentity, {0, 0.75f, 0}, 1, "Spine"},  // 1
    {"Spine", "Hips", "Body", 1, kIdentity, {0, 0.1f, 0}, 0, ""},  // 2
    {"Chest", "Spine", "Body", 0, kIdentity, {0, 0.1f, 0}, 0, ""},  // 3
    {"UpperChest", "Chest", "Body", 0, kIdentity, {0, 0.1f, 0}, 0, ""},  // 4
    {"Neck", "UpperChest", "Body", 0, kIdentity, {0, 0.1f, 0}, 1, "Head"},  // 5
    {"Head", "Neck", "Body", 1, kIdentity, {0, 0.1f, 0}, 2, ""},  // 6
    {"LeftEye", "Head", "Face", 0, {1, 0, 0, 0, 0, -1, 0, 1, 0}, {0.05f, 0.15f, 0}, 0, ""},  // 7
    {"RightEye", "Head", "Face", 0, {1, 0, 0, 0, 0, -1, 0, 1, 0}, {-0.05f, 0.15f, 0}, 0, ""},  // 8
    {"Jaw", "Head", "Face", 0, {-1, 0, 0, 0, 0, 1, 0, 1, 0}, {0, 0.05f, 0.05f}, 0, ""},  // 9
    {"LeftShoulder", "UpperChest", "Body", 1, {0, 1, 0, 0, 0, 1, 1, 0, 0}, {0.05f, 0.1f, 0}, 0, ""},  // 10
    {"LeftUpperArm", "LeftShoulder", "Body", 1, {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0.05f, 0}, 0, ""},  // 11
    {"LeftLowerArm", "LeftUpperArm", "Body", 1, {0, 0, -1, 0, 1, 0, 1, 0, 0}, {0, 0.25f, 0}, 0, ""},  // 12
    {"LeftHand", "LeftLowerArm", "Body", 1, {0, 0, 1, 0, 1, 0, -1, 0, 0}, {0, 0.25f, 0}, 1, "LeftMiddleProximal"},  // 13
    {"LeftThumbMetacarpal", "LeftHand", "LeftHand", 0, {0, -0.577f, 0.816f, 0, 0.816f, 0.577f, -1, 0, 0}, {-0.025f, 0.025f, 0}, 0, ""},  // 14
    {"LeftThumbProximal", "LeftThumbMetacarpal", "LeftHand", 0, kIdentity, {0, 0.043f, 0}, 0, ""},  // 15
    {"LeftThumbDistal", "LeftThumbProximal", "LeftHand", 0, kIdentity, {0, 0.043f, 0}, 0, ""},  // 16
    {"LeftIndexProximal", "LeftHand", "LeftHand", 0, kIdentity, {-0.025f, 0.075f, 0}, 0, ""},  // 17
    {"LeftIndexIntermediate", "LeftIndexProximal", "LeftHand", 0, kIdentity, {0, 0.05f, 0}, 0, ""},  // 18
    {"LeftIndexDistal", "LeftIndexIntermediate", "LeftHand", 0, kIdentity, {0, 0.025f, 0}, 0, ""},  // 19
    {"LeftMiddleProximal", "LeftHand", "LeftHand", 0, kIdentity, {0, 0.075f, 0}, 0, ""},  // 20
    {"LeftMiddleIntermediate", "LeftMiddleProximal", "LeftHand", 0, kIdentity, {0, 0.075f, 0}, 0, ""},  // 21
    {"LeftMiddleDistal", "LeftMiddleIntermediate", "LeftHand", 0, kIdentity, {0, 0.025f, 0}, 0, ""},  // 22
    {"LeftRingProximal", "LeftHand", "LeftHand", 0, kIdentity, {0.025f, 0.075f, 0}, 0, ""},  // 23
    {"LeftRingIntermediate", "LeftRingProximal", "LeftHand", 0, kIdentity, {0, 0.05f, 0}, 0, ""},  // 24
    {"LeftRingDistal", "LeftRingIntermediate", "LeftHand", 0, kIdentity, {0, 0.025f, 0}, 0, ""},  // 25
    {"LeftLittleProximal", "LeftHand", "LeftHand", 0, kIdentity, {0.05f, 0.05f, 0}, 0, ""},  // 26
    {"LeftLittleIntermediate", "LeftLittleProximal", "LeftHand", 0, kIdentity, {0, 0.05f, 0}, 0, ""},  // 27
    {"LeftLittleDistal", "LeftLittleIntermediate", "LeftHand", 0, kIdentity, {0, 0.025f, 0}, 0, ""},  // 28
    {"RightShoulder", "UpperChest", "Body", 1, {0, -1, 0, 0, 0, 1, -1, 0, 0}, {-0.05f, 0.1f, 0}, 0, ""},  // 29
    {"RightUpperArm", "RightShoulder", "Body", 1, {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0.05f, 0}, 0, ""},  // 30
    {"RightLowerArm", "RightUpperArm", "Body", 1, {0, 0, 1, 0, 1, 0, -1, 0, 0}, {0, 0.25f, 0}, 0, ""},  // 31
    {"RightHand", "RightLowerArm", "Body", 1, {0, 0, -1, 0, 1, 0, 1, 0, 0}, {0, 0.25f, 0}, 1, "RightMiddleProximal"},  // 32
    {"RightThumbMetacarpal", "RightHand", "RightHand", 0, {0, 0.577f, -0.816f, 0, 0.816f, 0.577f, 1, 0, 0}, {0.025f, 0.025f, 0}, 0, ""},  // 33
    {"RightThumbProximal", "RightThumbMetacarpal", "RightHand", 0, kIdentity, {0, 0.043f, 0}, 0, ""},  // 34
    {"RightThumbDistal", "RightThumbProximal", "RightHand", 0, kIdentity, {0, 0.043f, 0}, 0, ""},  // 35
    {"RightIndexProximal", "RightHand", "RightHand", 0, kIdentity, {0.025f, 0.075f, 0}, 0, ""},  // 36
    {"RightIndexIntermediate", "RightIndexProximal", "RightHand", 0, kIdentity, {0, 0.05f, 0}, 0, ""},  // 37
    {"RightIndexDistal", "RightIndexIntermediate", "RightHand", 0, kIdentity, {0, 0.025f, 0}, 0, ""},  // 38
    {"RightMiddleProximal", "RightHand", "RightHand", 0, kIdentity, {0, 0.075f, 0}, 0, ""},  // 39
    {"RightMiddleIntermediate", "RightMiddleProximal", "RightHand", 0, kIdentity, {0, 0.075f, 0}, 0, ""},  // 40
    {"RightMiddleDistal", "RightMiddleIntermediate", "RightHand", 0, kIdentity, {0, 0.025f, 0}, 0, ""},  // 41
    {"RightRingProximal", "RightHand", "RightHand", 0, kIdentity, {-0.025f, 0.075f, 0}, 0, ""},  // 42
    {"RightRingIntermediate", "RightRingProximal", "RightHand", 0, kIdentity, {0, 0.05f, 0}, 0, ""},  // 43
    {"RightRingDistal", "RightRingIntermediate", "RightHand", 0, kIdentity, {0, 0.025f, 0}, 0, ""},  // 44
    {"RightLittleProximal", "RightHand", "RightHand", 0, kIdentity, {-0.05f, 0.05f, 0}, 0, ""},  // 45
    {"RightLittleIntermediate", "RightLittleProximal", "RightHand", 0, kIdentity, {0, 0.05f, 0}, 0, ""},  // 46
    {"RightLittleDistal", "RightLittleIntermediate", "RightHand", 0, kIdentity, {0, 0.025f, 0}, 0, ""},  // 47
    {"LeftUpperLeg", "Hips", "Body", 1, {-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0.1f, 0, 0}, 0, ""},  // 48
    {"LeftLowerLeg", "LeftUpperLeg", "Body", 1, {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0.375f, 0}, 0, ""},  // 49
    {"LeftFoot", "LeftLowerLeg", "Body", 1, {-1, 0, 0, 0, 0, -1, 0, -1, 0}, {0, 0.375f, 0}, 0, ""},  // 50
    {"LeftToes", "LeftFoot", "Body", 0, {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0.15f, 0}, 0, ""},  // 51
    {"RightUpperLeg", "Hips", "Body", 1, {-1, 0, 0, 0, -1, 0, 0, 0, 1}, {-0.1f, 0, 0}, 0, ""},  // 52
    {"RightLowerLeg", "RightUpperLeg", "Body", 1, {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0.375f, 0}, 0, ""},  // 53
    {"RightFoot", "RightLowerLeg", "Body", 1, {-1, 0, 0, 0, 0, -1, 0, -1, 0}, {0, 0.375f, 0}, 0, ""},  // 54
    {"RightToes", "RightFoot", "Body", 0, {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0.15f, 0}, 0, ""},  // 55
};

// A function-local static is built on first use, so a static initialiser in another source file
// can call humanoid_profile() and still find the table filled, whatever order the files are
// initialised in.
const std::vector<HumanoidBone3D>& profile_table() {
  // Copies the rows in order, so an index means the same bone here and in kRows. The text pointers
  // are copied as pointers, which is fine because string literals live as long as the program.
  static const std::vector<HumanoidBone3D> table(std::begin(kRows), std::end(kRows));
  return table;
}

// Builds the table before main, so no worker thread ever races its first use.
[[maybe_unused]] const bool init_humanoid_profile = !profile_table().empty();

// Turns a row's rest columns into a transform relative to its parent. For LeftShoulder the rows
// (0,1,0), (0,0,1), (1,0,0) make the local Y axis the second column, (1,0,0). LeftUpperArm's
// offset of 0.05 along Y therefore lies along +X in UpperChest's frame.
Transform3D reference_local(const HumanoidBone3D& b) {
  const auto& r = b.rest_rotation;
  Transform3D t;
  // The nine values go in as rows; reading them as columns would give the transpose, which for a
  // rotation is its inverse.
  t.basis = Basis::from_rows(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]);
  t.origin = {b.rest_origin[0], b.rest_origin[1], b.rest_origin[2]};
  return t;
}

}  // namespace

// The reference stays valid until the table is destroyed at exit, so callers may hold it rather
// than copy the vector.
const std::vector<HumanoidBone3D>& humanoid_profile() { return profile_table(); }

// Scans the rows in order, at most 56 comparisons, and needs no index structure. "Hips" gives 1
// while "hips" gives -1; an empty name also gives -1, since no row has an empty name.
int32_t humanoid_bone_index(std::string_view name) {
  for (size_t i = 0; i < kHumanoidBoneCount; ++i) {
    // Comparing through string_view checks length and characters, not pointers, so the caller's
    // text need not be a literal or end in a zero byte.
    if (name == kRows[i].name) return static_cast<int32_t>(i);
  }
  return -1;
}

// Looks the parent's name up again on each call, so climbing a chain costs one scan per step. For
// 10, LeftShoulder, the name is "UpperChest" and the result 4.
int32_t humanoid_parent_index(int32_t index) {
  // Has to come before the table access. It also lets a caller pass a previous -1 back in and
  // simply get -1 again.
  if (index < 0 || index >= static_cast<int32_t>(kHumanoidBoneCount)) return -1;
  const char* parent = kRows[index].parent;
  // Root is the one row with an empty parent, so every climb through the table ends here.
  if (parent[0] == '\0') return -1;
  return humanoid_bone_index(parent);
}

// Composes each bone's global pose from its parent's. The torso rows have identity rotations, so
// their heights just add up: Hips 0.75, Spine 0.85, Chest 0.95, UpperChest 1.05. LeftShoulder then
// sits at (0.05, 1.15, 0) and LeftUpperArm, offset along the shoulder's turned Y axis, at (0.1,
// 1.15, 0).
const std::vector<Transform3D>& humanoid_profile_init() {
  // The lambda runs once, as the initialiser of a static; the language makes other threads that
  // arrive meanwhile wait for it to finish.
  static const std::vector<Transform3D> globals = [] {
    std::vector<Transform3D> out;
    out.reserve(kHumanoidBoneCount);
    for (size_t i = 0; i < kHumanoidBoneCount; ++i) {
      const Transform3D local = reference_local(kRows[i]);
      const int32_t parent = humanoid_parent_index(static_cast<int32_t>(i));
      // out holds only the rows handled so far, so a row placed above its parent would read past
      // its end. The parent goes on the left because local is expressed in the parent's frame; a
      // bone without a parent is already global.
      out.push_back(parent < 0 ? local : out[static_cast<size_t>(parent)] * local);
    }
    return out;
  }();
  return globals;
}

}  // namespace game
