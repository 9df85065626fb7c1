#include "renderer/device/gpu_failures.h"

#include "core/json_line.h"
#include "platform/log.h"

namespace game {

GpuFailureCounter::GpuFailureCounter() : clock_(system_gpu_clock()) {}

void GpuFailureCounter::report(const char* message, const std::string& detail) {
  const char* text = message ? message : "";
  const uint64_t now = clock_.now_ns();
  ++consecutive_;
  if (consecutive_ == 1) first_failure_ns_ = now;
  // A steady stream of one failure logs at 1, 100, 200, ...; a change of
  // failure always logs.
  bool log_it = true;
  if (has_last_ && last_message_ == text) log_it = consecutive_ == 1 || consecutive_ % 100 == 0;
  last_message_ = text;
  has_last_ = true;
  if (log_it) {
    ++lines_logged_;
    platform::log(platform::LogCategory::Render, platform::LogPriority::Error,
                  "[SDL] %s failed: %s (consecutive GPU failures: %llu)", text, detail.c_str(),
                  static_cast<unsigned long long>(consecutive_));
  }
  const uint64_t elapsed_ms = now >= first_failure_ns_ ? (now - first_failure_ns_) / 1'000'000 : 0;
  if (!device_lost_ && consecutive_ >= kDeviceLostFailures && elapsed_ms >= kDeviceLostMs) {
    device_lost_ = true;
    const std::string line =
        JsonLine::in_order()
            .str("code", "gpu.device_lost")
            .integer("consecutive_failures", static_cast<int64_t>(consecutive_))
            .integer("elapsed_ms", static_cast<int64_t>(elapsed_ms))
            .str("fix",
                 "the GPU device stopped responding (driver TDR / update / VRAM exhaustion); the game will show a "
                 "message and exit")
            .build();
    platform::log(platform::LogCategory::Render, platform::LogPriority::Error, "%s", line.c_str());
  }
  clock_.sleep_ns(kFailureBackoffNs);
}

void GpuFailureCounter::note_success() {
  consecutive_ = 0;
  has_last_ = false;
  last_message_.clear();
}

}  // namespace game
