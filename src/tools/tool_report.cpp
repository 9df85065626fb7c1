#include "tools/tool_report.h"

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace game {

bool bytes_differ(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) { return a != b; }

int finish_tool_report(nlohmann::json& report, bool ok) {
  report["ok"] = ok;
  // Paths and node names come from project files: bad UTF-8 is replaced
  // rather than allowed to throw.
  const std::string line = report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  return ok ? 0 : 1;
}

}  // namespace game
