#include "app/application_seams.h"

#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace game {

void log_not_available(const char* what, const char* missing) {
  platform::log_error("%s: not available in this build (not built yet: %s)", what, missing);
}





bool seam_probe_bake_available() { return false; }



bool seam_bake_probes_step(ProbeBakeRequest&, Renderer&) { return false; }
void seam_update_world_streaming() {}

}  // namespace game
