/*
 * Keeps the conditions already reported in one process-wide set, and both functions take its mutex
 * so that testing and inserting a key is one step across threads.
 */
#include "core/log_once.h"

#include <mutex>
#include <set>
#include <string>

namespace game {
namespace {
struct Said {
  std::mutex mutex;
  // The transparent comparator lets find take a string_view without building a std::string.
  std::set<std::string, std::less<>> keys;
};
Said& said() {
  static Said s;
  return s;
}
}  // namespace

bool log_once(std::string_view condition) {
  Said& s = said();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.keys.find(condition) != s.keys.end()) return false;
  s.keys.emplace(condition);
  return true;
}

void reset_log_once() {
  Said& s = said();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.keys.clear();
}

}  // namespace game
