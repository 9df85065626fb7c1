#pragma once
// The per-system random generator of particle effects: PCG32 on one fixed
// stream, so a system with a seed replays exactly, draw for draw.
#include <cstdint>

namespace game {

struct ParticleRng {
  static constexpr uint64_t kMultiplier = 6364136223846793005ULL;
  static constexpr uint64_t kIncrement = 1442695040888963407ULL;
  // The reference initialiser's state: a system that never seeds still draws
  // a well-mixed sequence.
  static constexpr uint64_t kInitialState = 0x853C49E6748FEA9BULL;

  uint64_t state = kInitialState;

  // The reference seeding (state 0, step, add s, step) in closed form.
  void seed(uint64_t s) { state = s * kMultiplier + kIncrement * (kMultiplier + 1); }

  uint32_t next_u32() {
    const uint64_t old = state;
    state = old * kMultiplier + kIncrement;
    const uint32_t x = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
    const uint32_t k = static_cast<uint32_t>(old >> 59);
    return (x >> k) | (x << ((32u - k) & 31u));
  }

  // A uniform number in [0, 1) from the top 24 bits (exact in a float).
  float next_float() { return static_cast<float>(next_u32() >> 8) * (1.0f / 16777216.0f); }
};

}  // namespace game
