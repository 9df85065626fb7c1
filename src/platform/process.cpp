/*
 * Widens the system's process id to a fixed 64-bit type.
 */
#include "platform/process.h"

#include <unistd.h>

namespace game::platform {

int64_t process_id() { return static_cast<int64_t>(::getpid()); }

}  // namespace game::platform
