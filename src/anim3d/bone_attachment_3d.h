#pragma once
// Makes everything below it follow one bone of its parent skinned mesh: a
// weapon in a hand, a hitbox on a forearm. Each fixed tick, after the
// players and the skeleton modifiers posed the skeleton, it takes the
// bone's pose as its local transform and moves the physics objects below.
#include <cstdint>
#include <string>

#include "scene/nodes3d/node3d.h"

namespace game {

struct SkinData3D;

class BoneAttachment3D : public Node3D {
 public:
  explicit BoneAttachment3D(std::string name = {});
  ~BoneAttachment3D() override;

  void ready() override;
  void enter_tree_3d() override;
  void exit_tree_3d() override;
  // One follow step; a skin other than the one looked up in finds the bone again silently.
  void follow_bone();

  std::string bone_name;
  int32_t bone_index = -1;
  const SkinData3D* bone_skin = nullptr;  // only compared, never followed

 private:
  SceneTree* registered_ = nullptr;
};

// Re-syncs the physics of every Node3D below `node` (not `node` itself), depth first.
void sync_subtree_physics(Node& node);

}  // namespace game
