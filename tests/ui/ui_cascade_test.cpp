// The cascade over trees built in code, compared through the style dump.
#include <gtest/gtest.h>

#include "ui/css/cascade/css_rule_index.h"
#include "ui/css/values/css_vars.h"
#include "ui/css/reports/ui_diagnostics.h"
#include "ui_test_tree.h"

namespace game {
namespace {

using namespace ui_test;
using nlohmann::json;

// Styles small trees and reads the result back as JSON, so an expectation is a dumped value or a
// key that must be absent. The usual order is fixed: make_root takes the sheets, add hangs nodes
// below it, cascade styles the tree, dump reads one node. Some tests then restyle a single node
// and expect the same answers as the full run. The utility expander and the diagnostics are global
// state, so tests that touch them set them up and put them back. Colours are red, green, blue and
// alpha from 0 to 1.
const json kRed = json::parse("[1.0,0.0,0.0,1.0]");
const json kBlue = json::parse("[0.0,0.0,1.0,1.0]");
const json kLime = json::parse("[0.0,1.0,0.0,1.0]");

// Stands in for the real utility classes with three names, ignoring theme and media. Any other
// class leaves the style as it was, so "a b" yields an empty style.
UIStyle fake_utilities(const std::vector<std::string>& classes, const TailwindTheme&, uint8_t, const CssMediaContext&) {
  UIStyle s;
  for (const auto& c : classes) {
    if (c == "w-4") s.width = CssLength(16, CssLengthUnit::Px);
    if (c == "h-4") s.height = CssLength(16, CssLengthUnit::Px);
    if (c == "text-lime") s.color = Color{0, 1, 0, 1};
  }
  return s;
}

// Installs the expander for one scope. The destructor clears it instead of putting back an earlier
// one, so two of these must not overlap.
struct FakeUtilities {
  FakeUtilities() { set_utility_expander(&fake_utilities); }
  ~FakeUtilities() { set_utility_expander(nullptr); }
};

// Counted as ids, classes and types, #x is 1-0-0, .a.b is 0-2-0, div.a is 0-1-1 and .a is 0-1-0.
// That is why .a, last in its sheet to set a width, still loses it on both nodes.
TEST(UiCascade, SpecificityAndOrder) {
  auto root = make_root({"#x { width: 1px } .a.b { width: 2px } div.a { width: 3px; height: 1px } .a { width: 4px }"
                         " .a.b { height: 4px }",
                         ".a.b { height: 5px } p { color: red } P { color: blue }"});
  UINode* n = add(*root, {"div", "x", "a b"});
  UINode* m = add(*root, {"div", "", "a b"});
  UINode* p = add(*root, {"p"});
  UINode* big_p = add(*root, {"P"});
  cascade(*root);
  EXPECT_EQ(dump(*n)["width"], px(1));  // the id wins over any order
  EXPECT_EQ(dump(*m)["width"], px(2));  // two classes over class + type
  EXPECT_EQ(dump(*m)["height"], px(5)); // equal specificity: the later sheet, over a later rule of the first
  EXPECT_EQ(dump(*p)["color"], kBlue);  // type selectors ignore case; the later rule
  EXPECT_EQ(dump(*big_p)["color"], kBlue);  // whatever the case of the node's tag
}

// The node matches the first rule through #x (1-0-0) and through .a (0-1-0). Taking the lower one
// would let div.a.b.c (0-3-1) win and turn the node blue.
TEST(UiCascade, ARuleMatchedTwiceAppliesOnceWithItsHighestSpecificity) {
  auto root = make_root({"#x, .a { color: red } div.a.b.c { color: blue }"});
  UINode* n = add(*root, {"div", "x", "a b c"});
  cascade(*root);
  EXPECT_EQ(dump(*n)["color"], kRed);
}

TEST(UiCascade, StyleOverRulesOverUtilities) {
  FakeUtilities fake;
  // The universal selector has specificity 0-0-0, so its win over h-4 shows that rules outrank
  // utilities as a group. The name w-4 is both a utility and a selector here, and the node gets
  // its width from one and a colour from the other.
  auto root = make_root({"* { height: 2px } .w-4 { color: red }"});
  UINode* n = add(*root, {"div", "", "w-4 h-4 text-lime", "color: blue"});
  UINode* u = add(*root, {"div", "", "w-4 text-lime"});
  cascade(*root);
  EXPECT_EQ(dump(*n)["width"], px(16));   // utility only
  EXPECT_EQ(dump(*n)["height"], px(2));   // the universal rule beats the utility
  EXPECT_EQ(dump(*n)["color"], kBlue);    // style attribute beats both
  // Without a style attribute the rule's red is final; it replaces the lime of text-lime.
  EXPECT_EQ(dump(*u)["color"], kRed);
}

TEST(UiCascade, InheritanceAndAnonymousRuns) {
  auto root = make_root({"body { color: red; text-overflow: ellipsis; font-size: 20px; line-height: 1.5 }"
                         " .own { color: blue } .lh { line-height: 20px }"});
  UINode* a = add(*root, {"div"});
  UINode* b = add(*root, {"div", "", "own"});
  // The last argument makes this an anonymous run, which stands for loose text directly inside the
  // body.
  UINode* run = add(*root, {"", "", "", "", 0, true});
  UINode* lh = add(*root, {"div", "", "lh"});
  UINode* under_lh = add(*lh, {"span"});
  UINode* deep = add(*a, {"span"});
  cascade(*root);
  EXPECT_EQ(dump(*a)["color"], kRed);
  EXPECT_EQ(dump(*deep)["color"], kRed);
  EXPECT_EQ(dump(*b)["color"], kBlue);
  // Inheritance does not copy the body's 20px into the child's own style, so the key is absent and
  // not 20px.
  EXPECT_FALSE(dump(*a).contains("font_size"));
  EXPECT_FALSE(dump(*a).contains("text_overflow_ellipsis"));
  // text-overflow passes to the anonymous run but not to the element beside it, since the run has
  // no selector or style of its own to get it from.
  EXPECT_EQ(dump(*run)["text_overflow_ellipsis"], true);
  EXPECT_EQ(dump(*a)["line_height_factor"], 1.5);
  // The factor 1.5 did come from the body, yet the flag stays 0. It becomes 1 for an inherited
  // length, such as the 20px that the span under .lh receives.
  EXPECT_EQ(a->line_height_inherited, 0);
  EXPECT_EQ(dump(*under_lh)["line_height"], px(20));
  EXPECT_EQ(under_lh->line_height_inherited, 1);
}

TEST(UiCascade, CustomPropertiesAndVar) {
  // --c1 and --c2 refer to each other, so neither has a value: var(--c1, 7px) gives its fallback
  // 7px, and a plain var(--c1) gives nothing.
  auto root = make_root({":root { --w: 5px; --c1: var(--c2); --c2: var(--c1) }"
                         " .a { width: var(--w); height: var(--c1, 7px); color: var(--missing) }"
                         " .b { --w: 9px } .s { width: var(--w) } .cyc { min-width: var(--c1) }"});
  UINode* a = add(*root, {"div", "", "a", "color: red"});  // style attribute applies after
  UINode* b = add(*root, {"div", "", "b"});
  UINode* inner = add(*b, {"div", "", "a"});
  UINode* s = add(*root, {"div", "", "s", "--w: 11px"});
  UINode* scripted = add(*root, {"div", "", "s", "--w: 11px"});
  // The script value ranks above the style attribute. Both set --w on this node, and the width
  // comes out as 13px, not 11px.
  scripted->script_custom_properties["--w"] = "13px";
  UINode* cyc = add(*root, {"div", "", "cyc", "min-width: 3px"});
  cascade(*root);
  EXPECT_EQ(dump(*a)["width"], px(5));
  EXPECT_EQ(dump(*a)["height"], px(7));
  EXPECT_EQ(dump(*a)["color"], kRed);
  EXPECT_EQ(dump(*inner)["width"], px(9));  // the parent's value is inherited
  // The node sets no --w itself; its map holds the inherited value as text.
  EXPECT_EQ(inner->custom_properties.at("--w"), "9px");
  EXPECT_EQ(dump(*s)["width"], px(11));
  EXPECT_EQ(dump(*scripted)["width"], px(13));
  EXPECT_EQ(dump(*cyc)["min_width"], px(3));  // the cycle resets it; the style attribute sets it again
  // An unresolvable var() leaves the property unset even when a lower source set it.
  auto r2 = make_root({".u { color: blue } .u.v { color: var(--nope) }"});
  // .u.v (0-2-0) beats .u (0-1-0) before its var() is known to fail. If the failed declaration
  // were merely skipped, the blue of .u would show through.
  UINode* uv = add(*r2, {"div", "", "u v"});
  cascade(*r2);
  EXPECT_FALSE(dump(*uv).contains("color"));
}

TEST(UiCascade, ScriptPropertiesReachDescendantsAndStateRestylesOneNode) {
  auto root = make_root({".card { --tone: red } .title { color: var(--tone) } .title:hover { width: 2px }"});
  UINode* card = add(*root, {"div", "", "card"});
  UINode* title = add(*card, {"h1", "", "title"});
  // Has to be set before the cascade, which passes it down: the title's var(--tone) then gives
  // blue although the .card rule says red.
  card->script_custom_properties["--tone"] = "blue";
  cascade(*root);
  EXPECT_EQ(dump(*title)["color"], kBlue);
  EXPECT_EQ(title->custom_properties.at("--tone"), "blue");
  // A state change restyles the node alone with the new bits.
  title->state_flags = ui_state::Hover;
  apply_root_rules_to_node(root->sheet_list(), &root->theme, *title, title->state_flags, root->media_context);
  EXPECT_EQ(dump(*title)["width"], px(2));
  // The restyle of the title alone must still find the script value on its parent. Reading only
  // the sheet would give red.
  EXPECT_EQ(dump(*title)["color"], kBlue);
}

TEST(UiCascade, TheMemoIsSharedAndReKeyedAcrossNodes) {
  auto root = make_root({".a { width: var(--w) }"});
  UINode* x = add(*root, {"div", "", "a", "--w: 1px"});
  UINode* y = add(*root, {"div", "", "a", "--w: 1px"});
  UINode* z = add(*root, {"div", "", "a", "--w: 2px"});
  cascade(*root);
  const auto& memo = root->stylesheets[0].rules[0].decl_memo;
  ASSERT_TRUE(memo);
  // The rule keeps one memo, keyed by its declarations after var() is replaced. x and y both
  // produce "width:1px;", then z, styled last, replaces the key with its own.
  EXPECT_EQ(memo->key, "width:2px;");
  // Replacing the memo for z must not reach back into styles already handed to x and y.
  EXPECT_EQ(dump(*x)["width"], px(1));
  EXPECT_EQ(dump(*y)["width"], px(1));
  EXPECT_EQ(dump(*z)["width"], px(2));
}

TEST(UiCascade, MediaAtTheZeroContextAndARealViewport) {
  auto root = make_root({".a { width: 1px } @media (min-width: 600px) { .a { width: 2px } }"
                         " @media (prefers-reduced-motion: no-preference) { .a { height: 3px } }"});
  UINode* a = add(*root, {"div", "", "a"});
  cascade(*root);
  // With no viewport set, min-width: 600px fails, while the motion query passes because reduced
  // motion is off by default.
  EXPECT_EQ(dump(*a)["width"], px(1));
  EXPECT_EQ(dump(*a)["height"], px(3));
  // The fields are width, height and reduced motion.
  root->media_context = {800, 600, false};
  cascade(*root);
  EXPECT_EQ(dump(*a)["width"], px(2));
  // 599 is one short of the limit. The height must vanish as well, so a new cascade may not leave
  // values from the previous one in place.
  root->media_context = {599, 600, true};
  cascade(*root);
  EXPECT_EQ(dump(*a)["width"], px(1));
  EXPECT_FALSE(dump(*a).contains("height"));
}

TEST(UiCascade, ARuleAddedAfterIndexingIsFound) {
  auto root = make_root({".a { width: 1px }"});
  UINode* a = add(*root, {"div", "", "a"});
  cascade(*root);
  auto first = root->stylesheets[0].rule_index;
  ASSERT_TRUE(first);
  CssStylesheet extra = parse_stylesheet("div.a { width: 2px }", "x.css");
  // The rule goes straight into the vector with no call to announce it, so the cascade itself has
  // to notice that its index no longer fits. div.a outranks .a, which makes a missed rule visible
  // as 1px.
  root->stylesheets[0].rules.push_back(std::move(extra.rules[0]));
  cascade(*root);
  EXPECT_NE(root->stylesheets[0].rule_index, first);
  EXPECT_EQ(dump(*a)["width"], px(2));
}

TEST(UiCascade, StructureAndContexts) {
  auto root = make_root({"li:first-child { width: 1px } li:last-child { height: 1px } li:nth-child(2) { color: red }"
                         " :root > ul { color: blue } body ul li span { min-width: 4px }"});
  UINode* ul = add(*root, {"ul"});
  UINode* l1 = add(*ul, {"li"});
  add(*ul, {"", "", "", "", 0, true});  // a text run between does not count
  UINode* l2 = add(*ul, {"li"});
  UINode* l3 = add(*ul, {"li"});
  // A plain scene node cuts the walk: UI nodes below it are not restyled.
  Node* plain = l3->add_child(std::make_unique<Node>("plain"));
  auto* hidden = static_cast<UINode*>(plain->add_child(std::make_unique<UINode>()));
  fill(*hidden, {"span"});
  UINode* span = add(*l2, {"span"});
  cascade(*root);
  EXPECT_EQ(dump(*l1)["width"], px(1));
  EXPECT_FALSE(dump(*l2).contains("width"));
  EXPECT_EQ(dump(*l2)["color"], kRed);
  EXPECT_EQ(dump(*l3)["height"], px(1));
  EXPECT_EQ(dump(*ul)["color"], kBlue);
  EXPECT_EQ(dump(*span)["min_width"], px(4));
  // This span sits below body, ul and li, so the min-width rule would match it if the walk went
  // past the plain node.
  EXPECT_EQ(dump(*hidden), json::object());
  // The same answers for one node restyled alone.
  auto ctx = build_match_context(*l2, 0);
  // The list runs from the root down to the node itself: body, ul, li. The last entry has position
  // 2 of 3 because the text run is skipped.
  ASSERT_EQ(ctx.size(), 3u);
  EXPECT_TRUE(ctx[0].is_root);
  EXPECT_EQ(ctx[2].position, 2);
  EXPECT_EQ(ctx[2].sibling_count, 3);
  // Emptied first, so that the red found below can only come from the single-node restyle.
  l2->style = UIStyle{};
  apply_root_rules_to_node(root->sheet_list(), &root->theme, *l2, 0, root->media_context);
  EXPECT_EQ(dump(*l2)["color"], kRed);
  // A node with no UI node above it is a root and inherits nothing.
  auto lone = std::make_unique<Node>("scene");
  auto* top = static_cast<UINode*>(lone->add_child(std::make_unique<UINode>()));
  fill(*top, {"ul"});
  auto top_ctx = build_match_context(*top, 0);
  ASSERT_EQ(top_ctx.size(), 1u);
  EXPECT_TRUE(top_ctx[0].is_root);
  EXPECT_EQ(top_ctx[0].position, 1);
}

// A UI node whose direct parent is a plain scene node, styled by itself (a
// restyle, or a subtree attached there): it is no child of the UI node above,
// so it has no position among its children and inherits nothing from it;
// custom properties still come from the nearest UI ancestor.
TEST(UiCascade, ANodeBelowAPlainSceneNodeHasNoPositionAndInheritsNothing) {
  // The first-child rule and the body's colour are the traps: the node must take neither, while
  // var(--w) still has to resolve to 3px.
  auto root = make_root({"body { color: red; --w: 3px } span:first-child { width: 1px }"
                         " span { height: 2px; min-width: var(--w) }"});
  Node* plain = root->add_child(std::make_unique<Node>("plain"));
  auto* n = static_cast<UINode*>(plain->add_child(std::make_unique<UINode>()));
  fill(*n, {"span"});
  cascade(*root);
  auto ctx = build_match_context(*n, 0);
  // The list holds the node alone, yet it is not marked as root because a UI node exists further
  // up. Position 0 keeps first-child from matching.
  ASSERT_EQ(ctx.size(), 1u);
  EXPECT_FALSE(ctx[0].is_root);
  EXPECT_EQ(ctx[0].position, 0);
  EXPECT_EQ(ctx[0].sibling_count, 0);
  const auto check = [&](const char* how) {
    SCOPED_TRACE(how);
    const json d = dump(*n);
    EXPECT_EQ(d["height"], px(2));
    EXPECT_EQ(d["min_width"], px(3));
    EXPECT_FALSE(d.contains("width"));
    EXPECT_FALSE(d.contains("color"));
  };
  n->restyle();
  check("restyle");
  // Clears what restyle wrote, so the second check cannot pass on leftovers.
  n->style = UIStyle{};
  apply_stylesheet_to_node(root->sheet_list(), &root->theme, *n, root->media_context);
  check("subtree");
}

TEST(UiCascade, ValueNotesAreOffDuringTheCascadeAndLabelsRestored) {
  // Discards notes left by earlier tests, because the store is shared.
  take_ui_diagnostics();
  set_ui_value_notes_enabled(true);
  auto root = make_root({".a { width: nonsense }"}, {"body", "", "", "color: nonsense"});
  add(*root, {"div", "", "a"});
  EXPECT_FALSE(take_ui_diagnostics().unsupported_values.empty());  // the sheet's own check
  set_ui_diagnostic_source_label("before");
  cascade(*root);
  EXPECT_EQ(ui_diagnostic_source_label(), "before");
  // The cascade met "nonsense" in the rule and in the body's style attribute, and neither may add
  // a note.
  EXPECT_TRUE(take_ui_diagnostics().unsupported_values.empty());
  // The swap returns the previous setting, so true shows that the cascade switched the notes back
  // on.
  EXPECT_TRUE(swap_ui_value_notes_enabled(true));  // restored
  set_ui_diagnostic_source_label("");
}

TEST(UiCascade, InheritedEqual) {
  UIStyle a = parse_css_declarations("color: red; line-height: 20px; text-shadow: 1px 1px 2px red");
  UIStyle b = parse_css_declarations("color: red; line-height: 20px; text-shadow: 1px 1px 2px red; width: 5px");
  // Only b has a width, but width is not inherited, so it does not count.
  EXPECT_TRUE(UIStyle::inherited_equal(a, b));
  b.color = Color{1, 0, 0, 0.5f};
  EXPECT_FALSE(UIStyle::inherited_equal(a, b));
  UIStyle c = parse_css_declarations("letter-spacing: calc(1px + 1px)");
  // A calc() length compares as different even from itself; a plain 1px does not.
  EXPECT_FALSE(UIStyle::inherited_equal(c, c));
  UIStyle d = parse_css_declarations("letter-spacing: 1px");
  EXPECT_TRUE(UIStyle::inherited_equal(d, d));
  EXPECT_FALSE(UIStyle::inherited_equal(d, UIStyle{}));
  // The two line-height fields count too.
  EXPECT_FALSE(UIStyle::inherited_equal(parse_css_declarations("line-height: 1.5"),
                                        parse_css_declarations("line-height: 2")));
  EXPECT_FALSE(UIStyle::inherited_equal(parse_css_declarations("line-height: 20px"),
                                        parse_css_declarations("line-height: 24px")));
  EXPECT_TRUE(UIStyle::inherited_equal(UIStyle{}, UIStyle{}));
}

}  // namespace
}  // namespace game
