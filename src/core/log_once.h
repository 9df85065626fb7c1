#pragma once
// Run-time degradations are reported once per condition: the first call with
// a given key returns true (log it), every later one false.
#include <string_view>

namespace game {

bool log_once(std::string_view condition);

// Forgets every remembered condition (tests, and a project reload).
void reset_log_once();

}  // namespace game
