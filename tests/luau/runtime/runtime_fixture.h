#pragma once
// A sandboxed runtime state whose `print` lines are captured, and a runner of
// small scripts that answers with what they printed or the error they raised.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "luau/runtime/luau_state.h"
#include "luau/runtime/script_runner.h"

namespace testkit_luau {

class RuntimeTest : public ::testing::Test {
 protected:
  RuntimeTest() {
    game::luau::set_print_sink(runner_.state(), &RuntimeTest::capture, this);
  }

  lua_State* L() { return runner_.state(); }

  // The printed lines joined by "\n", or "error: <message>" when the script
  // raised (chunk name "test", so messages begin "test:<line>:").
  std::string run(const std::string& source) {
    lines_.clear();
    bool ok = runner_.run_source("test", source);
    std::string out;
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (i) out += "\n";
      out += lines_[i];
    }
    if (!ok) {
      if (!out.empty()) out += "\n";
      out += "error: " + runner_.last_error();
    }
    return out;
  }

  game::luau::ScriptRunner runner_;
  std::vector<std::string> lines_;

 private:
  static void capture(void* self, std::string_view line) {
    static_cast<RuntimeTest*>(self)->lines_.emplace_back(line);
  }
};

struct ScriptCase {
  const char* name;
  const char* source;
  const char* expected;
};

inline std::ostream& operator<<(std::ostream& os, const ScriptCase& c) { return os << c.name; }

}  // namespace testkit_luau
