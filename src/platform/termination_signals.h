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

}  // namespace game::platform
