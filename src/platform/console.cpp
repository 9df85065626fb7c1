#include "platform/console.h"

namespace game::platform {

// A Linux process keeps the descriptors its parent gave it (terminal, pipe or
// /dev/null); there is no console to attach to.
void attach_parent_console() {}

}  // namespace game::platform
