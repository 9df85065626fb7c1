#include "platform/exe_path.h"

#include <unistd.h>

#include <vector>

namespace game::platform {

std::string executable_path() {
  // readlink does not say whether it truncated: grow until the answer is
  // shorter than the buffer.
  std::vector<char> buf(256);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    if (buf.size() >= (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
}

std::string executable_dir() {
  std::string path = executable_path();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

}  // namespace game::platform
