#pragma once
// A cheaper effect's picture against the full one over the pixels the
// effect changes: three read-backs of one scene (the effect off, full,
// reduced; 4 bytes a pixel, colour in the first three in either order).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace game::testkit3d {

struct EffectFigures {
  int region = 0;              // pixels where the full effect moves a channel by more than the threshold
  double full_effect = 0;      // mean over the region of the largest |full - off| of a pixel's channels
  double kept = 0;             // the share of the full effect the reduced one keeps (1 = all of it)
  double mean_difference = 0;  // mean over the region of the largest |reduced - full|
  int max_difference = 0;      // and its largest value
};

// The pixels looked at: every pixel, or a block of a frame `width` wide
// (inclusive bounds).
struct FigureBlock {
  uint32_t width = 0;
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  bool holds(size_t pixel) const {
    if (width == 0) return true;
    const int x = static_cast<int>(pixel % width), y = static_cast<int>(pixel / width);
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
  }
};

inline EffectFigures effect_figures(const std::vector<uint8_t>& off, const std::vector<uint8_t>& full,
                                    const std::vector<uint8_t>& reduced, int threshold,
                                    const FigureBlock& block = {}) {
  EffectFigures f;
  if (off.size() != full.size() || reduced.size() != full.size()) return f;
  double along = 0, full_square = 0, effect = 0, difference = 0;
  for (size_t p = 0; p + 3 < full.size(); p += 4) {
    if (!block.holds(p / 4)) continue;
    int largest = 0, apart = 0;
    double dot = 0, square = 0;
    for (size_t c = p; c < p + 3; ++c) {
      const int e = int(full[c]) - int(off[c]), r = int(reduced[c]) - int(off[c]);
      largest = std::max(largest, std::abs(e));
      apart = std::max(apart, std::abs(int(reduced[c]) - int(full[c])));
      dot += double(e) * r;
      square += double(e) * e;
    }
    if (largest <= threshold) continue;
    ++f.region;
    effect += largest;
    difference += apart;
    along += dot;
    full_square += square;
    f.max_difference = std::max(f.max_difference, apart);
  }
  if (f.region == 0) return f;
  f.full_effect = effect / f.region;
  f.mean_difference = difference / f.region;
  f.kept = full_square > 0 ? along / full_square : 0;
  return f;
}

inline void print_effect_figures(const char* what, const EffectFigures& f) {
  std::printf("%s: %d pixels show the effect (mean %.1f levels); reduced keeps %.2f of it, differs from full by "
              "%.1f levels on average, %d at most\n",
              what, f.region, f.full_effect, f.kept, f.mean_difference, f.max_difference);
}

}  // namespace game::testkit3d
