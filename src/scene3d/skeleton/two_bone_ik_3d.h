#pragma once
// Bends a two-bone limb (thigh and calf, upper arm and forearm) so its end
// reaches a target node, the bend toward a pole node. Only the root and
// middle bones turn; the end bone keeps its local rotation.
#include <cstdint>
#include <string>

#include "scene3d/skeleton/skeleton_modifier_3d.h"

namespace game {

class TwoBoneIK3D : public SkeletonModifier3D {
 public:
  explicit TwoBoneIK3D(std::string name = {});

  void ready() override;
  void apply_modifier(SkeletonModifierContext& context) override;
  const char* class_name() const override { return "TwoBoneIK3D"; }
  bool resolve_bones(const SkinData3D& skin) override;

  // The resolved nodes while they are Node3Ds of the tree, else null.
  Node3D* target_node() const { return find_node_3d(target_id); }
  Node3D* pole_node() const { return find_node_3d(pole_id); }
  // Takes effect on the next tick; a node without an id (or null) clears it.
  void set_target_node(const Node3D* node) { target_id = node ? node->node_id() : 0; }
  void set_pole_node(const Node3D* node) { pole_id = node ? node->node_id() : 0; }

  std::string root_bone_name;
  std::string middle_bone_name;
  std::string end_bone_name;
  std::string target_path;
  std::string pole_path;

  // Resolved at ready: all -1 unless the whole chain resolved.
  int32_t root_bone = -1;
  int32_t middle_bone = -1;
  int32_t end_bone = -1;
  uint64_t target_id = 0;
  uint64_t pole_id = 0;
};

struct TwoBoneSolution {
  bool ok = false;
  Vec3d middle;
  Vec3d end;
};

// Where the middle and end joints go for a limb rooted at `root` reaching for
// `target`, bent toward `pole`; fails when the target lies on the root.
TwoBoneSolution solve_two_bone_positions(const Vec3d& root, float upper, float lower, const Vec3d& target,
                                         const Vec3d& pole);
// The unit vector from the closest point of line a-b toward c; zero when c
// lies on the line or a and b coincide.
Vec3d pole_bend_direction(const Vec3d& a, const Vec3d& b, const Vec3d& c);

}  // namespace game
