// Waits for work that never finishes: with the hang hook on, submissions
// after the first frame never signal. Each kind of wait gives up after the
// device's fence time-out, the device counts as lost from then on (every
// later acquire, submission and wait fails at once, with its reason) and
// tearing it down does not block. Work that is only slow (the slow-device
// hook) is another matter: a CPU device that keeps finishing work is busy,
// not lost, and work that finishes after the time-out ends the loss.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "gpu_fixture.h"
#include "platform/termination_signals.h"
#include "testkit/log_capture.h"

namespace gputest {
namespace {

constexpr uint32_t kTimeoutMs = 200;

class HangTest : public GpuTest {
 protected:
  DeviceDesc desc() const override {
    DeviceDesc d = GpuTest::desc();
    d.debug_mode = false;
    d.fence_timeout_ms = kTimeoutMs;
    d.hang_after_frames = 1;
    return d;
  }
  void TearDown() override {
    // A lost device's queue never drains: no idle wait here.
    const auto start = std::chrono::steady_clock::now();
    device.reset();
    EXPECT_LT(seconds_since(start), 5.0) << "tearing a lost device down blocked";
  }
  static double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // One headless frame: a cleared swapchain image, submitted.
  void frame() {
    CommandBuffer* cb = device->acquire_command_buffer();
    ASSERT_NE(cb, nullptr) << device->error();
    Texture image{};
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(device->wait_and_acquire_swapchain_texture(cb, &image, &w, &h)) << device->error();
    ColorTargetInfo cti;
    cti.texture = image;
    cti.load_op = LoadOp::Clear;
    end_render_pass(begin_render_pass(cb, &cti, 1, nullptr));
    ASSERT_TRUE(device->submit(cb)) << device->error();
  }
  Fence fenced_copy() {
    CommandBuffer* cb = device->acquire_command_buffer();
    EXPECT_NE(cb, nullptr) << device->error();
    if (cb == nullptr) return {};
    end_copy_pass(begin_copy_pass(cb));
    return device->submit_and_acquire_fence(cb);
  }
  // After the loss: nothing waits, nothing more reaches the GPU.
  void expect_lost_for_good() {
    EXPECT_TRUE(device->lost());
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(device->wait_for_idle());
    EXPECT_EQ(device->acquire_command_buffer(), nullptr);
    EXPECT_NE(device->error().find("the GPU is lost"), std::string::npos) << device->error();
    EXPECT_LT(seconds_since(start), 0.1);
  }
};

TEST_F(HangTest, AFenceWaitGivesUpAtTheTimeOutAndTheDeviceIsLost) {
  testkit::LogCapture log;
  frame();
  const Fence fence = fenced_copy();
  ASSERT_TRUE(fence) << device->error();
  EXPECT_FALSE(device->lost());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(device->wait_for_fences(true, &fence, 1));
  const double waited = seconds_since(start);
  EXPECT_GE(waited, kTimeoutMs / 1000.0 * 0.9);
  EXPECT_LT(waited, 10.0);
  EXPECT_EQ(device->error(), "GPU lost: vkWaitForFences: submitted work did not finish within 200 ms");
  EXPECT_FALSE(device->query_fence(fence));
  device->release_fence(fence);
  expect_lost_for_good();
}

TEST_F(HangTest, AnIdleWaitGivesUpAtTheTimeOut) {
  frame();
  frame();  // the hung one
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(device->wait_for_idle());
  EXPECT_LT(seconds_since(start), 10.0);
  EXPECT_NE(device->error().find("GPU lost: vkWaitForFences"), std::string::npos) << device->error();
  expect_lost_for_good();
}

TEST_F(HangTest, TheNextFramesWaitForTheHungOnesThenFail) {
  // Two frames may be in flight: the third acquire waits for the first hung
  // one, and that wait is what times out.
  frame();
  frame();
  frame();
  CommandBuffer* cb = device->acquire_command_buffer();
  ASSERT_NE(cb, nullptr);
  Texture image{};
  uint32_t w = 0, h = 0;
  EXPECT_FALSE(device->wait_and_acquire_swapchain_texture(cb, &image, &w, &h));
  EXPECT_TRUE(device->lost());
  EXPECT_FALSE(device->submit(cb));
  expect_lost_for_good();
}

// Each submission finishes a fixed time after the one before it.
class SlowDeviceTest : public HangTest {
 protected:
  uint32_t slow_ms = 120;
  DeviceDesc desc() const override {
    DeviceDesc d = GpuTest::desc();
    d.debug_mode = false;
    d.fence_timeout_ms = kTimeoutMs;
    d.slow_submission_ms = slow_ms;
    return d;
  }
  void TearDown() override { GpuTest::TearDown(); }
};

TEST_F(SlowDeviceTest, ACpuDeviceThatKeepsFinishingWorkIsNotLostPastTheTimeOut) {
  // Six copies finish 120 ms apart: the wait for the last lasts about 720 ms,
  // over three times the 200 ms bound, but something finishes every 120 ms.
  Fence fences[6];
  for (Fence& f : fences) {
    f = fenced_copy();
    ASSERT_TRUE(f) << device->error();
  }
  // Meanwhile the wait is noted as the GPU's, for a quit's grace message.
  std::atomic<bool> waiting{true};
  std::string noted;
  std::thread watcher([&] {
    while (waiting.load() && noted.empty()) {
      if (const char* what = game::platform::current_blocking_wait()) noted = what;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const auto start = std::chrono::steady_clock::now();
  const bool waited_ok = device->wait_for_fences(true, &fences[5], 1);
  const double waited = seconds_since(start);
  waiting.store(false);
  watcher.join();
  EXPECT_EQ(noted, "vkWaitForFences (the GPU's work)");
  EXPECT_EQ(game::platform::current_blocking_wait(), nullptr);
  for (Fence f : fences) device->release_fence(f);
  if (!device->is_software()) {
    // A hardware device keeps the plain bound: this is a hang there.
    EXPECT_FALSE(waited_ok);
    EXPECT_TRUE(device->lost());
    return;
  }
  EXPECT_TRUE(waited_ok) << device->error();
  EXPECT_FALSE(device->lost());
  EXPECT_GT(waited, 0.45) << "the hook held nothing back";
  frame();
  frame();
  EXPECT_FALSE(device->lost());
}

class LateDeviceTest : public SlowDeviceTest {
 protected:
  LateDeviceTest() { slow_ms = 600; }
};

TEST_F(LateDeviceTest, WorkThatFinishesAfterTheTimeOutEndsTheLoss) {
  testkit::LogCapture log;
  const Fence fence = fenced_copy();
  ASSERT_TRUE(fence) << device->error();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(device->wait_for_fences(true, &fence, 1));
  EXPECT_LT(seconds_since(start), 0.5);
  EXPECT_TRUE(device->lost());
  EXPECT_EQ(device->error(), "GPU lost: vkWaitForFences: submitted work did not finish within 200 ms");
  // Still unfinished: still lost, and refused at once.
  EXPECT_EQ(device->acquire_command_buffer(), nullptr);
  EXPECT_TRUE(device->lost());
  std::this_thread::sleep_until(start + std::chrono::milliseconds(700));
  EXPECT_TRUE(device->query_fence(fence));
  device->release_fence(fence);
  CommandBuffer* cb = device->acquire_command_buffer();
  ASSERT_NE(cb, nullptr) << device->error();
  EXPECT_FALSE(device->lost());
  device->cancel(cb);
  // Work goes on as before: a frame, done by the time it is waited for.
  frame();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_TRUE(device->wait_for_idle()) << device->error();
  EXPECT_FALSE(device->lost());
}

// One submission that takes several time-outs: on a software device its
// threads burn the process's CPU all along (a thread here stands in for
// them). Busy, not hung: the wait goes on; without the CPU work the same
// wait is a stall; and a device busy past ten time-outs is lost all the same.
// Four spinning threads, as a rasteriser's workers spin on a loaded machine.
struct Burners {
  explicit Burners(std::atomic<bool>& stop) {
    for (auto& t : threads) {
      t = std::thread([&stop] {
        volatile uint64_t x = 0;
        while (!stop.load(std::memory_order_relaxed)) x = x + 1;
      });
    }
  }
  void join() {
    for (auto& t : threads) t.join();
  }
  std::thread threads[4];
};

class LongSubmissionTest : public SlowDeviceTest {
 protected:
  LongSubmissionTest() { slow_ms = 700; }
};

TEST_F(LongSubmissionTest, ASoftwareDeviceBurningCpuOnOneLongSubmissionIsBusyNotLost) {
  if (!device->is_software()) GTEST_SKIP() << "a hardware device keeps the plain bound";
  std::atomic<bool> stop{false};
  Burners burners(stop);
  const Fence fence = fenced_copy();
  ASSERT_TRUE(fence) << device->error();
  const auto start = std::chrono::steady_clock::now();
  const bool ok = device->wait_for_fences(true, &fence, 1);
  const double waited = seconds_since(start);
  stop = true;
  burners.join();
  device->release_fence(fence);
  EXPECT_TRUE(ok) << device->error();
  EXPECT_FALSE(device->lost());
  EXPECT_GT(waited, 0.6) << "the hook held nothing back";
}

TEST_F(LongSubmissionTest, WithoutCpuWorkTheSameWaitIsAStall) {
  if (!device->is_software()) GTEST_SKIP() << "a hardware device keeps the plain bound";
  const Fence fence = fenced_copy();
  ASSERT_TRUE(fence) << device->error();
  EXPECT_FALSE(device->wait_for_fences(true, &fence, 1));
  EXPECT_TRUE(device->lost());
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_TRUE(device->query_fence(fence));
  device->release_fence(fence);
}

class EndlessSubmissionTest : public SlowDeviceTest {
 protected:
  EndlessSubmissionTest() { slow_ms = 4000; }
};

TEST_F(EndlessSubmissionTest, CpuWorkKeepsADeviceBusyForTenTimeOutsAtMost) {
  if (!device->is_software()) GTEST_SKIP() << "a hardware device keeps the plain bound";
  std::atomic<bool> stop{false};
  Burners burners(stop);
  const Fence fence = fenced_copy();
  ASSERT_TRUE(fence) << device->error();
  const auto start = std::chrono::steady_clock::now();
  const bool ok = device->wait_for_fences(true, &fence, 1);
  const double waited = seconds_since(start);
  stop = true;
  burners.join();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(device->lost());
  // Ten time-outs of busy work, then one more without progress counted.
  EXPECT_GT(waited, 1.9);
  EXPECT_LT(waited, 3.5);
  std::this_thread::sleep_until(start + std::chrono::milliseconds(4100));
  EXPECT_TRUE(device->query_fence(fence));
  device->release_fence(fence);
}

}  // namespace
}  // namespace gputest
