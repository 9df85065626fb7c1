/*
 * Answers with a constant, so no path is looked up.
 */
#include "platform/install_path.h"

namespace game::platform {

bool exe_path_too_long() { return false; }

}  // namespace game::platform
