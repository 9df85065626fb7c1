// The UI node classes: scroll axes and class names, paint order, the slots
// the scene tree calls (flex nodes, dirty flags, leaving the tree), the draw
// frame and canvas rectangle, and the small widget operations.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/scene_tree.h"
#include "ui/css/cascade/css_declarations.h"
#include "ui/ui_services.h"
#include "ui/ui_widgets.h"
#include "ui_test_tree.h"

namespace game {
namespace {

// When one axis is set to something other than visible, an unset axis counts as auto, as in CSS.
// So overflow-x: hidden leaves y scrolling, and overflow-y: auto makes both scroll. A panel
// reports itself as UIScrollView as soon as either axis scrolls.
TEST(UiWidgets, ScrollAxesAndClassNames) {
  struct Case {
    const char* style;
    bool x, y;
    const char* class_name;
  };
  const Case cases[] = {
      {"", false, false, "UIPanel"},
      {"overflow-x: hidden", false, true, "UIScrollView"},
      {"overflow-y: auto", true, true, "UIScrollView"},
      {"overflow: hidden", false, false, "UIPanel"},
      {"overflow-x: scroll; overflow-y: hidden", true, false, "UIScrollView"},
      {"overflow: visible", false, false, "UIPanel"},
  };
  for (const Case& c : cases) {
    UIPanel panel;
    panel.style = parse_css_declarations(c.style);
    EXPECT_EQ(panel.scrolls_x(), c.x) << c.style;
    EXPECT_EQ(panel.scrolls_y(), c.y) << c.style;
    EXPECT_STREQ(panel.class_name(), c.class_name) << c.style;
  }
  // The scroll view class keeps its name even with no overflow style.
  UIScrollView view;
  EXPECT_STREQ(view.class_name(), "UIScrollView");
}

TEST(UiWidgets, ConstructionDefaults) {
  UIText t;
  EXPECT_EQ(t.paint_order_dirty, 1);
  EXPECT_EQ(t.font_size, 16);
  EXPECT_EQ(t.line_height, -1);
  EXPECT_EQ(t.length_context[6], 16);
  EXPECT_EQ(t.length_context[7], 16);
  EXPECT_EQ(t.measure_style_key, ~uint64_t{0});
  EXPECT_EQ(t.effect_scale.x, 1);
  EXPECT_EQ(t.name(), "");
  UISlider s;
  EXPECT_EQ(s.max, 100);
  EXPECT_EQ(s.step, 1);
  UIRoot r;
  EXPECT_EQ(r.needs_update, 1);
  EXPECT_EQ(r.canvas_layer, 0);
}

TEST(UiWidgets, PaintOrderFollowsZIndexAndKeepsDocumentOrder) {
  UIRoot root;
  // Sets the style straight on the node before it joins the root, so no sheet or cascade is
  // involved.
  auto add = [&root](const char* style) {
    auto n = std::make_unique<UIPanel>();
    n->style = parse_css_declarations(style);
    return static_cast<UINode*>(root.add_child(std::move(n)));
  };
  UINode* a = add("z-index: 2");
  // No z-index ranks as 0: after d at -1 and before a and c, which tie at 2 and stay in document
  // order.
  UINode* b = add("");
  UINode* c = add("z-index: 2");
  UINode* d = add("z-index: -1");
  root.add_child(std::make_unique<Node>("plain"));  // not a UI node: not painted here
  EXPECT_EQ(root.children_in_paint_order(), (std::vector<UINode*>{d, b, a, c}));
  // A changed z-index is noticed on the next call without a notification.
  b->style = parse_css_declarations("z-index: 5");
  EXPECT_EQ(root.children_in_paint_order(), (std::vector<UINode*>{d, a, c, b}));
  root.remove_child(d);
  EXPECT_EQ(root.children_in_paint_order(), (std::vector<UINode*>{a, c, b}));
}

TEST(UiWidgets, FlexNodesFollowTheSceneChildren) {
  UIRoot root;
  UINode* a = static_cast<UINode*>(root.add_child(std::make_unique<UIPanel>()));
  UINode* c = static_cast<UINode*>(root.add_child(std::make_unique<UIPanel>()));
  // Created last but placed in the middle, so the flex order must come from the scene position and
  // not from the order of creation.
  UINode* b = static_cast<UINode*>(root.insert_child(1, std::make_unique<UIPanel>()));
  ASSERT_EQ(root.flex_node->child_count(), 3u);
  EXPECT_EQ(root.flex_node->child(0), a->flex_node.get());
  EXPECT_EQ(root.flex_node->child(1), b->flex_node.get());
  EXPECT_EQ(root.flex_node->child(2), c->flex_node.get());
  // A sibling that layout took out of the flex tree does not count.
  root.flex_node->remove_child(a->flex_node.get());
  // The scene now holds a and b. Inserting c at scene index 1 puts it after a, but a has no flex
  // node in the tree, so c lands at flex index 0, before b.
  std::unique_ptr<Node> moved = root.remove_child(c);
  root.insert_child(1, std::move(moved));
  EXPECT_EQ(root.flex_node->child(0), c->flex_node.get());
  EXPECT_EQ(root.flex_node->child(1), b->flex_node.get());
  // Leaving detaches; an inline formatting context loses its measure function.
  root.inline_layout_active = 1;
  root.remove_child(b);
  EXPECT_EQ(root.flex_node->child_count(), 1u);
}

// Counts the calls that end text input; everything else keeps the behaviour of the base class.
struct CountingWindow final : UiWindowServices {
  int stops = 0;
  void stop_text_input() override { ++stops; }
};

TEST(UiWidgets, LeavingTheTreeClearsTheRootsPointers) {
  SceneTree tree;
  CountingWindow window;
  auto owned = std::make_unique<UIRoot>();
  // Taken before ownership moves into the tree, since owned is null afterwards.
  UIRoot* root = owned.get();
  root->attach_loader_context(nullptr, nullptr, &window);
  tree.root()->add_child(std::move(owned));
  UINode* input = static_cast<UINode*>(root->add_child(std::make_unique<UIInput>()));
  UINode* other = static_cast<UINode*>(root->add_child(std::make_unique<UIButton>()));
  root->focused = input;
  // input is listed twice on purpose: removal has to drop every occurrence, not just the first.
  root->hover_chain = {input, root, input};
  root->pressed_nodes = {input, other};
  root->scroll_chain = {input};
  root->press_target = input;
  root->drag_target = input;
  // A new root starts with this flag at 1, so it is cleared to show that the removal sets it
  // again.
  root->needs_update = 0;
  // The returned owner is discarded, so input is destroyed in this statement. A pointer to it left
  // in the root would dangle; the checks below compare addresses and never dereference it.
  root->remove_child(input);
  EXPECT_EQ(root->focused, nullptr);
  EXPECT_EQ(window.stops, 1);
  EXPECT_EQ(root->hover_chain, (std::vector<UINode*>{root}));
  EXPECT_EQ(root->pressed_nodes, (std::vector<UINode*>{other}));
  EXPECT_TRUE(root->scroll_chain.empty());
  EXPECT_EQ(root->press_target, nullptr);
  EXPECT_EQ(root->drag_target, nullptr);
  EXPECT_EQ(root->needs_update, 1);
  // A node that is not focused leaves without stopping text input.
  root->remove_child(other);
  EXPECT_EQ(window.stops, 1);
}

TEST(UiWidgets, ChildrenChangedRecordsIdsOrTheWholeDocument) {
  UIRoot detached;
  // Cleared so that the check below sees the effect of add_child and not an earlier value.
  detached.children_dirty = 0;
  detached.add_child(std::make_unique<UIPanel>());
  EXPECT_EQ(detached.children_dirty, 1);
  EXPECT_EQ(detached.children_changed_all, 1);  // no id outside a tree

  SceneTree tree;
  UIRoot* root = static_cast<UIRoot*>(tree.root()->add_child(std::make_unique<UIRoot>()));
  UINode* panel = static_cast<UINode*>(root->add_child(std::make_unique<UIPanel>()));
  // Both records are reset after the panel joins, so what they hold next comes from the two text
  // nodes alone.
  root->children_changed_all = 0;
  root->children_changed_ids.clear();
  panel->add_child(std::make_unique<UIText>());
  panel->add_child(std::make_unique<UIText>());
  EXPECT_EQ(root->children_changed_all, 0);
  ASSERT_NE(panel->node_id(), 0u);
  // The id is that of the parent whose children changed, and two additions to one parent record it
  // once.
  EXPECT_EQ(root->children_changed_ids, (std::vector<uint64_t>{panel->node_id()}));
}

TEST(UiWidgets, AttachedSubtreesAreStyledFromTheirRoot) {
  SceneTree tree;
  UIRoot* root = static_cast<UIRoot*>(tree.root()->add_child(std::make_unique<UIRoot>()));
  std::vector<CssStylesheet> sheets;
  sheets.push_back(parse_stylesheet(".spin { transform: rotate(90deg); color: #ff0000 }", "ui/a.css"));
  // The sheets are in place before the subtree arrives, and the test never calls the cascade:
  // attaching the panel has to style the child inside it.
  root->set_stylesheets(std::move(sheets), TailwindTheme{});
  auto panel = std::make_unique<UIPanel>();
  auto child = std::make_unique<UIText>();
  child->classes.push_back("spin");
  panel->add_child(std::move(child));
  UINode* p = static_cast<UINode*>(root->add_child(std::move(panel)));
  UINode* text = static_cast<UINode*>(p->child(0));
  ASSERT_TRUE(text->style.color);
  // The angle is kept in radians: 90deg becomes about 1.5708.
  EXPECT_NEAR(text->effect_rotation, static_cast<float>(M_PI / 2), 1e-5);
  EXPECT_NEAR(text->inherited_color().r, 1.0f, 1e-6);
  EXPECT_NEAR(p->inherited_color().r, 0.95f, 1e-6);  // nothing coloured above it
}

TEST(UiWidgets, SubtreeSelectorNamesOfTheSheets) {
  UIRoot root;
  std::vector<CssStylesheet> sheets;
  sheets.push_back(parse_stylesheet(".menu .item { color: red } .open > .x.y { width: 1px } .theme { --c: 1 } .leaf {}",
                                    "ui/a.css"));
  root.media_evaluated = 1;
  root.set_stylesheets(std::move(sheets), TailwindTheme{});
  // Names to the left of a combinator count, here menu and open, because changing them can restyle
  // nodes below. item, x, y and leaf affect just their own node. theme counts without a
  // combinator, since its rule sets a custom property that descendants inherit.
  EXPECT_EQ(root.subtree_selector_names, (std::unordered_set<std::string>{"menu", "open", "theme"}));
  // It was set to 1 above, so the zero shows that new sheets make the media rules be evaluated
  // again.
  EXPECT_EQ(root.media_evaluated, 0);
  EXPECT_EQ(root.stylesheets.size(), 1u);
}

TEST(UiWidgets, DrawFrameAndCanvasRect) {
  UIRoot root;
  // Overrides supply the boxes, so no layout or renderer is needed. The child's box is relative to
  // its parent: 10 + 5 = 15 and 20 + 5 = 25.
  root.has_layout_override = 1;
  root.layout_override = {10, 20, 200, 100};
  auto* child = static_cast<UINode*>(root.add_child(std::make_unique<UIPanel>()));
  child->has_layout_override = 1;
  child->layout_override = {5, 5, 40, 20};
  EXPECT_FLOAT_EQ(child->canvas_rect().x, 15);
  EXPECT_FLOAT_EQ(child->canvas_rect().y, 25);
  EXPECT_FLOAT_EQ(child->canvas_rect().width, 40);
  // Scale 2 about the centre; a scrolled, clipping parent moves its content.
  child->effect_scale = {2, 2};
  UiRect r = child->canvas_rect();
  EXPECT_FLOAT_EQ(r.x, -5);
  EXPECT_FLOAT_EQ(r.y, 15);
  EXPECT_FLOAT_EQ(r.width, 80);
  EXPECT_FLOAT_EQ(r.height, 40);
  root.style = parse_css_declarations("overflow: hidden");
  root.scroll_offset = {0, 10};
  EXPECT_FLOAT_EQ(child->canvas_rect().y, 5);
  UiDrawFrame f = child->draw_frame(Transform2D{});
  EXPECT_FLOAT_EQ(f.mean_scale, 2);
  // A translated percentage follows the node's size; mixed kinds use the matrix.
  child->effect_scale = {1, 1};
  CssTransform t;
  t.ops = {{CssTransformOpKind::Translate, 10, 0, false, false}, {CssTransformOpKind::Scale, 2, 2, false, false}};
  t.translate_x = 10;
  t.scale_x = t.scale_y = 2;
  child->apply_transform_effects(t);
  EXPECT_EQ(child->effect_matrix_set, 1);
  // The matrix already contains the translation, so the separate field stays at zero; otherwise
  // the shift would count twice.
  EXPECT_EQ(child->effect_translate.x, 0);
  f = child->draw_frame(Transform2D{});
  // About the origin (20, 10): scale(2), then translate(10); then the
  // parent's scroll and box.
  EXPECT_FLOAT_EQ(child->canvas_rect().x, 5);
  EXPECT_FLOAT_EQ(child->canvas_rect().y, 5);
  // The frame was asked for with an identity transform, so the root's own x of 10 is not in it: 25
  // is the origin's 20 plus the child's 5.
  EXPECT_FLOAT_EQ(f.node.xform({20, 10}).x, 25 + 10);  // the origin moves only by the translation
  // Hidden anywhere on the chain: nothing.
  root.style = parse_css_declarations("display: none");
  EXPECT_FLOAT_EQ(child->canvas_rect().width, 0);
}

TEST(UiWidgets, SliderTextAndInputValue) {
  struct Case {
    float step, value;
    const char* text;
  };
  // A whole step prints no decimals and other steps print two; a step a hair off 1 still counts as
  // whole. Halves round away from zero (-2.5 gives -3), and the value is not snapped to the step
  // (7.25 with step 2 gives 7). The last two rows exceed 32-bit integers, and -1e12 prints as the
  // nearest float.
  const Case cases[] = {{0.5f, 3, "3.00"}, {1, 2.6f, "3"}, {1, -2.5f, "-3"}, {2, 7.25f, "7"},
                        {1.0000001f, 4, "4"}, {0.25f, 1.005f, "1.00"}, {1, 3e9f, "3000000000"}, {1, -1e12f, "-999999995904"}};
  for (const Case& c : cases) {
    UISlider s;
    s.step = c.step;
    s.value = c.value;
    s.sync_value_text();
    EXPECT_EQ(s.text, c.text) << c.step << " " << c.value;
  }
  UIRoot root;
  auto* in = static_cast<UIInput*>(root.add_child(std::make_unique<UIInput>()));
  in->value = "héllo";
  in->set_value(false);
  EXPECT_EQ(in->text, "héllo");
  // The caret is a byte offset: é takes two bytes in UTF-8, so the end of these five letters is 6.
  EXPECT_EQ(in->caret, 6u);
  in->caret = 1;
  // Byte 3 lies just after é, which is 2 in code points; selection_start below shows that
  // conversion.
  in->anchor = 3;
  in->composition = "x";
  root.needs_update = 0;
  in->set_value(true);  // the value already shown: nothing changes, the caret neither
  EXPECT_EQ(in->caret, 1u);
  EXPECT_EQ(in->composition, "x");
  EXPECT_EQ(root.needs_update, 0);
  in->attributes["inputmode"] = "numeric";
  // Far past the end on purpose: reading the attributes also pulls the node's own caret back to 6.
  in->caret = 99;
  TextInputAttributes a = read_input_attributes(*in);
  EXPECT_EQ(in->caret, 6u);
  EXPECT_EQ(a.caret, 5u);  // code points
  EXPECT_EQ(a.selection_start, 2u);
  EXPECT_EQ(a.selection_end, 5u);
  EXPECT_EQ(a.inputmode, "numeric");
  EXPECT_EQ(a.type, "");
}

bool g_hook_called = false;
// The assignment sets the flag and yields true, so one call shows both that the hook ran and that
// its result is passed on.
bool test_hook(UINode*, const char*) { return g_hook_called = true; }

TEST(UiWidgets, ModalDismissHookIsUnsetUntilInstalled) {
  EXPECT_EQ(modal_dismiss_hook(), nullptr);
  set_modal_dismiss_hook(&test_hook);
  EXPECT_TRUE(modal_dismiss_hook()(nullptr, "outside"));
  EXPECT_TRUE(g_hook_called);
  // The hook is process-wide, so it is unset again for tests that run later.
  set_modal_dismiss_hook(nullptr);
}

}  // namespace
}  // namespace game
