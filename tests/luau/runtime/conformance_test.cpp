// Luau's own conformance scripts run unchanged through build/tavric-luau. The
// suite is not part of the project: it sits in shared/luau-conformance beside
// the checkout (in the folder that holds the checkout, or one above it for a
// worktree), and each of its scripts must run to the end with exit status 0.
// Without the suite the test skips, unless CI is set: there it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "testkit/run_process.h"

namespace {

namespace fs = std::filesystem;

const std::string kRunner = std::string(TAVRIC_BINARY_DIR) + "/tavric-luau";

// The nearest shared/luau-conformance above the source tree; empty when none.
fs::path find_suite() {
  fs::path dir = fs::path(TAVRIC_SOURCE_DIR).lexically_normal();
  while (dir.has_relative_path()) {
    dir = dir.parent_path();
    fs::path candidate = dir / "shared" / "luau-conformance";
    std::error_code ec;
    if (fs::is_directory(candidate, ec)) return candidate;
  }
  return {};
}

// The last lines of a run's output, enough to show where a script stopped.
std::string tail(const std::string& text, size_t lines) {
  size_t at = text.size();
  for (size_t n = 0; n <= lines && at > 0; ++n) {
    size_t nl = text.rfind('\n', at - 1);
    if (nl == std::string::npos) return text;
    at = nl;
  }
  return text.substr(at);
}

TEST(LuauConformance, EveryScriptOfThePeerSuiteRunsToTheEnd) {
  const fs::path suite = find_suite();
  if (suite.empty()) {
    const std::string why = std::string("Luau conformance suite not found: expected a folder shared/luau-conformance "
                                        "beside the checkout (looked in every folder above ") +
                            TAVRIC_SOURCE_DIR + ")";
    // A plain clone has no peer suite; CI always has it and must run it.
    const char* ci = std::getenv("CI");
    if (ci == nullptr || *ci == '\0') GTEST_SKIP() << why;
    FAIL() << why;
  }
  std::vector<std::string> scripts;
  for (const auto& entry : fs::directory_iterator(suite)) {
    if (entry.is_regular_file() && entry.path().extension() == ".luau") scripts.push_back(entry.path().filename().string());
  }
  std::sort(scripts.begin(), scripts.end());
  ASSERT_FALSE(scripts.empty()) << "no .luau scripts in " << suite;
  for (const std::string& name : scripts) {
    testkit::ProcessOptions options;
    options.cwd = suite.string();  // the scripts name themselves relative to it, as the reference runner sees them
    options.timeout_seconds = 120;
    testkit::ProcessResult r = testkit::run_process(kRunner, {name}, options);
    EXPECT_EQ(r.exit_code, 0) << name << " stopped early:\n" << tail(r.out, 5) << r.err;
  }
}

}  // namespace
