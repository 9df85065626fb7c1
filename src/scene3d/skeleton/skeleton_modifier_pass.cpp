/*
 * Turns the animated pose of each modified skeleton into its final one per tick, and blends
 * between ticks at render time. The tick pass gathers the distinct meshes from the tree's modifier
 * list, then runs each mesh's modifiers in turn on one shared working pose, so a later modifier
 * builds on the result of the earlier ones. The render step walks the same list and queues the
 * meshes whose front buffers now hold a blend.
 */
#include "scene3d/skeleton/skeleton_modifier_pass.h"

#include <algorithm>

#include "scene/scene_tree.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/skeleton/skeleton_instance_3d.h"
#include "scene3d/skeleton/skeleton_modifier_3d.h"

namespace game {

namespace {

MeshInstance3D* skinned_mesh_of(Node3D& node) {
  auto* mesh = dynamic_cast<MeshInstance3D*>(node.parent());
  return mesh && mesh->skeleton() && mesh->skeleton()->skin ? mesh : nullptr;
}

// Scratch kept per thread so ticks after the first allocate nothing.
struct PassScratch {
  std::vector<MeshInstance3D*> meshes;
  std::vector<BonePose3D> pose;
  std::vector<uint8_t> touched;
  std::vector<uint8_t> stale;
};

// The vectors keep their capacity between calls; their contents mean nothing from one mesh to the
// next.
PassScratch& pass_scratch() {
  thread_local PassScratch scratch;
  return scratch;
}

}  // namespace

void apply_skeleton_modifiers(SceneTree& tree, float delta) {
  const std::vector<Node3D*>& modifiers = tree.skeleton_modifiers();
  if (modifiers.empty()) return;
  PassScratch& scratch = pass_scratch();
  scratch.meshes.clear();
  for (Node3D* m : modifiers) {
    MeshInstance3D* mesh = skinned_mesh_of(*m);
    // Several modifiers of a mesh must lead to one run, as that run already covers all its
    // modifier children. Modifiers entered for meshes A, B, A give the list A, B.
    if (mesh && std::find(scratch.meshes.begin(), scratch.meshes.end(), mesh) == scratch.meshes.end())
      scratch.meshes.push_back(mesh);
  }
  const bool interpolation = tree.physics_interpolation();
  for (MeshInstance3D* mesh : scratch.meshes) {
    SkeletonInstance3D& skeleton = *mesh->skeleton();
    // A listed modifier may sit under a mesh whose skeleton was replaced after it entered; the new
    // skeleton has not counted it.
    if (skeleton.modifier_count <= 0) continue;
    apply_mesh_modifiers(*mesh, skeleton, delta, interpolation, scratch.pose, scratch.touched, &scratch.stale);
  }
  // No mesh pointer is held past the pass, since a mesh may be freed before the next tick.
  scratch.meshes.clear();
}

void apply_mesh_modifiers(MeshInstance3D& mesh, SkeletonInstance3D& skeleton, float delta, bool interpolation,
                          std::vector<BonePose3D>& pose_scratch, std::vector<uint8_t>& touched,
                          std::vector<uint8_t>* stale) {
  if (!skeleton.skin) return;
  // No player sampled this skeleton this tick: the pass starts the update itself.
  if (!skeleton.updating) skeleton.begin_pose_update(interpolation && skeleton.modified);
  std::vector<BonePose3D>& working = skeleton.begin_modifiers();
  const SkinData3D& skin = *skeleton.skin;
  const Transform3D world = mesh.get_global_transform();
  SkeletonModifierContext context{skin,  working, skeleton.global_poses, skeleton.animated_global_poses,
                                  world, world.affine_inverse(), delta, touched, stale};
  for (const std::unique_ptr<Node>& child : mesh.children()) {
    auto* modifier = dynamic_cast<SkeletonModifier3D*>(child.get());
    if (!modifier || !modifier->is_inside_tree() || !modifier->active()) continue;
    float w = modifier->influence;
    if (w > 1.0f) w = 1.0f;
    if (!(w >= 0.0f)) w = 0.0f;  // also a NaN written past the script check
    // Marks belong to one modifier; leftovers would make the blend and the refresh work on bones
    // it did not change.
    touched.assign(working.size(), 0);
    const bool blend = w < 1.0f;
    // The snapshot is the pose left by the modifiers before this one, not the animated pose, so
    // influence weighs this modifier's own change only. At influence 0 the modifier is still
    // called, and its touched bones are put back.
    if (blend) pose_scratch.assign(working.begin(), working.end());
    modifier->apply_modifier(context);
    if (blend) {
      const double wd = static_cast<double>(w);
      for (size_t i = 0; i < working.size() && i < touched.size(); ++i) {
        if (!touched[i]) continue;
        const BonePose3D& before = pose_scratch[i];
        BonePose3D& after = working[i];
        // With influence 0.25 a translation going from 2 to 6 ends at 2 + 4 * 0.25 = 3. If the
        // modifier refreshed the globals itself they hold the unblended pose, which the refresh
        // after this loop corrects.
        after.translation = before.translation + (after.translation - before.translation) * wd;
        after.scale = before.scale + (after.scale - before.scale) * wd;
        after.rotation = Quat::slerp(before.rotation, after.rotation, wd).normalized();
      }
    }
    // Only the bones this modifier touched, and what hangs below them, moved.
    context.update_global_poses();
  }
  // Needed even when every child was skipped: the matrices and bounds of this tick are made here.
  skeleton.finish_modifiers();
}

void interpolate_modifier_poses(SceneTree& tree) {
  const std::vector<Node3D*>& modifiers = tree.skeleton_modifiers();
  if (!tree.physics_interpolation() || tree.editor_view() || modifiers.empty()) return;
  // A fraction of 0.25 shows the pose a quarter of the way from the previous tick to the current
  // one.
  const double fraction = static_cast<double>(tree.physics_clock().interpolation_fraction());
  std::vector<uint64_t>& queue = tree.skinned_interpolation_list();
  for (Node3D* m : modifiers) {
    MeshInstance3D* mesh = skinned_mesh_of(*m);
    // A skeleton already blended this frame (by its player or an earlier modifier) says false.
    if (mesh && mesh->skeleton()->interpolate_pose(fraction)) queue.push_back(mesh->node_id());
  }
}

}  // namespace game
