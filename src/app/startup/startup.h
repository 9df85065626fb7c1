#pragma once
// The program entry's start-up sequence, from the process set-up to the hand
// over to the Application. Every failure before the Application runs ends the
// process with status 1 after its message; nothing is retried.
#include <optional>

#include "app/startup/startup_state.h"

namespace game {

// The whole start-up: the exit status of the process.
int tavric_main(int argc, char** argv);

// The steps in their order; each returns an exit status when the run ends
// there, nullopt to go on.
void prepare_process(int argc, char** argv);  // console, crash handlers, boot dialog
std::optional<int> check_install_path();
std::optional<int> choose_project_root(int argc, char** argv);
std::optional<int> read_run_options(int argc, char** argv, StartupState& state);
std::optional<int> check_features(const StartupState& state);
void decide_headless(int argc, char** argv, StartupState& state);
void read_lenient_settings(StartupState& state);
std::optional<int> read_strict_settings(StartupState& state);
std::optional<int> apply_overrides(int argc, char** argv, StartupState& state);
void hand_over_run_state(int argc, char** argv, StartupState& state);

// Creates the Application with the start-up record and the run state, runs
// Application::initialize, destroys the Application; its status.
int run_application(int argc, char** argv, StartupState& state);

}  // namespace game
