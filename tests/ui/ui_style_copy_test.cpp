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
#include "ui/html_loader.h"
#include "ui/ui_animation_sample.h"
#include "ui/ui_fonts.h"
#include "ui/ui_tween_access.h"
#include "ui/ui_widgets.h"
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

UINode* by_id(UINode& n, const std::string& id) {
  if (const std::string* v = n.find_attribute("id"); v && *v == id) return &n;
  for (UINode* c : n.ui_children())
    if (UINode* found = by_id(*c, id)) return found;
  return nullptr;
}

UINode* first_line_break(UINode& n) {
  if (n.find_attribute("__linebreak") != nullptr) return &n;
  for (UINode* c : n.ui_children())
    if (UINode* found = first_line_break(*c)) return found;
  return nullptr;
}

// What a copy writes, read back through the flex node's getters, and the box.
std::vector<float> laid_out(UINode& n) {
  std::vector<float> out;
  if (!n.flex_node) return out;
  const flex::Node& f = *n.flex_node;
  auto value = [&](flex::Value v) {
    out.push_back(v.value);
    out.push_back(static_cast<float>(v.unit));
  };
  for (flex::Value v : {f.width(), f.height(), f.min_width(), f.max_width(), f.min_height(), f.max_height(),
                        f.flex_basis()})
    value(v);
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

void collect(UINode& n, std::vector<std::vector<float>>& out) {
  out.push_back(laid_out(n));
  for (UINode* c : n.ui_children()) collect(*c, out);
}

struct Doc {
  SceneTree tree;
  UIRoot* root = nullptr;
  Texture texture;
  UIImage* image = nullptr;
  Doc() {
    std::unique_ptr<UIRoot> loaded = HtmlLoader::load(kDocument, "ui/copy.html", true);
    root = static_cast<UIRoot*>(tree.root()->add_child(std::move(loaded)));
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

struct RecordsOff {
  RecordsOff() { set_ui_style_copy_records_enabled(false); }
  ~RecordsOff() { set_ui_style_copy_records_enabled(true); }
};

class UiStyleCopy : public ::testing::Test {
 protected:
  void SetUp() override { set_ui_tween_property_hooks(); }
  void TearDown() override { set_tween_ui_hooks(nullptr, nullptr); }
};

TEST_F(UiStyleCopy, ASkippedCopyLeavesWhatEveryCopyGives) {
  HalfEmRenderer r;
  Doc kept, full;
  struct Step {
    const char* what;
    std::function<void(Doc&)> apply;
  };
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
         added.parent()->remove_child(&added);
       }},
      {"a text row's text", [](Doc& d) { d.node("para").set_text("other words in the row"); }},
      {"an image loses its texture",
       [](Doc& d) {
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
      RecordsOff off;
      full.root->update_layout(r);
    }
    std::vector<std::vector<float>> a, b;
    collect(*kept.root, a);
    collect(*full.root, b);
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) {
      SCOPED_TRACE(k);
      ASSERT_EQ(a[k].size(), b[k].size());
      for (size_t i = 0; i < a[k].size(); ++i) {
        SCOPED_TRACE(i);
        // NaN (undefined) equals NaN here.
        if (!(std::isnan(a[k][i]) && std::isnan(b[k][i]))) {
          EXPECT_EQ(a[k][i], b[k][i]);
        }
      }
    }
  }
}

}  // namespace
}  // namespace game
