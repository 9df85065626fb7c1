#pragma once
// Starting another program with an argument vector (never through a shell,
// so no argument is interpreted) and collecting what it prints, with an
// output cap so a flooding child cannot exhaust this process's memory, and
// an optional time limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace game::platform {

struct ChildRunOptions {
  // "NAME=value" entries put into the child's environment (over the parent's).
  std::vector<std::string> extra_env;
  // The child's standard error goes into the same pipe as its output.
  bool merge_stderr = true;
  // 0: no time limit, the caller waits for the child to end.
  int timeout_seconds = 0;
  // Far beyond what a real tool prints; past it the output is dropped.
  size_t output_limit = size_t{1} << 30;
  // Bounds set in the child before it starts (0: none): its address space
  // and its processor time. A runaway (a compiler in an include loop) then
  // fails its allocation or is ended, long before it can exhaust the machine.
  uint64_t memory_limit_bytes = 0;
  int cpu_limit_seconds = 0;
};

struct ChildRunResult {
  // The exit status; -1 when the program could not be started; 124 when it
  // was killed at the time limit; 128 + the signal when a signal ended it.
  int status = -1;
  std::string output;
};

// argv[0] is a path, or a bare name looked up in the absolute entries of PATH.
// The child runs in its own process group; while it runs, a SIGTERM or SIGINT
// to this process ends that group before the signal takes its course, and
// the child is ended when the thread that started it dies (kill -9 included).
ChildRunResult run_child(const std::vector<std::string>& argv, const ChildRunOptions& options = {});

// Ends (SIGKILL) the process group of every child running now. Safe in a
// signal handler; the termination watcher calls it too.
void kill_child_process_groups();

// The absolute path of `name` in PATH's absolute entries; empty when none.
std::string find_in_path(const std::string& name);

}  // namespace game::platform
