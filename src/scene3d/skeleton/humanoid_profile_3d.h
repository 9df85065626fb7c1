#pragma once
// The humanoid bone profile: the one bone vocabulary through which clips made
// for one skeleton play on another. Bone maps name, per profile bone, the node
// of a model that plays it; retargeting and the silhouette fix read the
// reference pose and the tail columns. The table is fixed, built before main
// and only read afterwards, so readers on any thread need no lock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/math/transform3d.h"

namespace game {

inline constexpr size_t kHumanoidBoneCount = 56;

// How a bone's tail (the direction it points along) is found.
inline constexpr uint32_t kHumanoidTailChildren = 0;  // the mean of the bones that name it as parent
inline constexpr uint32_t kHumanoidTailBone = 1;      // the bone named in tail_bone
inline constexpr uint32_t kHumanoidTailNone = 2;      // no direction: its readers skip it

struct HumanoidBone3D {
  const char* name;    // unique, case-sensitive
  const char* parent;  // "" for the root
  const char* group;   // "Body", "Face", "LeftHand" or "RightHand"
  uint8_t required;    // 1 when a bone map must name it (or declare it absent)
  // Rest pose relative to the parent: the rotation row by row (row 0 first),
  // then the origin in metres. Together they are the 12-float reference pose.
  std::array<float, 9> rest_rotation;
  std::array<float, 3> rest_origin;
  uint32_t tail_kind;
  const char* tail_bone;  // a bone name for kHumanoidTailBone, else ""
};

// The 56 bones in index order; a parent always comes before its children.
// The index is the bone index of bone maps, their validation and retargeting.
const std::vector<HumanoidBone3D>& humanoid_profile();

// The bone named exactly `name` (case matters); -1 when none.
int32_t humanoid_bone_index(std::string_view name);
// The parent's index; -1 for the root, an index outside [0, 55], or a parent
// name no bone bears.
int32_t humanoid_parent_index(int32_t index);

// The reference pose of each bone in profile space (parent global x local),
// in doubles, built on the first call (from any thread) and kept until exit.
const std::vector<Transform3D>& humanoid_profile_init();

}  // namespace game
