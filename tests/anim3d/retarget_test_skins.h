/*
 * Builds a SkinData3D from a short list of bones and a BoneMap3D from pairs of names, and measures
 * the angle between rotations or directions in degrees. skeleton_of comes first, because map_of
 * looks up its bone names in the finished skin.
 */
#pragma once
// Skeletons and bone maps built in code for the clip-library and
// retargeting tests.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "assets/skin_data_3d.h"
#include "scene3d/skeleton/bone_map_3d.h"
#include "scene3d/skeleton/humanoid_profile_3d.h"

namespace game::testing_anim {

struct BoneSpec {
  std::string name;
  std::string parent;  // "" for a root
  Vec3d translation;
  Quat rotation;
};

inline SkinData3D skeleton_of(const std::vector<BoneSpec>& bones) {
  SkinData3D skin;
  for (const BoneSpec& b : bones) {
    SkinBone3D bone;
    bone.name = b.name;
    for (size_t i = 0; i < skin.bones.size(); ++i) {
      // Only bones added so far are searched, so a parent must be listed before its children. A
      // name that is not found leaves the bone's default parent.
      if (!b.parent.empty() && skin.bones[i].name == b.parent) bone.parent = static_cast<int32_t>(i);
    }
    bone.rest.translation = b.translation;
    bone.rest.rotation = b.rotation;
    skin.bones.push_back(std::move(bone));
  }
  return skin;
}

// A valid map naming profile bone -> skin bone by name.
inline BoneMap3D map_of(const SkinData3D& skin, const std::vector<std::pair<std::string, std::string>>& pairs) {
  BoneMap3D map;
  for (const auto& [profile, bone] : pairs) {
    // The result is used as an index as it is, so each profile name must be one that
    // humanoid_bone_index knows.
    const int32_t p = humanoid_bone_index(profile);
    map.bones[static_cast<size_t>(p)] = bone;
    map.bone_indices[static_cast<size_t>(p)] = skin.find_bone(bone);
  }
  map.valid = true;
  return map;
}

inline Quat about(const Vec3d& axis, double degrees) { return Quat::from_axis_angle(axis, degrees * M_PI / 180.0); }

inline double angle_between(const Quat& a, const Quat& b) {
  const double d = std::fabs(a.normalized().dot(b.normalized()));
  // Rounding can push the dot product slightly above 1, where acos would return NaN.
  return 2.0 * std::acos(std::min(1.0, d)) * 180.0 / M_PI;
}

inline double angle_between(const Vec3d& a, const Vec3d& b) {
  // Works for vectors of any nonzero length and stays accurate near 0 and 180 degrees, where acos
  // loses precision.
  return std::atan2(a.cross(b).length(), a.dot(b)) * 180.0 / M_PI;
}

inline Quat key_quat(const SkinTrack3D& t, size_t entry) {
  const size_t i = entry * 4;
  return {t.values[i], t.values[i + 1], t.values[i + 2], t.values[i + 3]};
}

}  // namespace game::testing_anim
