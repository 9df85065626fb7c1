#pragma once
// The gate's calls into the type-check lints: the script lints over the
// spec file, and the lints that explain one analyser finding.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {

// What the analyser lints read once per gate run.
struct AnalyzerLintContext {
  std::vector<std::string> node_layer_classes;
  std::vector<std::string> script_node_types;
};

// The signal and manifest checks; false when a signal use is an error.
bool run_script_lints(const std::string& spec_file, const std::string& project_root,
                      std::vector<nlohmann::json>& diagnostics);
// `documents`: every JSON document of the project (scenes, prefabs, data).
AnalyzerLintContext make_analyzer_lint_context(const std::string& spec_file,
                                               const std::vector<nlohmann::json>& documents);
// Adds "member", "fix" (and a clearer "message") to one analyser error.
void lint_analyzer_diagnostic(nlohmann::json& diagnostic, const std::string& project_root,
                              const AnalyzerLintContext& context);

}  // namespace game
