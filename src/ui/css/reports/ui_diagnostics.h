#pragma once
// What a UI document uses that the engine cannot honour is noted, by name and
// source, into one process-wide aggregate; the loader flushes it when a
// document load ends, to an installed sink or to the log as one summary line
// per kind of issue. Single diagnostics of layout and drawing are reported at
// once as one-line JSON records through the same sink-or-log path.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace game {

struct UiIssueEntry {
  std::string name;
  std::vector<std::string> sources;  // distinct, first-seen order
};

struct UiDiagnosticRecord {
  std::string code;
  std::string message;
  std::string element_id;
  uint64_t node_id = 0;
};

struct UiDiagnosticAggregate {
  std::vector<UiIssueEntry> unsupported_properties;
  std::vector<UiIssueEntry> skipped_at_rules;
  std::vector<UiIssueEntry> unknown_media_features;
  std::vector<UiIssueEntry> invalid_selectors;
  std::vector<UiIssueEntry> unsupported_values;
  std::vector<UiIssueEntry> stylesheet_failures;
  std::vector<UiIssueEntry> noop_properties;
  std::vector<std::string> plain_panel_tags;
  std::vector<UiDiagnosticRecord> records;

  UiDiagnosticAggregate() = default;
  UiDiagnosticAggregate(UiDiagnosticAggregate&&) = default;
  UiDiagnosticAggregate& operator=(UiDiagnosticAggregate&&) = default;
  UiDiagnosticAggregate(const UiDiagnosticAggregate&) = delete;
  UiDiagnosticAggregate& operator=(const UiDiagnosticAggregate&) = delete;

  bool empty() const;
};

// ---- notes (append to the collecting aggregate; an empty source stands for
// the current label; an empty name is dropped) ------------------------------
void note_css_issue(std::string_view name, std::string_view source);
void note_at_rule_issue(std::string_view name, std::string_view source);
void note_media_feature_issue(std::string_view query, std::string_view source);
void note_selector_issue(std::string_view selector);
void note_noop_property(std::string_view name);
// Only while the value-notes flag is on.
void note_value_issue(std::string_view text);
void note_stylesheet_issue(std::string_view reason, std::string_view path);
void note_html_tag_issue(std::string_view tag);

// ---- source label -----------------------------------------------------------
std::string& ui_diagnostic_source_label();
void set_ui_diagnostic_source_label(std::string label);
// Sets the label from a stylesheet path (the whole path while keep-paths is
// on, else its basename; "<style>" for an empty path) and returns the previous
// label, which the caller restores on every way out.
std::string push_ui_diagnostic_source_label(std::string_view path);
// The part after the last slash or backslash; empty when the path ends in one.
std::string_view ui_source_basename(std::string_view path);

// The scoped push: restores the previous label when it leaves scope.
class UiDiagnosticSourceScope {
 public:
  explicit UiDiagnosticSourceScope(std::string_view path)
      : previous_(push_ui_diagnostic_source_label(path)) {}
  ~UiDiagnosticSourceScope() { set_ui_diagnostic_source_label(std::move(previous_)); }
  UiDiagnosticSourceScope(const UiDiagnosticSourceScope&) = delete;
  UiDiagnosticSourceScope& operator=(const UiDiagnosticSourceScope&) = delete;

 private:
  std::string previous_;
};

// ---- switches ---------------------------------------------------------------
bool swap_ui_value_notes_enabled(bool enabled);
void set_ui_value_notes_enabled(bool enabled);
void set_ui_diagnostics_keep_paths(bool keep);
bool ui_diagnostics_keep_paths();

using UiDiagnosticSink = void (*)(const UiDiagnosticAggregate& aggregate, std::string_view path,
                                  void* context);
// A null callback restores logging.
void set_ui_diagnostic_sink(UiDiagnosticSink sink, void* context);

// ---- delivery ---------------------------------------------------------------
// The collected issue lists, moved out; the collecting aggregate is left empty.
UiDiagnosticAggregate take_ui_diagnostics();
void flush_ui_diagnostics(std::string path);
void flush_ui_diagnostics_to_sink(std::string_view path);
// One record, delivered at once; the collecting aggregate is not touched.
void report_ui_diagnostic(std::string_view code, std::string_view message, std::string_view path,
                          std::string_view element_id, uint64_t node_id);
void log_ui_diagnostics(const UiDiagnosticAggregate& aggregate, std::string_view path);
std::string join_ui_issue_list(const std::vector<UiIssueEntry>& list, std::string_view prefix,
                               std::string_view suffix);
// The compact JSON line of one record under `path`.
std::string ui_diagnostic_record_line(const UiDiagnosticRecord& record, std::string_view path);

}  // namespace game
