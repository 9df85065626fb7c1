#include "platform/termination_signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace game::platform {
namespace {

// The grace time's last word says where the main thread was when the run
// did not end: in a wait a note names (a GPU wait, say), else presumably a
// script. The run is in a child process, as the fallback ends it.
struct GraceCase {
  const char* name;
  std::vector<const char*> notes;  // outer first, live at the signal
  bool note_ended_before;          // one more note, gone before the signal
  const char* expected;            // the message's reason, as a pattern
};

class GraceMessageDeathTest : public ::testing::TestWithParam<GraceCase> {};

TEST_P(GraceMessageDeathTest, NamesWhereTheMainThreadWaits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const GraceCase& c = GetParam();
  const std::string pattern = std::string("still running 200 ms after SIGTERM \\(") + c.expected +
                              "\\): exiting with status 1";
  EXPECT_EXIT(
      {
        watch_termination_signals([](int) {}, 200);
        if (c.note_ended_before) {
          BlockingWaitNote gone("vkQueueWaitIdle");
        }
        std::vector<std::unique_ptr<BlockingWaitNote>> live;
        for (const char* what : c.notes) live.push_back(std::make_unique<BlockingWaitNote>(what));
        std::raise(SIGTERM);
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
      },
      ::testing::ExitedWithCode(1), pattern);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, GraceMessageDeathTest,
    ::testing::Values(GraceCase{"no_wait", {}, false, "a script that does not return\\?"},
                      GraceCase{"gpu_wait", {"vkWaitForFences (the GPU's work)"}, false,
                                "the main thread waits in vkWaitForFences \\(the GPU's work\\)"},
                      GraceCase{"nested_waits_keep_the_outer", {"vkWaitForFences", "inner wait"}, false,
                                "the main thread waits in vkWaitForFences"},
                      GraceCase{"a_wait_that_ended", {}, true, "a script that does not return\\?"}),
    [](const ::testing::TestParamInfo<GraceCase>& info) { return std::string(info.param.name); });

TEST(BlockingWaitNote, LivesAsLongAsTheOuterNote) {
  EXPECT_EQ(current_blocking_wait(), nullptr);
  {
    BlockingWaitNote outer("outer");
    {
      BlockingWaitNote inner("inner");
      EXPECT_STREQ(current_blocking_wait(), "outer");
    }
    EXPECT_STREQ(current_blocking_wait(), "outer");
  }
  EXPECT_EQ(current_blocking_wait(), nullptr);
}

}  // namespace
}  // namespace game::platform
