#pragma once
// The last step of --validate: regenerate the project's generated code and
// declarations, describe its scripts, run the script lints, the layering
// check and the Luau analyser over scripts/, and turn every finding into a
// validate diagnostic.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {

struct TypeCheckGateSettings {
  // Where tavric-script-spec and tavric-luau-analyze live (ends in '/').
  std::string executable_dir;
  // The checkout whose scripts/codegen/ holds the generators.
  std::string engine_source_root;
};

// The build's settings: the running executable's folder and the checkout.
TypeCheckGateSettings default_type_check_gate_settings();

// True when the project passed, or when the check could not be carried out
// (`skip_reason` then says why: host tools not installed, a declarations
// file that could not be written, a script spec tool that failed, an
// analyser that could not start). False when it failed, or when a status
// query failed for another reason than absence (`skip_reason` set too).
// Findings are appended to `diagnostics`.
bool run_type_check_gate(const std::string& project_root, const std::vector<std::string>& engine_globals,
                         std::vector<nlohmann::json>& diagnostics, std::string& skip_reason,
                         const TypeCheckGateSettings& settings = default_type_check_gate_settings());

// One analyser line "path(line,col): Kind: message"; false for any other shape.
bool parse_analyzer_output(const std::string& line, nlohmann::json& diagnostic, bool& is_error);

}  // namespace game
