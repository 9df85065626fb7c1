#include "renderer/device/gpu_clock.h"

#include <chrono>
#include <thread>

namespace game {

uint64_t monotonic_now_ns() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void precise_sleep_ns(uint64_t ns) {
  if (ns == 0) return;
  // sleep_until on the monotonic clock: an interrupted sleep resumes toward
  // the same deadline instead of starting over.
  std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::nanoseconds(ns));
}

GpuClock system_gpu_clock() { return GpuClock{&monotonic_now_ns, &precise_sleep_ns}; }

}  // namespace game
