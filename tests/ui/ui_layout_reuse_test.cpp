// Layouts that pass over unchanged subtrees: one document laid out after
// each kind of change, beside a copy that lays out every node each time.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "anim/tree_tweens.h"
#include "anim/tween_hooks.h"
#include "anim/tween_manager.h"
#include "scene/scene_tree.h"
#include "testkit/recording_renderer.h"
#include "ui/css/reports/ui_diagnostics.h"
#include "ui/document/html_loader.h"
#include "ui/animation/ui_animation.h"
#include "ui/animation/ui_animation_sample.h"
#include "ui/layout/ui_layout_reuse.h"
#include "ui/animation/ui_transition.h"
#include "ui/animation/ui_tween_access.h"
#include "ui_test_tree.h"

namespace game {
namespace {

// Half the font size per byte, so that boxes follow the text and font sizes.
class HalfEmRenderer final : public testkit::RecordingRenderer {
 public:
  HalfEmRenderer() { logical = {640, 400}; }
  float measure_text(const char* text, float size, int, float spacing) override {
    float n = 0;
    for (const char* p = text; p && *p; ++p) n += 1;
    return (0.5f * size + spacing) * n;
  }
};

constexpr const char* kDocument = R"(<html><head><style>
body { padding: 4px }
.rootbig { font-size: 24px }
.row { display: flex; flex-direction: row; gap: 6px }
.wrap { flex-wrap: wrap }
.col { display: flex; flex-direction: column }
.pad { padding: 5px 7px }
.big { font-size: 2em; line-height: 1.5 }
.grow { flex-grow: 1 }
.none { display: none }
.lh { line-height: 20px }
.narrow { width: 90px }
#tr { width: 100px; transition: width 1s linear, padding-left 1s linear }
#tr.wide { width: 200px; padding-left: 30px }
@keyframes pulse { from { width: 40px; font-size: 10px } to { width: 140px; font-size: 30px } }
.anim { animation: pulse 2s linear infinite }
@media (min-width: 900px) { .mq { padding: 20px } }
</style></head><body>
<div id="top" class="row wrap">
  <div id="a" class="col grow"><p id="pa">Some words that wrap when narrow</p><span id="s1">one</span><span id="s2" class="mq">two</span></div>
  <div id="b" class="col lh"><span id="s3">three words here</span><div id="deep" class="col"><span id="s4">x</span><span id="s5">yy yy</span></div></div>
  <div id="c" class="col" style="width: 25%"><span id="s6" style="font-size: 1.5rem">rem text</span><span id="s7">em text that wraps</span></div>
</div>
<div id="tr">transition</div>
<div id="an"><span id="an1">animated</span></div>
<div id="mix" class="row">lead text <div id="mixb">inner</div></div>
<div id="tail" class="row"><span id="t1">tail one</span><span id="t2" class="grow">tail two</span></div>
</body></html>)";

UINode* by_id(UINode& n, const std::string& id) {
  if (const std::string* v = n.find_attribute("id"); v && *v == id) return &n;
  for (UINode* c : n.ui_children())
    if (UINode* found = by_id(*c, id)) return found;
  return nullptr;
}

// Everything a layout gives a node: its box, its font and its text lines.
struct LaidOut {
  std::array<float, 4> box;
  float font_size;
  float line_height;
  std::vector<std::string> lines;
  bool operator==(const LaidOut&) const = default;
};

void collect(UINode& n, std::vector<LaidOut>& out) {
  const UiRect b = n.layout_box();
  out.push_back({{b.x, b.y, b.width, b.height}, n.font_size, n.line_height, n.text_lines});
  for (UINode* c : n.ui_children()) collect(*c, out);
}

void toggle_class(UINode& n, const std::string& cls) {
  auto it = std::find(n.classes.begin(), n.classes.end(), cls);
  if (it == n.classes.end()) n.classes.push_back(cls);
  else n.classes.erase(it);
  n.update_classes(cls);
}

// A document in its own scene tree, so that its tweens, transitions and
// animations run as a game's do.
struct Doc {
  SceneTree tree;
  UIRoot* root = nullptr;
  Doc() {
    std::unique_ptr<UIRoot> loaded = HtmlLoader::load(kDocument, "ui/reuse.html", true);
    root = static_cast<UIRoot*>(tree.root()->add_child(std::move(loaded)));
  }
  UINode& node(const char* id) {
    UINode* n = by_id(*root, id);
    EXPECT_NE(n, nullptr) << id;
    return *n;
  }
  void tick(float dt) {
    prime_ui_roots(tree);
    attach_tween_manager(tree).step(dt, dt);
    fire_transition_events(ui_transition_states(tree), tree, dt);
    fire_animation_events(ui_animation_states(tree), tree, dt);
  }
};

struct ReuseOff {
  ReuseOff() { set_ui_layout_reuse_enabled(false); }
  ~ReuseOff() { set_ui_layout_reuse_enabled(true); }
};

class UiLayoutReuse : public ::testing::Test {
 protected:
  void SetUp() override { set_ui_tween_property_hooks(); }
  void TearDown() override { set_tween_ui_hooks(nullptr, nullptr); }
};

// Every kind of writer of a computed style, and the other layout inputs,
// applied to a document laid out with reuse and to one laid out in full: the
// same box, font and lines for every node after every step.
TEST_F(UiLayoutReuse, EveryKindOfChangeGivesTheLayoutOfAFullPass) {
  HalfEmRenderer r;
  Doc kept, full;
  struct Step {
    const char* what;
    std::function<void(Doc&)> apply;
  };
  const std::vector<Step> steps = {
      {"first layout", [](Doc&) {}},
      {"nothing changed", [](Doc& d) { UINode::mark_root_dirty(&d.node("t1")); }},
      {"cascade: a leaf class", [](Doc& d) { toggle_class(d.node("s1"), "pad"); }},
      {"cascade: a container's font size, inherited by em", [](Doc& d) { toggle_class(d.node("b"), "big"); }},
      {"cascade: a container's width", [](Doc& d) { toggle_class(d.node("a"), "narrow"); }},
      {"inline style",
       [](Doc& d) {
         d.node("s3").attributes["style"] = "padding: 9px; width: 80px";
         d.node("s3").restyle();
       }},
      {"tween property access: a length",
       [](Doc& d) { set_ui_tween_property(d.node("s4"), ui_prop::Width, TweenValue::number(55)); }},
      {"tween property access: a flex factor",
       [](Doc& d) { set_ui_tween_property(d.node("t1"), ui_prop::FlexGrow, TweenValue::number(2)); }},
      {"tween property access: a font size",
       [](Doc& d) { set_ui_tween_property(d.node("s5"), ui_prop::FontSize, TweenValue::number(22)); }},
      {"transition: the old value copied in", [](Doc& d) { toggle_class(d.node("tr"), "wide"); }},
      {"transition: the tween half way", [](Doc& d) { d.tick(0.5f); }},
      {"transition: the end", [](Doc& d) { d.tick(0.6f); }},
      {"animation: started", [](Doc& d) { toggle_class(d.node("an1"), "anim"); }},
      {"animation: sampled", [](Doc& d) { d.tick(0.5f); }},
      {"animation: sampled again", [](Doc& d) { d.tick(0.7f); }},
      {"animation: removed", [](Doc& d) { toggle_class(d.node("an1"), "anim"); }},
      {"text", [](Doc& d) { d.node("s5").set_text("a much longer text that now wraps"); }},
      {"text of an anonymous run", [](Doc& d) { d.node("mix").set_text("text lead lead text"); }},
      {"child added", [](Doc& d) { ui_test::add(d.node("deep"), {"span", "added"})->set_text("new child"); }},
      {"child removed",
       [](Doc& d) {
         UINode& added = d.node("added");
         added.parent()->remove_child(&added);
       }},
      {"display none", [](Doc& d) { toggle_class(d.node("a"), "none"); }},
      {"display back", [](Doc& d) { toggle_class(d.node("a"), "none"); }},
      {"root font size: rem", [](Doc& d) { toggle_class(*d.root, "rootbig"); }},
      {"viewport: wider, a media rule matches", [&r](Doc&) { r.logical = {1000, 400}; }},
      {"viewport: back", [&r](Doc&) { r.logical = {640, 400}; }},
      {"root font size back", [](Doc& d) { toggle_class(*d.root, "rootbig"); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.apply(kept);
    step.apply(full);
    kept.root->update_layout(r);
    {
      ReuseOff off;
      full.root->needs_update = 1;
      full.root->update_layout(r);
    }
    std::vector<LaidOut> a, b;
    collect(*kept.root, a);
    collect(*full.root, b);
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(a[k].box, b[k].box);
      EXPECT_EQ(a[k].font_size, b[k].font_size);
      EXPECT_EQ(a[k].line_height, b[k].line_height);
      EXPECT_EQ(a[k].lines, b[k].lines);
    }
  }
}

// Each writer moves the node's style revision and marks it for the next
// layout, which then processes the marked node's chain and its children only.
TEST_F(UiLayoutReuse, StyleWritersMoveTheRevisionAndKeepTheLayoutLocal) {
  HalfEmRenderer r;
  Doc d;
  d.root->update_layout(r);
  UINode& s4 = d.node("s4");
  const std::vector<std::pair<const char*, std::function<void()>>> writers = {
      {"cascade", [&] { toggle_class(s4, "pad"); }},
      {"tween property access", [&] { set_ui_tween_property(s4, ui_prop::Width, TweenValue::number(33)); }},
      {"animation sampling",
       [&] {
         UIAnimatedValues from, to;
         from.numbers = to.numbers = 1;  // opacity
         from.number[0] = 0.2f;
         to.number[0] = 0.8f;
         mix_animated_values(s4, from, to, 0.5f, from);
       }},
      {"inheritance from the parent", [&] { UINode::inherit_style_from_parent(d.node("deep"), s4); }},
  };
  for (const auto& [what, write] : writers) {
    SCOPED_TRACE(what);
    const uint32_t before = s4.style_revision;
    write();
    EXPECT_GT(s4.style_revision, before);
    EXPECT_TRUE(s4.layout_self_dirty);
    for (UINode* n = s4.parent_ui_node(); n; n = n->parent_ui_node()) EXPECT_TRUE(n->layout_subtree_dirty);
    UINode::mark_root_dirty(&s4);  // the colour-only writers ask for no layout themselves
    const uint64_t processed = ui_layout_processed_node_count();
    d.root->update_layout(r);
    // s4 and its ancestors below the root: deep, b, top.
    EXPECT_EQ(ui_layout_processed_node_count() - processed, 4u);
    EXPECT_FALSE(s4.layout_self_dirty);
  }
}

// A change the layout was not told about through a node (the flag set
// directly) lays out every node.
TEST_F(UiLayoutReuse, AnUnmarkedRequestLaysOutEveryNode) {
  HalfEmRenderer r;
  Doc d;
  const uint64_t before_first = ui_layout_processed_node_count();
  d.root->update_layout(r);
  const uint64_t every_node = ui_layout_processed_node_count() - before_first;
  d.node("s4").edit_style().padding = CssLength(12, CssLengthUnit::Px);
  d.root->needs_update = 1;
  const uint64_t processed = ui_layout_processed_node_count();
  d.root->update_layout(r);
  EXPECT_EQ(ui_layout_processed_node_count() - processed, every_node);
  EXPECT_EQ(d.node("s4").flex_node->layout().padding[0], 12);
}

}  // namespace
}  // namespace game

namespace game {
namespace {

// The layout takes each node's font step with its own set-up step; the nodes
// the set-up does not go into (inside an inline run, below a hidden node or
// a white-space run's parent, grid items) must still get theirs, as the
// separate fonts walk gives them.
TEST(UiLayoutFonts, TheLayoutGivesEveryNodeTheFontsOfTheSeparateWalk) {
  constexpr const char* kFonts = R"(<html><head><style>
body { font-size: 20px }
.em { font-size: 1.5em }
.half { font-size: 0.5em; line-height: 2 }
.lh { line-height: 1.25em }
.none { display: none }
.grid { display: grid; grid-template-columns: 1fr 1fr }
.row { display: flex; flex-direction: row }
</style></head><body>
<p id="inline" class="em">lead <span id="i1" class="half">in <b id="i2" class="em">deep <i id="i3" class="lh">deeper</i></b></span> tail</p>
<div id="hidden" class="none em"><div id="h1" class="half"><span id="h2" class="em">hidden text</span></div></div>
<div id="grid" class="grid half"><div id="g1" class="em"><span id="g2" class="lh">cell</span></div><div id="g3">two</div></div>
<div id="row" class="row lh">
  <div id="r1" class="em"> <span id="r2" class="half">spaced</span> </div>
</div>
</body></html>)";
  HalfEmRenderer r;
  SceneTree tree;
  auto* root = static_cast<UIRoot*>(tree.root()->add_child(HtmlLoader::load(kFonts, "ui/fonts.html", true)));
  struct Fonts {
    float size;
    float line_height;
    std::array<float, 8> context;
    bool operator==(const Fonts&) const = default;
  };
  std::function<void(UINode&, std::vector<Fonts>&)> gather = [&](UINode& n, std::vector<Fonts>& out) {
    out.push_back({n.font_size, n.line_height, n.length_context});
    for (UINode* c : n.ui_children()) gather(*c, out);
  };
  const uint64_t before = ui_layout_processed_node_count();
  root->update_layout(r);
  std::vector<Fonts> laid_out;
  gather(*root, laid_out);
  // Every node below the root was processed once.
  EXPECT_EQ(ui_layout_processed_node_count() - before, laid_out.size() - 1);
  for (const char* id : {"i3", "h2", "g2", "r2"}) {
    UINode* n = by_id(*root, id);
    ASSERT_NE(n, nullptr) << id;
    EXPECT_NE(n->font_size, 20.0f) << id << " kept the body's size";
  }
  for (UINode* c : root->ui_children()) c->resolve_fonts_and_sync_flex(root->length_context, root->font_size, false);
  std::vector<Fonts> separate;
  gather(*root, separate);
  ASSERT_EQ(separate.size(), laid_out.size());
  for (size_t i = 0; i < separate.size(); ++i) EXPECT_EQ(separate[i], laid_out[i]) << "node " << i;
}

// The set-up walk tells grid containers and hidden nodes from the style
// copy's record: after each change of the classes that make a node one, the
// boxes are those of the same document loaded with those classes.
TEST(UiLayoutFonts, AClassThatMakesANodeAGridOrHiddenLaysOutAsALoadedOne) {
  auto document = [](const std::string& classes) {
    return "<html><head><style>.grid { display: grid; grid-template-columns: 1fr 1fr; gap: 4px }"
           " .none { display: none } .row { display: flex; flex-direction: row }"
           " .ph { height: 50% } .pmin { min-height: 10% } .pmax { max-height: 20% }</style></head><body>"
           "<div id=\"t\" class=\"" + classes + "\"><div>one two</div><div>three</div><span>four five six</span></div>"
           "<div id=\"after\">after</div></body></html>";
  };
  HalfEmRenderer r;
  SceneTree tree;
  auto* live = static_cast<UIRoot*>(tree.root()->add_child(HtmlLoader::load(document(""), "ui/t.html", true)));
  live->update_layout(r);
  const std::vector<std::vector<std::string>> steps = {
      {"grid"}, {"none"}, {}, {"grid", "none"}, {"row"}, {"grid"}, {"row", "none"}, {"row"},
      {"ph"}, {}, {"pmin"}, {"pmax"}, {"grid", "ph"}, {},
      // A percent minimum the content-height pass cannot resolve, on a row
      // whose children held automatic minimums as a column's: dropping
      // those calculates again, which must still see the percent.
      {"pmin", "row"}, {"row"}, {"pmin", "row"}, {"pmin"}, {"pmin", "row"}};
  for (const std::vector<std::string>& classes : steps) {
    std::string joined;
    for (const std::string& c : classes) joined += (joined.empty() ? "" : " ") + c;
    UINode* t = by_id(*live, "t");
    ASSERT_NE(t, nullptr);
    const std::vector<std::string> before = t->classes;
    t->classes = classes;
    for (const std::string& c : before) t->update_classes(c);
    for (const std::string& c : classes) t->update_classes(c);
    live->update_layout(r);
    SceneTree fresh_tree;
    auto* fresh =
        static_cast<UIRoot*>(fresh_tree.root()->add_child(HtmlLoader::load(document(joined), "ui/t.html", true)));
    fresh->update_layout(r);
    const bool has_grid = std::find(classes.begin(), classes.end(), "grid") != classes.end();
    const bool has_none = std::find(classes.begin(), classes.end(), "none") != classes.end();
    UINode* ft = by_id(*fresh, "t");
    ASSERT_NE(ft, nullptr);
    const std::vector<UINode*> items(ft->ui_children().begin(), ft->ui_children().end());
    ASSERT_EQ(items.size(), 3u);
    const UiRect first = items[0]->layout_box();
    const UiRect second = items[1]->layout_box();
    if (has_grid && !has_none) {
      EXPECT_EQ(first.y, second.y) << "the grid's first row";
      EXPECT_GT(second.x, first.x) << "the grid's second column";
    }
    // The later rule decides the display: none over grid, flex over none.
    const bool has_row = std::find(classes.begin(), classes.end(), "row") != classes.end();
    // A percent height keeps the subtree from being reused as it is.
    bool percent = false;
    for (const char* c : {"ph", "pmin", "pmax"})
      percent = percent || std::find(classes.begin(), classes.end(), c) != classes.end();
    for (UINode* n : {t, ft}) {
      EXPECT_EQ(n->laid_out_display_none != 0, has_none && !has_row) << joined;
      EXPECT_EQ(n->grid_layout_active != 0, has_grid && !has_none) << joined;
      EXPECT_EQ(n->layout_reusable != 0, !(has_grid && !has_none) && !percent) << joined;
    }
    // Boxes and fonts (a hidden leaf keeps the lines it had when shown).
    std::vector<LaidOut> a, b;
    collect(*live, a);
    collect(*fresh, b);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].box, b[i].box) << "classes \"" << joined << "\", node " << i;
      EXPECT_EQ(a[i].font_size, b[i].font_size) << "node " << i;
      EXPECT_EQ(a[i].line_height, b[i].line_height) << "node " << i;
    }
  }
}

}  // namespace
}  // namespace game
