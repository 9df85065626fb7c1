// Restyles after class, attribute and child changes, and the transitions a
// new computed style starts through the tree's tweens.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <string>

#include "anim/tree_tweens.h"
#include "anim/tween_hooks.h"
#include "anim/tween_manager.h"
#include "testkit/recording_renderer.h"
#include "ui/document/html_loader.h"
#include "ui/style/ui_restyle.h"
#include "ui/animation/ui_tween_access.h"
#include "ui/ui_widgets.h"
#include "ui_animation_test_env.h"

namespace game {
namespace {

using namespace ui_test;

class UiRestyle : public UiAnimationEnv {
 protected:
  void SetUp() override {
    UiAnimationEnv::SetUp();
    set_ui_tween_property_hooks();
  }
  void TearDown() override {
    set_tween_ui_hooks(nullptr, nullptr);
    UiAnimationEnv::TearDown();
  }
  UIRoot* doc(std::initializer_list<const char*> sheets, std::initializer_list<NodeShape> children) {
    UIRoot* r = load(sheets, children);
    std::vector<CssStylesheet> s = std::move(r->stylesheets);
    r->set_stylesheets(std::move(s), r->theme);
    return r;
  }
  void add_class(UINode* n, const char* name) {
    n->classes.emplace_back(name);
    n->update_classes(name);
  }
  void step(float dt) { attach_tween_manager(tree).step(dt, dt); }
  static float width(const UINode* n) { return n->style.width ? n->style.width->value : -1.0f; }
  bool has_transition(uint64_t id, uint8_t key) {
    for (const UITransitionState& t : transitions())
      if (t.node_id == id && t.property == key && !t.done) return true;
    return false;
  }
};

TEST_F(UiRestyle, ClassChangesRestyleTheNodeOrItsSubtree) {
  doc({".hot { width: 10px } .outer .in { width: 30px }"}, {{"div", "a"}});
  UINode* a = node("a");
  UINode* in = add(*a, {"div", "in", "in"});
  in->style.opacity = 0.25f;  // a marker the cascade would clear
  add_class(a, "hot");        // a subject-only class: the node alone
  EXPECT_EQ(width(a), 10);
  EXPECT_EQ(opacity(in), 0.25f);
  add_class(a, "outer");  // names an ancestor compound: the whole subtree
  EXPECT_EQ(width(in), 30);
  EXPECT_EQ(opacity(in), -1.0f);
}

TEST_F(UiRestyle, OnlyInheritedChangesReachTheChildren) {
  doc({".red { color: #ff0000 } .bg { background-color: #00ff00 }"}, {{"div", "a"}});
  UINode* a = node("a");
  UINode* child = add(*a, {"span", "c"});
  child->style.opacity = 0.25f;
  add_class(a, "bg");
  EXPECT_EQ(opacity(child), 0.25f);  // background-color is not inherited
  add_class(a, "red");
  ASSERT_TRUE(child->style.color.has_value());
  EXPECT_FLOAT_EQ(child->style.color->r, 1.0f);
}

TEST_F(UiRestyle, SetAttrRestylesASubtreeOnlyForListedNames) {
  doc({".outer .in { width: 7px }"}, {{"div", "a"}});
  UINode* a = node("a");
  UINode* in = add(*a, {"div", "in", "in"});
  in->style.opacity = 0.25f;
  a->classes.emplace_back("outer");
  const std::string_view other[] = {"title"};
  a->set_attr(other, 1);  // not a selector name: the node alone
  EXPECT_EQ(opacity(in), 0.25f);
  const std::string_view listed[] = {"title", "outer"};
  a->set_attr(listed, 2);
  EXPECT_EQ(width(in), 7);
}

TEST_F(UiRestyle, PendingChildChangesNeedStructuralSelectors) {
  UIRoot* r = doc({"div:first-child { width: 5px }"}, {{"div", "a"}, {"div", "b"}});
  UINode* b = node("b");
  r->remove_child(node("a"));
  r->children_changed_ids.clear();  // as when the changed node has no id
  r->children_dirty = 1;
  r->children_changed_all = 1;
  r->apply_pending_changes();
  EXPECT_EQ(width(b), 5);
  EXPECT_EQ(r->children_dirty, 0);

  UIRoot* plain = doc({"div { height: 5px }"}, {{"div", "p"}});
  UINode* p = node("p");
  p->style.opacity = 0.25f;
  plain->children_dirty = 1;
  plain->children_changed_all = 1;
  plain->apply_pending_changes();  // no structural selector: nothing restyles
  EXPECT_EQ(opacity(p), 0.25f);
}

// Counts the cascades of each node: the utility step runs once per cascade of
// a node with classes, and every node below carries its id as its class.
std::map<std::string, int>& cascades() {
  static std::map<std::string, int> counts;
  return counts;
}
UIStyle counting_utilities(const std::vector<std::string>& classes, const TailwindTheme&, uint8_t,
                           const CssMediaContext&) {
  if (!classes.empty()) ++cascades()[classes.front()];
  return UIStyle{};
}
struct CountingUtilities {
  CountingUtilities() { set_utility_expander(&counting_utilities); }
  ~CountingUtilities() { set_utility_expander(nullptr); }
};

// One pass over queued child changes: each queued node's element children are
// tested against the structural compounds apart from their position; a
// right-most one restyles the child alone, an ancestor one its subtree. A
// queued node inside a subtree restyled in this pass is not done again, a
// queued node of another document is dropped, and a child that no structural
// compound can match is left alone.
TEST_F(UiRestyle, QueuedChildChangesRestyleOnlyChildrenThatCanMatch) {
  CountingUtilities counting;
  UIRoot* other = doc({"em { width: 1px }"}, {{"ul", "olist", "olist"}});
  UINode* olist = node("olist");
  UINode* oitem = add(*olist, {"li", "oitem", "oitem"});
  cascade(*other);
  UIRoot* r = doc({"li:first-child { width: 5px } .lead:first-child .x { color: red } .x:first-child { height: 2px }"},
                  {{"ul", "list", "list"}});
  UINode* list = node("list");
  UINode* a = add(*list, {"li", "a", "a"});
  UINode* b = add(*list, {"li", "b", "b"});
  UINode* p = add(*list, {"p", "p", "p"});
  UINode* lead = add(*list, {"div", "lead", "lead"});
  UINode* inner = add(*lead, {"span", "inner", "inner x"});
  add(*inner, {"b", "deep", "deep"});
  cascade(*r);
  r->children_dirty = 0;
  r->children_changed_all = 0;
  r->children_changed_ids.clear();
  ASSERT_FALSE(b->style.width.has_value());
  ASSERT_FALSE(inner->style.color.has_value());  // the lead is not the first child yet

  cascades().clear();
  list->remove_child(a);     // queues the list
  p->style.opacity = 0.25f;  // a marker a restyle would clear
  lead->children_changed();
  r->children_changed_ids.push_back(olist->node_id());
  ASSERT_EQ(r->children_changed_ids.size(), 3u);
  r->apply_pending_changes();

  EXPECT_EQ(width(b), 5);  // the new first item gains the rule
  EXPECT_EQ(opacity(p), 0.25f);
  EXPECT_FALSE(inner->style.color.has_value());
  const std::map<std::string, int> expected{{"b", 1}, {"lead", 1}, {"inner", 1}, {"deep", 1}};
  EXPECT_EQ(cascades(), expected);
  EXPECT_FALSE(oitem->style.width.has_value());
  EXPECT_TRUE(r->children_changed_ids.empty());
}

TEST_F(UiRestyle, WidthTransitionsRunFromTheOldPixelValue) {
  doc({"#a { width: 100px; transition: width 1s linear } #a.wide { width: 200px } #a.half { width: 50% }"},
      {{"div", "a"}});
  UINode* a = node("a");
  add_class(a, "wide");
  EXPECT_EQ(width(a), 100);  // the old value shows first
  EXPECT_TRUE(has_transition(a->node_id(), 4));
  step(0.5f);
  EXPECT_NEAR(width(a), 150, 0.01);
  step(0.6f);
  EXPECT_NEAR(width(a), 200, 0.01);

  a->classes = {"half"};
  a->update_classes("wide");
  ASSERT_TRUE(a->style.width.has_value());
  EXPECT_EQ(a->style.width->unit, CssLengthUnit::Percent);  // no animation to a percentage
  EXPECT_EQ(a->style.width->value, 50);
}

TEST_F(UiRestyle, AMediaBlockRestylesTheDocumentOnceWhenItStartsToMatch) {
  doc({"#a { width: 100px; transition: width 1s linear } @media (min-width: 1000px) { #a { width: 200px } }"},
      {{"div", "a"}, {"div", "b"}});
  UINode* a = node("a");
  UINode* b = node("b");
  testkit::RecordingRenderer r;
  r.logical = {800, 600};
  root->update_layout(r);
  EXPECT_EQ(width(a), 100);
  b->style.opacity = 0.25f;  // a marker any restyle clears
  r.logical = {900, 600};
  root->update_layout(r);
  EXPECT_EQ(opacity(b), 0.25f);  // the same rules match: laid out again only
  EXPECT_EQ(root->needs_update, 0);
  r.logical = {1200, 600};
  root->update_layout(r);
  EXPECT_EQ(opacity(b), -1.0f);
  EXPECT_EQ(width(a), 100);  // the transition starts from the old width
  EXPECT_TRUE(has_transition(a->node_id(), 4));
  step(1.1f);
  EXPECT_NEAR(width(a), 200, 0.01);
  b->style.opacity = 0.25f;
  r.logical = {1300, 600};
  root->update_layout(r);
  EXPECT_EQ(opacity(b), 0.25f);
  EXPECT_EQ(root->media_context.viewport_width, 1300);  // later restyles match at the new size
}

UINode* by_id(UINode& n, const std::string& id) {
  if (const std::string* v = n.find_attribute("id"); v && *v == id) return &n;
  for (const auto& c : n.children())
    if (auto* ui = dynamic_cast<UINode*>(c.get()))
      if (UINode* f = by_id(*ui, id)) return f;
  return nullptr;
}

float px_width(const UINode* n) { return n->style.width ? n->style.width->value : -1.0f; }

// A loaded document was cascaded for a zero-size viewport. Its first media
// check restyles a document with rules at the real viewport (skipped where
// nothing would change: the same rules match and no breakpoint a class uses
// holds); a document without rules is not restyled, so its breakpoint
// utilities wait for another restyle.
TEST(UiFirstMediaCheck, ALoadedDocumentRestylesOnlyWhenTheRealViewportMatchesDifferently) {
  struct Case {
    const char* sheet;
    const char* classes;
    float viewport;
    bool restyled;
    float width;  // #a's width after the first layout, -1 for none
  };
  const Case cases[] = {
      {"#a { width: 100px } @media (min-width: 1000px) { #a { width: 200px } }", "", 800, false, 100},
      {"#a { width: 100px } @media (min-width: 1000px) { #a { width: 200px } }", "", 1200, true, 200},
      // Width features never hold at zero size.
      {"#a { width: 100px } @media (max-width: 500px) { #a { width: 50px } }", "", 800, false, 100},
      {"#a { width: 100px } @media (max-width: 500px) { #a { width: 50px } }", "", 400, true, 50},
      // The motion preference is the same as the load's: already applied.
      {"#a { width: 100px } @media (prefers-reduced-motion: no-preference) { #a { width: 60px } }", "", 800, false,
       60},
      {"#a { width: 100px }", "", 800, false, 100},
      // Breakpoint utilities (md is 768 px wide) in a document with a rule.
      {"#b { height: 1px }", "md:w-4", 800, true, 16},
      {"#b { height: 1px }", "md:w-4", 700, true, -1},  // sm holds: a breakpoint changed
      {"#b { height: 1px }", "md:w-4", 500, false, -1},
      // And in one without rules: no restyle, so md:w-4 does not apply.
      {"", "md:w-4", 800, false, -1},
      {"", "md:w-4", 500, false, -1},
      {"", "hover:w-4 w-2", 800, false, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sheet) + " [" + c.classes + "] at " + std::to_string(c.viewport));
    std::unique_ptr<UIRoot> root = HtmlLoader::load(std::string("<html><head><style>") + c.sheet +
                                                        "</style></head><body><div id='a' class='" + c.classes +
                                                        "'></div><div id='b'></div></body></html>",
                                                    "ui/media.html", true);
    ASSERT_NE(root, nullptr);
    UINode* a = by_id(*root, "a");
    UINode* b = by_id(*root, "b");
    ASSERT_NE(b, nullptr);
    b->style.opacity = 0.25f;  // a marker any restyle clears
    testkit::RecordingRenderer r;
    r.logical = {c.viewport, 600};
    root->update_layout(r);
    EXPECT_EQ(opacity(b) != 0.25f, c.restyled);
    EXPECT_EQ(px_width(a), c.width);
  }
}

// Crossing a breakpoint restyles nothing: a node takes the new width's
// utilities when it is restyled for another reason, and the whole document
// when a rule's media match changes.
TEST(UiFirstMediaCheck, CrossingABreakpointAloneRestylesNothing) {
  std::unique_ptr<UIRoot> root =
      HtmlLoader::load("<html><head><style>#b { height: 1px } @media (min-width: 1000px) { #b { height: 2px } }"
                       "</style></head><body><div id='a' class='md:w-4'></div><div id='c' class='md:w-4'></div>"
                       "<div id='b'></div></body></html>",
                       "ui/media.html", true);
  ASSERT_NE(root, nullptr);
  UINode* a = by_id(*root, "a");
  UINode* b = by_id(*root, "b");
  UINode* c = by_id(*root, "c");
  testkit::RecordingRenderer r;
  r.logical = {800, 600};
  root->update_layout(r);
  EXPECT_EQ(px_width(a), 16);
  b->style.opacity = 0.25f;  // a marker any restyle clears
  r.logical = {700, 600};
  root->update_layout(r);
  EXPECT_EQ(opacity(b), 0.25f);
  EXPECT_EQ(px_width(a), 16);
  EXPECT_EQ(px_width(c), 16);
  a->restyle();  // another reason: only this node takes the narrow width
  EXPECT_EQ(px_width(a), -1);
  EXPECT_EQ(px_width(c), 16);
  r.logical = {1200, 600};  // the media rule starts to match: all of it restyles
  root->update_layout(r);
  EXPECT_EQ(opacity(b), -1.0f);
  EXPECT_EQ(px_width(a), 16);
  EXPECT_EQ(px_width(c), 16);
  r.logical = {700, 600};  // and stops again
  root->update_layout(r);
  EXPECT_EQ(px_width(a), -1);
  EXPECT_EQ(px_width(c), -1);
}

// A breakpoint utility that comes to a document after its load (a class
// edit, a node moved in from elsewhere) takes the viewport when its node is
// restyled; a later crossing alone leaves it as it was until the next one.
TEST(UiFirstMediaCheck, ABreakpointUtilityAddedAfterTheLoadWaitsForItsNodesRestyle) {
  const auto load = [](const char* body) {
    return HtmlLoader::load(std::string("<html><body>") + body + "</body></html>", "ui/media.html", true);
  };
  const auto set_classes = [](UINode& n, std::vector<std::string> classes, const char* changed) {
    n.classes = std::move(classes);
    n.update_classes(changed);
  };
  struct Case {
    const char* name;
    std::function<UINode*(UIRoot&)> edit;  // gives the node whose width is looked at
    float before;  // its width at 700 px, after the edit, and still after the crossing
    float width;   // at 800 px, once the node is restyled
  };
  const Case cases[] = {
      {"a class added",
       [&](UIRoot& root) {
         UINode* a = by_id(root, "a");
         set_classes(*a, {"w-4", "md:w-8"}, "md:w-8");
         return a;
       },
       16, 32},
      {"a class list replaced on a nested node",
       [&](UIRoot& root) {
         UINode* c = by_id(root, "c");
         set_classes(*c, {"md:w-8"}, "md:w-8");
         return c;
       },
       -1, 32},
      {"a node moved in from another document",
       [&](UIRoot& root) {
         std::unique_ptr<UIRoot> other = load("<div id='m'><div id='n' class='md:w-8'></div></div>");
         Node* m = by_id(*other, "m");
         std::unique_ptr<Node> moved = m->parent()->remove_child(m);
         by_id(root, "a")->add_child(std::move(moved));
         return by_id(root, "n");
       },
       -1, 32},
      {"a subtree made outside any document",
       [&](UIRoot& root) {
         auto outer = std::make_unique<UIPanel>();
         auto inner = std::make_unique<UIPanel>();
         inner->attributes["id"] = "n";
         inner->classes = {"md:w-8"};
         outer->add_child(std::move(inner));
         by_id(root, "c")->add_child(std::move(outer));
         return by_id(root, "n");
       },
       -1, 32},
      {"a variant that names no breakpoint",
       [&](UIRoot& root) {
         UINode* a = by_id(root, "a");
         set_classes(*a, {"w-4", "hover:w-8"}, "hover:w-8");
         return a;
       },
       16, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<UIRoot> root = load("<div id='a' class='w-4'><div id='c'></div></div><div id='b'></div>");
    ASSERT_NE(root, nullptr);
    testkit::RecordingRenderer r;
    r.logical = {700, 600};
    root->update_layout(r);
    UINode* watched = c.edit(*root);
    ASSERT_NE(watched, nullptr);
    root->update_layout(r);
    EXPECT_EQ(px_width(watched), c.before);
    by_id(*root, "b")->style.opacity = 0.25f;  // a marker any restyle clears
    r.logical = {800, 600};
    root->update_layout(r);
    EXPECT_EQ(opacity(by_id(*root, "b")), 0.25f);
    EXPECT_EQ(px_width(watched), c.before);
    watched->restyle();
    EXPECT_EQ(px_width(watched), c.width);
  }
}

// A negative delay counts as none: the transition starts at once.
TEST_F(UiRestyle, ANegativeDelayCountsAsNone) {
  doc({"#a { width: 100px; transition: width 1s linear -0.5s } #a.wide { width: 200px }"}, {{"div", "a"}});
  UINode* a = node("a");
  add_class(a, "wide");
  EXPECT_EQ(width(a), 100);
  step(0.25f);
  EXPECT_NEAR(width(a), 125, 1e-3);
  bool found = false;
  for (const UITransitionState& t : transitions())
    if (t.node_id == a->node_id() && t.property == 4) {
      found = true;
      EXPECT_EQ(t.delay, 0.0f);
    }
  EXPECT_TRUE(found);
}

TEST_F(UiRestyle, AZeroDurationShowsTheNewValueAtOnce) {
  doc({"#a { width: 100px; transition: width 0s } #a.wide { width: 200px }"}, {{"div", "a"}});
  UINode* a = node("a");
  add_class(a, "wide");
  EXPECT_EQ(width(a), 200);
  EXPECT_TRUE(transitions().empty());
}

TEST_F(UiRestyle, AllCoversNumbersAndColours) {
  doc({"#a { opacity: 1; padding-left: 2px; color: #000000; font-size: 10px; border-color: #000000;"
       " transition: all 1s linear }"
       " #a.on { opacity: 0.5; padding-left: 10px; color: #ffffff; flex-grow: 2; font-size: 20px;"
       " border-color: #ffffff }"},
      {{"div", "a"}});
  UINode* a = node("a");
  add_class(a, "on");
  const uint64_t id = a->node_id();
  EXPECT_TRUE(has_transition(id, 1));
  EXPECT_TRUE(has_transition(id, 2));
  EXPECT_TRUE(has_transition(id, 10));
  EXPECT_TRUE(has_transition(id, 22));
  EXPECT_TRUE(has_transition(id, 19));  // the last number, font-size
  EXPECT_TRUE(has_transition(id, 23));  // the last colour, border-color
  EXPECT_FALSE(has_transition(id, 4));  // width did not change
  EXPECT_EQ(opacity(a), 1.0f);
  step(0.5f);
  EXPECT_NEAR(opacity(a), 0.75f, 1e-4);
  EXPECT_NEAR(a->style.color->g, 0.5f, 1e-4);
  EXPECT_NEAR(a->style.padding_left->value, 6.0f, 1e-4);
}

TEST_F(UiRestyle, TranslationsTweenWhileScaleAndRotationStay) {
  doc({"#a { transform: translateX(10px); transition: transform 1s linear } #a.far { transform: translateX(20px) }"},
      {{"div", "a"}});
  UINode* a = node("a");
  a->apply_transform_effects_subtree();
  EXPECT_EQ(a->effect_translate.x, 10);
  add_class(a, "far");
  EXPECT_TRUE(has_transition(a->node_id(), 20));
  step(0.5f);
  EXPECT_NEAR(a->effect_translate.x, 15, 1e-3);
  EXPECT_EQ(a->effect_scale.x, 1);
  EXPECT_EQ(a->effect_rotation, 0);
  step(0.6f);
  EXPECT_NEAR(a->effect_translate.x, 20, 1e-3);
}

TEST_F(UiRestyle, MixedTransformsApplyAtOnceAsAMatrix) {
  doc({"#a { transition: transform 1s } #a.mix { transform: translateX(10px) scale(2) }"}, {{"div", "a"}});
  UINode* a = node("a");
  add_class(a, "mix");
  EXPECT_EQ(a->effect_matrix_set, 1);
  EXPECT_FALSE(has_transition(a->node_id(), 20));
}

// Leaving a mixed list for one of a single kind also applies at once: the
// matrix goes and the components take the new values, with no transition.
TEST_F(UiRestyle, AMixedTransformGoingToOneKindAppliesAtOnce) {
  doc({"#a { transform: translateX(10px) scale(2); transition: transform 1s linear }"
       " #a.one { transform: translateX(20px) }"},
      {{"div", "a"}});
  UINode* a = node("a");
  a->apply_transform_effects_subtree();
  ASSERT_EQ(a->effect_matrix_set, 1);
  add_class(a, "one");
  EXPECT_EQ(a->effect_matrix_set, 0);
  EXPECT_EQ(a->effect_translate.x, 20);
  EXPECT_EQ(a->effect_scale.x, 1);
  EXPECT_FALSE(has_transition(a->node_id(), 20));
  step(0.5f);
  EXPECT_EQ(a->effect_translate.x, 20);
}

// A colour that was never set starts from opaque black, not from the text
// default or transparent.
TEST_F(UiRestyle, AColourTransitionFromUnsetStartsAtOpaqueBlack) {
  doc({"#a { transition: color 1s linear } #a.on { color: #ffffff }"}, {{"div", "a"}});
  UINode* a = node("a");
  ASSERT_FALSE(a->style.color.has_value());
  add_class(a, "on");
  EXPECT_TRUE(has_transition(a->node_id(), 22));
  EXPECT_FALSE(a->style.color.has_value());  // the old, unset value shows until the tween writes
  step(0.5f);
  ASSERT_TRUE(a->style.color.has_value());
  EXPECT_NEAR(a->style.color->r, 0.5f, 1e-4);
  EXPECT_NEAR(a->style.color->a, 1.0f, 1e-4);
}

TEST_F(UiRestyle, ARunningAnimationKeepsItsPropertyFromTransitions) {
  doc({"@keyframes fade { from { opacity: 0 } to { opacity: 1 } }"
       " #a { opacity: 1; animation: fade 10s infinite; transition: opacity 1s } #a.dim { opacity: 0.5 }"},
      {{"div", "a"}});
  tick(0.1f);  // starts the animation
  UINode* a = node("a");
  add_class(a, "dim");
  EXPECT_FALSE(has_transition(a->node_id(), 1));
}

TEST_F(UiRestyle, TweenHooksReadAndWriteStyleFields) {
  UIRoot* r = doc({"#a { width: 50% } #b { width: 40px }"}, {{"div", "a"}, {"div", "b"}});
  UINode* a = node("a");
  TweenValue v;
  ASSERT_TRUE(get_ui_tween_property(*a, 210, v));
  EXPECT_EQ(v.scalar, 0.0);  // a percentage reads 0
  ASSERT_TRUE(get_ui_tween_property(*node("b"), 210, v));
  EXPECT_EQ(v.scalar, 40.0);
  ASSERT_TRUE(get_ui_tween_property(*a, 231, v));  // unset colour: opaque black, not inherited
  EXPECT_EQ(v.v[3], 1.0f);
  EXPECT_EQ(v.v[0], 0.0f);
  // The other unset values read as their CSS initial values.
  ASSERT_TRUE(get_ui_tween_property(*a, 227, v));
  EXPECT_EQ(v.scalar, 1.0);  // flex-shrink
  ASSERT_TRUE(get_ui_tween_property(*a, 226, v));
  EXPECT_EQ(v.scalar, 0.0);  // flex-grow
  ASSERT_TRUE(get_ui_tween_property(*a, 200, v));
  EXPECT_EQ(v.scalar, 1.0);  // opacity
  ASSERT_TRUE(get_ui_tween_property(*a, 230, v));
  EXPECT_EQ(v.v[3], 0.0f);  // background-color: transparent
  r->needs_update = 0;
  ASSERT_TRUE(set_ui_tween_property(*a, 224, TweenValue::number(6)));
  EXPECT_EQ(r->needs_update, 0);  // the radius needs no layout
  EXPECT_EQ(a->style.border_radius->value, 6);
  ASSERT_TRUE(set_ui_tween_property(*a, 211, TweenValue::number(9)));
  EXPECT_EQ(r->needs_update, 1);
  EXPECT_FALSE(get_ui_tween_property(*a, 208, v));
  EXPECT_FALSE(set_ui_tween_property(*a, 208, TweenValue::number(1)));
}

// The effect transform: each id reads and writes its own field (the pair or
// one component), and none of them asks for a new layout.
TEST_F(UiRestyle, TweenHooksReachEachEffectTransformField) {
  UIRoot* r = doc({""}, {{"div", "a"}});
  UINode* a = node("a");
  a->effect_translate = {1, 2};
  a->effect_scale = {3, 4};
  a->effect_rotation = 5;
  struct Read {
    uint16_t id;
    TweenValueKind kind;
    float x, y;
  };
  const Read reads[] = {{201, TweenValueKind::Vec2, 1, 2}, {202, TweenValueKind::Float, 1, 0},
                        {203, TweenValueKind::Float, 2, 0}, {204, TweenValueKind::Vec2, 3, 4},
                        {205, TweenValueKind::Float, 3, 0}, {206, TweenValueKind::Float, 4, 0},
                        {207, TweenValueKind::Float, 5, 0}};
  for (const Read& c : reads) {
    TweenValue v;
    ASSERT_TRUE(get_ui_tween_property(*a, c.id, v)) << c.id;
    EXPECT_EQ(v.kind, c.kind) << c.id;
    if (c.kind == TweenValueKind::Vec2) {
      EXPECT_EQ(v.v[0], c.x) << c.id;
      EXPECT_EQ(v.v[1], c.y) << c.id;
    } else {
      EXPECT_EQ(v.scalar, c.x) << c.id;
    }
  }
  struct Write {
    uint16_t id;
    TweenValue value;
    Vec2 translate, scale;
    float rotation;
  };
  const Write writes[] = {
      {201, TweenValue::vec2(10, 20), {10, 20}, {3, 4}, 5}, {202, TweenValue::number(11), {11, 2}, {3, 4}, 5},
      {203, TweenValue::number(12), {1, 12}, {3, 4}, 5},    {204, TweenValue::vec2(6, 7), {1, 2}, {6, 7}, 5},
      {205, TweenValue::number(8), {1, 2}, {8, 4}, 5},      {206, TweenValue::number(9), {1, 2}, {3, 9}, 5},
      {207, TweenValue::number(0.5), {1, 2}, {3, 4}, 0.5f},
  };
  for (const Write& c : writes) {
    a->effect_translate = {1, 2};
    a->effect_scale = {3, 4};
    a->effect_rotation = 5;
    r->needs_update = 0;
    ASSERT_TRUE(set_ui_tween_property(*a, c.id, c.value)) << c.id;
    EXPECT_EQ(a->effect_translate, c.translate) << c.id;
    EXPECT_EQ(a->effect_scale, c.scale) << c.id;
    EXPECT_EQ(a->effect_rotation, c.rotation) << c.id;
    EXPECT_EQ(r->needs_update, 0) << c.id;
  }
}

TEST(UiRestyleValues, ReadCopyCompare) {
  UIStyle a, b;
  EXPECT_EQ(read_transition_value(a, 200)->scalar, 1.0);
  EXPECT_EQ(read_transition_value(a, 227)->scalar, 1.0);
  EXPECT_FALSE(read_transition_value(a, 210).has_value());
  b.width = CssLength(3, CssLengthUnit::Px);
  copy_transition_value(a, b, 210);
  EXPECT_EQ(a.width->value, 3);
  EXPECT_TRUE(colors_nearly_equal({0, 0, 0, 1}, {0, 0, 0.000001f, 1}));
  EXPECT_FALSE(colors_nearly_equal({0, 0, 0, 1}, {0, 0, 0.1f, 1}));
  EXPECT_TRUE(transforms_equal(std::nullopt, std::nullopt));
  CssTransform t;
  t.ops.push_back({CssTransformOpKind::Translate, 1, 0, false, false});
  EXPECT_FALSE(transforms_equal(t, std::nullopt));
  CssTransform u = t;
  u.ops[0].a_percent = true;
  EXPECT_FALSE(transforms_equal(t, u));
  EXPECT_TRUE(transforms_equal(t, t));
}

}  // namespace
}  // namespace game
