#pragma once
// Captures every log message while alive (and keeps them off stderr unless
// TAVRIC_TEST_LOG=1), so a test can assert "this call printed code X".
#include <mutex>
#include <string>
#include <vector>

#include "platform/log.h"

namespace testkit {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<game::platform::LogRecord> records() const;
  std::vector<std::string> messages() const;
  // True when some message contains `needle`.
  bool contains(const std::string& needle) const;
  // How many messages contain `needle`.
  int count(const std::string& needle) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<game::platform::LogRecord> records_;
};

}  // namespace testkit
