#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern char** environ;

namespace game::platform {
namespace {

bool is_executable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string name_of(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The process groups of the children running now, for the signal path
// (read there without locks: only atomics).
constexpr int kMaxLiveGroups = 64;
std::atomic<pid_t> g_live_groups[kMaxLiveGroups];
struct sigaction g_previous_action[2];
constexpr int kWatchedSignals[2] = {SIGTERM, SIGINT};

void end_groups_then_pass_on(int signal_number) {
  const int saved = errno;
  kill_child_process_groups();
  const int slot = signal_number == SIGTERM ? 0 : 1;
  const struct sigaction& previous = g_previous_action[slot];
  if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) {
    // ignored before: stays ignored
  } else if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_DFL) {
    // the default action, as if this handler had never been there: the
    // signal is blocked while this runs, so it lands on return
    ::sigaction(signal_number, &previous, nullptr);
    ::raise(signal_number);
  } else if ((previous.sa_flags & SA_SIGINFO) == 0) {
    previous.sa_handler(signal_number);
  } else {
    // a SA_SIGINFO handler gets no details from here; none of ours use them
    previous.sa_sigaction(signal_number, nullptr, nullptr);
  }
  errno = saved;
}

void install_signal_path() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int i = 0; i < 2; ++i) {
      struct sigaction action {};
      action.sa_handler = &end_groups_then_pass_on;
      action.sa_flags = SA_RESTART;
      sigemptyset(&action.sa_mask);
      ::sigaction(kWatchedSignals[i], &action, &g_previous_action[i]);
    }
  });
}

void add_live_group(pid_t group) {
  for (std::atomic<pid_t>& slot : g_live_groups) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, group)) return;
  }
  // more than kMaxLiveGroups at once: this one still ends with its parent thread
}

void remove_live_group(pid_t group) {
  for (std::atomic<pid_t>& slot : g_live_groups) {
    pid_t expected = group;
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

// The child between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(const char* program, char** argp, char** envp, int out_fd, bool merge_stderr,
                             int error_fd, pid_t parent, const ChildRunOptions& options) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);  // the parent was already gone
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGTERM, &dfl, nullptr);
  ::sigaction(SIGINT, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  const int null_fd = ::open("/dev/null", O_RDONLY);
  if (null_fd >= 0) ::dup2(null_fd, STDIN_FILENO);
  ::dup2(out_fd, STDOUT_FILENO);
  if (merge_stderr) ::dup2(out_fd, STDERR_FILENO);
  if (options.memory_limit_bytes > 0) {
    const rlimit as{options.memory_limit_bytes, options.memory_limit_bytes};
    ::setrlimit(RLIMIT_AS, &as);
  }
  if (options.cpu_limit_seconds > 0) {
    // the soft limit sends SIGXCPU, the hard one a second later SIGKILL
    const rlimit cpu{static_cast<rlim_t>(options.cpu_limit_seconds), static_cast<rlim_t>(options.cpu_limit_seconds) + 1};
    ::setrlimit(RLIMIT_CPU, &cpu);
  }
  ::execve(program, argp, envp);
  const int err = errno;
  ssize_t ignored = ::write(error_fd, &err, sizeof err);
  (void)ignored;
  ::_exit(127);
}

}  // namespace

void kill_child_process_groups() {
  for (std::atomic<pid_t>& slot : g_live_groups) {
    const pid_t group = slot.load();
    if (group > 0) ::kill(-group, SIGKILL);
  }
}

std::string find_in_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return is_executable_file(name) ? name : std::string();
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string all = path;
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    const std::string dir = all.substr(start, end - start);
    // Only absolute entries: an empty or relative one would mean the current folder.
    if (!dir.empty() && dir[0] == '/') {
      const std::string candidate = dir + "/" + name;
      if (is_executable_file(candidate)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

ChildRunResult run_child(const std::vector<std::string>& argv, const ChildRunOptions& options) {
  ChildRunResult result;
  if (argv.empty()) return result;
  const std::string program = find_in_path(argv[0]);
  if (program.empty()) return result;

  // The child's environment: the parent's, with the extra entries replacing
  // same-named ones.
  std::vector<std::string> env_text;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& extra : options.extra_env) replaced = replaced || name_of(extra) == name_of(entry);
    if (!replaced) env_text.push_back(entry);
  }
  env_text.insert(env_text.end(), options.extra_env.begin(), options.extra_env.end());
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return result;
  int error_fds[2];
  if (::pipe2(error_fds, O_CLOEXEC) != 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return result;
  }
  install_signal_path();
  // No termination signal between the fork and the child's registration, or
  // the child would outlive this process.
  sigset_t block, previous_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGINT);
  ::pthread_sigmask(SIG_BLOCK, &block, &previous_mask);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    exec_child(program.c_str(), argp.data(), envp.data(), pipe_fds[1], options.merge_stderr, error_fds[1], parent,
               options);
  }
  if (pid > 0) {
    // set here too, so the group exists before any signal can name it
    ::setpgid(pid, pid);
    add_live_group(pid);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  ::close(pipe_fds[1]);
  ::close(error_fds[1]);
  if (pid < 0) {
    ::close(pipe_fds[0]);
    ::close(error_fds[0]);
    return result;
  }
  int exec_error = 0;
  ssize_t got;
  do {
    got = ::read(error_fds[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  ::close(error_fds[0]);
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    remove_live_group(pid);
    return result;
  }

  using Clock = std::chrono::steady_clock;
  const bool bounded = options.timeout_seconds > 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(options.timeout_seconds);
  bool timed_out = false;
  bool truncated = false;
  char buffer[4096];
  for (;;) {
    int wait_ms = -1;  // no time limit: wait for the child as long as it runs
    if (bounded) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        timed_out = true;
        break;
      }
      wait_ms = static_cast<int>(left);
    }
    pollfd p{pipe_fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Past the cap the output is read and dropped, so the child never blocks on a full pipe.
    const size_t room = result.output.size() < options.output_limit ? options.output_limit - result.output.size() : 0;
    const size_t keep = static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
    result.output.append(buffer, keep);
    if (keep < static_cast<size_t>(n)) truncated = true;
  }
  ::close(pipe_fds[0]);
  if (timed_out) ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // whatever the child left in its group goes with it
  ::kill(-pid, SIGKILL);
  remove_live_group(pid);
  if (truncated) result.output += "\n[output truncated at " + std::to_string(options.output_limit >> 20) + " MiB]";
  if (timed_out) {
    result.status = 124;
    result.output += "\n" + argv[0] + " timed out after " + std::to_string(options.timeout_seconds) + " s (killed)";
    return result;
  }
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    // the bounds' own ends, named so a report says why
    if (sig == SIGXCPU || (sig == SIGKILL && options.cpu_limit_seconds > 0)) {
      result.output += "\n" + argv[0] + " was ended by signal " + std::to_string(sig) + " (processor time bound " +
                       std::to_string(options.cpu_limit_seconds) + " s, or killed)";
    } else {
      result.output += "\n" + argv[0] + " was ended by signal " + std::to_string(sig);
    }
    result.status = 128 + sig;
    return result;
  }
  result.status = WEXITSTATUS(status);
  return result;
}

}  // namespace game::platform
