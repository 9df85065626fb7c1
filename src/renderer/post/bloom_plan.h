// The bloom level plan: how many half-size levels the bloom chain blurs
// through and how much the smallest one weighs, so that the spread follows
// the bloom radius continuously rather than in powers of two.
#pragma once

#include <array>
#include <cstdint>

#include "renderer/post/post_settings.h"

namespace game {

inline constexpr uint32_t kBloomMaxLevels = 8;

struct BloomPlan {
  std::array<std::array<uint32_t, 2>, kBloomMaxLevels> level_size{};  // width, height; level 0 first
  uint32_t levels = 0;                                                 // 0: no bloom this frame
  float last_level_weight = 1.0f;  // weight of the smallest level in the up-sampling chain
  float sigma_px = 0.0f;           // the bloom radius in target pixels
  bool capped = false;             // the radius needed more levels than allowed
};

// `pixel_ratio` is target pixels per logical pixel (the caller gives 1 when the
// logical width is not positive).
BloomPlan bloom_level_plan(const PostSettings& settings, uint32_t width, uint32_t height, float pixel_ratio);

// One parameter triple of a bloom step: (p0, p1, mode) of its uniform block.
struct BloomStepParams {
  float p0 = 0.0f, p1 = 0.0f, mode = 0.0f;
};
// The prefilter's threshold and knee (mode 1).
BloomStepParams bloom_prefilter_params(const PostSettings& settings);
// The up-sampling step that writes level i (levels - 2 down to 0): the level
// becomes (A * up-sampled + current) / (A + 1).
BloomStepParams bloom_up_params(const BloomPlan& plan, uint32_t level);

}  // namespace game
