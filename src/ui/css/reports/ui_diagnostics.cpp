/*
 * Gathers notes about unsupported UI content and hands them on in one batch. The note functions
 * merge repeats into a process-wide aggregate; a flush moves that aggregate out and passes it to
 * the installed sink or, without one, to the log. Single reports build their own aggregate and go
 * straight to delivery. The source label is read when a note is made, so it has to be set before
 * parsing starts. The shared state has no lock, so calls must not overlap between threads.
 */
#include "ui/css/reports/ui_diagnostics.h"

#include <algorithm>

#include "core/json_line.h"
#include "platform/log.h"
#include "ui/css/properties/css_text.h"

namespace game {
namespace {

// Being a local static, it is built on the first call and is ready even for notes made during
// static initialisation.
UiDiagnosticAggregate& collecting() {
  static UiDiagnosticAggregate aggregate;
  return aggregate;
}

// While false, note_value_issue drops its text; the other notes ignore this flag.
bool g_value_notes = true;
bool g_keep_paths = false;
UiDiagnosticSink g_sink = nullptr;
void* g_sink_context = nullptr;

// Merges by name: "Zoom" from a.css, then "zoom" from a.css and b.css, with `lower` set, leave one
// entry "zoom" with sources a.css and b.css. The linear search keeps entries in first-seen order,
// which is also the order they are printed in.
void add_issue(std::vector<UiIssueEntry>& list, std::string_view name, bool lower,
               std::string_view source) {
  if (name.empty()) return;
  std::string key = lower ? css_lower(name) : std::string(name);
  auto it = std::find_if(list.begin(), list.end(), [&](const UiIssueEntry& e) { return e.name == key; });
  if (it == list.end()) {
    list.push_back(UiIssueEntry{std::move(key), {}});
    // push_back may move the storage, so the iterator is taken afresh instead of reusing the old
    // end.
    it = list.end() - 1;
  }
  // A note without a source still creates its entry; the entry just lists no source.
  if (!source.empty() &&
      std::find(it->sources.begin(), it->sources.end(), source) == it->sources.end()) {
    it->sources.emplace_back(source);
  }
}

// The result may view the label's own storage, so it must be used before the label changes.
std::string_view source_or_label(std::string_view source) {
  return source.empty() ? std::string_view(ui_diagnostic_source_label()) : source;
}

// Both callers pass a local aggregate, so a sink has to copy whatever it wants to keep after it
// returns.
void deliver(const UiDiagnosticAggregate& aggregate, std::string_view path) {
  if (g_sink) {
    g_sink(aggregate, path, g_sink_context);
  } else {
    log_ui_diagnostics(aggregate, path);
  }
}

// The line goes in as an argument and not as the format, because names taken from style sheets may
// contain percent signs.
void warn(const std::string& line) {
  platform::log(platform::LogCategory::Application, platform::LogPriority::Warning, "%s", line.c_str());
}

}  // namespace

bool UiDiagnosticAggregate::empty() const {
  return unsupported_properties.empty() && skipped_at_rules.empty() && unknown_media_features.empty() &&
         invalid_selectors.empty() && unsupported_values.empty() && stylesheet_failures.empty() &&
         noop_properties.empty() && plain_panel_tags.empty() && records.empty();
}

void note_css_issue(std::string_view name, std::string_view source) {
  add_issue(collecting().unsupported_properties, name, true, source_or_label(source));
}

void note_at_rule_issue(std::string_view name, std::string_view source) {
  add_issue(collecting().skipped_at_rules, name, true, source_or_label(source));
}

// The query keeps its spelling, so two that differ only in case become two entries.
void note_media_feature_issue(std::string_view query, std::string_view source) {
  add_issue(collecting().unknown_media_features, query, false, source_or_label(source));
}

void note_selector_issue(std::string_view selector) {
  add_issue(collecting().invalid_selectors, selector, false, ui_diagnostic_source_label());
}

void note_noop_property(std::string_view name) {
  add_issue(collecting().noop_properties, name, true, ui_diagnostic_source_label());
}

void note_value_issue(std::string_view text) {
  if (!g_value_notes) return;
  add_issue(collecting().unsupported_values, text, false, ui_diagnostic_source_label());
}

// The path is used as given, without falling back to the current label: an empty one adds no
// source.
void note_stylesheet_issue(std::string_view reason, std::string_view path) {
  add_issue(collecting().stylesheet_failures, reason, false, path);
}

// Tags carry no source, so this list holds plain names and does its own duplicate check.
void note_html_tag_issue(std::string_view tag) {
  if (tag.empty()) return;
  std::string lower = css_lower(tag);
  auto& tags = collecting().plain_panel_tags;
  if (std::find(tags.begin(), tags.end(), lower) == tags.end()) tags.push_back(std::move(lower));
}

std::string& ui_diagnostic_source_label() {
  static std::string label;
  return label;
}

void set_ui_diagnostic_source_label(std::string label) { ui_diagnostic_source_label() = std::move(label); }

// The old label is moved out first, so `path` must not view the label itself. With keep-paths off,
// "ui/menu.css" becomes "menu.css".
std::string push_ui_diagnostic_source_label(std::string_view path) {
  std::string previous = std::move(ui_diagnostic_source_label());
  if (path.empty()) {
    ui_diagnostic_source_label() = "<style>";
  } else if (g_keep_paths) {
    ui_diagnostic_source_label() = std::string(path);
  } else {
    ui_diagnostic_source_label() = std::string(ui_source_basename(path));
  }
  return previous;
}

std::string_view ui_source_basename(std::string_view path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Returns the old value so that a caller can put it back afterwards, which keeps nested uses
// correct.
bool swap_ui_value_notes_enabled(bool enabled) {
  const bool previous = g_value_notes;
  g_value_notes = enabled;
  return previous;
}

void set_ui_value_notes_enabled(bool enabled) { g_value_notes = enabled; }
void set_ui_diagnostics_keep_paths(bool keep) { g_keep_paths = keep; }
bool ui_diagnostics_keep_paths() { return g_keep_paths; }

// Clearing the sink also clears the context, so no pointer to the old owner's data stays behind.
void set_ui_diagnostic_sink(UiDiagnosticSink sink, void* context) {
  g_sink = sink;
  g_sink_context = sink ? context : nullptr;
}

// Moves just the lists that the notes fill; single records never enter the collecting aggregate.
UiDiagnosticAggregate take_ui_diagnostics() {
  UiDiagnosticAggregate& c = collecting();
  UiDiagnosticAggregate out;
  out.unsupported_properties = std::move(c.unsupported_properties);
  out.skipped_at_rules = std::move(c.skipped_at_rules);
  out.unknown_media_features = std::move(c.unknown_media_features);
  out.invalid_selectors = std::move(c.invalid_selectors);
  out.unsupported_values = std::move(c.unsupported_values);
  out.stylesheet_failures = std::move(c.stylesheet_failures);
  out.noop_properties = std::move(c.noop_properties);
  out.plain_panel_tags = std::move(c.plain_panel_tags);
  // A moved-from vector has no guaranteed content, so the reset is what makes the aggregate surely
  // empty for the next document.
  c = UiDiagnosticAggregate{};
  return out;
}

void flush_ui_diagnostics(std::string path) { flush_ui_diagnostics_to_sink(path); }

void flush_ui_diagnostics_to_sink(std::string_view path) {
  // Taken before delivery, so a note made from inside the sink lands in the fresh aggregate and
  // waits for the next flush. With nothing collected the sink is not called at all.
  UiDiagnosticAggregate taken = take_ui_diagnostics();
  if (taken.empty()) return;
  deliver(taken, path);
}

void report_ui_diagnostic(std::string_view code, std::string_view message, std::string_view path,
                          std::string_view element_id, uint64_t node_id) {
  UiDiagnosticAggregate one;
  one.records.push_back(UiDiagnosticRecord{std::string(code), std::string(message), std::string(element_id), node_id});
  deliver(one, path);
}

std::string join_ui_issue_list(const std::vector<UiIssueEntry>& list, std::string_view prefix,
                               std::string_view suffix) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ", ";
    out += prefix;
    out += list[i].name;
    out += suffix;
    if (!list[i].sources.empty()) {
      out += " [";
      for (size_t j = 0; j < list[i].sources.size(); ++j) {
        if (j > 0) out += ", ";
        out += list[i].sources[j];
      }
      out += "]";
    }
  }
  return out;
}

std::string ui_diagnostic_record_line(const UiDiagnosticRecord& record, std::string_view path) {
  return JsonLine()
      .str("code", record.code)
      .str("element_id", record.element_id)
      .str("message", record.message)
      .raw("node_id", std::to_string(record.node_id))
      .str("path", path)
      .str("severity", "warning")
      .build();
}

// Records come first, one JSON line each with the full path; the summaries use only the file name.
// There is no line for noop_properties, so an aggregate holding nothing else logs nothing, though
// a sink still receives it.
void log_ui_diagnostics(const UiDiagnosticAggregate& a, std::string_view path) {
  if (a.empty()) return;
  for (const UiDiagnosticRecord& r : a.records) warn(ui_diagnostic_record_line(r, path));
  std::string label(ui_source_basename(path));
  // Covers an empty path and also one that ends in a slash, since both have an empty basename.
  if (label.empty()) label = "(in-memory html)";
  // The count is of distinct names, not of how often each occurred.
  auto line = [&](const char* what, size_t count, const std::string& list, const char* tail) {
    warn("UI [" + label + "]: " + std::to_string(count) + " " + what + ": " + list + tail);
  };
  if (!a.unsupported_properties.empty()) {
    line("CSS property(ies) the engine does not implement (declaration ignored)", a.unsupported_properties.size(),
         join_ui_issue_list(a.unsupported_properties, "", ""), " -- status / priority: docs/ui-css-support.md §1");
  }
  if (!a.skipped_at_rules.empty()) {
    line("at-rule(s) skipped (outside the CSS subset)", a.skipped_at_rules.size(),
         join_ui_issue_list(a.skipped_at_rules, "@", ""), " -- docs/ui-css-support.md §4");
  }
  if (!a.unknown_media_features.empty()) {
    line("@media query(ies) with an unknown feature (that branch never matches)", a.unknown_media_features.size(),
         join_ui_issue_list(a.unknown_media_features, "\"", "\""), " -- docs/ui-css-support.md §4");
  }
  if (!a.plain_panel_tags.empty()) {
    // These are plain strings without sources, which join_ui_issue_list does not take, so they are
    // joined here.
    std::string tags;
    for (size_t i = 0; i < a.plain_panel_tags.size(); ++i) {
      if (i > 0) tags += ", ";
      tags += "<" + a.plain_panel_tags[i] + ">";
    }
    line("HTML tag(s) rendered as a plain panel (no element-specific behaviour)", a.plain_panel_tags.size(), tags,
         " -- docs/ui-css-support.md §5.1");
  }
  if (!a.invalid_selectors.empty()) {
    line("unsupported or invalid selector(s) never match", a.invalid_selectors.size(),
         join_ui_issue_list(a.invalid_selectors, "", ""), " -- docs/ui-css-support.md §3");
  }
  if (!a.unsupported_values.empty()) {
    line("unsupported CSS value(s) ignored", a.unsupported_values.size(),
         join_ui_issue_list(a.unsupported_values, "", ""), " -- docs/ui-css-support.md");
  }
  // Logged as an error where the other issues are warnings, and therefore built without the shared
  // helper.
  if (!a.stylesheet_failures.empty()) {
    const std::string text = "UI [" + label + "]: stylesheet load failed: " +
                             join_ui_issue_list(a.stylesheet_failures, "", "");
    platform::log(platform::LogCategory::Application, platform::LogPriority::Error, "%s", text.c_str());
  }
}

}  // namespace game
