#pragma once
// The monotonic nanosecond clock and the sleep the renderer and the frame
// loop use. Tests hand in their own so that seconds of failures or frames
// pass without waiting.
#include <cstdint>
#include <functional>

namespace game {

struct GpuClock {
  std::function<uint64_t()> now_ns;
  std::function<void(uint64_t ns)> sleep_ns;
};

// steady_clock nanoseconds and a sleep to an absolute deadline.
GpuClock system_gpu_clock();
uint64_t monotonic_now_ns();
void precise_sleep_ns(uint64_t ns);

}  // namespace game
