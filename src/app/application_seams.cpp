#include "app/application_seams.h"

#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace game {

void log_not_available(const char* what, const char* missing) {
  platform::log_error("%s: not available in this build (not built yet: %s)", what, missing);
}





std::optional<bool> seam_set_navmesh_editor_mode() { return std::nullopt; }
bool seam_probe_bake_available() { return false; }
std::optional<int> seam_bake_navmesh_command(SceneTree&, const std::string&, bool, bool) { return std::nullopt; }



bool seam_bake_probes_step(ProbeBakeRequest&, Renderer&) { return false; }
void seam_update_world_streaming() {}

}  // namespace game
