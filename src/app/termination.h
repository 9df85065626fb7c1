#pragma once
// SIGTERM and SIGINT end the run as closing the window does: the main loop
// sees a quit event, and a script that does not return is interrupted so
// that the frame can end. Still running three seconds later, the process
// exits with status 1 (see platform/termination_signals.h).
namespace game {

class ScriptVM;

// Starts the watch (once per process) with `vm` as the VM to interrupt.
void watch_termination(ScriptVM* vm);

// From now on a signal touches neither the VM nor the event queue; called
// before they go away.
void stop_termination_target();

}  // namespace game
