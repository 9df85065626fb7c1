#pragma once
// A UI colour-filter function, shared by the style engine (which fills lists
// of them from `filter`) and the renderer's colour-filter chain.
#include <array>

namespace game {

// One colour-filter function: a 4 x 5 matrix, row-major.
struct ColorMatrix {
  std::array<float, 20> m{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
};

}  // namespace game
