/*
 * Tests the path from declaration text to a style record: splitting text into name and value
 * pairs, looking names up in the registry, checking a value for diagnostics and applying it to a
 * record. Checking and applying are separate calls that must agree on which values are good, and
 * the registry's sample values are run through both. The diagnostics are shared state that builds
 * up until taken, so tests that read them drain them first.
 */
#include "ui/css/cascade/css_declarations.h"

#include <gtest/gtest.h>

#include <cstring>

#include "css_test_util.h"
#include "ui/css/apply/css_apply.h"
#include "ui/css/properties/css_property_registry.h"
#include "ui/css/reports/ui_diagnostics.h"

namespace game {
namespace {

using css_test::declared;
using nlohmann::json;

// Gives each test empty diagnostics, a known source label and value notes switched on. All three
// live outside the fixture, so they would otherwise leak from one test into the next.
class CssCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)take_ui_diagnostics();
    set_ui_diagnostic_source_label("a.css");
    set_ui_value_notes_enabled(true);
  }
  void TearDown() override {
    (void)take_ui_diagnostics();
    set_ui_diagnostic_source_label("");
    set_ui_value_notes_enabled(true);
  }
  // Keeps the order and any repeats of the entries, so comparing the result checks how many notes
  // were made as well as their names.
  static std::vector<std::string> names(const std::vector<UiIssueEntry>& list) {
    std::vector<std::string> out;
    for (const UiIssueEntry& e : list) out.push_back(e.name);
    return out;
  }
};

TEST_F(CssCheck, WhatOneCheckNotes) {
  struct Case {
    const char* name;
    const char* value;
    std::vector<std::string> values;  // unsupported values noted
    std::vector<std::string> noops;
  };
  // A value is left unnoted when it cannot be judged here, as with var() and the {{ }} template
  // form, or when it is a CSS-wide keyword in any letter case. A final !important is stripped
  // before the value is judged and noted, with blanks allowed after the "!". "!importantx" is not
  // that suffix, so it stays in the noted text. A no-op property is noted whatever its value.
  const Case cases[] = {
      {"cursor", "pointer", {}, {"cursor"}},
      {"CURSOR", "anything at all", {}, {"cursor"}},
      {"--accent", "not a colour", {}, {}},
      {"color", "  red !IMPORTANT  ", {}, {}},
      {"color", "red ! important", {}, {}},
      {"color", "purple", {"color: purple"}, {}},
      {"color", " purple !important", {"color: purple"}, {}},
      {"color", "var(--accent)", {}, {}},
      {"color", "{{ theme.accent }}", {}, {}},
      {"width", "InHeRiT", {}, {}},
      {"width", "revert", {}, {}},
      {"width", "UNSET", {}, {}},
      {"width", "initial", {}, {}},
      // Only the last "!" can start the suffix.
      {"color", "red!x !important", {"color: red!x"}, {}},
      {"zoom", "2", {}, {}},
      {"width", "10px !importantx", {"width: 10px !importantx"}, {}},
      {"border-image-slice", "-1", {}, {}},  // the longhand sets the record's defaults
      {"transform", "scale(2)", {}, {}},
      {"transform", "skew(10deg)", {"transform: skew(10deg)"}, {}},
      {"filter", "sharpen(1)", {"filter: sharpen(1)"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.value);
    check_css_declaration(c.name, c.value);
    // Taking the diagnostics also empties them, so each row sees just its own notes.
    UiDiagnosticAggregate a = take_ui_diagnostics();
    EXPECT_EQ(names(a.unsupported_values), c.values);
    EXPECT_EQ(names(a.noop_properties), c.noops);
    EXPECT_TRUE(a.unsupported_properties.empty());
    for (const UiIssueEntry& e : a.unsupported_values) EXPECT_EQ(e.sources, (std::vector<std::string>{"a.css"}));
  }
}

TEST_F(CssCheck, ValueNotesFollowTheSwitch) {
  // The swap returns the earlier setting, which is put back before the expectation runs.
  const bool saved = swap_ui_value_notes_enabled(false);
  check_css_declaration("color", "purple");
  set_ui_value_notes_enabled(saved);
  EXPECT_TRUE(take_ui_diagnostics().empty());
}

TEST(CssSplit, Declarations) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, std::string>> pairs;
  };
  // Names come out trimmed while values keep their blanks. An entry without a colon or with an
  // empty name is dropped, but "b :" survives with an empty value. Quotes and parentheses hide ";"
  // and ":", so url(a;b.png) stays whole. Surplus closing parentheses in a value do not hide the
  // next ";". Comments get no special treatment: the first ":" inside one splits the text.
  const Case cases[] = {
      {"a: 1; b: 2", {{"a", " 1"}, {"b", " 2"}}},
      {";; a:1;;b:2;", {{"a", "1"}, {"b", "2"}}},
      {"background: url(a;b.png); c: d", {{"background", " url(a;b.png)"}, {"c", " d"}}},
      {"content: \"a;b\"; font-family: 'x;y'", {{"content", " \"a;b\""}, {"font-family", " 'x;y'"}}},
      {"content: \"a\\\";b\"; e: f", {{"content", " \"a\\\";b\""}, {"e", " f"}}},
      {"novalue; :x; b :", {{"b", ""}}},
      {"a) : b; c: d", {{"c", " d"}}},
      {"x(a:b): c", {{"x(a:b)", " c"}}},
      // An escaped quote does not end the run that hides the first ":".
      {"\"a\\\"b:c\":d", {{"\"a\\\"b:c\"", "d"}}},
      {"a: b))); c: d", {{"a", " b)))"}, {"c", " d"}}},
      {"/* a: b */ c: d", {{"/* a", " b */ c: d"}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::pair<std::string, std::string>> got;
    for (const CssDeclaration& d : split_css_declarations(c.text)) got.emplace_back(d.name, d.value);
    EXPECT_EQ(got, c.pairs);
  }
}

TEST(CssParse, DeclarationListsBuildOneRecord) {
  EXPECT_EQ(declared("width: 1px; width: 2px"), declared("width: 2px"));
  // A final !important is removed, as the check removes it.
  EXPECT_EQ(declared("width: 10px !important"), declared("width: 10px"));
  EXPECT_EQ(declared("text-overflow: ellipsis !important")["text_overflow_ellipsis"], true);
  // Not one of these writes a field: a CSS-wide keyword, an empty value, an empty name, an unknown
  // property, a custom property and a no-op. The dump of an untouched record is an empty object.
  EXPECT_EQ(declared("width: inherit; b:; : c; zoom: 2; --x: 1px; cursor: pointer"), json::object());
  EXPECT_EQ(declared("  WIDTH  :  3px  "), declared("width:3px"));
}

TEST(CssRegistry, LookupAndNoOps) {
  // An empty name and all names starting with "--" count as known, so they are not reported as
  // unsupported. A single dash is not enough.
  EXPECT_TRUE(css_property_lookup(""));
  EXPECT_TRUE(css_property_lookup("--"));
  EXPECT_TRUE(css_property_lookup("--accent-color"));
  EXPECT_FALSE(css_property_lookup("-"));
  EXPECT_FALSE(css_property_lookup("-moz-thing"));
  EXPECT_TRUE(css_property_lookup("Background-Color"));
  EXPECT_FALSE(css_property_lookup("zoom"));
  EXPECT_TRUE(css_property_is_noop("Will-Change"));
  EXPECT_FALSE(css_property_is_noop("width"));
}

// The registry is the one list of names: 144 rows, the last ten no-ops, and
// the chain has a branch for exactly the other 134.
TEST(CssRegistry, TableAndDispatchAgree) {
  size_t noops = 0;
  for (size_t i = 0; i < kCssPropertyCount; ++i) {
    const CssPropertyInfo& row = css_property_registry[i];
    SCOPED_TRACE(row.name);
    ASSERT_NE(row.sample, nullptr);
    const bool noop = std::strcmp(row.kind, "noop") == 0;
    noops += noop;
    // Rows 0 to 133 must have a branch and rows 134 to 143 must be no-ops. Adding a property means
    // inserting it before the no-ops and moving this boundary, here and in the other loops that
    // use 134.
    EXPECT_EQ(noop, i >= 134);
    EXPECT_EQ(css_declaration_has_branch(row.name), !noop);
    EXPECT_TRUE(css_property_lookup(row.name));
    // Compares each name with all earlier rows, so a duplicate fails at its second occurrence.
    for (size_t j = 0; j < i; ++j) EXPECT_STRNE(css_property_registry[j].name, row.name);
  }
  EXPECT_EQ(noops, 10u);
  EXPECT_EQ(std::string(css_property_registry[0].name), "width");
  EXPECT_EQ(std::string(css_property_registry[143].name), "text-rendering");
  EXPECT_EQ(std::string(css_property_registry[25].grammar),
            "grayscale|brightness|contrast|saturate|sepia|invert|hue-rotate|opacity|none");
  EXPECT_EQ(css_property_registry[0].grammar, nullptr);
  EXPECT_FALSE(css_declaration_has_branch("zoom"));
  EXPECT_TRUE(css_declaration_has_branch("BORDER-LEFT-WIDTH"));
}

// Every sample writes something, and checking it notes nothing: no branch of
// the chain is left empty.
TEST(CssRegistry, EverySampleApplies) {
  (void)take_ui_diagnostics();
  for (size_t i = 0; i < 134; ++i) {
    const CssPropertyInfo& row = css_property_registry[i];
    // A fresh record for each row ties any_set() to this one sample, so a field written by an
    // earlier row cannot hide an empty branch.
    UIStyle s;
    apply_css_declaration(s, row.name, row.sample);
    EXPECT_TRUE(s.any_set()) << row.name << ": " << row.sample;
    check_css_declaration(row.name, row.sample);
  }
  EXPECT_TRUE(take_ui_diagnostics().empty());
}

}  // namespace
}  // namespace game
