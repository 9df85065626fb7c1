#pragma once
// Turns each frame's scaled duration into whole fixed ticks. Ticks over the
// per-frame cap are dropped, never carried, so a slow frame does not make
// later frames catch up.
#include <cstdint>

namespace game {

struct PhysicsConfig {
  int32_t ticks_per_second = 60;
  int32_t max_steps_per_frame = 8;
  bool interpolation = false;
};

class PhysicsClock {
 public:
  // Clamps the rate to [1, 1000] and the cap to [1, 100]; keeps the accumulator.
  void configure(const PhysicsConfig& config);
  // Ticks to run for a frame of `dt` seconds of scaled game time (0 for dt <= 0 or NaN).
  int steps_for_frame(double dt);
  // Where the drawn frame lies between the last two ticks, in [0, 1].
  float interpolation_fraction() const;
  // Length of one tick in seconds, as every fixed step uses it.
  float tick_length() const { return 1.0f / static_cast<float>(ticks_per_second_); }

  int32_t ticks_per_second() const { return ticks_per_second_; }
  int32_t max_steps_per_frame() const { return max_steps_per_frame_; }
  double accumulator() const { return accumulator_; }
  // Scene loads start a fresh accumulator.
  void reset_accumulator() { accumulator_ = 0.0; }

 private:
  int32_t ticks_per_second_ = 60;
  int32_t max_steps_per_frame_ = 8;
  double accumulator_ = 0.0;  // in ticks, not seconds
};

}  // namespace game
