// A decoded heightmap turned into metres and holes.
#include <limits>

#include "assets/image_decode.h"

namespace game {

void HeightmapImage::to_heights(float lo, float hi, bool nan_holes, std::vector<float>& heights,
                                std::vector<uint8_t>& holes) const {
  const size_t n = samples.size();
  heights.resize(n);
  holes.clear();
  const bool has_alpha = alpha.size() == n && n > 0;
  if (has_alpha) holes.assign(n, 0);
  // Sample 0 lands on `lo` and 65535 on `hi`: with lo = -100 and hi = 100, sample 32768 gives
  // about 0.0015 m. With `hi` below `lo` the scale is negative, so brighter samples come out
  // lower.
  const float scale = (hi - lo) / 65535.0f;
  for (size_t i = 0; i < n; ++i) {
    heights[i] = static_cast<float>(samples[i]) * scale + lo;
    if (has_alpha && alpha[i] == 0) {
      holes[i] = 1;
      if (nan_holes) heights[i] = std::numeric_limits<float>::quiet_NaN();
    }
  }
}

}  // namespace game
