/*
 * Turns the authored spring settings into the form the fixed step runs on: bone names become index
 * chains, overrides become one parameter set per joint, and node paths become node ids.
 * `resolve_bones` tries each setting, and `resolve_setting` raises `resolved` only after its last
 * check passes, so a chain that fails stays inert while others run. Restarts are just a flag on
 * the setting; `apply_modifier` consumes it at the next step, when the current poses are at hand.
 */
#include "scene3d/skeleton/spring_bone_simulator_3d.h"

#include <algorithm>

#include "scene/scene_tree.h"
#include "scene3d/skeleton/spring_bone_collision_3d.h"

namespace game {

SpringBoneSimulator3D::SpringBoneSimulator3D(std::string name) : SkeletonModifier3D(std::move(name)) {}

SpringBoneSimulator3D::~SpringBoneSimulator3D() = default;

void SpringBoneSimulator3D::ready() {
  // `resolve_setting` only ever raises `resolved`, so it must be lowered here for a chain that now
  // fails to stay inert. This comes before the base call because chains are resolved during ready,
  // and clearing afterwards would wipe the result.
  for (SpringBoneSetting& s : settings) {
    s.resolved = false;
    s.chain.clear();
    s.joint_states.clear();
  }
  SkeletonModifier3D::ready();
}

void SpringBoneSimulator3D::enter_tree_3d() {
  SkeletonModifier3D::enter_tree_3d();
  reset();
}

void SpringBoneSimulator3D::reset_state(bool active) {
  if (active) reset();
}

void SpringBoneSimulator3D::reset() {
  // Only marks the chains. The next step places each tail on the current pose with its previous
  // tail equal to it, which is what removes the velocity, then lowers the flag; several resets
  // before that step act as one.
  for (SpringBoneSetting& s : settings) s.reset_pending = true;
}

bool SpringBoneSimulator3D::resolve_bones(const SkinData3D& skin) {
  bool any = false;
  for (size_t i = 0; i < settings.size(); ++i) {
    // The call is made for each setting whatever the earlier results; folding it into `any || ...`
    // would leave the chains after the first success unresolved.
    if (resolve_setting(skin, i, settings[i])) any = true;
  }
  return any;
}

std::string chain_path_string(const SkinData3D& skin, const std::vector<int32_t>& chain) {
  std::string out;
  for (size_t k = 0; k < chain.size(); ++k) {
    if (k > 0) out += " > ";
    const int32_t b = chain[k];
    // An index outside the skin adds no name but keeps its separator, so positions in the text
    // still match positions in the chain.
    if (b >= 0 && static_cast<size_t>(b) < skin.bones.size()) out += skin.bones[static_cast<size_t>(b)].name;
  }
  return out;
}

// Checks run in the order bones, centre, joints, colliders, and the first failure returns. `chain`
// and `joint_states` are written only at the end, so a failure leaves them as they were.
bool SpringBoneSimulator3D::resolve_setting(const SkinData3D& skin, size_t index, SpringBoneSetting& s) {
  const std::string prefix = "settings[" + std::to_string(index) + "].";
  s.root_index = resolve_bone(skin, s.root_bone_name, prefix + "root_bone_name");
  s.end_index = resolve_bone(skin, s.end_bone_name, prefix + "end_bone_name");
  if (s.root_index == -1 || s.end_index == -1) return false;

  // From the end up to the root; parents come before children, so the walk ends.
  std::vector<int32_t> chain;
  bool met_root = false;
  // With parents 1 <- 2 <- 3, root 1 and end 3, this collects 3, 2, 1. Root and end being the same
  // bone gives a chain of one.
  for (int32_t b = s.end_index; b >= 0 && static_cast<size_t>(b) < skin.bones.size();
       b = skin.bones[static_cast<size_t>(b)].parent) {
    chain.push_back(b);
    if (b == s.root_index) {
      met_root = true;
      break;
    }
    if (chain.size() > skin.bones.size()) break;  // a cycle in a malformed skin
  }
  // Reached when the walk passed the top of the skeleton without meeting the root, or when the
  // cycle guard stopped it.
  if (!met_root) {
    report("spring.chain.invalid", prefix + "end_bone_name",
           "'" + s.end_bone_name + "' is not '" + s.root_bone_name +
               "' or below it in the skeleton (godot: \"End bone must be the same as or a child of the root bone\")",
           "name the chain from the body outward: root_bone_name = the first bone that swings (the cloak's top, the "
           "hair's root), end_bone_name = the last one under it");
    return false;
  }
  // Root first is required: the step turns a parent before it recomputes the child's global pose,
  // and entry k of `joints` belongs to bone k of the chain.
  std::reverse(chain.begin(), chain.end());
  // Each joint but the last takes the next bone as its tail, so a lone bone has one only when
  // extended.
  if (chain.size() == 1 && !s.extend_end_bone) {
    report("spring.chain.empty", prefix + "end_bone_name",
           "root and end are the same bone '" + s.end_bone_name +
               "' and the end is not extended: no joint would swing (godot: \"If they are the same, the tail must be "
               "extended\")",
           "set \"extend_end_bone\": true with an \"end_bone_length\" > 0, or name an end bone below the root");
    return false;
  }

  // A world centre leaves both values cleared. They are reset first so that a previous node or
  // bone centre does not linger.
  s.center_node_id = 0;
  s.center_bone_index = -1;
  if (s.center_from == kSpringCenterNode) {
    Node* found = get_node(s.center_node);
    auto* n3 = dynamic_cast<Node3D*>(found);
    if (!n3) {
      std::string detail = "'" + s.center_node + "' does not name a Node3D from the simulator";
      if (found) detail += " (it names '" + found->name() + "', not a Node3D)";
      report("spring.node.not_found", prefix + "center_node", detail,
             "a node path relative to the SpringBoneSimulator3D (\"../..\" for the body of Body/Model/Spring); its "
             "movement does not swing the chain");
      return false;
    }
    // The id is kept, not the pointer, because the node may be freed later; the step looks it up
    // again and uses the mesh transform when it is gone.
    s.center_node_id = n3->node_id();
  } else if (s.center_from == kSpringCenterBone) {
    s.center_bone_index = resolve_bone(skin, s.center_bone_name, prefix + "center_bone_name");
    if (s.center_bone_index == -1) return false;
  }

  // Defaults go in first, so an override entry needs to hold only what differs. The size must
  // equal the chain's, or the step skips the setting.
  s.joint_params.assign(chain.size(), s.defaults);
  if (s.individual_config && !s.joints.empty()) {
    if (s.joints.size() != chain.size()) {
      report("spring.joints.count", prefix + "joints",
             "joints has " + std::to_string(s.joints.size()) + " entries; the chain has " +
                 std::to_string(chain.size()) + " joints (" + chain_path_string(skin, chain) + ")",
             "write one entry per joint from root to end (an entry may be {} = the setting's values), or drop joints "
             "to use the setting's values for all");
      return false;
    }
    for (size_t k = 0; k < s.joints.size(); ++k) {
      const SpringJointConfig& e = s.joints[k];
      const std::string& bone = skin.bones[static_cast<size_t>(chain[k])].name;
      if (!e.bone_name.empty() && e.bone_name != bone) {
        report("spring.joints.bone_mismatch", prefix + "joints[" + std::to_string(k) + "].bone_name",
               "joint " + std::to_string(k) + " of the chain is '" + bone + "', not '" + e.bone_name + "' (" +
                   chain_path_string(skin, chain) + ")",
               "the entries follow the chain from root to end; fix the order or the name (bone_name in an entry is "
               "only a check)");
        return false;
      }
      SpringJointParams& p = s.joint_params[k];
      // The test is for presence, not value: an override of 0 is applied, while an unset one keeps
      // the default.
      if (e.radius) p.radius = *e.radius;
      if (e.stiffness) p.stiffness = *e.stiffness;
      if (e.drag) p.drag = *e.drag;
      if (e.gravity) p.gravity = *e.gravity;
      if (e.gravity_direction) p.gravity_direction = *e.gravity_direction;
      if (e.rotation_axis) p.rotation_axis = *e.rotation_axis;
      if (e.rotation_axis_vector) p.rotation_axis_vector = *e.rotation_axis_vector;
    }
  }

  s.include_ids.clear();
  s.exclude_ids.clear();
  // Just one list is read. With all children enabled, `collisions` is ignored and its paths are
  // not checked; otherwise the same holds for `exclude_collisions`.
  const bool deny = s.enable_all_child_collisions;
  const std::vector<std::string>& paths = deny ? s.exclude_collisions : s.collisions;
  const char* list_name = deny ? "exclude_collisions" : "collisions";
  for (size_t k = 0; k < paths.size(); ++k) {
    Node* found = get_node(paths[k]);
    auto* collider = dynamic_cast<SpringBoneCollision3D*>(found);
    // Only direct children qualify, because the step gathers its colliders from `children()` and
    // an id from deeper down would match nothing.
    if (!collider || collider->parent() != this) {
      std::string detail = "'" + paths[k] + "' does not name a SpringBoneCollision3D child of this simulator";
      if (found) detail += " (it names '" + found->name() + "')";
      report("spring.collision.not_found", prefix + list_name + "[" + std::to_string(k) + "]", detail,
             "a path from the simulator to one of its collision children (\"Back\" for a child named Back)");
      return false;
    }
    (deny ? s.exclude_ids : s.include_ids).push_back(collider->node_id());
  }

  s.chain = std::move(chain);
  // Fresh states are inactive, so the pending reset is needed as well: it is what activates the
  // joints and places their tails before the first step.
  s.joint_states.assign(s.chain.size(), SpringJointState{});
  s.reset_pending = true;
  s.resolved = true;
  return true;
}

void log_spring_diag(const Node& node, const std::string& code, const std::string& key, const std::string& detail,
                     const std::string& fix) {
  log_node_diag(node, code, key, detail, fix);
}

void reset_spring_bones_for(SceneTree& tree, Node3D& node) {
  for (Node3D* m : tree.skeleton_modifiers()) {
    auto* simulator = dynamic_cast<SpringBoneSimulator3D*>(m);
    if (!simulator) continue;
    // Climbing from the simulator finds `node` at any depth above it, and starting at the
    // simulator itself covers the case where `node` is the simulator.
    for (const Node* n = simulator; n; n = n->parent()) {
      if (n == &node) {
        simulator->reset();
        break;
      }
    }
  }
}

}  // namespace game
