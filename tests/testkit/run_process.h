#pragma once
// Runs a program with an argument vector (never through a shell) and collects
// its exit status, terminating signal, standard output and standard error.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testkit {

struct ProcessResult {
  int exit_code = -1;   // -1 when killed by a signal
  int term_signal = 0;  // the signal that ended it, else 0
  std::string out;
  std::string err;
  // With ProcessOptions::signal_after: seconds from the signal to the exit (-1: never sent).
  double seconds_after_signal = -1;
  // Lines of `err` (or `out`) without their line breaks.
  std::vector<std::string> err_lines() const;
  std::vector<std::string> out_lines() const;
};

struct ProcessOptions {
  std::string cwd;                            // empty: inherit
  std::map<std::string, std::string> env;     // added to (or replacing in) the environment
  std::vector<std::string> unset_env;         // removed from the environment
  std::string stdin_text;
  int timeout_seconds = 60;
  // When standard error first holds this text, `signal_number` is sent once.
  std::string signal_after;
  int signal_number = 15;  // SIGTERM
  int signal_delay_ms = 0;  // waited after the text appeared
  // Called after each read of the child's output while it runs, with its
  // process id and what it has written so far (to look at it mid-run).
  std::function<void(int pid, const ProcessResult& so_far)> on_output;
};

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options = {});

// build/tavric, and the same with TAVRIC_NO_BOOT_DIALOG=1 and the video
// driver left to the test's environment.
std::string tavric_executable();
ProcessResult run_tavric(const std::vector<std::string>& args, ProcessOptions options = {});

}  // namespace testkit
