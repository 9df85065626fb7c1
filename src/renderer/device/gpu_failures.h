#pragma once
// Counting of consecutive failed per-frame GPU calls. A failure does not stop
// the engine: it is logged now and then, costs a 10 ms back-off, and only a
// run of at least 30 failures spanning at least 5000 ms declares the device
// lost (sticky). A successful submission ends the run of failures.
#include <cstdint>
#include <string>

#include "renderer/device/gpu_clock.h"

namespace game {

inline constexpr uint64_t kDeviceLostFailures = 30;
inline constexpr uint64_t kDeviceLostMs = 5000;
inline constexpr uint64_t kFailureBackoffNs = 10'000'000;

class GpuFailureCounter {
 public:
  GpuFailureCounter();
  // Counts, logs ("[SDL] %s failed: %s (consecutive GPU failures: %llu)"
  // with `detail` as the error text), may declare the device lost, then
  // sleeps 10 ms. Never fails.
  void report(const char* message, const std::string& detail);
  // A frame was submitted: the run of failures is over.
  void note_success();

  void set_clock(GpuClock clock) { clock_ = std::move(clock); }
  const GpuClock& clock() const { return clock_; }
  uint64_t consecutive() const { return consecutive_; }
  uint64_t first_failure_ns() const { return first_failure_ns_; }
  bool device_lost() const { return device_lost_; }
  // How many failure lines were written (tests read it).
  uint64_t lines_logged() const { return lines_logged_; }

 private:
  GpuClock clock_;
  uint64_t consecutive_ = 0;
  uint64_t first_failure_ns_ = 0;
  std::string last_message_;
  bool has_last_ = false;
  bool device_lost_ = false;
  uint64_t lines_logged_ = 0;
};

}  // namespace game
