/*
 * Checks how frame times become whole physics ticks, with the remainder carried from call to call
 * in the accumulator, and how settings are clamped and odd frame times ignored.
 */
#include "physics/physics_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace game {
namespace {

TEST(PhysicsClock, ConfigureClampsAndKeepsAccumulator) {
  struct Case {
    int32_t tps, cap, want_tps, want_cap;
  };
  for (const Case& c : {Case{0, 0, 1, 1}, Case{5000, 500, 1000, 100}, Case{120, 4, 120, 4}}) {
    PhysicsClock clock;
    clock.steps_for_frame(1.0 / 240.0);  // leaves 0.25 ticks
    const double acc = clock.accumulator();
    clock.configure({c.tps, c.cap, false});
    EXPECT_EQ(clock.ticks_per_second(), c.want_tps);
    EXPECT_EQ(clock.max_steps_per_frame(), c.want_cap);
    EXPECT_EQ(clock.accumulator(), acc);
  }
}

TEST(PhysicsClock, TicksAndWeightsAtSixtyTicks) {
  PhysicsClock clock;
  EXPECT_EQ(clock.steps_for_frame(1.0 / 60.0), 1);
  EXPECT_NEAR(clock.interpolation_fraction(), 0.5f, 1e-6);

  PhysicsClock half;
  // Half a tick due rounds up to a whole one and brings the fraction to 0; the next half frame
  // then runs none and ends at 0.5.
  EXPECT_EQ(half.steps_for_frame(1.0 / 120.0), 1);
  EXPECT_NEAR(half.interpolation_fraction(), 0.0f, 1e-6);
  EXPECT_EQ(half.steps_for_frame(1.0 / 120.0), 0);
  EXPECT_NEAR(half.interpolation_fraction(), 0.5f, 1e-6);

  PhysicsClock slow;
  EXPECT_EQ(slow.steps_for_frame(0.25), 8);  // 15 ticks due, 7 dropped
  EXPECT_NEAR(slow.accumulator(), 0.0, 1e-9);
}

TEST(PhysicsClock, NonPositiveFrameGivesNoTickAndKeepsAccumulator) {
  PhysicsClock clock;
  clock.steps_for_frame(1.0 / 240.0);
  const double acc = clock.accumulator();
  // NaN fails every ordered comparison, so a plain dt <= 0 check would let it into the accumulator
  // for good.
  for (double dt : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(clock.steps_for_frame(dt), 0);
    EXPECT_EQ(clock.accumulator(), acc);
  }
}

}  // namespace
}  // namespace game
