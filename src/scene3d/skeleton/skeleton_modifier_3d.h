#pragma once
// The base of the nodes that change a skinned character's pose after the
// animation players of each fixed tick (two-bone IK, look-at, align-up,
// spring bones). A modifier sits directly under the skinned MeshInstance3D;
// the modifier pass hands it one context per mesh and tick, blends its
// result by its influence and skins the final pose. Problems with its bone
// names and node paths are printed once at ready, one JSON line each.
#include <cstdint>
#include <string>
#include <vector>

#include "assets/skin_data_3d.h"
#include "core/math/quat.h"
#include "core/math/transform3d.h"
#include "core/math/vec3d.h"
#include "scene/nodes3d/node3d.h"

namespace game {

class MeshInstance3D;
struct SkeletonInstance3D;

// What the pass hands every modifier of one mesh in one tick. It refers to
// the skeleton's and the pass's buffers; a modifier never keeps it.
struct SkeletonModifierContext {
  const SkinData3D& skin;
  std::vector<BonePose3D>& working_pose;                // local pose the modifiers read and write
  std::vector<Transform3D>& global_poses;               // bone to skeleton space, of the working pose
  const std::vector<Transform3D>& animated_global_poses;  // before any modifier ran this tick
  Transform3D mesh_transform;                           // skeleton space to world
  Transform3D mesh_inverse;                             // world to skeleton space
  float delta = 0.0f;                                   // the fixed tick's length, seconds
  std::vector<uint8_t>& touched;                        // bones the current modifier changed
  // Scratch of the pass: with it the globals are refreshed only below the
  // touched bones; without it, all of them.
  std::vector<uint8_t>* stale = nullptr;

  bool has_bone(int32_t bone) const {
    return bone >= 0 && static_cast<size_t>(bone) < working_pose.size() &&
           static_cast<size_t>(bone) < global_poses.size();
  }
  // The only way a modifier changes a bone: the local rotation, marked touched.
  void set_bone_rotation(int32_t bone, const Quat& rotation);
  // Globals of the working pose, for a modifier that reads its own changes.
  void update_global_poses();
  // Turns the bone so that skeleton-space direction `from` (as its current
  // global pose carries it) points along `to`, without twist about `from`.
  void rotate_bone_toward(int32_t bone, const Vec3d& from, const Vec3d& to);
};

class SkeletonModifier3D : public Node3D {
 public:
  explicit SkeletonModifier3D(std::string name = {});
  ~SkeletonModifier3D() override;

  void ready() override;
  void enter_tree_3d() override;
  void exit_tree_3d() override;

  virtual void apply_modifier(SkeletonModifierContext& context) = 0;
  virtual const char* class_name() const = 0;
  // Bone names to indices; reports what does not resolve. True when it can run.
  virtual bool resolve_bones(const SkinData3D& skin) = 0;
  // The first part of the modifier's diagnostic codes.
  virtual const char* modifier_kind() const { return "ik"; }
  // Called with the new value whenever `active` changes.
  virtual void reset_state(bool /*active*/) {}

  bool active() const { return active_; }
  void set_active(bool active);
  bool applied() const { return applied_; }

  // The parent when it is a MeshInstance3D with a skeleton instance.
  MeshInstance3D* skinned_parent() const;
  // The bone's index, or -1 after reporting it under `key`.
  int32_t resolve_bone(const SkinData3D& skin, const std::string& name, const std::string& key);
  // The id of the Node3D that `path` names from this node; 0 for an empty
  // path, or after reporting it under `key`.
  uint64_t resolve_node(const std::string& path, const std::string& key);
  // The Node3D with that id in this node's tree, or null.
  Node3D* find_node_3d(uint64_t id) const;
  void report(const std::string& code, const std::string& key, const std::string& detail,
              const std::string& fix) const;

  // Weight against the pose before the modifier; the pass clamps it to [0, 1].
  float influence = 1.0f;

 protected:
  bool applied_ = false;

 private:
  bool active_ = true;
  SceneTree* registered_ = nullptr;
  SkeletonInstance3D* skeleton_ = nullptr;  // counted by the parent's skeleton while set
};

// One runtime problem of a node as a JSON line on the error log: "code",
// "detail", "fix", "key" and "node" (its path from the scene root).
void log_node_diag(const Node& node, const std::string& code, const std::string& key, const std::string& detail,
                   const std::string& fix);

// Named bones in index order joined by ", "; after 32 names ", ..." when
// another named bone follows.
std::string format_bone_list(const SkinData3D& skin);

// Recomputes the globals of the touched bones and of everything below
// them (`stale` is scratch); the others cannot have changed.
void refresh_touched_globals(const SkinData3D& skin, const std::vector<BonePose3D>& pose,
                             std::vector<Transform3D>& globals, const std::vector<uint8_t>& touched,
                             std::vector<uint8_t>& stale);

// The normalised rotation of a basis (its scale dropped).
Quat basis_rotation(const Basis& basis);
// The shortest-arc rotation taking direction `from` onto direction `to`; a
// half turn about a perpendicular axis for opposite directions.
Quat rotation_between(const Vec3d& from, const Vec3d& to);
// The swing of `q`, its twist about `axis` removed.
Quat remove_twist(const Quat& q, const Vec3d& axis);

}  // namespace game
