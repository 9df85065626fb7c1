#pragma once
// Running the type-check gate's external programs: the code generators (python
// scripts of the engine), the host tools and the layering checker, each as an
// argument vector with its output captured.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {

// The interpreter the generator scripts run on.
inline constexpr const char* kPythonProgram = "python3";

// The argument vector running one generator script: the interpreter without
// its site set-up (the scripts use the standard library only, and --validate
// starts several of them, so each start counts).
std::vector<std::string> python_script(const std::string& script, std::vector<std::string> args);

// Runs the program (output and error output merged unless `merge_stderr` is
// false) and waits for it, without a time limit; the exit status, -1 when it
// could not be started.
int run_codegen_tool(const std::vector<std::string>& argv, std::string& output, bool merge_stderr = true);

// check_layering.py over the script spec: its JSON reply's diagnostics
// appended as "Layering" findings; true when none is an error and it exited 0.
bool run_layering_check(const std::string& script, const std::string& spec_file, const std::string& project_root,
                        std::vector<nlohmann::json>& diagnostics);

// Writes generated/tween_properties.json (only when it changed) and runs
// gen_tween_types.py; false with `error` on failure.
bool gen_tween_types(const std::string& project_root, const std::string& engine_source_root, std::string& error);

}  // namespace game
