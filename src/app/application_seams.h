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

// The line a tool run ends with when its subsystem is missing (status 1).
void log_not_available(const char* what, const char* missing);

}  // namespace game
