#pragma once
// A UI colour-filter function, shared by the style engine (which fills lists
// of them from `filter`) and the renderer's colour-filter chain.
#include <array>

namespace game {

// One colour-filter function on channels in 0..1: a 4 x 4 matrix stored row by
// row (m[4 i + j] weighs input channel j of output channel i, in R, G, B, A
// order), then the four offsets added to the outputs R, G, B, A. The default
// is the identity with zero offsets.
struct ColorMatrix {
  std::array<float, 20> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0};
};

}  // namespace game
