/*
 * Logs one error line that names the requested work and the subsystem it lacks.
 */
#include "app/application_seams.h"

#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace game {

void log_not_available(const char* what, const char* missing) {
  platform::log_error("%s: not available in this build (not built yet: %s)", what, missing);
}

}  // namespace game
