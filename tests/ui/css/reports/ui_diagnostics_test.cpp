/*
 * Drives the diagnostics collector through its note functions and reads the outcome back as
 * flushed log lines, as the aggregate that take_ui_diagnostics returns, or through a registered
 * sink. The aggregate, the source label, the two switches and the sink are shared state that
 * outlives a call, so the fixture puts them back around each test. A CSS note with an empty source
 * argument falls back on the current label, which a caller sets directly or through a nested
 * scope. Taking or flushing empties the aggregate, so the checks depend on the order of calls.
 */
#include "ui/css/reports/ui_diagnostics.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "testkit/log_capture.h"

namespace game {
namespace {

// Every test starts and ends with an empty aggregate and the default switches.
class UiDiagnostics : public ::testing::Test {
 protected:
  // Resetting before the body as well as after it keeps out issues noted by code that does not use
  // this fixture.
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    (void)take_ui_diagnostics();
    set_ui_diagnostic_source_label("");
    set_ui_value_notes_enabled(true);
    set_ui_diagnostics_keep_paths(false);
    // Tests register a local SinkCall as the context, which is gone once the body ends. Clearing
    // the sink keeps a later flush from calling through that pointer.
    set_ui_diagnostic_sink(nullptr, nullptr);
  }
};

// Keeps copies of what the sink saw, because the aggregate and the path are only borrowed for the
// call and the assertions run after it.
struct SinkCall {
  int calls = 0;
  std::string path;
  std::vector<std::string> noop;
  std::vector<UiDiagnosticRecord> records;
  size_t properties = 0;
};

// The context must be the SinkCall given at registration, since the cast is unchecked. No-op names
// add up over several calls, while path, records and properties show the last call only.
void record_sink(const UiDiagnosticAggregate& a, std::string_view path, void* context) {
  auto* call = static_cast<SinkCall*>(context);
  ++call->calls;
  call->path = std::string(path);
  for (const UiIssueEntry& e : a.noop_properties) call->noop.push_back(e.name);
  call->records = a.records;
  call->properties = a.unsupported_properties.size();
}

TEST_F(UiDiagnostics, TheDocumentExampleFlushesExactly) {
  testkit::LogCapture log;
  {
    UiDiagnosticSourceScope a("styles/a.css");
    // The empty source takes the scope's label, which is already cut from styles/a.css to a.css.
    note_css_issue("zoom", "");
    note_css_issue("float", "");
  }
  {
    UiDiagnosticSourceScope b("styles/b.css");
    // Names are folded to lower case, so this adds b.css to the existing float entry. Three notes
    // thus give a count of 2.
    note_css_issue("FLOAT", "");
  }
  flush_ui_diagnostics("ui/main.html");
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0],
            "UI [main.html]: 2 CSS property(ies) the engine does not implement (declaration ignored): zoom [a.css], "
            "float [a.css, b.css] -- status / priority: docs/ui-css-support.md §1");
  EXPECT_EQ(log.records()[0].priority, platform::LogPriority::Warning);
  EXPECT_EQ(log.records()[0].category, platform::LogCategory::Application);
  EXPECT_TRUE(take_ui_diagnostics().empty());
}

TEST_F(UiDiagnostics, SummaryLinesComeInAFixedOrder) {
  testkit::LogCapture log;
  // The notes below run in the reverse of the expected line order, so the order in the log must
  // come from the flush and not from the calls.
  set_ui_diagnostic_source_label("s.css");
  note_stylesheet_issue("stylesheet not readable", "ui/missing.css");
  note_value_issue("color: purple");
  note_selector_issue("a::before");
  note_html_tag_issue("VIDEO");
  // Both spellings become one <video> entry, and its line names no source although a label is set.
  note_html_tag_issue("video");
  note_media_feature_issue("(hover: hover)", "");
  note_at_rule_issue("Font-Face", "");
  note_css_issue("zoom", "x.css");
  // This eighth kind of issue gets no line of its own: seven lines are expected below.
  note_noop_property("cursor");
  // Backslashes separate directories too, so the title is menu.html.
  flush_ui_diagnostics("C:\\game\\ui\\menu.html");
  const auto m = log.messages();
  ASSERT_EQ(m.size(), 7u);
  EXPECT_EQ(m[0], "UI [menu.html]: 1 CSS property(ies) the engine does not implement (declaration ignored): zoom [x.css] -- status / priority: docs/ui-css-support.md §1");
  EXPECT_EQ(m[1], "UI [menu.html]: 1 at-rule(s) skipped (outside the CSS subset): @font-face [s.css] -- docs/ui-css-support.md §4");
  EXPECT_EQ(m[2], "UI [menu.html]: 1 @media query(ies) with an unknown feature (that branch never matches): \"(hover: hover)\" [s.css] -- docs/ui-css-support.md §4");
  EXPECT_EQ(m[3], "UI [menu.html]: 1 HTML tag(s) rendered as a plain panel (no element-specific behaviour): <video> -- docs/ui-css-support.md §5.1");
  EXPECT_EQ(m[4], "UI [menu.html]: 1 unsupported or invalid selector(s) never match: a::before [s.css] -- docs/ui-css-support.md §3");
  EXPECT_EQ(m[5], "UI [menu.html]: 1 unsupported CSS value(s) ignored: color: purple [s.css] -- docs/ui-css-support.md");
  EXPECT_EQ(m[6], "UI [menu.html]: stylesheet load failed: stylesheet not readable [ui/missing.css]");
  EXPECT_EQ(log.records()[6].priority, platform::LogPriority::Error);
}

TEST_F(UiDiagnostics, EntriesAndSources) {
  note_css_issue("Zoom", "a.css");
  note_css_issue("zoom", "a.css");
  note_css_issue("zoom", "b.css");
  note_selector_issue("A:hover");
  // Selectors keep their case, unlike property names, so these two stay separate entries.
  note_selector_issue("a:hover");
  // An empty name is dropped; otherwise the property list would hold three entries instead of two.
  note_css_issue("", "a.css");
  note_css_issue("float", "");  // no label: no sources
  UiDiagnosticAggregate a = take_ui_diagnostics();
  ASSERT_EQ(a.unsupported_properties.size(), 2u);
  EXPECT_EQ(a.unsupported_properties[0].name, "zoom");
  EXPECT_EQ(a.unsupported_properties[0].sources, (std::vector<std::string>{"a.css", "b.css"}));
  EXPECT_TRUE(a.unsupported_properties[1].sources.empty());
  EXPECT_EQ(a.invalid_selectors.size(), 2u);
  EXPECT_EQ(join_ui_issue_list(a.unsupported_properties, "", ""), "zoom [a.css, b.css], float");
  // The prefix and suffix wrap the name only, not the source list.
  EXPECT_EQ(join_ui_issue_list(a.unsupported_properties, "<", ">"), "<zoom> [a.css, b.css], <float>");
}

TEST_F(UiDiagnostics, LabelsAndBasenames) {
  EXPECT_EQ(ui_source_basename("a/b\\c.css"), "c.css");
  EXPECT_EQ(ui_source_basename("c.css"), "c.css");
  // A path that ends in a separator has an empty basename, which is why a flush for "ui/" is
  // titled as an in-memory document.
  EXPECT_EQ(ui_source_basename("dir/"), "");
  {
    // A scope opened with an empty name stands for an inline style block and reads <style>,
    // whereas setting the label to an empty string leaves it empty.
    UiDiagnosticSourceScope s("");
    EXPECT_EQ(ui_diagnostic_source_label(), "<style>");
    {
      UiDiagnosticSourceScope inner("ui/css/menu.css");
      EXPECT_EQ(ui_diagnostic_source_label(), "menu.css");
    }
    EXPECT_EQ(ui_diagnostic_source_label(), "<style>");
  }
  EXPECT_EQ(ui_diagnostic_source_label(), "");
  set_ui_diagnostics_keep_paths(true);
  // Push returns the label it replaced and the caller has to put it back, as done below; only the
  // scope class does so by itself. With paths kept, the label is the full path.
  const std::string previous = push_ui_diagnostic_source_label("ui/css/menu.css");
  EXPECT_EQ(ui_diagnostic_source_label(), "ui/css/menu.css");
  set_ui_diagnostic_source_label(previous);
  // The scope restores the label on an exceptional way out too.
  try {
    UiDiagnosticSourceScope s("x.css");
    throw std::runtime_error("leave");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ui_diagnostic_source_label(), "");
}

TEST_F(UiDiagnostics, InMemoryDocumentsAndTheValueSwitch) {
  testkit::LogCapture log;
  const bool saved = swap_ui_value_notes_enabled(false);
  EXPECT_TRUE(saved);
  // The switch acts when the note is made: it is on again before the take, and this note is still
  // missing.
  note_value_issue("width: x");
  set_ui_value_notes_enabled(saved);
  EXPECT_TRUE(take_ui_diagnostics().empty());
  note_value_issue("width: y");
  flush_ui_diagnostics("");
  note_value_issue("width: z");
  flush_ui_diagnostics("ui/");
  ASSERT_EQ(log.messages().size(), 2u);
  EXPECT_EQ(log.messages()[0], "UI [(in-memory html)]: 1 unsupported CSS value(s) ignored: width: y -- docs/ui-css-support.md");
  EXPECT_EQ(log.messages()[1].rfind("UI [(in-memory html)]", 0), 0u);
  // The two flushes above each emptied the aggregate, so the message count stays at 2.
  flush_ui_diagnostics("empty.html");  // nothing collected: nothing written
  EXPECT_EQ(log.messages().size(), 2u);
}

TEST_F(UiDiagnostics, ASinkReceivesTheAggregateIncludingNoOps) {
  testkit::LogCapture log;
  SinkCall call;
  set_ui_diagnostic_sink(record_sink, &call);
  // A no-op property reaches the sink, with its name in lower case, although the log has no line
  // for it.
  note_noop_property("Cursor");
  flush_ui_diagnostics_to_sink("ui/a.html");
  EXPECT_EQ(call.calls, 1);
  EXPECT_EQ(call.path, "ui/a.html");
  EXPECT_EQ(call.noop, (std::vector<std::string>{"cursor"}));
  flush_ui_diagnostics_to_sink("ui/a.html");  // empty: the sink is not called
  EXPECT_EQ(call.calls, 1);
  EXPECT_TRUE(log.messages().empty());
  // Without a sink, no-op properties alone write nothing.
  set_ui_diagnostic_sink(nullptr, nullptr);
  note_noop_property("cursor");
  flush_ui_diagnostics("ui/a.html");
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(UiDiagnostics, ReportOneRecordLeavesTheCollectedIssues) {
  testkit::LogCapture log;
  note_css_issue("zoom", "a.css");
  // A single record is logged at once, without a flush. The node id is the largest 64-bit unsigned
  // value and must be printed as an integer, because a double would round it up to
  // 18446744073709551616. The quotes in the message must come out escaped.
  report_ui_diagnostic("ui.grid.limit", "grid has \"too many\" tracks", "ui/hud.html", "panel", 18446744073709551615ull);
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0],
            "{\"code\":\"ui.grid.limit\",\"element_id\":\"panel\",\"message\":\"grid has \\\"too many\\\" tracks\","
            "\"node_id\":18446744073709551615,\"path\":\"ui/hud.html\",\"severity\":\"warning\"}");
  EXPECT_EQ(log.records()[0].priority, platform::LogPriority::Warning);
  // The zoom note from before the report is still waiting here, so reporting did not flush it.
  EXPECT_EQ(take_ui_diagnostics().unsupported_properties.size(), 1u);

  SinkCall call;
  set_ui_diagnostic_sink(record_sink, &call);
  // With a sink set, the report arrives as an aggregate of its own that holds just this record.
  report_ui_diagnostic("ui.bloom.budget", "m", "p.html", "", 7);
  EXPECT_EQ(call.calls, 1);
  ASSERT_EQ(call.records.size(), 1u);
  EXPECT_EQ(call.records[0].node_id, 7u);
  EXPECT_EQ(call.properties, 0u);
}

}  // namespace
}  // namespace game
