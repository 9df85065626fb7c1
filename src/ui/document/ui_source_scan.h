#pragma once
// The headless check of a project's UI sources: every HTML document and
// style sheet under the project root is loaded as the runtime would load it,
// and the findings come back as one JSON report.
#include <string>

namespace game {

// The report as compact JSON: "checked_files", "diagnostics" (records in the
// order written), "headless" (true), "ok" (no record is an error) and
// "version" (1). Folders starting with "." or "build", ".app" bundles, the
// usual tool folders and nested projects are not entered.
std::string scan_ui_sources(const std::string& project_root);

}  // namespace game
