/*
 * Registers itself as the log sink for its lifetime and stores each record under a mutex, so that
 * threads may log while a test reads. Readers get copies.
 */
#include "testkit/log_capture.h"

#include <cstdlib>
#include <cstring>

namespace testkit {

LogCapture::LogCapture() {
  const char* show = std::getenv("TAVRIC_TEST_LOG");
  // Only the exact value "1" lets messages through.
  game::platform::set_log_quiet(!(show && std::strcmp(show, "1") == 0));
  game::platform::set_log_sink([this](const game::platform::LogRecord& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(r);
  });
}

LogCapture::~LogCapture() {
  // The sink holds `this`, so it is removed before the members go.
  game::platform::set_log_sink({});
  game::platform::set_log_quiet(false);
}

std::vector<game::platform::LogRecord> LogCapture::records() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

std::vector<std::string> LogCapture::messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const auto& r : records_) out.push_back(r.message);
  return out;
}

// Takes no lock itself: count() does, and std::mutex is not recursive.
bool LogCapture::contains(const std::string& needle) const { return count(needle) > 0; }

int LogCapture::count(const std::string& needle) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (const auto& r : records_) {
    // Counts messages, not occurrences; an empty needle matches each message.
    if (r.message.find(needle) != std::string::npos) ++n;
  }
  return n;
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.clear();
}

}  // namespace testkit
