#pragma once
// Findings of the project.json section readers. Readers only append; the
// program entry prints the list (one JSON line per record) after a failure.
#include <string>
#include <vector>

namespace game {

struct ConfigDiagnostic {
  std::string code;
  std::string key;
  std::string message;
  std::string fix;
};

using ConfigDiagnostics = std::vector<ConfigDiagnostic>;

// The sorting-layer reader's record: no key.
struct SortingLayerDiagnostic {
  std::string code;
  std::string message;
  std::string fix;
};

void push_config_diagnostic(ConfigDiagnostics& list, std::string code, std::string key,
                            std::string message, std::string fix);

enum class DiagnosticSeverity { Error, Warning };

// The one-line JSON of a record; `file` is the resolved path of project.json.
// Error lines carry no "severity"; warning lines carry "severity":"warning".
std::string config_diagnostic_line(const ConfigDiagnostic& d, const std::string& file,
                                   DiagnosticSeverity severity);
std::string config_diagnostic_line(const SortingLayerDiagnostic& d, const std::string& file,
                                   DiagnosticSeverity severity);

// Logs each record's line through the application log, in list order: error
// priority for errors, warning priority for warnings.
void print_config_diagnostics(const ConfigDiagnostics& list, const std::string& file,
                              DiagnosticSeverity severity);
void print_config_diagnostics(const std::vector<SortingLayerDiagnostic>& list,
                              const std::string& file, DiagnosticSeverity severity);

}  // namespace game
