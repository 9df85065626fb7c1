// Frame pacing arithmetic: periods, the step cap and the deadline rules.
#include "app/window/window_host_pacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace game {
namespace {

TEST(FramePacing, PeriodsAndStepCaps) {
  struct Case {
    int32_t max_fps;
    uint64_t period;
    float cap;
  };
  const Case cases[] = {
      {0, 0, 0.1f},   {-5, 0, 0.1f}, {30, 33'333'333, 0.1f}, {10, 100'000'000, 0.2f},
      {60, 16'666'666, 0.1f}, {144, 6'944'444, 0.1f}, {1, 1'000'000'000, 2.0f}, {1000, 1'000'000, 0.1f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frame_period_ns(c.max_fps), c.period) << c.max_fps;
    EXPECT_FLOAT_EQ(frame_step_limit(100.0f, c.period), c.cap) << c.max_fps;
    EXPECT_FLOAT_EQ(frame_step_limit(0.004f, c.period), 0.004f);
  }
}

TEST(FramePacing, DeadlineAdvancesSleepsAndClamps) {
  uint64_t now = 1'000'000'000;
  std::vector<uint64_t> sleeps;
  const GpuClock clock{[&] { return now; }, [&](uint64_t ns) {
                         sleeps.push_back(ns);
                         now += ns;
                       }};
  const uint64_t p = 10'000'000;
  // A short frame sleeps to the absolute deadline.
  uint64_t deadline = now;
  now += 3'000'000;
  pace_to_deadline(p, now, deadline, clock);
  EXPECT_EQ(sleeps, (std::vector<uint64_t>{7'000'000}));
  EXPECT_EQ(deadline, 1'010'000'000u);
  // A frame that overran: no sleep; the deadline is pulled up to one period
  // behind now.
  now += 50'000'000;
  pace_to_deadline(p, now, deadline, clock);
  EXPECT_EQ(sleeps.size(), 1u);
  EXPECT_EQ(deadline, now - p);
  // Near the start of the clock the lower bound is 0.
  now = 5;
  deadline = 0;
  pace_to_deadline(p, 1'000'000'000, deadline, clock);
  EXPECT_EQ(deadline, 0u + p);
  // No cap: nothing happens.
  const size_t n = sleeps.size();
  deadline = 42;
  pace_to_deadline(0, now, deadline, clock);
  EXPECT_EQ(deadline, 42u);
  EXPECT_EQ(sleeps.size(), n);
}

}  // namespace
}  // namespace game
