#pragma once
// The running process as other processes see it.
#include <cstdint>

namespace game::platform {

// The process id (unique among running processes; temporary file names use it).
int64_t process_id();

}  // namespace game::platform
