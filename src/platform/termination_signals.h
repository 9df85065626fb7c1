#pragma once
// SIGTERM and SIGINT while the game runs: the handler only records the signal;
// a watcher thread then asks the run to end (never from inside the handler)
// and, should the process still be alive after the grace time (a script that
// never returns, in compiled code that no hook reaches), ends it.
#include <functional>

namespace game::platform {

// Installs the handlers for SIGTERM and SIGINT and starts the watcher. On the
// first signal the watcher calls `on_signal(signal_number)`; when the process
// has not exited `grace_ms` later it logs why and exits with status 1. Later
// signals change nothing. One watch per process: a second call is ignored.
void watch_termination_signals(std::function<void(int signal_number)> on_signal, int grace_ms = 3000);

// "SIGTERM", "SIGINT", else "signal".
const char* termination_signal_name(int signal_number);

// True from the first watched signal on: a long wait (for the GPU, say)
// looks at it between short slices and gives up, so the run can end.
bool termination_requested();

// While it lives, the main thread waits outside any script in `what` (a
// static string such as "vkWaitForFences"): the grace time's message then
// names that wait instead of a script. Nested notes keep the outer one.
class BlockingWaitNote {
 public:
  explicit BlockingWaitNote(const char* what);
  ~BlockingWaitNote();
  BlockingWaitNote(const BlockingWaitNote&) = delete;
  BlockingWaitNote& operator=(const BlockingWaitNote&) = delete;

 private:
  const char* previous_;
};

// The wait a live BlockingWaitNote names, else nullptr.
const char* current_blocking_wait();

}  // namespace game::platform
