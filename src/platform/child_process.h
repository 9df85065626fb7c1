#pragma once
// Starting another program with an argument vector (never through a shell,
// so no argument is interpreted) and collecting what it prints, with a time
// limit and an output cap so a hung or flooding child cannot hang the caller.
#include <cstddef>
#include <string>
#include <vector>

namespace game::platform {

struct ChildRunOptions {
  // "NAME=value" entries put into the child's environment (over the parent's).
  std::vector<std::string> extra_env;
  // The child's standard error goes into the same pipe as its output.
  bool merge_stderr = true;
  int timeout_seconds = 120;
  size_t output_limit = 8u << 20;
};

struct ChildRunResult {
  // The exit status; -1 when the program could not be started; 124 when it
  // was killed at the time limit.
  int status = -1;
  std::string output;
};

// argv[0] is a path, or a bare name looked up in the absolute entries of PATH.
ChildRunResult run_child(const std::vector<std::string>& argv, const ChildRunOptions& options = {});

// The absolute path of `name` in PATH's absolute entries; empty when none.
std::string find_in_path(const std::string& name);

}  // namespace game::platform
