#include "app/application_seams.h"

#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "ui/ui_animation.h"
#include "ui/ui_transition.h"

namespace game {

void log_not_available(const char* what, const char* missing) {
  platform::log_error("%s: not available in this build (not built yet: %s)", what, missing);
}

void seam_set_default_damping_3d(float, float) {}




std::optional<bool> seam_set_navmesh_editor_mode() { return std::nullopt; }
bool seam_probe_bake_available() { return false; }
std::optional<int> seam_bake_navmesh_command(SceneTree&, const std::string&, bool, bool) { return std::nullopt; }



bool seam_bake_probes_step(ProbeBakeRequest&, Renderer&) { return false; }
// Until the UI tick lands: its three animation steps, without the layer and
// toast updates.
void seam_tick_ui_animations(SceneTree& tree, float dt) {
  prime_ui_roots(tree);
  fire_transition_events(ui_transition_states(tree), tree, dt);
  fire_animation_events(ui_animation_states(tree), tree, dt);
}
void seam_update_world_streaming() {}

bool seam_handle_modal_escape_key(SceneTree&, const SDL_Event&) { return false; }

}  // namespace game
