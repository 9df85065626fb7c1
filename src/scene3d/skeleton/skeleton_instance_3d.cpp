/*
 * Keeps one skeleton's pose and derives global poses, skinning matrices and bounds from it.
 * Without modifiers finish_pose does this directly; with them begin_modifiers hands out a copy and
 * finish_modifiers derives the rest afterwards. For drawing, interpolate_pose swaps a blended set
 * to the front, and no further blend starts until publish_pose has swapped the computed set back.
 */
#include "scene3d/skeleton/skeleton_instance_3d.h"

#include <cstring>
#include <utility>

namespace game {

void SkeletonInstance3D::init(std::shared_ptr<const SkinData3D> skin_data) {
  *this = SkeletonInstance3D{};
  // Has to follow the reset above, which would otherwise drop the new skin.
  skin = std::move(skin_data);
  if (skin) skin->rest_pose_into(pose);
  finish_pose();
}

void SkeletonInstance3D::add_modifier() {
  ++modifier_count;
  updating = false;
}

void SkeletonInstance3D::remove_modifier() {
  if (modifier_count > 0) --modifier_count;
  // The last modifier's result is still in the derived arrays, so they are rebuilt from pose, but
  // not while a blended set occupies them.
  if (modifier_count == 0 && modified && !interpolated_shown) finish_pose();
}

void SkeletonInstance3D::begin_pose_update(bool interpolate_next) {
  interpolate = interpolate_next;
  updating = true;
  // Must run before the new pose is written, or the blend would have no earlier state to start
  // from.
  if (interpolate_next) previous_pose = visible_pose();  // assignment keeps the capacity
}

void SkeletonInstance3D::finish_pose_unless_modified() {
  if (modifier_count <= 0) finish_pose();
}

void SkeletonInstance3D::finish_pose() {
  modified = false;
  if (!skin) return;
  // Each step reads the one before it: global poses, then matrices, then bounds.
  skin->compute_global_poses(pose, global_poses);
  skin->compute_skinning_matrices(global_poses, skinning_matrices);
  has_bounds = skin->compute_skinned_bounds(skinning_matrices, bounds);
}

void SkeletonInstance3D::reset_to_rest() {
  if (skin) skin->rest_pose_into(pose);
  if (modifier_count <= 0) finish_pose();
}

std::vector<BonePose3D>& SkeletonInstance3D::begin_modifiers() {
  // Modifiers work on a copy, so their changes do not pile up in pose from one update to the next.
  modified_pose = pose;
  if (skin) skin->compute_global_poses(pose, animated_global_poses);
  global_poses = animated_global_poses;
  modified = true;
  return modified_pose;
}

void SkeletonInstance3D::finish_modifiers() {
  if (skin) {
    // Reads global_poses, not modified_pose, so changes to the copy must have reached global_poses
    // by now.
    skin->compute_skinning_matrices(global_poses, skinning_matrices);
    has_bounds = skin->compute_skinned_bounds(skinning_matrices, bounds);
  }
  updating = false;
}

bool SkeletonInstance3D::interpolate_pose(double alpha) {
  const std::vector<BonePose3D>& current = visible_pose();
  // The negated comparison refuses an alpha of 1 or more, and NaN as well.
  if (interpolated_shown || !interpolate || !skin || previous_pose.size() != current.size() || !(alpha < 1.0))
    return false;
  // A still skeleton is drawn as it is: no blend, no second set of matrices.
  if (current.empty() ||
      std::memcmp(previous_pose.data(), current.data(), current.size() * sizeof(BonePose3D)) == 0)
    return false;
  if (alpha < 0.0) alpha = 0.0;
  blended_pose.resize(current.size());
  for (size_t i = 0; i < current.size(); ++i) {
    const BonePose3D& a = previous_pose[i];
    const BonePose3D& b = current[i];
    BonePose3D& out = blended_pose[i];
    out.translation = a.translation + (b.translation - a.translation) * alpha;
    out.scale = a.scale + (b.scale - a.scale) * alpha;
    out.rotation = Quat::slerp(a.rotation, b.rotation, alpha).normalized();
  }
  skin->compute_global_poses(blended_pose, back_global_poses);
  skin->compute_skinning_matrices(back_global_poses, back_skinning_matrices);
  back_has_bounds = skin->compute_skinned_bounds(back_skinning_matrices, back_bounds);
  // The blend was computed entirely in the back set, so the front stayed whole; swapping exchanges
  // storage without copying elements.
  global_poses.swap(back_global_poses);
  skinning_matrices.swap(back_skinning_matrices);
  std::swap(bounds, back_bounds);
  std::swap(has_bounds, back_has_bounds);
  interpolated_shown = true;
  return true;
}

void SkeletonInstance3D::publish_pose() {
  // Without this check a second call would bring the old blend back to the front.
  if (!interpolated_shown) return;
  global_poses.swap(back_global_poses);
  skinning_matrices.swap(back_skinning_matrices);
  std::swap(bounds, back_bounds);
  std::swap(has_bounds, back_has_bounds);
  interpolated_shown = false;
}

}  // namespace game
