#include "tools/gate_lints.h"

namespace game {

// The lints themselves are not part of this build yet: the gate reports the
// analyser's findings as they are.
bool run_script_lints(const std::string&, const std::string&, std::vector<nlohmann::json>&) { return true; }

AnalyzerLintContext make_analyzer_lint_context(const std::string&, const std::vector<nlohmann::json>&) { return {}; }

void lint_analyzer_diagnostic(nlohmann::json&, const std::string&, const AnalyzerLintContext&) {}

}  // namespace game
