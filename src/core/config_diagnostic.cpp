/*
 * Collects configuration findings in a list and later turns each record into one JSON line for the
 * log. Both record types share base_line for their common fields and print_line for the log
 * priority, and differ only in the key. Appending does not print, so a caller can gather several
 * findings before showing them.
 */
#include "core/config_diagnostic.h"

#include "core/json_line.h"
#include "platform/log.h"

namespace game {

// The strings are taken by value and moved into the record, so temporaries reach the list without
// a copy. Records keep the order in which they were pushed.
void push_config_diagnostic(ConfigDiagnostics& list, std::string code, std::string key,
                            std::string message, std::string fix) {
  list.push_back(ConfigDiagnostic{std::move(code), std::move(key), std::move(message), std::move(fix)});
}

namespace {

JsonLine base_line(const std::string& code, const std::string& message, const std::string& fix,
                   const std::string& file, DiagnosticSeverity severity) {
  JsonLine line;
  line.str("code", code).str("message", message).str("file", file).str("fix", fix);
  // Errors leave the field out, so a reader of the log must take a missing severity as an error.
  if (severity == DiagnosticSeverity::Warning) line.str("severity", "warning");
  return line;
}

void print_line(const std::string& text, DiagnosticSeverity severity) {
  if (severity == DiagnosticSeverity::Warning) {
    // Passed through "%s" because a message may quote user text that contains a percent sign.
    platform::log_warning("%s", text.c_str());
  } else {
    platform::log_error("%s", text.c_str());
  }
}

}  // namespace

std::string config_diagnostic_line(const ConfigDiagnostic& d, const std::string& file,
                                   DiagnosticSeverity severity) {
  return base_line(d.code, d.message, d.fix, file, severity).str("key", d.key).build();
}

std::string config_diagnostic_line(const SortingLayerDiagnostic& d, const std::string& file,
                                   DiagnosticSeverity severity) {
  return base_line(d.code, d.message, d.fix, file, severity).build();
}

void print_config_diagnostics(const ConfigDiagnostics& list, const std::string& file,
                              DiagnosticSeverity severity) {
  // The same severity goes to the text and to the log call, so the JSON field and the priority
  // cannot disagree.
  for (const ConfigDiagnostic& d : list) print_line(config_diagnostic_line(d, file, severity), severity);
}

void print_config_diagnostics(const std::vector<SortingLayerDiagnostic>& list, const std::string& file,
                              DiagnosticSeverity severity) {
  for (const SortingLayerDiagnostic& d : list) print_line(config_diagnostic_line(d, file, severity), severity);
}

}  // namespace game
