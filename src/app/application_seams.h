#pragma once
// The Application's calls into subsystems this build does not have yet, one
// named function each, listed in the order initialize() and tick() make them.
// Each is replaced by the real call (and its member in Application) when its
// subsystem lands. None pretends to work: a seam whose subsystem a run needs
// answers nullopt ("not built"), and the caller ends the run saying so.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

union SDL_Event;

namespace game {

class WindowHost;
class SceneTree;
class Renderer;
struct ProbeBakeRequest;

// The line a tool run ends with when its subsystem is missing (status 1).
void log_not_available(const char* what, const char* missing);

// ---- initialize(), in step order ----------------------------------------------
// Mode set-up.
bool seam_probe_bake_available();  // probe bake

// ---- tick(), in step order ------------------------------------------------------
// bake_probes_command: true when the bake finished (result stored).
bool seam_bake_probes_step(ProbeBakeRequest& request, Renderer& renderer);
void seam_update_world_streaming();

}  // namespace game
