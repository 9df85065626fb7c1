#pragma once
// Bounds the clip tracks and the blend spaces of a mixer share in a tick.
#include <algorithm>
#include <cstdint>

namespace game {

// At most this many wraps of one track or space produce events in a tick;
// the rest of a huge step is only counted.
inline constexpr int32_t kMaxEventWraps = 64;
inline constexpr double kMaxLoopCount = 1000000.0;

// A wrapped-cycle count as the track's i32, saturated.
inline int32_t clamp_loops(double n) { return static_cast<int32_t>(std::clamp(n, -kMaxLoopCount, kMaxLoopCount)); }

}  // namespace game
