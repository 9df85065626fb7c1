#pragma once
// Hair, cloaks and tails: chains of bones that swing as damped springs,
// pulled back toward the animated pose, pushed by gravity and a wind, held
// to a hinge where asked and kept out of (or inside) the simulator's
// collider children. One simulator under a skinned MeshInstance3D holds any
// number of chains; each chain is resolved against the mesh's skeleton at
// ready, and one that cannot be stays inert while the others swing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/math/quat.h"
#include "core/math/vec3d.h"
#include "scene3d/skeleton/skeleton_modifier_3d.h"

namespace game {

class SceneTree;

// The physical values of one joint; a chain's defaults have the same layout.
struct SpringJointParams {
  float radius = 0.02f;      // metres, against the colliders only
  float stiffness = 1.0f;    // pull toward the animated pose, x dt
  float drag = 0.4f;         // velocity x (1 - drag) every step
  float gravity = 0.0f;      // m/s along gravity_direction (a velocity)
  Vec3d gravity_direction{0.0, -1.0, 0.0};
  // 0 X, 1 Y, 2 Z (a hinge about that local axis), 3 all (free), 4 custom.
  uint8_t rotation_axis = 3;
  Vec3d rotation_axis_vector{1.0, 0.0, 0.0};
};

inline constexpr uint8_t kSpringAxisAll = 3;
inline constexpr uint8_t kSpringAxisCustom = 4;

// One per-joint override; each value applies only when set.
struct SpringJointConfig {
  std::string bone_name;  // a check against the chain's bone at that position
  std::optional<float> radius;
  std::optional<float> stiffness;
  std::optional<float> drag;
  std::optional<float> gravity;
  std::optional<Vec3d> gravity_direction;
  std::optional<uint8_t> rotation_axis;
  std::optional<Vec3d> rotation_axis_vector;
};

struct SpringJointState {
  bool active = false;  // has a tail and is simulated
  Vec3d prev_tail;      // centre space, one step earlier
  Vec3d cur_tail;       // centre space
  Quat rotation = Quat::identity();  // last turn toward the tail, kept for degenerate steps
  Vec3d axis;           // head to tail in the bone's local space, hinge component removed
  float length = 0.0f;  // head to tail, the bone's local units
};

// end_bone_direction: 0 "+X", 1 "-X", 2 "+Y", 3 "-Y", 4 "+Z", 5 "-Z", 6 "from_parent".
inline constexpr uint8_t kSpringTailFromParent = 6;
// center_from values.
inline constexpr uint8_t kSpringCenterWorld = 0;
inline constexpr uint8_t kSpringCenterNode = 1;
inline constexpr uint8_t kSpringCenterBone = 2;

struct SpringBoneSetting {
  std::string root_bone_name;
  std::string end_bone_name;
  bool extend_end_bone = false;
  uint8_t end_bone_direction = kSpringTailFromParent;
  float end_bone_length = 0.0f;
  uint8_t center_from = kSpringCenterWorld;
  std::string center_node;
  std::string center_bone_name;
  SpringJointParams defaults;
  bool individual_config = false;
  std::vector<SpringJointConfig> joints;
  bool enable_all_child_collisions = true;
  std::vector<std::string> collisions;          // allow list
  std::vector<std::string> exclude_collisions;  // deny list

  // Filled by resolution and the step.
  bool resolved = false;
  int32_t root_index = -1;
  int32_t end_index = -1;
  int32_t center_bone_index = -1;
  uint64_t center_node_id = 0;
  std::vector<int32_t> chain;  // root to end, inclusive
  std::vector<SpringJointParams> joint_params;
  std::vector<SpringJointState> joint_states;
  std::vector<uint64_t> include_ids;
  std::vector<uint64_t> exclude_ids;
  bool reset_pending = true;
};

class SpringBoneSimulator3D : public SkeletonModifier3D {
 public:
  explicit SpringBoneSimulator3D(std::string name = {});
  ~SpringBoneSimulator3D() override;

  void ready() override;
  void enter_tree_3d() override;
  void apply_modifier(SkeletonModifierContext& context) override;
  const char* class_name() const override { return "SpringBoneSimulator3D"; }
  bool resolve_bones(const SkinData3D& skin) override;
  const char* modifier_kind() const override { return "spring"; }
  void reset_state(bool active) override;

  // Every chain starts again from the current pose, with no velocity.
  void reset();

  std::vector<SpringBoneSetting> settings;
  Vec3d external_force;  // world m/s on every joint (a wind)

 private:
  bool resolve_setting(const SkinData3D& skin, size_t index, SpringBoneSetting& setting);
};

// The hinge axis of a joint in its bone's space: X, Y, Z, the custom
// vector, or zero for a free joint.
Vec3d axis_vector_of(const SpringJointParams& params);
// v without its component along `axis` (v unchanged for an axis too short
// to have a direction); the length of v is kept as single precision.
Vec3d remove_axis_component(const Vec3d& axis, const Vec3d& v);

// The bone names of a resolved chain from root to end, joined by " > ".
std::string chain_path_string(const SkinData3D& skin, const std::vector<int32_t>& chain);

// One runtime diagnostic of a spring node as a JSON line on the error log.
void log_spring_diag(const Node& node, const std::string& code, const std::string& key, const std::string& detail,
                     const std::string& fix);

// Restarts the chains of every simulator at or below `node` (its physics
// interpolation was reset: a teleport must not whip the chains).
void reset_spring_bones_for(SceneTree& tree, Node3D& node);

}  // namespace game
