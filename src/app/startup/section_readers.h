#pragma once
// The strict phase: project.json parsed a second time and its sections read
// in a fixed order. The first reader that fails has its diagnostics printed
// as JSON lines and stops the start-up; a reader itself reports every
// problem of its section in one run.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "app/startup/startup_state.h"

namespace game {

// Runs the readers over `root` (an object) into `state`, installing the
// process-wide results (sorting layers, 3D scale, physics defaults, input
// actions) as each succeeds. `file` is the resolved project.json path.
bool run_section_readers(const nlohmann::json& root, const std::string& file, StartupState& state);

// Reads project.json again and runs the readers; a file that cannot be read
// or is not a JSON object skips the phase (the feature check reported it).
bool run_strict_phase(const std::string& file, StartupState& state);

}  // namespace game
