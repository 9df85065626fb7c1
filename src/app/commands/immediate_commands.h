#pragma once
// Commands that print a catalogue or a verdict and end the run, answered
// before (or, for the UI ones, right after) the project root is chosen.
// Each returns the exit status when its command ran, nullopt otherwise.
#include <optional>

namespace game {

// "--features", "--render-caps", "--dump-node-members", "--dump-node-keys",
// "--dump-tween-spec" and "--validate-tweens": the first of them among the
// arguments runs.
std::optional<int> run_first_immediate_command(int argc, char** argv);

// "--dump-gltf-support", then "--dump-humanoid-profile", anywhere: they need
// no project.
std::optional<int> run_catalogue_dump(int argc, char** argv);

// "--dump-ui-vocab", then "--validate-ui", anywhere: they read the project.
std::optional<int> run_project_ui_command(int argc, char** argv);

}  // namespace game
