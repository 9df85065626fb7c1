#pragma once
// The skeleton of an imported model: bones with their rest pose, the joint
// palette its skins share, and its animation clips, with the pose
// mathematics every skinned mesh runs on it. One record serves every
// instance of the mesh and never changes after the import; per-instance
// poses live in the skeleton instance (scene3d). It sits with the glTF
// import because the import computes rest globals and clip identifiers with
// the same functions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/clip_track_3d.h"
#include "core/math/aabb.h"
#include "core/math/quat.h"
#include "core/math/transform3d.h"

namespace game {

// The renderer skins through one palette of this many joints, addressed by
// the 8-bit indices of the vertex skin stream.
inline constexpr size_t kMaxSkinJoints = 128;

// One bone's local pose. Ten doubles with no padding, so poses compare byte
// for byte.
struct BonePose3D {
  Vec3d translation;             // offset from the parent bone, metres
  Quat rotation;                 // relative to the parent bone
  Vec3d scale{1.0, 1.0, 1.0};
};
static_assert(sizeof(BonePose3D) == 10 * sizeof(double), "a bone pose is ten packed doubles");

struct SkinBone3D {
  std::string name;  // the glTF node name, may be empty
  int32_t parent = -1;
  BonePose3D rest;  // the node's local transform in the file
};

// A (bone, inverse bind matrix) pair of the palette.
struct SkinJoint3D {
  int32_t bone = -1;
  Transform3D inverse_bind;
  AABB bounds;  // bind space, of the vertices it moves with a weight above 0
  bool has_bounds = false;
};

struct SkinClip3D {
  std::string name;
  std::string identifier;  // the name as scripts see it
  float duration = 0.0f;   // the largest last key time of its tracks
  std::vector<SkinTrack3D> tracks;
};

// "Present" when it has bones; parents always come before their children.
struct SkinData3D {
  std::vector<SkinBone3D> bones;
  std::vector<SkinJoint3D> joints;  // a vertex's joint indices index these
  std::vector<SkinClip3D> clips;

  // The only bone named exactly `name`: -1 for an empty name or none, -2
  // when two or more bones share it.
  int32_t find_bone(const std::string& name) const;
  std::vector<BonePose3D> rest_pose() const;
  // Fills `out` with the rest pose, keeping its capacity.
  void rest_pose_into(std::vector<BonePose3D>& out) const;
  // The model-space transform of every bone; bones past the end of `pose`
  // take their rest pose.
  void compute_global_poses(const std::vector<BonePose3D>& pose, std::vector<Transform3D>& globals) const;
  // 12 floats a joint: globals[bone] x inverse bind, row by row.
  void compute_skinning_matrices(const std::vector<Transform3D>& globals, std::vector<float>& matrices) const;
  // The box around every joint's bind-space bounds carried by its matrix;
  // false (and `out` untouched) when no joint has bounds.
  bool compute_skinned_bounds(const std::vector<float>& matrices, AABB& out) const;
};

// Rotation times a diagonal scale, then the translation.
Transform3D bone_pose_to_transform(const BonePose3D& pose);
// Row r of the 3x4 matrix is (x axis[r], y axis[r], z axis[r], origin[r]).
void write_skinning_matrix(const Transform3D& t, float out[12]);

}  // namespace game
