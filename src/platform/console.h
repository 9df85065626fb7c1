#pragma once
// Standard output and error of a GUI program started from a terminal. On
// Windows a GUI process has no console of its own and must attach to its
// parent's; here the process inherits the terminal's streams, so there is
// nothing to attach.
namespace game::platform {

// Attaches to the parent process's console when standard output or error
// has no usable handle. Failures are ignored. Does nothing on Linux.
void attach_parent_console();

}  // namespace game::platform
