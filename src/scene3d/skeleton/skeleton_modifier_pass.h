#pragma once
// The per-tick skeleton modifier pass and the render-time blend of the poses
// it finished. Main thread only.
#include <cstdint>
#include <vector>

#include "assets/skin_data_3d.h"

namespace game {

class MeshInstance3D;
class SceneTree;
struct SkeletonInstance3D;

// Runs every skinned mesh's modifiers once, meshes in the order their first
// modifier entered the tree; returns at once while none is registered.
void apply_skeleton_modifiers(SceneTree& tree, float delta);
// One mesh: its modifier children in child order, each blended by its
// influence, then the pose skinned. With `stale` scratch, globals are
// refreshed only below the bones a modifier touched.
void apply_mesh_modifiers(MeshInstance3D& mesh, SkeletonInstance3D& skeleton, float delta, bool interpolation,
                          std::vector<BonePose3D>& pose_scratch, std::vector<uint8_t>& touched,
                          std::vector<uint8_t>* stale = nullptr);
// Shows modifier-driven skeletons between the last two ticks; the queued
// meshes get their tick pose back after drawing.
void interpolate_modifier_poses(SceneTree& tree);

}  // namespace game
