#pragma once
// The stateless randomness of scatter rules: every draw is a hash of (seed,
// rule index, two sample coordinates, channel), so an expansion gives the
// same instances on any thread, in any order and in any run. The hash is
// built in three stages so that a caller drawing many channels of one
// sample hashes the sample once.
#include <cstdint>

namespace game {

namespace scatter_hash_detail {
inline constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;
inline constexpr uint64_t kMul1 = 0xBF58476D1CE4E5B9ull;
inline constexpr uint64_t kMul2 = 0x94D049BB133111EBull;
// The SplitMix64 finaliser.
constexpr uint64_t mix(uint64_t z) {
  z = (z ^ (z >> 30)) * kMul1;
  z = (z ^ (z >> 27)) * kMul2;
  return z ^ (z >> 31);
}
}  // namespace scatter_hash_detail

// The hash of one rule's stream.
constexpr uint64_t scatter_rule_hash(uint32_t seed, uint32_t rule_index) {
  using namespace scatter_hash_detail;
  return mix(((static_cast<uint64_t>(seed) << 32) | rule_index) + kGolden);
}

// The hash of one sample (a, b) of a rule's stream; `draw` gives its channels.
struct ScatterSampleHash {
  uint64_t h = 0;
  // A float in [0, 1) from the top 24 bits.
  constexpr float draw(uint32_t channel) const {
    using namespace scatter_hash_detail;
    uint64_t z = ((static_cast<uint64_t>(channel) << 17) ^ h) + kGolden;
    z = (z ^ (z >> 30)) * kMul1;
    z = (z ^ (z >> 27)) * kMul2;
    return static_cast<float>(z >> 40) * (1.0f / 16777216.0f);
  }
};

constexpr ScatterSampleHash scatter_sample_hash(uint64_t rule_hash, uint64_t a, uint64_t b) {
  using namespace scatter_hash_detail;
  const uint64_t h = mix((rule_hash ^ a) + kGolden);
  return {mix(((b * kGolden) ^ h) + kGolden)};
}

// One draw in [0, 1).
constexpr float scatter_random(uint32_t seed, uint32_t rule_index, uint64_t a, uint64_t b, uint32_t channel) {
  return scatter_sample_hash(scatter_rule_hash(seed, rule_index), a, b).draw(channel);
}

}  // namespace game
