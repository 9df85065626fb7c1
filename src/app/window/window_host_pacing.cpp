/*
 * Turns a frame cap into a period, limits the time step and moves a deadline that the caller keeps
 * between frames.
 */
#include "app/window/window_host_pacing.h"

#include <algorithm>

namespace game {

uint64_t frame_period_ns(int32_t max_fps) {
  if (max_fps <= 0) return 0;
  return 1'000'000'000ull / static_cast<uint64_t>(max_fps);
}

float frame_step_limit(float dt_seconds, uint64_t period_ns) {
  // At 10 fps twice the period is 0.2 s; from 20 fps up the 0.1 s floor applies.
  const double cap = std::max(0.1, 2.0 * static_cast<double>(period_ns) / 1e9);
  return static_cast<float>(std::min(static_cast<double>(dt_seconds), cap));
}

void pace_to_deadline(uint64_t period_ns, uint64_t end_ns, uint64_t& next_deadline_ns, const GpuClock& clock) {
  if (period_ns == 0) return;
  next_deadline_ns += period_ns;
  if (end_ns < next_deadline_ns) clock.sleep_ns(next_deadline_ns - end_ns);
  const uint64_t t = clock.now_ns();
  // The subtraction is unsigned and would wrap early in the clock's life.
  const uint64_t low = t < period_ns ? 0 : t - period_ns;
  next_deadline_ns = std::clamp(next_deadline_ns, low, t + period_ns);
}

}  // namespace game
