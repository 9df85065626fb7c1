// The GPU failure counter on a fake clock: device loss needs both 30
// consecutive failures and 5000 ms since the first; the log stays readable.
#include "renderer/device/gpu_failures.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/log_capture.h"

namespace game {
namespace {

struct FakeClock {
  uint64_t now = 1'000'000'000;
  uint64_t slept = 0;
  GpuClock clock() {
    return GpuClock{[this] { return now; }, [this](uint64_t ns) {
                      slept += ns;
                      now += ns;
                    }};
  }
};

class GpuFailuresTest : public ::testing::Test {
 protected:
  void SetUp() override { counter.set_clock(fake.clock()); }
  // Reports `n` failures spread evenly so that the last one lands `span_ms`
  // after the first (the 10 ms back-off included).
  void fail_over(int n, uint64_t span_ms, const char* message = "SDL_AcquireGPUCommandBuffer") {
    const uint64_t start = fake.now;
    for (int i = 0; i < n; ++i) {
      if (n > 1) fake.now = start + span_ms * 1'000'000ull * i / (n - 1);
      counter.report(message, "detail");
    }
  }
  testkit::LogCapture log;
  FakeClock fake;
  GpuFailureCounter counter;
};

TEST_F(GpuFailuresTest, DeviceLossNeedsCountAndTime) {
  struct Case {
    int failures;
    uint64_t span_ms;
    bool lost;
  };
  const Case cases[] = {
      {29, 10'000, false},  // long enough, too few
      {30, 4'999, false},   // enough, too short
      {30, 5'000, true},
      {1000, 4'000, false},
      {31, 6'000, true},
  };
  for (const Case& c : cases) {
    GpuFailureCounter fresh;
    fresh.set_clock(fake.clock());
    const uint64_t start = fake.now;
    for (int i = 0; i < c.failures; ++i) {
      fake.now = start + c.span_ms * 1'000'000ull * i / (c.failures - 1);
      fresh.report("SDL_AcquireGPUCommandBuffer", "x");
    }
    EXPECT_EQ(fresh.device_lost(), c.lost) << c.failures << " failures over " << c.span_ms << " ms";
  }
}

TEST_F(GpuFailuresTest, TheLostLineIsWrittenOnceWithItsCounts) {
  fail_over(29, 10'000);
  EXPECT_FALSE(counter.device_lost());
  fake.now += 1'000'000;
  counter.report("SDL_AcquireGPUCommandBuffer", "x");
  ASSERT_TRUE(counter.device_lost());
  EXPECT_EQ(log.count("{\"code\":\"gpu.device_lost\",\"consecutive_failures\":30,\"elapsed_ms\":10011,"), 1);
  counter.report("SDL_AcquireGPUCommandBuffer", "x");
  counter.note_success();
  EXPECT_TRUE(counter.device_lost()) << "device loss is sticky";
  EXPECT_EQ(log.count("gpu.device_lost"), 1);
}

TEST_F(GpuFailuresTest, ASuccessRestartsCountAndTiming) {
  fail_over(20, 6'000);
  counter.note_success();
  EXPECT_EQ(counter.consecutive(), 0u);
  const uint64_t second_start = fake.now + 5;
  fake.now = second_start;
  counter.report("SDL_AcquireGPUCommandBuffer", "x");
  EXPECT_EQ(counter.consecutive(), 1u);
  EXPECT_EQ(counter.first_failure_ns(), second_start);
  // 29 more within 5 s of the second run's start: still not lost.
  for (int i = 0; i < 29; ++i) {
    fake.now = second_start + 4'900'000'000ull * (i + 1) / 29;
    counter.report("SDL_AcquireGPUCommandBuffer", "x");
  }
  EXPECT_FALSE(counter.device_lost());
  fake.now = second_start + 5'000'000'000ull;
  counter.report("SDL_AcquireGPUCommandBuffer", "x");
  EXPECT_TRUE(counter.device_lost());
}

TEST_F(GpuFailuresTest, RepeatedFailuresLogNowAndThen) {
  for (int i = 0; i < 250; ++i) counter.report("SDL_WaitAndAcquireGPUSwapchainTexture", "gone");
  EXPECT_EQ(counter.lines_logged(), 3u);
  EXPECT_EQ(log.count("[SDL] SDL_WaitAndAcquireGPUSwapchainTexture failed: gone (consecutive GPU failures: 1)"), 1);
  EXPECT_EQ(log.count("(consecutive GPU failures: 100)"), 1);
  EXPECT_EQ(log.count("(consecutive GPU failures: 200)"), 1);

  GpuFailureCounter alternating;
  alternating.set_clock(fake.clock());
  for (int i = 0; i < 10; ++i) alternating.report(i % 2 ? "SDL_AcquireGPUCommandBuffer" : "SDL_SubmitGPUCommandBuffer (end_frame)", "x");
  EXPECT_EQ(alternating.lines_logged(), 10u);
}

TEST_F(GpuFailuresTest, EveryFailureBacksOffTenMilliseconds) {
  const uint64_t before = fake.slept;
  for (int i = 0; i < 7; ++i) counter.report("SDL_AcquireGPUCommandBuffer", "x");
  EXPECT_EQ(fake.slept - before, 7 * kFailureBackoffNs);
  // The back-off itself counts toward the elapsed time: 500 failures in a
  // row span 5 s of back-off and lose the device.
  GpuFailureCounter steady;
  steady.set_clock(fake.clock());
  int n = 0;
  while (!steady.device_lost() && n < 1000) {
    steady.report("SDL_AcquireGPUCommandBuffer", "x");
    ++n;
  }
  EXPECT_EQ(n, 501);
}

}  // namespace
}  // namespace game
