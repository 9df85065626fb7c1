// A node's utility block, the transition completion, @apply inside rules and
// the classes whose change restyles a subtree.
#include <gtest/gtest.h>

#include <algorithm>

#include "css_test_util.h"
#include "ui/css/reports/ui_diagnostics.h"
#include "ui/css/utilities/utility_variants.h"

namespace game {
namespace {

using css_test::px;
using css_test::style_json;
using nlohmann::json;

json block(const std::vector<std::string>& classes, uint8_t state = 0, float width = 0) {
  return style_json(expand_node_utility_classes(classes, TailwindTheme{}, state, CssMediaContext{width, 600, false}));
}

TEST(UtilityBlock, LaterClassesWinAndVariantsFollowStateAndWidth) {
  EXPECT_EQ(block({"p-4", "p-2"})["padding"], px(8));
  EXPECT_EQ(block({"p-2", "p-4"})["padding"], px(16));
  EXPECT_EQ(block({"p-2", "hover:p-4"}, 0)["padding"], px(8));
  EXPECT_EQ(block({"p-2", "hover:p-4"}, 1)["padding"], px(16));
  EXPECT_EQ(block({"md:p-4", "p-2"}, 0, 1024)["padding"], px(8));
  EXPECT_EQ(block({"p-2", "md:p-4"}, 0, 1024)["padding"], px(16));
  EXPECT_EQ(block({"p-2", "md:p-4"}, 0, 0)["padding"], px(8));
  // The blocks merge as declared blocks do: "hidden" after "flex" drops its direction.
  EXPECT_EQ(block({"unknown", "", "flex", "hidden"}), json::parse(R"({"display_none":1,"display_grid":false})"));
  EXPECT_EQ(block({}), json::object());
}

TEST(UtilityBlock, TransitionCompletion) {
  const CssTimingFunction standard{CssTimingKind::CubicBezier, 0.4f, 0.0f, 0.2f, 1.0f};
  auto timing_json = [](const CssTimingFunction& t) {
    UIStyle s;
    s.transition_timing = CssTransition{0, 0, 0, t};
    return style_json(s)["transition_timing"]["timing"];
  };
  // A duration alone: one "all" entry with the standard timing.
  UIStyle s;
  s.transition_duration = 0.3f;
  complete_utility_transitions(s);
  ASSERT_TRUE(s.transitions && s.transitions->size() == 1);
  EXPECT_EQ((*s.transitions)[0].property, 0);
  EXPECT_FLOAT_EQ((*s.transitions)[0].duration, 0.3f);
  EXPECT_EQ((*s.transitions)[0].delay, 0);
  EXPECT_EQ(style_json(s)["transitions"][0]["timing"], timing_json(standard));
  // A delay alone: the same entry with the standard 0.15 s duration.
  UIStyle delayed;
  delayed.transition_delay = 0.1f;
  complete_utility_transitions(delayed);
  ASSERT_TRUE(delayed.transitions && delayed.transitions->size() == 1);
  EXPECT_FLOAT_EQ((*delayed.transitions)[0].duration, 0.15f);
  EXPECT_FLOAT_EQ((*delayed.transitions)[0].delay, 0.1f);
  EXPECT_EQ(style_json(delayed)["transitions"][0]["timing"], timing_json(standard));
  // Every entry of a given list takes what is set, and only that.
  UIStyle list;
  list.transitions = std::vector<CssTransition>{CssTransition{1, 0.15f, 0, standard}, CssTransition{20, 0.15f, 0, standard}};
  list.transition_delay = 0.5f;
  list.transition_timing = CssTransition{0, 0, 0, CssTimingFunction{CssTimingKind::Linear, 0, 0, 1, 1}};
  complete_utility_transitions(list);
  for (const CssTransition& t : *list.transitions) {
    EXPECT_FLOAT_EQ(t.duration, 0.15f);
    EXPECT_FLOAT_EQ(t.delay, 0.5f);
    EXPECT_EQ(t.timing.kind, CssTimingKind::Linear);
  }
  // A set empty list (transitions removed) stays empty; nothing set: untouched.
  UIStyle none;
  none.transitions = std::vector<CssTransition>{};
  none.transition_duration = 0.3f;
  complete_utility_transitions(none);
  EXPECT_TRUE(none.transitions && none.transitions->empty());
  UIStyle plain;
  complete_utility_transitions(plain);
  EXPECT_FALSE(plain.any_set());
}

const CssRule& only_rule(const CssStylesheet& s) {
  EXPECT_EQ(s.rules.size(), 1u);
  return s.rules.at(0);
}

TEST(ApplyRules, ExpandIntoTheRuleBlockAndLeaveTheRest) {
  const TailwindTheme theme;
  CssStylesheet sheet = parse_stylesheet(
      ".a { @apply p-2  p-4\t-mt-2; padding: 4px; @media screen; @apply hover:flex md:flex placeholder:p-4 nothing }",
      "ui/a.css");
  take_ui_diagnostics();  // the parser notes the @media line
  expand_apply_rules(sheet, &theme);
  const CssRule& r = only_rule(sheet);
  EXPECT_EQ(style_json(r.style),
            json::parse(R"({"padding":{"unit":"Px","value":16.0},"margin_top":{"unit":"Px","value":-8.0}})"));
  ASSERT_EQ(r.at_declarations.size(), 1u);
  EXPECT_EQ(r.at_declarations[0].name, "@media");
  ASSERT_EQ(r.declarations.size(), 1u);  // the rule's own declarations stay text
  EXPECT_TRUE(take_ui_diagnostics().empty());

  CssStylesheet untouched = parse_stylesheet(".a { @apply p-4 }", "ui/a.css");
  expand_apply_rules(untouched, nullptr);
  EXPECT_FALSE(only_rule(untouched).style.any_set());
  EXPECT_EQ(only_rule(untouched).at_declarations.size(), 1u);
  // The name compares exactly.
  CssStylesheet upper = parse_stylesheet(".a { @APPLY p-4 }", "ui/a.css");
  take_ui_diagnostics();
  expand_apply_rules(upper, &theme);
  EXPECT_FALSE(only_rule(upper).style.any_set());
  EXPECT_EQ(only_rule(upper).at_declarations.size(), 1u);
}

// A token's value the engine cannot read is noted as a declaration's is; a
// token that yields nothing for want of a state or a width notes nothing, and
// the switch is left as the caller had it.
TEST(ApplyRules, AnUnreadableValueIsNoted) {
  const TailwindTheme theme;
  struct Case {
    const char* sheet;
    bool notes_on;
    std::vector<std::string> noted;
  };
  const Case cases[] = {
      {".a { @apply blur-[nope] p-2 }", true, {"filter: blur(nope)"}},
      {".a { @apply hover:blur-[nope] md:blur-[nope] }", true, {}},
      {".a { @apply blur-[nope] }", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    CssStylesheet sheet = parse_stylesheet(c.sheet, "ui/a.css");
    take_ui_diagnostics();
    const bool before = swap_ui_value_notes_enabled(c.notes_on);
    expand_apply_rules(sheet, &theme);
    EXPECT_EQ(swap_ui_value_notes_enabled(before), c.notes_on);
    std::vector<std::string> noted;
    for (const UiIssueEntry& e : take_ui_diagnostics().unsupported_values) noted.push_back(e.name);
    EXPECT_EQ(noted, c.noted);
    EXPECT_FALSE(only_rule(sheet).style.filter_blur.has_value());
  }
}

std::vector<std::string> sorted(const std::unordered_set<std::string>& set) {
  std::vector<std::string> v(set.begin(), set.end());
  std::sort(v.begin(), v.end());
  return v;
}

TEST(SubtreeRestyleClasses, AncestorCompoundsAndCustomPropertySubjects) {
  std::vector<CssStylesheet> sheets;
  sheets.push_back(parse_stylesheet(".card .title { color: red }"
                                    " .a.b > .c:not(.d:not(.e)) .f { width: 1px }"
                                    " .theme { --accent: red }"
                                    " .plain { color: blue }"
                                    " .x:not(.y) { --v: 1 }",
                                    "ui/a.css"));
  sheets.push_back(parse_stylesheet(".other .leaf, .solo { color: red }", "ui/b.css"));
  take_ui_diagnostics();
  EXPECT_EQ(sorted(collect_subtree_restyle_classes(sheets)),
            (std::vector<std::string>{"a", "b", "c", "card", "d", "e", "other", "theme", "x", "y"}));
}

}  // namespace
}  // namespace game
