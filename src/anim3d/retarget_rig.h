#pragma once
// One skeleton prepared for retargeting: its rest poses, local and global,
// with the bone map's silhouette fix applied (mapped bones far off the
// humanoid profile's T-pose direction turned onto it), and its hips height.
#include <cstdint>
#include <vector>

#include "assets/skin_data_3d.h"
#include "core/math/transform3d.h"
#include "scene3d/skeleton/bone_map_3d.h"

namespace game {

struct RetargetRig {
  const SkinData3D* skin = nullptr;     // not owned
  const BoneMap3D* bone_map = nullptr;  // not owned
  std::vector<Transform3D> global_rest;            // uncorrected
  std::vector<BonePose3D> corrected_local_rest;    // the skin's rest with the fix's rotations
  std::vector<Transform3D> corrected_global_rest;
  float hips_height = 1.0f;
  std::vector<int32_t> turned_bones;  // profile indices, in the order the fix turned them
};

// `map` must be valid for `skin`.
RetargetRig build_retarget_rig(const SkinData3D& skin, const BoneMap3D& map);

// Every profile bone whose parent is `index`, in profile order.
const std::vector<int32_t>& profile_children(int32_t index);

}  // namespace game
