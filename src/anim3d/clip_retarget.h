#pragma once
// Carrying clips from a library's skeleton to a target's. The same skeleton
// (every library bone in the target under the same parent with the same
// rest) only renumbers tracks by bone name. Another skeleton goes through
// the humanoid profile bones both bone maps name: rotations through both
// rest poses, Root and Hips translations scaled by the hips heights, the
// rotations of unpaired library bones folded (baked) into the next paired
// bone below them, and every paired bone given a rotation track.
#include <cstdint>
#include <string>
#include <vector>

#include "anim3d/retarget_rig.h"
#include "assets/skin_data_3d.h"
#include "core/math/basis.h"
#include "core/math/quat.h"

namespace game {

struct RetargetStats {
  int32_t mapped_bones = 0;   // profile bones both maps name
  int32_t dropped_tracks = 0;
  int32_t folded_tracks = 0;  // rotation tracks of unpaired bones, baked into a paired one
};

// One profile bone both maps name, with what converting its tracks needs.
struct RetargetBonePair {
  int32_t profile_bone = -1;
  int32_t library_bone = -1;
  int32_t target_bone = -1;
  Quat q_a;
  std::vector<int32_t> chain;  // unpaired library ancestors up to the paired one, topmost first
  Quat q_b;
  Quat q_c;
  Quat q_d;  // the library rest rotation expressed for the target bone
  bool root_or_hips = false;
  Basis m;
  Vec3d library_rest_translation;
  Vec3d target_rest_translation;
};

// True when every library bone is in the target under the same parent with
// the same rest; otherwise false with the first difference in `reason`.
bool compare_library_skeleton(const SkinData3D& library, const SkinData3D& target, std::string& reason);

// `clips` with every track moved to the target bone of the same name;
// tracks of bones the target lacks are removed.
std::vector<SkinClip3D> remap_clips_to_target(const SkinData3D& library, const SkinData3D& target,
                                              const std::vector<SkinClip3D>& clips);

// `clips` of the library rig's skin converted for the target rig, one for one.
std::vector<SkinClip3D> retarget_clips(const RetargetRig& library, const RetargetRig& target,
                                       const std::vector<SkinClip3D>& clips, RetargetStats& stats);

// Per bone: the corrected global rest of a paired bone, else the bone's own
// skin rest under its parent's result.
std::vector<Transform3D> rig_reference_globals(const RetargetRig& rig, const std::vector<uint8_t>& paired);

}  // namespace game
