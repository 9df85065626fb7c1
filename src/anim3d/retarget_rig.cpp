/*
 * Turns a skin's rest pose so that its mapped bones point the way the humanoid profile's bones do,
 * then measures the hips height on the result. The fix walks the profile from its roots down and
 * recomputes the working globals after each turn, so a bone is measured with its ancestors' turns
 * already in place.
 */
#include "anim3d/retarget_rig.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>

#include "core/math/quat.h"
#include "scene3d/skeleton/humanoid_profile_3d.h"

namespace game {

namespace {

int32_t mapped_bone(const BoneMap3D& map, int32_t profile) {
  if (profile < 0 || static_cast<size_t>(profile) >= kHumanoidBoneCount) return -1;
  return map.bone_indices[static_cast<size_t>(profile)];
}

// The shortest rotation turning direction `from` onto `to` (neither zero).
Quat rotation_between(const Vec3d& from, const Vec3d& to) {
  const Vec3d a = from.normalized();
  const Vec3d b = to.normalized();
  const float c = static_cast<float>(a.dot(b));
  if (std::fabs(c) <= 0.99999976f) {
    // w is twice the cosine of the half angle, so dividing the cross product (length: sine of the
    // full angle) by it leaves the sine of the half angle. At 90 degrees w is 1.414 and both parts
    // come to 0.707. Near opposite directions w approaches 0, hence the separate case.
    const float w = std::sqrt(2.0f * (1.0f + c));
    const Vec3d axis = a.cross(b);
    return {axis.x / w, axis.y / w, axis.z / w, w / 2.0f};
  }
  if (c < 0.0f) {
    // Opposite: half a turn about any axis perpendicular to the direction.
    const bool x_largest = std::fabs(a.y) < std::fabs(a.x) || std::fabs(a.z) < std::fabs(a.x);
    // x_largest only means x exceeds at least one other component. That suffices: a is then not
    // parallel to Y, and otherwise x is the smallest and a is not parallel to X.
    const Vec3d helper = x_largest ? Vec3d{0.0, 1.0, 0.0} : Vec3d{1.0, 0.0, 0.0};
    const Vec3d axis = a.cross(helper).normalized();
    return {axis.x, axis.y, axis.z, 0.0};
  }
  return Quat::identity();
}

// The direction targets of profile bone `p`: P in the profile's reference
// pose, S in the skeleton's working globals. False when it has none.
bool direction_targets(const BoneMap3D& map, const std::vector<Transform3D>& working, int32_t p, Vec3d& P, Vec3d& S) {
  const HumanoidBone3D& bone = humanoid_profile()[static_cast<size_t>(p)];
  const std::vector<Transform3D>& reference = humanoid_profile_init();
  if (bone.tail_kind == kHumanoidTailBone) {
    const int32_t t = humanoid_bone_index(bone.tail_bone);
    const int32_t tb = mapped_bone(map, t);
    if (t < 0 || tb < 0) return false;
    P = reference[static_cast<size_t>(t)].origin;
    S = working[static_cast<size_t>(tb)].origin;
    return true;
  }
  const std::vector<int32_t>& children = profile_children(p);
  if (children.empty()) return false;
  Vec3d ps;
  Vec3d ss;
  for (int32_t c : children) {
    const int32_t cb = mapped_bone(map, c);
    // One unmapped child rejects the bone, since the two means must cover the same set of points.
    if (cb < 0) return false;
    ps += reference[static_cast<size_t>(c)].origin;
    ss += working[static_cast<size_t>(cb)].origin;
  }
  const float inv = 1.0f / static_cast<float>(children.size());
  P = ps * inv;
  S = ss * inv;
  return true;
}

void fix_silhouette(const SkinData3D& skin, const BoneMap3D& map, RetargetRig& rig) {
  std::vector<Transform3D> working = rig.global_rest;
  const std::vector<Transform3D>& reference = humanoid_profile_init();
  std::deque<int32_t> queue;
  for (size_t i = 0; i < kHumanoidBoneCount; ++i) {
    if (humanoid_parent_index(static_cast<int32_t>(i)) < 0) queue.push_back(static_cast<int32_t>(i));
  }
  while (!queue.empty()) {
    const int32_t p = queue.front();
    queue.pop_front();
    // Queued before the checks below, so the descendants of a skipped bone are still visited.
    for (int32_t c : profile_children(p)) queue.push_back(c);

    const int32_t b = mapped_bone(map, p);
    if (b < 0 || humanoid_profile()[static_cast<size_t>(p)].tail_kind == kHumanoidTailNone) continue;
    if (std::find(map.fix_silhouette_filter.begin(), map.fix_silhouette_filter.end(), p) !=
        map.fix_silhouette_filter.end()) {
      continue;
    }
    Vec3d P;
    Vec3d S;
    if (!direction_targets(map, working, p, P, S)) continue;
    const Vec3d d_ref = P - reference[static_cast<size_t>(p)].origin;
    const Vec3d d_skel = S - working[static_cast<size_t>(b)].origin;
    if (d_ref.length_squared() < 1e-12 || d_skel.length_squared() < 1e-12) continue;
    // Unsigned angle in degrees, 0 to 180; perpendicular directions give 90. An angle equal to the
    // threshold leaves the bone alone.
    const float angle =
        static_cast<float>(std::atan2(d_skel.cross(d_ref).length(), d_skel.dot(d_ref)) * 180.0 / 3.1415927f);
    if (map.fix_silhouette_threshold >= std::fabs(angle)) continue;

    const Quat q = rotation_between(d_skel, d_ref);
    const int32_t parent = skin.bones[static_cast<size_t>(b)].parent;
    const Quat r_p = parent >= 0 ? Quat::from_basis(working[static_cast<size_t>(parent)].basis) : Quat::identity();
    Quat& rotation = rig.corrected_local_rest[static_cast<size_t>(b)].rotation;
    // q is a global turn but the stored rotation is relative to the parent, so q is carried into
    // the parent's frame. The new global rotation becomes q * r_p * rotation, the old one turned
    // by q.
    rotation = (r_p.conjugate() * q * r_p * rotation).normalized();
    // Bones later in the queue read origins and parent rotations from working, so it must include
    // this turn.
    skin.compute_global_poses(rig.corrected_local_rest, working);
    rig.turned_bones.push_back(p);
  }
}

}  // namespace

// The table is built on the first call and never changes; an index out of range gets a shared
// empty list.
const std::vector<int32_t>& profile_children(int32_t index) {
  static const std::vector<std::vector<int32_t>> table = [] {
    std::vector<std::vector<int32_t>> out(kHumanoidBoneCount);
    for (size_t i = 0; i < kHumanoidBoneCount; ++i) {
      const int32_t parent = humanoid_parent_index(static_cast<int32_t>(i));
      if (parent >= 0) out[static_cast<size_t>(parent)].push_back(static_cast<int32_t>(i));
    }
    return out;
  }();
  static const std::vector<int32_t> none;
  if (index < 0 || static_cast<size_t>(index) >= table.size()) return none;
  return table[static_cast<size_t>(index)];
}

RetargetRig build_retarget_rig(const SkinData3D& skin, const BoneMap3D& map) {
  RetargetRig rig;
  rig.skin = &skin;
  rig.bone_map = &map;
  rig.corrected_local_rest = skin.rest_pose();
  skin.compute_global_poses(rig.corrected_local_rest, rig.global_rest);
  if (map.fix_silhouette_enable) fix_silhouette(skin, map, rig);
  skin.compute_global_poses(rig.corrected_local_rest, rig.corrected_global_rest);
  const int32_t hips = mapped_bone(map, humanoid_bone_index("Hips"));
  if (hips >= 0 && static_cast<size_t>(hips) < rig.corrected_global_rest.size()) {
    const float y = std::fabs(static_cast<float>(rig.corrected_global_rest[static_cast<size_t>(hips)].origin.y));
    // Unmapped hips, or hips at practically zero height, keep the default of 1, so the height
    // stays positive. Hips at y = -0.9 give 0.9.
    if (y > 1e-6f) rig.hips_height = y;
  }
  return rig;
}

}  // namespace game
