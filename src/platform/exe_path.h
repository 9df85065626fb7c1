#pragma once
// Where the running executable lives, as the operating system reports it.
#include <string>

namespace game::platform {

// Absolute path of the running executable (from /proc/self/exe), empty when
// the system cannot tell.
std::string executable_path();

// The executable's folder ending in '/', empty when unknown.
std::string executable_dir();

}  // namespace game::platform
