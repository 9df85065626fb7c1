#pragma once
// Time sources of the save system: monotonic for elapsed times, wall clock
// (milliseconds since 1970-01-01 UTC) for the header's timestamps.
#include <chrono>
#include <cstdint>

namespace game::save {

inline int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline float elapsed_ms(int64_t start_ns) {
  return static_cast<float>(static_cast<double>(monotonic_ns() - start_ns) / 1e6);
}

inline uint64_t wall_clock_ms() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace game::save
