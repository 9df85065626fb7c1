#pragma once
// The skeleton of an imported model: bones with their rest pose, the joint
// palette its skins share, and its animation clips. One record serves every
// instance of the mesh; per-instance poses live in the skeleton runtime.
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/aabb.h"
#include "core/math/transform3d.h"

namespace game {

struct SkinBone3D {
  std::string name;  // the glTF node name, may be empty
  int32_t parent = -1;
  double translation[3] = {0.0, 0.0, 0.0};
  double rotation[4] = {0.0, 0.0, 0.0, 1.0};  // x, y, z, w
  double scale[3] = {1.0, 1.0, 1.0};
};

// A (bone, inverse bind matrix) pair of the palette.
struct SkinJoint3D {
  int32_t bone = -1;
  Transform3D inverse_bind;
  AABB bounds;  // bind space, of the vertices it moves
  uint8_t has_bounds = 0;
};

struct SkinTrack3D {
  int32_t bone = -1;
  uint8_t path = 0;           // 0 translation, 1 rotation, 2 scale
  uint8_t interpolation = 0;  // 0 linear, 1 step, 2 cubic spline
  std::vector<float> times;
  std::vector<float> values;
};

struct SkinClip3D {
  std::string name;
  std::string identifier;
  float duration = 0.0f;
  std::vector<SkinTrack3D> tracks;
};

// "Present" when it has bones; parents always come before their children.
struct SkinData3D {
  std::vector<SkinBone3D> bones;
  std::vector<SkinJoint3D> joints;
  std::vector<SkinClip3D> clips;
};

}  // namespace game
