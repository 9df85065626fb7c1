/*
 * Checks the formatter for fatal error lines in-process, and the installed handlers in child
 * processes that die on purpose. Each death test installs the handlers inside its EXPECT_EXIT
 * block, so the parent test process keeps its own signal handling. The expected patterns are
 * anchored at both ends, so the child's error output must be exactly one line.
 */
#include "platform/crash_handlers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <string>

namespace {

TEST(CrashHandlers, LineIsCutToItsBuffer) {
  char buf[game::platform::kFatalLineMax];
  size_t n = game::platform::format_fatal_error_line("boom", buf);
  EXPECT_EQ(std::string(buf, n), "[error] boom\n");
  // A null text falls back to a fixed message instead of being read.
  n = game::platform::format_fatal_error_line(nullptr, buf);
  EXPECT_EQ(std::string(buf, n), "[error] fatal error\n");
  const std::string long_text(200, 'x');
  n = game::platform::format_fatal_error_line(long_text.c_str(), buf);
  EXPECT_EQ(n, 192u);
  EXPECT_EQ(std::string(buf, n), "[error] " + std::string(184, 'x'));  // no room left for the line break
  // 8 bytes of prefix, 183 of text and the line break make exactly 192, the longest text that
  // keeps its break.
  const std::string fits(183, 'y');
  n = game::platform::format_fatal_error_line(fits.c_str(), buf);
  EXPECT_EQ(std::string(buf, n), "[error] " + fits + "\n");
}

TEST(CrashHandlers, Reasons) {
  EXPECT_STREQ(game::platform::fatal_signal_reason(SIGSEGV), "fatal signal SIGSEGV");
  EXPECT_STREQ(game::platform::fatal_signal_reason(SIGFPE), "fatal signal SIGFPE");
  EXPECT_STREQ(game::platform::fatal_signal_reason(SIGILL), "fatal signal SIGILL");
  EXPECT_STREQ(game::platform::fatal_signal_reason(SIGABRT), "fatal signal SIGABRT");
  EXPECT_STREQ(game::platform::fatal_signal_reason(SIGTERM), "fatal signal");
}

// The handlers write their line and end the process by the signal itself.
class CrashHandlersDeathTest : public ::testing::TestWithParam<int> {};

TEST_P(CrashHandlersDeathTest, FatalSignalWritesItsLineAndKeepsTheSignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int sig = GetParam();
  const std::string line = std::string("^\\[error\\] ") + game::platform::fatal_signal_reason(sig) + "\n$";
  // KilledBySignal fails on a normal exit, so a handler that wrote its line and then called exit
  // would not pass.
  EXPECT_EXIT(
      {
        game::platform::install_crash_handlers();
        std::raise(sig);
      },
      ::testing::KilledBySignal(sig), line);
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashHandlersDeathTest, ::testing::Values(SIGSEGV, SIGFPE, SIGILL, SIGABRT));

TEST(CrashHandlersDeathTest, TerminateWritesItsLineThenAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The process dies by SIGABRT, yet the anchored pattern leaves no room for a second line naming
  // that signal.
  EXPECT_EXIT(
      {
        game::platform::install_crash_handlers();
        std::terminate();
      },
      ::testing::KilledBySignal(SIGABRT), "^\\[error\\] std::terminate called\n$");
}

TEST(CrashHandlersDeathTest, ARealFaultIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The volatile qualifiers make the compiler load the pointer and perform the store at run time.
  EXPECT_EXIT(
      {
        game::platform::install_crash_handlers();
        volatile int* volatile p = nullptr;
        *p = 1;
      },
      ::testing::KilledBySignal(SIGSEGV), "^\\[error\\] fatal signal SIGSEGV\n$");
}

// Being volatile, it must be read on each call, so the compiler cannot assume the recursion never
// returns.
volatile int g_never = 0;

// Recursion that no optimiser can turn into a loop, until the stack is gone.
__attribute__((noinline)) int overflow_the_stack(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (g_never) return frame[0];
  // Reading the frame after the call returns keeps this from being a tail call, so each level
  // holds its 512 bytes.
  return overflow_the_stack(depth + 1) + frame[0];
}

// With no stack left the handler needs a stack of its own to write its line.
TEST(CrashHandlersDeathTest, AStackOverflowIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        game::platform::install_crash_handlers();
        overflow_the_stack(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "^\\[error\\] fatal signal SIGSEGV\n$");
}

}  // namespace
