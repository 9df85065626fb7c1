/*
 * Carries a signal out of its handler through a pipe to a detached watcher thread, where locks,
 * logging and callbacks are allowed. The watcher acts on one signal: it ends child processes, sets
 * the flag that long waits poll, runs the callback, and forces an exit if the process outlives the
 * grace time. The main thread's current wait is shared through an atomic pointer, so the last
 * message can name it.
 */
#include "platform/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/child_process.h"
#include "platform/log.h"

namespace game::platform {
namespace {

int g_wake_pipe[2] = {-1, -1};
std::atomic<bool> g_requested{false};
std::atomic<const char*> g_blocking_wait{nullptr};

// errno is saved and restored because the interrupted code may be about to read it.
void on_termination_signal(int signal_number) {
  // a pipe write is all a handler may safely do here
  const int saved = errno;
  const char byte = static_cast<char>(signal_number);
  ssize_t ignored = ::write(g_wake_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

void watch(std::function<void(int)> on_signal, int grace_ms) {
  char byte = 0;
  ssize_t n;
  do {
    n = ::read(g_wake_pipe[0], &byte, 1);
  } while (n < 0 && errno == EINTR);
  // Without a signal byte the watcher just ends and forces no exit.
  if (n != 1) return;
  const int signal_number = static_cast<unsigned char>(byte);
  // the grace time counts from the signal, whatever on_signal waits for
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
  // a tool the run started ends with it, never left behind under init
  kill_child_process_groups();
  log_info("%s received: shutting down", termination_signal_name(signal_number));
  // Set before the callback, so waits that poll the flag can already give up while the callback
  // runs.
  g_requested.store(true);
  if (on_signal) on_signal(signal_number);
  // If the callback took 1000 ms of a 3000 ms grace time, this sleeps the other 2000; if it took
  // longer than 3000, it returns at once.
  std::this_thread::sleep_until(deadline);
  if (const char* wait = current_blocking_wait()) {
    log_error("still running %d ms after %s (the main thread waits in %s): exiting with status 1", grace_ms,
              termination_signal_name(signal_number), wait);
  } else {
    log_error("still running %d ms after %s (a script that does not return?): exiting with status 1", grace_ms,
              termination_signal_name(signal_number));
  }
  // Skips destructors and exit handlers, which could hang on whatever the main thread is stuck in.
  _exit(1);
}

}  // namespace

const char* termination_signal_name(int signal_number) {
  switch (signal_number) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    default:
      return "signal";
  }
}

bool termination_requested() { return g_requested.load(std::memory_order_relaxed); }

// Only the outermost note stores its text, and only that one clears it, so an inner note ending
// early leaves the outer name in place. `what` is kept as a pointer and must outlive the note.
BlockingWaitNote::BlockingWaitNote(const char* what) : previous_(g_blocking_wait.load()) {
  if (previous_ == nullptr) g_blocking_wait.store(what);
}

BlockingWaitNote::~BlockingWaitNote() {
  if (previous_ == nullptr) g_blocking_wait.store(nullptr);
}

const char* current_blocking_wait() { return g_blocking_wait.load(); }

void watch_termination_signals(std::function<void(int signal_number)> on_signal, int grace_ms) {
  // The read descriptor doubles as the installed mark; a failed pipe resets it to -1, so a later
  // call may try again.
  if (g_wake_pipe[0] >= 0) return;
  if (::pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    log_warning("termination signals: no pipe (%d): the default action stays", errno);
    g_wake_pipe[0] = g_wake_pipe[1] = -1;
    return;
  }
  // the reading end blocks; only the handler's write must never wait
  ::fcntl(g_wake_pipe[0], F_SETFL, 0);
  std::thread(watch, std::move(on_signal), grace_ms).detach();
  // Handlers go in last, since they write to the pipe and need it open.
  for (int signal_number : {SIGTERM, SIGINT}) {
    struct sigaction action {};
    action.sa_handler = &on_termination_signal;
    // SA_RESTART resumes many interrupted system calls, so other code sees fewer EINTR failures.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace game::platform
