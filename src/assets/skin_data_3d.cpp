// Pose mathematics of a skin: one linear pass each, writing into vectors the
// caller keeps so that nothing allocates once they have their size.
#include "assets/skin_data_3d.h"

#include <algorithm>
#include <cmath>

namespace game {

int32_t SkinData3D::find_bone(const std::string& name) const {
  if (name.empty()) return -1;
  int32_t found = -1;
  for (size_t i = 0; i < bones.size(); ++i) {
    if (bones[i].name != name) continue;
    if (found >= 0) return -2;
    found = static_cast<int32_t>(i);
  }
  return found;
}

std::vector<BonePose3D> SkinData3D::rest_pose() const {
  std::vector<BonePose3D> pose;
  rest_pose_into(pose);
  return pose;
}

void SkinData3D::rest_pose_into(std::vector<BonePose3D>& out) const {
  out.resize(bones.size());
  for (size_t i = 0; i < bones.size(); ++i) out[i] = bones[i].rest;
}

Transform3D bone_pose_to_transform(const BonePose3D& pose) {
  Transform3D t;
  t.basis = Basis::from_quat(pose.rotation).scaled_local(pose.scale);
  t.origin = pose.translation;
  return t;
}

void SkinData3D::compute_global_poses(const std::vector<BonePose3D>& pose, std::vector<Transform3D>& globals) const {
  globals.resize(bones.size());
  for (size_t i = 0; i < bones.size(); ++i) {
    const Transform3D local = bone_pose_to_transform(i < pose.size() ? pose[i] : bones[i].rest);
    const int32_t parent = bones[i].parent;
    // The import puts parents first; a parent that is not earlier is a root
    // rather than a read of a global not yet computed.
    if (parent < 0 || static_cast<size_t>(parent) >= i)
      globals[i] = local;
    else
      globals[i] = globals[static_cast<size_t>(parent)] * local;
  }
}

void write_skinning_matrix(const Transform3D& t, float out[12]) {
  for (int r = 0; r < 3; ++r) {
    out[r * 4 + 0] = static_cast<float>(t.basis.x_axis[r]);
    out[r * 4 + 1] = static_cast<float>(t.basis.y_axis[r]);
    out[r * 4 + 2] = static_cast<float>(t.basis.z_axis[r]);
    out[r * 4 + 3] = static_cast<float>(t.origin[r]);
  }
}

void SkinData3D::compute_skinning_matrices(const std::vector<Transform3D>& globals, std::vector<float>& matrices) const {
  matrices.resize(joints.size() * 12);
  for (size_t j = 0; j < joints.size(); ++j) {
    const SkinJoint3D& joint = joints[j];
    const bool known = joint.bone >= 0 && static_cast<size_t>(joint.bone) < globals.size();
    const Transform3D m = known ? globals[static_cast<size_t>(joint.bone)] * joint.inverse_bind : joint.inverse_bind;
    write_skinning_matrix(m, matrices.data() + j * 12);
  }
}

bool SkinData3D::compute_skinned_bounds(const std::vector<float>& matrices, AABB& out) const {
  // The box around a joint box's eight carried corners is its carried centre
  // plus and minus the half size through the matrix's absolute values: the
  // same box without visiting the corners.
  bool seen = false;
  Vec3d lo, hi;
  for (size_t j = 0; j < joints.size() && (j + 1) * 12 <= matrices.size(); ++j) {
    const SkinJoint3D& joint = joints[j];
    if (!joint.has_bounds) continue;
    const float* m = matrices.data() + j * 12;
    const Vec3d h = joint.bounds.size * 0.5;
    const Vec3d c = joint.bounds.position + h;
    Vec3d center, extent;
    for (int r = 0; r < 3; ++r) {
      const double a = m[r * 4], b = m[r * 4 + 1], d = m[r * 4 + 2];
      center[r] = a * c.x + b * c.y + d * c.z + m[r * 4 + 3];
      extent[r] = std::fabs(a) * h.x + std::fabs(b) * h.y + std::fabs(d) * h.z;
    }
    const Vec3d box_lo = center - extent, box_hi = center + extent;
    if (!seen) {
      lo = box_lo;
      hi = box_hi;
      seen = true;
      continue;
    }
    lo = {std::min(lo.x, box_lo.x), std::min(lo.y, box_lo.y), std::min(lo.z, box_lo.z)};
    hi = {std::max(hi.x, box_hi.x), std::max(hi.y, box_hi.y), std::max(hi.z, box_hi.z)};
  }
  if (!seen) return false;
  out.position = lo;
  out.size = hi - lo;
  return true;
}

}  // namespace game
