#pragma once
// SIGTERM and SIGINT end the run as closing the window does: the main loop
// sees a quit event, and when the frame has not ended half a second later (a
// script that does not return) the running script is interrupted so that it
// can, and no script hook is called again. Still running three seconds after
// the signal, the process exits with status 1 (see
// platform/termination_signals.h).
namespace game {

class ScriptVM;

// Starts the watch (once per process) with `vm` as the VM to interrupt.
void watch_termination(ScriptVM* vm);

// From now on a signal touches neither the VM nor the event queue; called
// before they go away.
void stop_termination_target();

// Called once a frame by the main loop: a frame that ends shows the run is
// not stalled, so no script needs interrupting.
void note_frame_for_termination();

}  // namespace game
