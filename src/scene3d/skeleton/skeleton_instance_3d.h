#pragma once
// The live pose of one skinned mesh's skeleton and what the renderer reads of
// it: global bone poses, skinning matrices and skinned bounds. Per fixed tick
// the driving animation player writes `pose`, the skeleton modifiers work on
// `modified_pose`; at render time the scene tree may show a blend of the
// previous and the current tick, built in the back buffers and swapped in,
// then swapped back once the frame is drawn. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "assets/skin_data_3d.h"
#include "core/math/aabb.h"
#include "core/math/transform3d.h"

namespace game {

struct SkeletonInstance3D {
  uint64_t driver = 0;  // node id of the animation player bound to the mesh, 0 for none
  std::shared_ptr<const SkinData3D> skin;
  std::vector<BonePose3D> pose;  // written by the animation
  // Front buffers: what the renderer and every reader see.
  std::vector<Transform3D> global_poses;
  std::vector<float> skinning_matrices;  // 12 floats a joint
  AABB bounds;
  bool has_bounds = false;
  std::vector<BonePose3D> previous_pose;  // the visible pose of the previous tick
  bool interpolate = false;               // armed for the current tick
  bool interpolated_shown = false;        // the front holds a blend, the tick's own pose waits in the back
  std::vector<BonePose3D> blended_pose;
  std::vector<Transform3D> back_global_poses;
  std::vector<float> back_skinning_matrices;
  AABB back_bounds;
  bool back_has_bounds = false;
  int32_t modifier_count = 0;
  bool modified = false;  // the visible pose is modified_pose
  bool updating = false;  // a pose update was begun this tick
  std::vector<BonePose3D> modified_pose;
  std::vector<Transform3D> animated_global_poses;  // globals of pose before the modifiers ran

  SkeletonInstance3D() = default;
  explicit SkeletonInstance3D(std::shared_ptr<const SkinData3D> skin_data) { init(std::move(skin_data)); }

  // Everything emptied, the rest pose finished into the front buffers.
  void init(std::shared_ptr<const SkinData3D> skin_data);
  const std::vector<BonePose3D>& visible_pose() const { return modified ? modified_pose : pose; }

  void add_modifier();
  // The last modifier gone shows `pose` again at once, unless a blend is on
  // screen (the tick's buffers wait in the back and must stay intact).
  void remove_modifier();
  // `interpolate_next`: keep the visible pose to blend from at render time.
  void begin_pose_update(bool interpolate_next);
  // The modifier pass finishes instead while modifiers act on the mesh.
  void finish_pose_unless_modified();
  void finish_pose();
  void reset_to_rest();
  // The pose the modifiers change; globals of the animated pose kept aside.
  std::vector<BonePose3D>& begin_modifiers();
  // Matrices and bounds from the modifiers' final globals.
  void finish_modifiers();
  // Shows the blend from the previous tick's pose by `alpha`; true when the
  // front now holds it.
  bool interpolate_pose(double alpha);
  // Puts the tick's own pose back in front after a blended frame.
  void publish_pose();
};

}  // namespace game
