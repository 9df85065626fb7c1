/*
 * Sizes the bloom chain from the radius in target pixels and the smaller target side, then derives
 * the threshold and blend parameters its steps use. The up-sampling parameters depend on the
 * plan's level count and last weight, so the plan comes first.
 */
#include "renderer/post/bloom_plan.h"

#include <algorithm>
#include <cmath>

namespace game {

BloomPlan bloom_level_plan(const PostSettings& s, uint32_t width, uint32_t height, float ratio) {
  BloomPlan plan;
  if (!s.bloom_enabled || !(s.bloom_intensity > 0.0f) || width < 2 || height < 2) return plan;
  const float r = std::isfinite(s.bloom_radius) ? s.bloom_radius : 0.0f;
  plan.sigma_px = std::max(0.0f, std::max(0.0f, std::isfinite(ratio) ? ratio : 0.0f) * r);
  const double e = std::max(1.0, std::log2(std::max(static_cast<double>(plan.sigma_px), 1.0)) - 1.0);
  const uint32_t needed = static_cast<uint32_t>(std::ceil(e));
  const uint32_t n = std::min(width, height);
  uint32_t count = 0;
  for (uint32_t v = n; v >= 4; v /= 2) ++count;
  const uint32_t available = std::clamp<uint32_t>(std::min(count, s.bloom_levels), 1, kBloomMaxLevels);
  if (available < needed) {
    plan.levels = available;
    plan.capped = true;
    plan.last_level_weight = 1.0f;
  } else {
    plan.levels = needed;
    // The fraction lets the smallest level fade in: sigma 12 gives e = 2.585, so 3 levels and
    // weight 0.585; sigma 16 gives e = 3, so 3 levels and weight 1.
    plan.last_level_weight = static_cast<float>(e - (needed - 1.0));
  }
  uint32_t w = width, h = height;
  for (uint32_t i = 0; i < plan.levels; ++i) {
    w = std::max<uint32_t>(1, (w + 1) / 2);
    h = std::max<uint32_t>(1, (h + 1) / 2);
    plan.level_size[i] = {w, h};
  }
  return plan;
}

BloomStepParams bloom_prefilter_params(const PostSettings& s) {
  return {s.bloom_threshold, s.bloom_threshold * std::clamp(s.bloom_soft_knee, 0.0f, 1.0f), 1.0f};
}

BloomStepParams bloom_up_params(const BloomPlan& plan, uint32_t level) {
  // A starts at the smallest level's weight for the step writing levels - 2
  // and grows by one for each larger level.
  const float a = plan.last_level_weight + static_cast<float>(plan.levels - 2 - level);
  // With 3 levels and last weight 0.585, level 1 gets a = 0.585 and level 0 gets 1.585. The level
  // must not exceed levels - 2, or the unsigned difference wraps.
  return {a / (a + 1.0f), 1.0f / (a + 1.0f), 0.0f};
}

}  // namespace game
