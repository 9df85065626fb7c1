#pragma once
// The install-path guard: some Windows GPU drivers restart the machine when
// the executable's native path is longer than 223 bytes, so the start-up
// refuses such a path with the "install_path_too_long" boot error.
namespace game::platform {

// True when the running executable's path is too long for the GPU driver.
// The limit is a Windows driver matter: always false on Linux.
bool exe_path_too_long();

}  // namespace game::platform
