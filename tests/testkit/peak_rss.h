#pragma once
// The process's resident memory from /proc/self/status, and its high-water
// mark reset through /proc/self/clear_refs, for tests and benchmarks that
// bound what one operation costs at its peak.
#include <cstdint>
#include <fstream>
#include <string>

namespace testkit {

// VmRSS or VmHWM in bytes; -1 when /proc does not say.
inline int64_t proc_status_bytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stoll(line.substr(prefix.size())) * 1024;
  }
  return -1;
}

inline int64_t current_rss_bytes() { return proc_status_bytes("VmRSS"); }
inline int64_t peak_rss_bytes() { return proc_status_bytes("VmHWM"); }

// Makes the high-water mark the current RSS (Linux 4.0 and later); false when
// the kernel does not allow it, so a caller can skip.
inline bool reset_peak_rss() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return out.good() && peak_rss_bytes() >= 0 && peak_rss_bytes() <= current_rss_bytes() + 64 * 1024;
}

}  // namespace testkit
