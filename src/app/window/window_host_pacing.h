#pragma once
// The arithmetic of frame pacing, apart from the loop so it can be checked
// without a clock.
#include <cstdint>

#include "renderer/device/gpu_clock.h"

namespace game {

// 1e9 / max_fps nanoseconds (integer division); 0 (no cap) for 0 or less.
uint64_t frame_period_ns(int32_t max_fps);
// min(dt, max(0.1, 2 x period)) in seconds; 0.1 s with no cap.
float frame_step_limit(float dt_seconds, uint64_t period_ns);
// Advances the deadline by one period, sleeps until it when `end` is before
// it, then clamps the deadline into [now - period, now + period] so a stall
// neither bursts unpaced frames nor sleeps long.
void pace_to_deadline(uint64_t period_ns, uint64_t end_ns, uint64_t& next_deadline_ns, const GpuClock& clock);

}  // namespace game
