// The style copy a layout skips when the node's record shows it would change
// nothing: a document laid out that way and one copied in full every layout
// give the same flex styles and boxes after every kind of change that moves
// a copy's inputs without restyling the node.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "anim/tween_hooks.h"
#include "assets/texture.h"
#include "scene/scene_tree.h"
#include "testkit/recording_renderer.h"
#include "ui/css/cascade/css_selector.h"
#include "ui/document/html_loader.h"
#include "ui/animation/ui_animation.h"
#include "ui/animation/ui_animation_sample.h"
#include "ui/animation/ui_transition.h"
#include "ui/style/ui_fonts.h"
#include "ui/animation/ui_tween_access.h"
#include "ui/ui_widgets.h"
#include "ui_test_tree.h"

namespace game {
namespace {

// Half the font size per byte, so that boxes follow the text and font sizes.
class HalfEmRenderer final : public testkit::RecordingRenderer {
 public:
  // Every step starts from this viewport until one changes it: 50vw is 320 px here, 10vh is 40 px
  // and 5vmin is 20 px.
  HalfEmRenderer() { logical = {640, 400}; }
  // Counts bytes up to the terminator, and null text measures 0. The spacing is added after each
  // byte, the last one included: "calc" at 16 px with no spacing is 4 * 8 = 32 wide. The unnamed
  // int argument has no effect on the width.
  float measure_text(const char* text, float size, int, float spacing) override {
    float n = 0;
    for (const char* p = text; p && *p; ++p) n += 1;
    return (0.5f * size + spacing) * n;
  }
};

// The classes mix lengths whose pixel value hangs on something outside the node's own style: the
// font size (em), the root's font size (rem), the viewport (vw, vh, vmin) or the parent's box (%).
// The height of .gi multiplies out to 1e40, past the largest finite float of about 3.4e38.
constexpr const char* kDocument = R"(<html><head><style>
body { padding: 4px }
.row { display: flex; flex-direction: row; flex-wrap: wrap }
.em { padding: 2em; margin-left: 1em }
.calc { width: calc(100% - 2em); height: max(1em, 10px) }
.rem { margin: 1rem; width: 10rem }
.vw { width: 50vw; height: 10vh; min-width: 5vmin }
.col { display: flex; flex-direction: column; height: 200px }
.minh { min-height: 50% }
.minauto { min-height: auto }
.grid { display: grid; grid-template-columns: 1fr 1fr }
.gi { height: calc(1e38px * 100) }
</style></head><body>
<div id="outer" class="row">
  <div id="p"><span id="e" class="em">em</span><div id="ec" class="calc">calc</div></div>
  <span id="r" class="rem">rem</span>
  <div id="v" class="vw">vw</div>
  <div id="col" class="col"><div id="m" class="minh">min</div><div id="ma" class="minauto">auto minimum text</div></div>
  <div id="g" class="grid"><div id="g1" class="gi">one</div><div id="g2">two words</div></div>
  <p id="para">text row <b>bold</b> words</p>
  <div id="brs">a<br>b</div>
</div>
</body></html>)";

// Depth first with the node itself tested before its children, so the first match in document
// order wins. Gives null when no node has the id.
UINode* by_id(UINode& n, const std::string& id) {
  if (const std::string* v = n.find_attribute("id"); v && *v == id) return &n;
  for (UINode* c : n.ui_children())
    if (UINode* found = by_id(*c, id)) return found;
  return nullptr;
}

// Finds the node by its marker attribute, as the br in the markup has no id. The step that uses it
// dereferences the result, so the document must keep a line break.
UINode* first_line_break(UINode& n) {
  if (n.find_attribute("__linebreak") != nullptr) return &n;
  for (UINode* c : n.ui_children())
    if (UINode* found = first_line_break(*c)) return found;
  return nullptr;
}

// What a copy writes, read back through the flex node's getters, and the box.
std::vector<float> laid_out(UINode& n) {
  // The order is fixed, so a failing index can be traced back to a field: 0-13 are the seven sizes
  // as value and unit, 14-41 the four edges with seven floats each, 42-49 the enums and flex
  // factors, 50-55 the box, font size and line height.
  std::vector<float> out;
  // A node without a flex node gives an empty list. If only one of the two documents has the flex
  // node, the size check fails before any value is compared.
  if (!n.flex_node) return out;
  const flex::Node& f = *n.flex_node;
  // The unit goes in beside the number, so that 50 px and 50 % do not compare equal.
  auto value = [&](flex::Value v) {
    out.push_back(v.value);
    out.push_back(static_cast<float>(v.unit));
  };
  for (flex::Value v : {f.width(), f.height(), f.min_width(), f.max_width(), f.min_height(), f.max_height(),
                        f.flex_basis()})
    value(v);
  // Each edge takes margin, padding and position as pairs and the border as one float. Index 14 is
  // thus the left margin's value and index 21 the top margin's.
  for (flex::Edge e : {flex::Edge::Left, flex::Edge::Top, flex::Edge::Right, flex::Edge::Bottom}) {
    value(f.margin(e));
    value(f.padding(e));
    value(f.position(e));
    out.push_back(f.border(e));
  }
  for (float v : {static_cast<float>(f.display()), static_cast<float>(f.flex_direction()),
                  static_cast<float>(f.justify_content()), static_cast<float>(f.align_items()),
                  static_cast<float>(f.align_self()), static_cast<float>(f.flex_wrap()), f.flex_grow(), f.flex_shrink()})
    out.push_back(v);
  const UiRect b = n.layout_box();
  for (float v : {b.x, b.y, b.width, b.height, n.font_size, n.line_height}) out.push_back(v);
  return out;
}

// Appends in document order without clearing, so callers pass an empty list. Two documents of the
// same shape put the same node at the same index.
void collect(UINode& n, std::vector<std::vector<float>>& out) {
  out.push_back(laid_out(n));
  for (UINode* c : n.ui_children()) collect(*c, out);
}

// One document in a scene tree of its own. The tree owns the root and, through it, the image; both
// pointers here only borrow.
struct Doc {
  SceneTree tree;
  UIRoot* root = nullptr;
  Texture texture;
  UIImage* image = nullptr;
  Doc() {
    std::unique_ptr<UIRoot> loaded = HtmlLoader::load(kDocument, "ui/copy.html", true);
    root = static_cast<UIRoot*>(tree.root()->add_child(std::move(loaded)));
    // The size is set before the image takes the texture. Later steps take the texture away and
    // give it back, which changes what the image is laid out from without restyling it.
    texture.width = 64;
    texture.height = 32;
    auto img = std::make_unique<UIImage>();
    img->texture = &texture;
    image = static_cast<UIImage*>(node("outer").add_child(std::move(img)));
    image->restyle();
  }
  UINode& node(const char* id) {
    UINode* n = by_id(*root, id);
    EXPECT_NE(n, nullptr) << id;
    return *n;
  }
};

// Turns the records off for one scope. The destructor always turns them on and does not restore an
// earlier setting, so these scopes must not be nested.
struct RecordsOff {
  RecordsOff() { set_ui_style_copy_records_enabled(false); }
  ~RecordsOff() { set_ui_style_copy_records_enabled(true); }
};

class UiStyleCopy : public ::testing::Test {
 protected:
  // The hooks are shared between tests, so TearDown clears them again and the next test starts
  // with none.
  void SetUp() override { set_ui_tween_property_hooks(); }
  void TearDown() override { set_tween_ui_hooks(nullptr, nullptr); }
};

// Both documents get the same edits and the same renderer; only the full one is laid out with the
// records off. Any difference between them therefore comes from a copy that was skipped.
TEST_F(UiStyleCopy, ASkippedCopyLeavesWhatEveryCopyGives) {
  HalfEmRenderer r;
  Doc kept, full;
  struct Step {
    const char* what;
    std::function<void(Doc&)> apply;
  };
  // The steps build on each other and their order matters: the span added to the line break is
  // removed by the next step, and the texture has to go before it comes back. Steps that set the
  // renderer run once per document, so they assign fixed values and a second run changes nothing.
  const std::vector<Step> steps = {
      {"first layout", [](Doc&) {}},
      {"nothing changed", [](Doc& d) { UINode::mark_root_dirty(&d.node("e")); }},
      {"a full relayout", [](Doc& d) { d.root->needs_update = 1; }},
      // Only the parent's style moves: the children's em base changes under
      // an unchanged revision.
      {"a parent's font size", [](Doc& d) { set_ui_tween_property(d.node("p"), ui_prop::FontSize, TweenValue::number(30)); }},
      {"the root's font size", [](Doc& d) { set_ui_tween_property(*d.root, ui_prop::FontSize, TweenValue::number(20)); }},
      {"viewport: wider", [&r](Doc&) { r.logical = {1000, 500}; }},
      {"viewport: shorter", [&r](Doc&) { r.logical = {1000, 300}; }},
      {"safe area", [&r](Doc&) { r.set_ui_base_rect({10, 0, 0, 0}); }},
      {"a line break gets a child",
       [](Doc& d) { ui_test::add(*first_line_break(*d.root), {"span", "inbr"})->set_text("x"); }},
      {"the child goes",
       [](Doc& d) {
         UINode& added = d.node("inbr");
         // The returned owner is dropped, which destroys the span; the reference is dead after
         // this.
         added.parent()->remove_child(&added);
       }},
      {"a text row's text", [](Doc& d) { d.node("para").set_text("other words in the row"); }},
      {"an image loses its texture",
       [](Doc& d) {
         // The field is written directly, so the root is marked dirty by hand to get a layout.
         // There is no restyle on purpose: the copy has to notice the change by itself.
         d.image->texture = nullptr;
         UINode::mark_root_dirty(d.image);
       }},
      {"the texture back",
       [](Doc& d) {
         d.image->texture = &d.texture;
         UINode::mark_root_dirty(d.image);
       }},
      {"viewport back", [&r](Doc&) { r.logical = {640, 400}; }},
      {"a parent's font size back",
       [](Doc& d) { set_ui_tween_property(d.node("p"), ui_prop::FontSize, TweenValue::number(16)); }},
      {"a full relayout again", [](Doc& d) { d.root->needs_update = 1; }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.apply(kept);
    step.apply(full);
    kept.root->update_layout(r);
    {
      // The scope closes before the next step, so the kept document is always laid out with the
      // records on.
      RecordsOff off;
      full.root->update_layout(r);
    }
    std::vector<std::vector<float>> a, b;
    collect(*kept.root, a);
    collect(*full.root, b);
    // Fatal, because the loops below index both lists with one counter.
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) {
      SCOPED_TRACE(k);
      ASSERT_EQ(a[k].size(), b[k].size());
      for (size_t i = 0; i < a[k].size(); ++i) {
        SCOPED_TRACE(i);
        // NaN (undefined) equals NaN here.
        if (!(std::isnan(a[k][i]) && std::isnan(b[k][i]))) {
          // Exact equality rather than a tolerance: a skipped copy has to leave the very same
          // floats.
          EXPECT_EQ(a[k][i], b[k][i]);
        }
      }
    }
  }
}

// The engine's other ways into a node's style and its copy's inputs: class,
// state and inline-style restyles, media rules, transitions and animations
// run by the tree, nodes moved to another parent or into a nested document,
// display toggles and text changes; each laid out with copies skipped and
// with every node copied.
constexpr const char* kPathsDocument = R"(<html><head><style>
body { padding: 2px }
.big { font-size: 24px }
.em { padding: 1em; width: 6em }
.lh { line-height: 1.5em }
.tw { width: 100px; transition: width 1s linear, padding 1s linear }
.tw.wide { width: 300px; padding: 10px }
@keyframes grow { from { width: 10px; margin-left: 0px } to { width: 90px; margin-left: 20px } }
.an { animation: grow 1s linear infinite }
@media (min-width: 900px) { .mq { padding: 3vw; width: 20em } }
.row { display: flex; flex-direction: row; flex-wrap: wrap }
.gone { display: none }
.hov:hover { margin-top: 2em }
.grid { display: grid; grid-template-columns: 1fr 2fr }
.gpct { min-height: 40%; flex-basis: calc(1e38px * 100) }
.minw { min-width: 3em }
</style></head><body>
<div id="host" class="row">
  <div id="a" class="em">a <span id="as" class="em lh">inner</span></div>
  <div id="b"><div id="bv" style="width: 20vw; height: 2rem">vw</div></div>
  <div id="t" class="tw">transition</div>
  <div id="an" class="an">animated</div>
  <div id="mq" class="mq">media</div>
  <div id="h" class="hov em">hover</div>
  <div id="g" class="grid"><div id="g1" class="gpct em">one</div><div id="g2" class="minw">two words here</div></div>
  <div id="nest" class="big"></div>
</div>
</body></html>)";

// Both nodes use lengths on three bases at once: their font size, the root's font size and the
// viewport width.
constexpr const char* kNestedDocument = R"(<html><head><style>
.n { padding: 1em; margin: 1rem; width: 10vw }
</style></head><body><div id="n1" class="n">nested <span id="n2" class="n">text</span></div></body></html>)";

// The nested pointer stays null until a step loads that document into the host; the node that
// receives it owns it.
struct PathsDoc {
  SceneTree tree;
  UIRoot* root = nullptr;
  UIRoot* nested = nullptr;
  PathsDoc() {
    root = static_cast<UIRoot*>(tree.root()->add_child(HtmlLoader::load(kPathsDocument, "ui/paths.html", true)));
  }
  UINode& node(const char* id) {
    UINode* n = by_id(*root, id);
    EXPECT_NE(n, nullptr) << id;
    return *n;
  }
  void add_class(const char* id, const char* cls) {
    UINode& n = node(id);
    n.classes.emplace_back(cls);
    // The list is edited first and the call then names the class that came or went. For a removal
    // the name is no longer in the list, so it has to be passed.
    n.update_classes(cls);
  }
  void drop_class(const char* id, const std::string& cls) {
    UINode& n = node(id);
    std::erase(n.classes, cls);
    n.update_classes(cls);
  }
  void move(const char* id, const char* to) {
    UINode& n = node(id);
    std::unique_ptr<Node> taken = n.parent()->remove_child(&n);
    // The target is looked up after the node has left the tree, so it must not lie inside the
    // moved subtree. In between, only the local pointer keeps the node alive.
    node(to).add_child(std::move(taken));
  }
  // A frame of the tree: tweens (transitions), then the UI's animation
  // advance, as the game loop runs them.
  void frame(float dt) {
    // The first three frames add up to 0.95 s, inside the one-second transition; the last one
    // brings the total to 1.15 s, past its duration.
    tree.update(dt);
    prime_ui_roots(tree);
    fire_transition_events(ui_transition_states(tree), tree, dt);
    fire_animation_events(ui_animation_states(tree), tree, dt);
  }
  void lay_out(HalfEmRenderer& r) {
    root->update_layout(r);
    if (nested) nested->update_layout(r);
  }
};

// A failed ASSERT here returns from this helper only, so the calling test goes on with its next
// step. The two traces give the node's place in document order and the index within its list.
void expect_same_copies(UINode& kept, UINode& full) {
  std::vector<std::vector<float>> a, b;
  collect(kept, a);
  collect(full, b);
  ASSERT_EQ(a.size(), b.size());
  for (size_t k = 0; k < a.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(a[k].size(), b[k].size());
    for (size_t i = 0; i < a[k].size(); ++i) {
      SCOPED_TRACE(i);
      if (!(std::isnan(a[k][i]) && std::isnan(b[k][i]))) {
        EXPECT_EQ(a[k][i], b[k][i]);
      }
    }
  }
}

TEST_F(UiStyleCopy, EveryEnginePathIntoAStyleRecopiesIt) {
  HalfEmRenderer r;
  PathsDoc kept, full;
  struct Step {
    const char* what;
    std::function<void(PathsDoc&)> apply;
  };
  // Order matters here too: the nested document must be loaded before a node can move out of it,
  // and each class that is dropped was put there by the markup or an earlier step. At 1000 px the
  // min-width: 900px block holds and 3vw is 30 px; at 640 px it stops holding.
  const std::vector<Step> steps = {
      {"first layout", [](PathsDoc&) {}},
      {"a class sets a font size", [](PathsDoc& d) { d.add_class("a", "big"); }},
      {"a transition starts", [](PathsDoc& d) { d.add_class("t", "wide"); }},
      {"the transition runs", [](PathsDoc& d) { d.frame(0.25f); }},
      {"the animation runs", [](PathsDoc& d) { d.frame(0.3f); }},
      {"a media rule starts to hold", [&r](PathsDoc&) { r.logical = {1000, 400}; }},
      {"the transition and animation run on", [](PathsDoc& d) { d.frame(0.4f); }},
      {"hover",
       [](PathsDoc& d) {
         UINode& h = d.node("h");
         // Sets the bit directly and leaves the other state flags as they are. The restyle then
         // lets the :hover rule match.
         h.state_flags |= ui_state::Hover;
         h.restyle();
       }},
      {"an inline style",
       [](PathsDoc& d) {
         UINode& bv = d.node("bv");
         // Replaces the whole inline style, so the 2rem height from the markup goes as well. At
         // the current width of 1000 px, the width moves from 20vw, 200 px, to 30vw, 300 px.
         bv.attributes["style"] = "width: 30vw; padding: 1em";
         bv.restyle();
       }},
      {"a node moves under a larger font", [](PathsDoc& d) { d.move("bv", "a"); }},
      {"a nested document",
       [](PathsDoc& d) {
         d.nested = static_cast<UIRoot*>(
             d.node("nest").add_child(HtmlLoader::load(kNestedDocument, "ui/nested.html", true)));
       }},
      {"the nested document's host font", [](PathsDoc& d) { d.drop_class("nest", "big"); }},
      {"a grid item's text", [](PathsDoc& d) { d.node("g2").set_text("one two three four five six"); }},
      {"a grid item moves into the row", [](PathsDoc& d) { d.move("g2", "host"); }},
      {"a node moves out of the nested document",
       [](PathsDoc& d) {
         // The node leaves the sheet that has the .n rule for a document whose own sheet has none.
         UINode& n2 = *by_id(*d.nested, "n2");
         d.node("host").add_child(n2.parent()->remove_child(&n2));
       }},
      {"a minimum height that the copy cannot give", [](PathsDoc& d) { d.add_class("a", "gpct"); }},
      {"and again without it", [](PathsDoc& d) { d.drop_class("a", "gpct"); }},
      {"hidden", [](PathsDoc& d) { d.add_class("g", "gone"); }},
      {"shown again", [](PathsDoc& d) { d.drop_class("g", "gone"); }},
      {"the class goes", [](PathsDoc& d) { d.drop_class("a", "big"); }},
      {"a media rule stops holding", [&r](PathsDoc&) { r.logical = {640, 400}; }},
      {"the animation runs again", [](PathsDoc& d) { d.frame(0.2f); }},
      {"a full relayout", [](PathsDoc& d) { d.root->needs_update = 1; }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.apply(kept);
    step.apply(full);
    kept.lay_out(r);
    {
      RecordsOff off;
      full.lay_out(r);
    }
    expect_same_copies(*kept.root, *full.root);
  }
}

}  // namespace
}  // namespace game
