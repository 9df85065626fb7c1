#pragma once
// What the baking tool runs share: the byte comparison that decides whether
// a file is rewritten, and the one JSON report line they end with.
#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace game {

// True when the two differ in length or in any byte.
bool bytes_differ(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// Sets "ok", prints the report as one compact JSON line (keys in byte
// order) on standard output and flushes it; the exit code: 0 when ok, else 1.
int finish_tool_report(nlohmann::json& report, bool ok);

}  // namespace game
