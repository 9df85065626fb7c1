/*
 * Splits each tick and each drawn frame into paired steps that share state on the tree.
 * update_animation_3d fills the players' event lists and raises animation_ticked;
 * dispatch_animation_events consumes that flag, so it has to run after the pass.
 * interpolate_skinned_poses records the meshes it moved in the tree's list, and
 * restore_skinned_poses walks and empties that list once drawing is done. Each pose write first
 * goes through driven_skeleton, which ties a player to the skeleton it claimed.
 */
#include "anim3d/animation_pass.h"

#include <chrono>
#include <vector>

#include "anim3d/animation_player_3d.h"
#include "anim3d/bone_attachment_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/skeleton/skeleton_instance_3d.h"
#include "scene3d/skeleton/skeleton_modifier_pass.h"

namespace game {

namespace {

AnimationEventHook g_event_hook = nullptr;

// The skeleton a player may drive this tick: its target's, while it holds the claim.
SkeletonInstance3D* driven_skeleton(AnimationPlayer3D& player, MeshInstance3D** mesh_out) {
  MeshInstance3D* mesh = player.target_mesh();
  if (!mesh) return nullptr;
  SkeletonInstance3D* skeleton = mesh->skeleton();
  // Comparing the claim with the player's own id keeps a second player on the same mesh from
  // overwriting the pose; AnimationPlayer3D::resolve() sets the claim.
  if (!skeleton || skeleton->driver != player.node_id()) return nullptr;
  if (mesh_out) *mesh_out = mesh;
  return skeleton;
}

}  // namespace

void set_animation_event_hook(AnimationEventHook hook) { g_event_hook = hook; }

void update_player(AnimationPlayer3D& player, float dt) {
  // Cleared ahead of the early returns, so a player that has lost its target does not report the
  // previous tick's events or motion again.
  player.events.clear();
  player.root_motion = RootMotionDelta3D{};
  if (!player.tree() || player.target_id == 0 || !player.skin) return;
  MeshInstance3D* mesh = nullptr;
  SkeletonInstance3D* skeleton = driven_skeleton(player, &mesh);
  if (!skeleton) return;
  // False for a skeleton that neither this player has posed nor a modifier has changed, and
  // whenever physics interpolation is off.
  const bool keep = player.tree()->physics_interpolation() && (player.posed || skeleton->modified);
  skeleton->begin_pose_update(keep);
  player.mixer.advance(dt, player.events);
  const bool root_motion = player.mixer.root_motion_bone() >= 0;
  if (root_motion) update_root_motion_frame(player.mixer, mesh->get_transform().basis, player.root_motion_basis);
  if (player.mixer.has_weight()) {
    player.mixer.sample_pose(skeleton->pose);
    skeleton->finish_pose_unless_modified();
    player.posed = true;
  } else if (player.posed) {
    // Runs once, on the first tick without weight: posed then turns false, and later idle ticks
    // leave the skeleton alone.
    skeleton->reset_to_rest();
    player.posed = false;
  }
  if (root_motion) player.root_motion = player.mixer.root_motion_delta();
}

void update_animation_3d(SceneTree& tree, float dt) {
  tree.animation_ticked = false;
  // Leaving here keeps animation_ticked false, so nothing is dispatched for this tick.
  if ((tree.animation_players().empty() && tree.bone_attachments().empty() && tree.skeleton_modifiers().empty()) ||
      tree.editor_view()) {
    return;
  }
  const auto t0 = std::chrono::steady_clock::now();
  // The loop walks a copy because enter_tree_3d and exit_tree_3d edit the tree's vector, which
  // would invalidate its iterators.
  const std::vector<Node3D*> players = tree.animation_players();
  for (Node3D* p : players) update_player(static_cast<AnimationPlayer3D&>(*p), dt);
  apply_skeleton_modifiers(tree, dt);
  const std::vector<Node3D*> attachments = tree.bone_attachments();
  for (Node3D* a : attachments) static_cast<BoneAttachment3D&>(*a).follow_bone();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
  // Adds to the running total: a pass of 2,500,000 ns adds 2.5.
  tree.animation_ms += static_cast<float>(static_cast<double>(ns) / 1000000.0);
  tree.animation_ticked = true;
}

void dispatch_animation_events(SceneTree& tree) {
  if (!tree.animation_ticked) return;
  // Lowered before the hook runs, so a dispatch called again from inside a hook delivers nothing
  // twice.
  tree.animation_ticked = false;
  if (!g_event_hook) return;
  // Ids are collected first and looked up again below, because a hook may remove players or change
  // the list while events are being delivered.
  std::vector<uint64_t> ids;
  for (Node3D* p : tree.animation_players()) {
    auto& player = static_cast<AnimationPlayer3D&>(*p);
    if (!player.events.empty()) ids.push_back(player.node_id());
  }
  for (uint64_t id : ids) {
    auto* player = dynamic_cast<AnimationPlayer3D*>(tree.find_node(id));
    if (!player) continue;
    // Copied so that a hook which changes this player's events does not disturb the loop.
    const std::vector<AnimationEvent3D> batch = player->events;
    for (const AnimationEvent3D& e : batch) g_event_hook(tree, id, e);
  }
}

void interpolate_skinned_poses(SceneTree& tree) {
  std::vector<uint64_t>& list = tree.skinned_interpolation_list();
  // Emptied before the early return, so a later restore finds no meshes from an earlier frame.
  list.clear();
  if (!tree.physics_interpolation() || tree.editor_view() || tree.animation_players().empty()) return;
  const double f = static_cast<double>(tree.physics_clock().interpolation_fraction());
  for (Node3D* p : tree.animation_players()) {
    auto& player = static_cast<AnimationPlayer3D&>(*p);
    MeshInstance3D* mesh = nullptr;
    SkeletonInstance3D* skeleton = driven_skeleton(player, &mesh);
    if (!skeleton || !skeleton->interpolate_pose(f)) continue;
    list.push_back(mesh->node_id());
  }
}

void restore_skinned_poses(SceneTree& tree) {
  std::vector<uint64_t>& list = tree.skinned_interpolation_list();
  for (uint64_t id : list) {
    auto* mesh = dynamic_cast<MeshInstance3D*>(tree.find_node(id));
    if (mesh && mesh->skeleton()) mesh->skeleton()->publish_pose();
  }
  list.clear();
}

void install_animation_services(SceneTree& tree) {
  SceneTreeServices& s = tree.services();
  SceneTree* t = &tree;
  // The lambdas hold the tree's address, so they must not be called after the tree is gone.
  if (!s.update_animation_3d) s.update_animation_3d = [t](float dt) { update_animation_3d(*t, dt); };
  if (!s.dispatch_animation_events) s.dispatch_animation_events = [t] { dispatch_animation_events(*t); };
  if (!s.interpolate_skinned_poses) s.interpolate_skinned_poses = [t] { interpolate_skinned_poses(*t); };
  if (!s.interpolate_modifier_poses) s.interpolate_modifier_poses = [t] { interpolate_modifier_poses(*t); };
  if (!s.flush_skinned_mesh_updates) s.flush_skinned_mesh_updates = [t] { restore_skinned_poses(*t); };
}

}  // namespace game
