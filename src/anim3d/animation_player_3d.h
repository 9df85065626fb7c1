#pragma once
// The node that plays skeletal animation on one skinned MeshInstance3D, its
// target (by default its parent). At ready it claims the target's skeleton,
// builds the clip set it plays from, applies the declared clip settings,
// bone masks and root motion, and starts its autoplay clip; the fixed-tick
// animation pass then advances and samples its mixer. Problems found at
// ready are printed as one JSON line each and never remove the node.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "anim3d/animation_mixer_3d.h"
#include "anim3d/clip_set_3d.h"
#include "core/math/basis.h"
#include "scene/nodes3d/node3d.h"

namespace game {

class MeshInstance3D;
struct AnimLibrary3D;

// One "clips" entry of the scene: the clip id as written and its settings.
struct ClipDecl3D {
  std::string id;
  ClipSettings3D settings;
};

class AnimationPlayer3D : public Node3D {
 public:
  explicit AnimationPlayer3D(std::string name = {});
  ~AnimationPlayer3D() override;

  void ready() override { resolve(); }
  void enter_tree_3d() override;
  void exit_tree_3d() override;

  // The ready-time resolution; every earlier claim and clip state is dropped first.
  void resolve();
  // Resolves the declared blend spaces against the clips and hands the
  // usable ones to the mixer; each problem is one line.
  void resolve_blend_spaces();
  // The global clip index of "<asset>.<clip>", or -1 with the reason.
  int32_t load_clip(const std::string& id, std::string& explanation) const;
  // "<asset>.<clip>" of a global clip index; empty when no source holds it.
  std::string clip_id(int32_t index) const;
  // The resolved target while it is still a MeshInstance3D in the tree.
  MeshInstance3D* target_mesh() const;

  // Declarations, as the scene keys give them.
  std::string target = "..";
  std::string autoplay;
  std::vector<ClipDecl3D> clip_decls;
  std::vector<std::string> library_paths;
  std::vector<std::shared_ptr<const AnimLibrary3D>> libraries;
  std::vector<BoneMaskDecl3D> bone_mask_decls;
  std::string root_motion_bone;
  uint8_t root_motion_axes = kRootMotionXzYaw;
  // Clip indices stay -1 here: the mixer's copies carry the resolved ones.
  std::vector<BlendSpaceDecl> blend_space_decls;

  // Resolved at ready.
  uint64_t target_id = 0;
  std::shared_ptr<const SkinData3D> skin;
  std::shared_ptr<const ClipSet3D> clip_set;
  std::string target_asset_id;
  std::string target_asset_path;
  AnimationMixer3D mixer;

  // The last tick.
  std::vector<AnimationEvent3D> events;
  bool posed = false;
  RootMotionDelta3D root_motion;
  Basis root_motion_basis;

 private:
  SceneTree* registered_ = nullptr;
};

std::string join_source_asset_ids(const ClipSet3D& set);
std::string list_source_clip_ids(const ClipSet3D& set, const ClipSetLibrary& source);
std::string list_clip_ids(const ClipSet3D& set);

// "/" then the names from below the root down to the node; "/" for a node
// without a parent.
std::string anim_node_path(const Node& node);
// One diagnostic line {"code","detail","fix","key","node"} at error level.
void log_anim_diag(const Node& node, const std::string& code, const std::string& key, const std::string& detail,
                   const std::string& fix);
// The same line with key "blend_spaces".
void log_blend_space_diag(const Node& player, const std::string& code, const std::string& detail,
                          const std::string& fix);

}  // namespace game
