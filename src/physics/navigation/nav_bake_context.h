#pragma once
// The Recast context of one bake: logging on, timers off, and only the last
// error text kept (it is appended to the "Recast failed at" message).
// Private to the navigation library: it shows Recast's header.
#include <string>

#include <recastnavigation/Recast.h>

namespace game {

class NavBakeContext : public rcContext {
 public:
  NavBakeContext() : rcContext(true) { enableTimer(false); }
  ~NavBakeContext() override = default;

  const std::string& error_text() const { return error_; }

 protected:
  void doLog(const rcLogCategory category, const char* msg, const int len) override {
    if (category != RC_LOG_ERROR) return;
    error_.assign(msg, len > 0 ? static_cast<size_t>(len) : 0);
  }

 private:
  std::string error_;
};

}  // namespace game
