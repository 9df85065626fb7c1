/*
 * Gives pose modifiers their life in the scene and the tools they turn bones with. Entering the
 * tree puts a modifier on the tree's list and counts it on the parent's skeleton; ready then lets
 * the subclass turn bone names into indices, with failures logged as JSON lines. In each tick the
 * context carries the pose: a rotation set through it marks the bone as touched, and
 * update_global_poses uses those marks to bring the globals back in line. The quaternion helpers
 * at namespace level serve rotate_bone_toward, which works from the globals as they stand.
 */
#include "scene3d/skeleton/skeleton_modifier_3d.h"

#include <algorithm>
#include <cmath>

#include "core/json_line.h"
#include "platform/log.h"
#include "scene/scene_tree.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/node_path.h"
#include "scene3d/skeleton/skeleton_instance_3d.h"

namespace game {

namespace {

constexpr size_t kListedBones = 32;

// Tests each component on its own, not the length: (9e-6, 9e-6, 9e-6) counts as zero though it is
// about 1.56e-5 long.
bool near_zero(const Vec3d& v) { return std::abs(v.x) < 1e-5 && std::abs(v.y) < 1e-5 && std::abs(v.z) < 1e-5; }

}  // namespace

// An index out of range, such as the -1 of an unresolved bone, is ignored. The globals stay as
// they were until update_global_poses runs; the touched mark is what makes that refresh, and the
// influence blend of the pass, take the bone in.
void SkeletonModifierContext::set_bone_rotation(int32_t bone, const Quat& rotation) {
  if (bone < 0 || static_cast<size_t>(bone) >= working_pose.size()) return;
  working_pose[static_cast<size_t>(bone)].rotation = rotation;
  if (static_cast<size_t>(bone) < touched.size()) touched[static_cast<size_t>(bone)] = 1;
}

// The touched marks are not cleared here, so a second call in the same modifier recomputes the
// same bones, which gives the right result also when the pose changed in between.
void SkeletonModifierContext::update_global_poses() {
  if (stale) {
    refresh_touched_globals(skin, working_pose, global_poses, touched, *stale);
  } else {
    skin.compute_global_poses(working_pose, global_poses);
  }
}

void refresh_touched_globals(const SkinData3D& skin, const std::vector<BonePose3D>& pose,
                             std::vector<Transform3D>& globals, const std::vector<uint8_t>& touched,
                             std::vector<uint8_t>& stale) {
  const size_t n = skin.bones.size();
  // Globals of another size hold nothing that could be kept, so the full computation replaces the
  // partial one.
  if (globals.size() != n) {
    skin.compute_global_poses(pose, globals);
    return;
  }
  stale.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const int32_t parent = skin.bones[i].parent;
    // Parents come first (a later "parent" counts as none, as the full pass takes it).
    const bool has_parent = parent >= 0 && static_cast<size_t>(parent) < i;
    // One forward sweep is enough because a parent's mark is settled before its children are
    // reached. In a chain 0-1-2 with only bone 1 touched the marks become 0, 1, 1: bone 0 keeps
    // its global, bone 2 is rebuilt on the new global of bone 1.
    stale[i] = (i < touched.size() && touched[i]) || (has_parent && stale[static_cast<size_t>(parent)]);
    if (!stale[i]) continue;
    // A pose shorter than the skeleton leaves the remaining bones at rest.
    const Transform3D local = bone_pose_to_transform(i < pose.size() ? pose[i] : skin.bones[i].rest);
    globals[i] = has_parent ? globals[static_cast<size_t>(parent)] * local : local;
  }
}

// Both directions are taken into the bone's own frame, where the turn is multiplied on the right
// of the local rotation; the parent's part of the global rotation then needs no handling. It reads
// global_poses, so after a change to this bone or one above it update_global_poses must run first,
// or the directions are converted with an old rotation.
void SkeletonModifierContext::rotate_bone_toward(int32_t bone, const Vec3d& from, const Vec3d& to) {
  if (!has_bone(bone)) return;
  const Quat g = basis_rotation(global_poses[static_cast<size_t>(bone)].basis);
  const Quat gc = g.conjugate();
  const Vec3d a = gc.xform(from).normalized();
  const Vec3d b = gc.xform(to).normalized();
  // A zero direction defines no arc; the bone keeps its rotation and is not marked.
  if (near_zero(a) || near_zero(b)) return;
  // The shortest arc already turns about an axis perpendicular to `a`, so this only takes out
  // twist left by rounding.
  const Quat swing = remove_twist(rotation_between(a, b), a);
  const Quat local = working_pose[static_cast<size_t>(bone)].rotation;
  set_bone_rotation(bone, (local * swing).normalized());
}

Quat basis_rotation(const Basis& basis) { return Quat::from_basis(basis).normalized(); }

Quat rotation_between(const Vec3d& from, const Vec3d& to) {
  const Vec3d a = from.normalized();
  const Vec3d b = to.normalized();
  const float d = static_cast<float>(a.x) * static_cast<float>(b.x) + static_cast<float>(a.y) * static_cast<float>(b.y) +
                  static_cast<float>(a.z) * static_cast<float>(b.z);
  // Half-angle form without trigonometry. For directions 90 degrees apart d = 0 and s = 1.4142, so
  // the vector part has length 0.7071 and w is 0.7071. Near d = -1 the divisor s goes to zero,
  // which is why nearly parallel directions are handled below.
  if (std::abs(d) <= 0.99999976f) {
    const float s = std::sqrt(2.0f * (1.0f + d));
    const Vec3d c = a.cross(b) / static_cast<double>(s);
    return Quat{c.x, c.y, c.z, static_cast<double>(s * 0.5f)};
  }
  if (d >= 0.0f) return Quat::identity();
  // Opposite directions have no cross product to turn about, so a perpendicular axis is made from
  // X when x is the smallest component of `a`, else from Y. For a = (1, 0, 0) that is Y, and the
  // result is a half turn about Z.
  const bool use_x = std::abs(a.y) >= std::abs(a.x) && std::abs(a.x) <= std::abs(a.z);
  const Vec3d r = use_x ? Vec3d{1.0, 0.0, 0.0} : Vec3d{0.0, 1.0, 0.0};
  const Vec3d axis = a.cross(r).normalized();
  return Quat{axis.x, axis.y, axis.z, 0.0};
}

// Splits q into swing * twist: the vector part projected on the axis, together with w, is the
// twist, and multiplying by its conjugate leaves the swing. A pure turn about the axis therefore
// comes back as identity.
Quat remove_twist(const Quat& q_in, const Vec3d& axis) {
  if (near_zero(axis)) return q_in;
  Quat q = q_in;
  if (std::abs(q.dot(q) - 1.0) > 1e-5) q = q.normalized();
  const Vec3d n = axis.normalized();
  const double p = static_cast<double>(static_cast<float>(n.dot(Vec3d{q.x, q.y, q.z})));
  Quat twist{n.x * p, n.y * p, n.z * p, q.w};
  const double len2 = twist.dot(twist);
  if (std::abs(len2 - 1.0) > 1e-5) {
    // A half turn about a perpendicular axis has w = 0 and no part along `axis`. Its twist has no
    // length to normalise, and q is all swing already.
    if (len2 < 1e-10) return q;
    twist = twist.normalized();
  }
  return (q * twist.conjugate()).normalized();
}

std::string format_bone_list(const SkinData3D& skin) {
  std::string out;
  size_t listed = 0;
  for (const SkinBone3D& b : skin.bones) {
    if (b.name.empty()) continue;
    if (listed == kListedBones) {
      out += ", ...";
      break;
    }
    if (listed++ > 0) out += ", ";
    out += b.name;
  }
  return out;
}

SkeletonModifier3D::SkeletonModifier3D(std::string name) : Node3D(std::move(name)) {}

// Covers a modifier destroyed while still registered, which would leave a dangling pointer in the
// tree's list.
SkeletonModifier3D::~SkeletonModifier3D() {
  if (registered_) std::erase(registered_->skeleton_modifiers(), static_cast<Node3D*>(this));
}

// Switching off does not unregister the modifier or lower the skeleton's count; the pass skips it
// by its flag. Setting the same value again does not call reset_state.
void SkeletonModifier3D::set_active(bool active) {
  if (active == active_) return;
  active_ = active;
  if (!active) applied_ = false;
  reset_state(active);
}

MeshInstance3D* SkeletonModifier3D::skinned_parent() const {
  auto* mesh = dynamic_cast<MeshInstance3D*>(parent());
  return mesh && mesh->skeleton() && mesh->skeleton()->skin ? mesh : nullptr;
}

void SkeletonModifier3D::enter_tree_3d() {
  SceneTree* t = tree();
  if (!t) return;
  t->skeleton_modifiers().push_back(this);
  // The tree is remembered so that leaving and destruction erase from the list this node was put
  // on. A modifier without a skinned parent is listed too, but counted by no skeleton, and the
  // pass passes over it.
  registered_ = t;
  if (MeshInstance3D* mesh = skinned_parent()) {
    skeleton_ = mesh->skeleton();
    skeleton_->add_modifier();
  }
}

// Clearing registered_ keeps the destructor from erasing again.
void SkeletonModifier3D::exit_tree_3d() {
  if (registered_) std::erase(registered_->skeleton_modifiers(), static_cast<Node3D*>(this));
  registered_ = nullptr;
  // A mesh that changed its model since has a new skeleton that never counted this modifier.
  auto* mesh = dynamic_cast<MeshInstance3D*>(parent());
  if (skeleton_ && mesh && mesh->skeleton() == skeleton_) skeleton_->remove_modifier();
  skeleton_ = nullptr;
}

void SkeletonModifier3D::ready() {
  applied_ = false;
  if (MeshInstance3D* mesh = skinned_parent()) {
    resolve_bones(*mesh->skeleton()->skin);
    return;
  }
  const std::string what =
      parent() ? "'" + parent()->name() + "' (not a MeshInstance3D drawing a glTF skeleton)" : std::string("missing");
  report(std::string(modifier_kind()) + ".parent.not_skinned", "type",
         std::string("this ") + class_name() + " changes the pose of its PARENT's skeleton, and the parent is " + what,
         "put the modifier directly under the character's skinned MeshInstance3D (next to its AnimationPlayer3D); "
         "the modifiers run in child order");
}

int32_t SkeletonModifier3D::resolve_bone(const SkinData3D& skin, const std::string& name, const std::string& key) {
  const int32_t index = skin.find_bone(name);
  if (index >= 0) return index;
  std::string skeleton = "the glTF";
  if (MeshInstance3D* mesh = skinned_parent(); mesh && mesh->mesh() && !mesh->mesh()->name.empty())
    skeleton = mesh->mesh()->name;
  const std::string kind = modifier_kind();
  // find_bone tells an ambiguous name (-2) from an unknown one. Both end as -1 for the caller, a
  // value has_bone rejects.
  if (index == -2) {
    report(kind + ".bone.ambiguous", key, "'" + name + "' names more than one node of " + skeleton,
           "rename the nodes in the file so the bone's name is unique");
  } else {
    report(kind + ".bone.unknown", key,
           "'" + name + "' is not a bone of " + skeleton + " (bones: " + format_bone_list(skin) + ")",
           "use a node name of the glTF file (inspect-scene lists them under the mesh's `skin`)");
  }
  return -1;
}

// Hands out an id instead of a pointer, to be looked up through find_node_3d at each use. An empty
// path is a valid "no node" and is not reported.
uint64_t SkeletonModifier3D::resolve_node(const std::string& path, const std::string& key) {
  if (path.empty()) return 0;
  Node* found = get_node(path);
  if (auto* n3 = dynamic_cast<Node3D*>(found)) return n3->node_id();
  std::string detail = "'" + path + "' does not name a Node3D from the " + class_name();
  if (found) detail += " (it names '" + found->name() + "', not a Node3D)";
  report(std::string(modifier_kind()) + ".node.not_found", key, detail,
         "a node path relative to the modifier (\"../../FootTargetL\" for a node next to the character's mesh), or "
         "set it from Luau (`modifier." +
             key + " = node`)");
  return 0;
}

Node3D* SkeletonModifier3D::find_node_3d(uint64_t id) const {
  if (!tree() || id == 0) return nullptr;
  return dynamic_cast<Node3D*>(tree()->find_node(id));
}

void SkeletonModifier3D::report(const std::string& code, const std::string& key, const std::string& detail,
                                const std::string& fix) const {
  log_node_diag(*this, code, key, detail, fix);
}

void log_node_diag(const Node& node, const std::string& code, const std::string& key, const std::string& detail,
                   const std::string& fix) {
  const std::string line = JsonLine()
                               .str("code", code)
                               .str("detail", detail)
                               .str("fix", fix)
                               .str("key", key)
                               .str("node", node_path_from_root(node))
                               .build();
  // The line goes in as an argument, so a percent sign in a node or bone name is not read as a
  // format.
  platform::log_error("%s", line.c_str());
}

}  // namespace game
