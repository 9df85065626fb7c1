/*
 * Rounds the accumulated ticks to the nearest whole step; the remainder, between -0.5 and 0.5,
 * also sets the interpolation fraction.
 */
#include "physics/physics_clock.h"

#include <algorithm>
#include <cmath>

namespace game {

void PhysicsClock::configure(const PhysicsConfig& config) {
  ticks_per_second_ = std::clamp<int32_t>(config.ticks_per_second, 1, 1000);
  max_steps_per_frame_ = std::clamp<int32_t>(config.max_steps_per_frame, 1, 100);
}

int PhysicsClock::steps_for_frame(double dt) {
  if (!(dt > 0.0)) return 0;
  accumulator_ += static_cast<double>(ticks_per_second_) * dt;
  const double n = std::floor(accumulator_ + 0.5);
  if (n <= 0.0) return 0;
  // Takes off all of n before the cap applies: with n = 12 and a cap of 8, four ticks vanish.
  accumulator_ -= n;
  return static_cast<int>(std::min(static_cast<double>(max_steps_per_frame_), n));
}

float PhysicsClock::interpolation_fraction() const {
  return static_cast<float>(std::clamp(accumulator_ + 0.5, 0.0, 1.0));
}

}  // namespace game
