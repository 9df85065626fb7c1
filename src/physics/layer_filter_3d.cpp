/*
 * Counts joints per body pair and computes combined friction, restitution and damping.
 */
#include "physics/layer_filter_3d.h"

#include <algorithm>
#include <cmath>

namespace game {

void JointPairs::add(uint32_t a, uint32_t b) { ++counts_[key(a, b)]; }

void JointPairs::remove(uint32_t a, uint32_t b) {
  const auto it = counts_.find(key(a, b));
  if (it == counts_.end()) return;
  // Two joints on one pair need two removals before `joined` turns false.
  if (--it->second <= 0) counts_.erase(it);
}

bool JointPairs::joined(uint32_t a, uint32_t b) const {
  return !counts_.empty() && counts_.count(key(a, b)) != 0;
}

float combine_friction(float a, float b) { return std::fabs(std::min(a, b)); }

float combine_restitution(float a, float b) { return std::clamp(a + b, 0.0f, 1.0f); }

double bullet_damping_factor(double rate) {
  if (!(rate > 0.0)) return 0.0;
  // A rate of 1 gives about 0.632; NaN has already returned 0.
  return 1.0 - std::exp(-rate);
}

}  // namespace game
