// Utility classes in the cascade of a UI tree (the block under every rule,
// state and breakpoint variants, @apply), and the load's report of classes
// that resolve to nothing.
#include <gtest/gtest.h>

#include "testkit/log_capture.h"
#include "ui/css/reports/ui_diagnostics.h"
#include "ui/reports/ui_utility_report.h"
#include "ui_test_tree.h"

namespace game {
namespace {

using namespace ui_test;
using nlohmann::json;

const char* const kReportPrefix = "UI: ";

// Matches the prefix at the start of a message only, so other log output captured during a test
// does not disturb the exact comparisons.
std::vector<std::string> report_lines(const testkit::LogCapture& log) {
  std::vector<std::string> out;
  for (const std::string& m : log.messages())
    if (m.rfind(kReportPrefix, 0) == 0) out.push_back(m);
  return out;
}

TEST(UtilityCascade, UtilitiesUnderRulesAndTheStyleAttribute) {
  auto root = make_root({".btn { padding: 4px } .a { padding: 4px; @apply p-8 } .b { @apply p-8; padding: 4px }"
                         " .c { @apply p-2 p-4 } .d { @apply hover:p-4 }"});
  // Rewrites each sheet in place and has to come before cascade, which works from the expanded
  // rules.
  for (CssStylesheet& s : root->stylesheets) expand_apply_rules(s, &root->theme);
  // The rule's 4px beats the 32px of p-8, although the utility is written on the element itself.
  UINode* btn = add(*root, {"div", "", "btn p-8"});
  UINode* styled = add(*root, {"div", "", "p-8", "padding: 2px"});
  UINode* a = add(*root, {"div", "", "a"});
  UINode* b = add(*root, {"div", "", "b"});
  UINode* c = add(*root, {"div", "", "c"});
  // The node is really hovered, so missing padding further down comes from @apply refusing the
  // variant and not from an unmet state.
  UINode* d = add(*root, {"div", "", "d", "", ui_state::Hover});
  cascade(*root);
  EXPECT_EQ(dump(*btn)["padding"], px(4));
  EXPECT_EQ(dump(*styled)["padding"], px(2));
  EXPECT_EQ(dump(*a)["padding"], px(4));  // the rule's own declaration beats its @apply, wherever it stands
  EXPECT_EQ(dump(*b)["padding"], px(4));
  // Both utilities come from one @apply, and the later one wins: p-4 is 16px, p-2 would give 8px.
  EXPECT_EQ(dump(*c)["padding"], px(16));
  EXPECT_FALSE(dump(*d).contains("padding"));  // no state variant inside @apply, hovered or not
}

TEST(UtilityCascade, StateAndBreakpointVariantsAtEachRestyle) {
  auto root = make_root({});
  UINode* n = add(*root, {"div", "", "p-2 hover:p-4 md:flex tablet:w-4"});
  // A breakpoint the test adds to the theme; its name works as a variant prefix just as md does.
  root->theme.screens["tablet"] = 600;
  cascade(*root);  // the first cascade runs at the all-zero context
  EXPECT_EQ(dump(*n)["padding"], px(8));
  EXPECT_FALSE(dump(*n).contains("display_flex_direction"));

  n->state_flags = ui_state::Hover;
  // Restyles this one node with the state passed in. hover:p-4 now beats p-2, so the padding goes
  // from 8px to 16px.
  apply_root_rules_to_node(root->sheet_list(), &root->theme, *n, n->state_flags, root->media_context);
  EXPECT_EQ(dump(*n)["padding"], px(16));

  // One pixel below md's 768 but above the 600 of tablet: md:flex stays off while tablet:w-4 gives
  // 16px.
  root->media_context = CssMediaContext{767, 600, false};
  cascade(*root);
  EXPECT_FALSE(dump(*n).contains("display_flex_direction"));
  EXPECT_EQ(dump(*n)["width"], px(16));
  // The lower bound is inclusive, so exactly 768 turns md:flex on.
  root->media_context = CssMediaContext{768, 600, false};
  cascade(*root);
  EXPECT_EQ(dump(*n)["display_flex_direction"], 2);
  EXPECT_EQ(dump(*n)["display_none"], 0);
}

// The expected names stand in tree order, body first. ghost is on three nodes but listed once, and
// off is listed although a :not() mentions it. The group and peer markers, named or not, are left
// out, as are classes a selector matches on, such as card, title and btn.
TEST(UnresolvedClasses, OneWarningNamingEachClassOnce) {
  auto root = make_root({".card .title { color: red } .btn:not(.off) { color: blue }"}, {"body", "", "ghost flex"});
  UINode* a = add(*root, {"div", "", "md:hover:flex dark:bg-black card group peer group/card peer/x"});
  UINode* b = add(*a, {"div", "", "ghost title group-hover:underline btn p-4 md:p-4 hover:m-2"});
  add(*b, {"div", "", "peer-checked:block ghost placeholder:bg-red-500 placeholder:p-4 off"});
  take_ui_diagnostics();
  testkit::LogCapture log;
  resolve_utility_classes(root->stylesheets, &root->theme, *root);
  EXPECT_EQ(report_lines(log),
            (std::vector<std::string>{
                "UI: 8 class(es) resolved to neither a Tailwind utility nor a CSS rule (silently dropped): ghost, "
                "md:hover:flex, dark:bg-black, group-hover:underline, peer-checked:block, placeholder:bg-red-500, "
                "placeholder:p-4, off"}));
  const auto& records = log.records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().priority, platform::LogPriority::Warning);
}

TEST(UnresolvedClasses, NothingToSayNoThemeAndQuietProbes) {
  auto root = make_root({}, {"body", "", "flex p-4 z-foo"});
  add(*root, {"div", "", "md:flex 2xl:w-4 checked:grid group"});
  testkit::LogCapture log;
  // Without a theme there is no report, even though z-foo resolves to nothing.
  resolve_utility_classes(root->stylesheets, nullptr, *root);
  EXPECT_TRUE(report_lines(log).empty());
  // z-foo is unresolved; probing it notes no refused value, and the switch is put back.
  take_ui_diagnostics();
  // Notes have to be on here, or the empty unsupported_values below would prove nothing. The swap
  // returns the earlier setting.
  const bool before = swap_ui_value_notes_enabled(true);
  resolve_utility_classes(root->stylesheets, &root->theme, *root);
  // Does two jobs: the returned value shows that the resolve left the switch on, and the call
  // restores the setting from before the test.
  EXPECT_TRUE(swap_ui_value_notes_enabled(before));
  EXPECT_TRUE(take_ui_diagnostics().unsupported_values.empty());
  EXPECT_EQ(report_lines(log), (std::vector<std::string>{
      "UI: 1 class(es) resolved to neither a Tailwind utility nor a CSS rule (silently dropped): z-foo"}));
}

}  // namespace
}  // namespace game
