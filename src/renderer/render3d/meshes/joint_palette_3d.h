#pragma once
// What a skinned draw hands the renderer besides its mesh: the skinning
// matrices of the current pose and the mesh's animated local bounds.
#include <cstdint>

namespace game {

struct JointPalette3D {
  const float* matrices = nullptr;  // 12 floats a joint (a 3 x 4 matrix, row by row)
  int32_t joint_count = 0;
  double bounds[6] = {};  // minimum corner, then size
};

}  // namespace game
