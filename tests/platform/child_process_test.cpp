// A child program under its bounds: an allocation past the memory bound
// fails in the child, a busy loop ends at the processor-time bound, a sleeper
// at the wall clock, and a signal to the parent takes the child's group with it.
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace game::platform {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct BoundCase {
  const char* name;
  std::vector<std::string> argv;
  uint64_t memory;
  int cpu;
  int wall;
  int expected_status;  // -2: any failure but the time-out's 124
};

class ChildBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(ChildBounds, EndTheRunawayWithinSeconds) {
  const BoundCase& c = GetParam();
  ChildRunOptions options;
  options.memory_limit_bytes = c.memory;
  options.cpu_limit_seconds = c.cpu;
  options.timeout_seconds = c.wall;
  const auto start = Clock::now();
  const ChildRunResult r = run_child(c.argv, options);
  EXPECT_LT(seconds_since(start), 10.0) << r.output;
  if (c.expected_status == -2) {
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_NE(r.status, 124) << r.output;
  } else {
    EXPECT_EQ(r.status, c.expected_status) << r.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChildBounds,
    ::testing::Values(
        // 1 GB asked in 64 MB steps under a 256 MB bound: MemoryError, exit 1
        BoundCase{"memory", {"python3", "-S", "-c", "b=[bytearray(64<<20) for i in range(16)]"}, 256ull << 20, 0, 60,
                  -2},
        BoundCase{"cpu", {"python3", "-S", "-c", "while True: pass"}, 0, 1, 60, 128 + SIGXCPU},
        BoundCase{"wall", {"sleep", "30"}, 0, 0, 1, 124}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

// Within its bounds a child runs as before: output, status.
TEST(ChildBounds, LeaveAnOrdinaryRunAlone) {
  ChildRunOptions options;
  options.memory_limit_bytes = 512ull << 20;
  options.cpu_limit_seconds = 10;
  const ChildRunResult r = run_child({"python3", "-S", "-c", "print(sum(range(1000)))\nraise SystemExit(3)"}, options);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.output, "499500\n");
}

// Running (a zombie waiting for init to reap it counts as gone).
bool alive(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

// A process that runs a long child, then takes a termination signal (its
// handler ends the child's group) or SIGKILL (the child dies with its
// parent): the child is gone once the process is.
TEST(ChildBounds, ChildEndsWithAParentEndedBySignal) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE(signal_number);
    char pid_file[] = "/tmp/child_process_test_XXXXXX";
    const int fd = ::mkstemp(pid_file);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
      const std::string script = std::string("echo $$ > ") + pid_file + "; exec sleep 60";
      run_child({"sh", "-c", script});
      ::_exit(0);
    }
    pid_t child = 0;
    for (int i = 0; i < 200 && child == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      std::ifstream in(pid_file);
      in >> child;
    }
    ASSERT_GT(child, 0);
    ASSERT_TRUE(alive(child));
    ::kill(parent, signal_number);
    int status = 0;
    ASSERT_EQ(::waitpid(parent, &status, 0), parent);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    // the sleeper's parent is gone, so init reaps it once it is killed
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
      gone = !alive(child);
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "sleep " << child << " outlived its parent";
    if (!gone) ::kill(child, SIGKILL);
    std::remove(pid_file);
  }
}

}  // namespace
}  // namespace game::platform
