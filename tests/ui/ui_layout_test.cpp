// The document layout pass: nothing for an empty viewport, white-space runs
// out of the flex children, text leaves measured, relayout only on change.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "assets/texture.h"
#include "testkit/recording_renderer.h"
#include "ui/style/ui_fonts.h"
#include "ui/ui_widgets.h"
#include "ui_test_tree.h"

namespace game {
namespace {

using namespace ui_test;

// Measures half the font size per byte of text, whatever the font or spacing, so expected widths
// can be worked out by hand: "abcd" at 10 is 20. It logs what it was asked, which lets tests see
// which leaves were measured.
class FixedRenderer : public testkit::RecordingRenderer {
 public:
  int measures = 0;
  std::vector<float> measured;  // the size of each measure
  // Starts as "-" so that a test can tell a lookup without a family, recorded as "", from no
  // lookup at all.
  std::string last_family = "-";
  int find_font(const char* family, int, bool) override {
    last_family = family ? family : "";
    return family && std::string(family) == "Mono" ? 2 : 0;
  }
  float measure_text(const char* text, float size, int, float) override {
    float n = 0;
    ++measures;
    measured.push_back(size);
    for (const char* p = text; p && *p; ++p) n += 0.5f * size;
    return n;
  }
};

TEST(UiLayout, LaysOutTheDocumentForTheViewport) {
  auto root = make_root({"body { display: flex; flex-direction: column } .box { height: 20px }"});
  UINode* a = add(*root, {"div", "a", "box"});
  UINode* gap = add(*root, {"span", "", "", "", 0, true});
  gap->text = "  ";
  auto leaf = std::make_unique<UIText>();
  leaf->text = "abcd";
  leaf->attributes["style"] = "font-size: 10px";
  auto* t = static_cast<UIText*>(root->add_child(std::move(leaf)));
  cascade(*root);
  FixedRenderer r;
  r.logical = {0, 0};
  EXPECT_EQ(root->update_layout(r).x, 0);  // no viewport: nothing laid out
  EXPECT_EQ(root->needs_update, 1);
  r.logical = {640, 360};
  root->update_layout(r);
  EXPECT_EQ(root->needs_update, 0);
  EXPECT_EQ(a->layout_box().height, 20);
  EXPECT_EQ(a->layout_box().width, 640);
  EXPECT_EQ(gap->skip_layout, 1);
  EXPECT_EQ(gap->layout_box().height, 0);
  EXPECT_EQ(t->layout_box().y, 20);  // the white-space run takes no room
  EXPECT_FLOAT_EQ(t->layout_box().height, 12);
  ASSERT_EQ(t->text_lines.size(), 1u);
  EXPECT_EQ(t->text_lines[0], "abcd");

  t->set_text("abcdefgh");
  EXPECT_EQ(root->needs_update, 1);
  root->update_layout(r);
  EXPECT_EQ(t->text_lines[0], "abcdefgh");
}

// A minimised window gives a layer of width or height 0: that frame lays out
// nothing, keeps the last boxes and the media context (a narrow-screen rule
// does not start to match), and the next positive size lays out again.
TEST(UiLayout, AnEmptyViewportSideSkipsTheFrame) {
  auto root = make_root({".box { height: 20px } @media (max-width: 100px) { .box { height: 5px } }"});
  UINode* a = add(*root, {"div", "a", "box"});
  cascade(*root);
  FixedRenderer r;
  r.logical = {640, 360};
  root->update_layout(r);
  ASSERT_EQ(a->layout_box().width, 640);
  for (const Vec2 empty : {Vec2{0, 360}, Vec2{640, 0}, Vec2{-1, 360}}) {
    SCOPED_TRACE(testing::Message() << empty.x << "x" << empty.y);
    r.logical = empty;
    // The call returns the layer's size as it came, while viewport_size and the media context
    // below keep the last usable one.
    const Vec2 got = root->update_layout(r);
    EXPECT_EQ(got.x, empty.x);
    EXPECT_EQ(got.y, empty.y);
    EXPECT_EQ(root->viewport_size.x, 640);
    EXPECT_EQ(root->viewport_size.y, 360);
    EXPECT_EQ(root->media_context.viewport_width, 640);
    EXPECT_EQ(a->layout_box().width, 640);
    // A media context taken from the width 0 would match the narrow rule, and this would be 5.
    EXPECT_EQ(a->layout_box().height, 20);
  }
  root->needs_update = 1;
  r.logical = {0, 0};
  root->update_layout(r);
  EXPECT_EQ(root->needs_update, 1);  // still owed to the next real frame
  r.logical = {800, 360};
  root->update_layout(r);
  EXPECT_EQ(root->needs_update, 0);
  EXPECT_EQ(a->layout_box().width, 800);
}

// Like add(), but makes a UIText with its text. The parent owns the node; the returned pointer is
// good while the node stays in the tree.
UINode* leaf(UINode& parent, const NodeShape& shape, const char* text) {
  auto n = std::make_unique<UIText>();
  fill(*n, shape);
  n->text = text;
  return static_cast<UINode*>(parent.add_child(std::move(n)));
}

TEST(UiLayout, FontSizesAndLineHeightsResolveFromTheRoot) {
  auto root = make_root({"body { font-size: 20px } #p { font-size: 10px } .em { font-size: 2em } "
                         ".rem { font-size: 2rem } .pc { font-size: 150% } .vw { font-size: 10vw } "
                         "#n { font-size: 20px; line-height: 1.5 } #l { font-size: 20px; line-height: 30px } "
                         "#q { font-size: 20px; line-height: 150% } .small { font-size: 10px } "
                         "#r { line-height: normal }"});
  // #p is 10 while the root is 20, so a size taken from the parent and one taken from the root
  // differ: 2em is 20 and 2rem is 40.
  UINode* p = add(*root, {"div", "p"});
  UINode* em = leaf(*p, {"span", "", "em"}, "a");
  UINode* rem = leaf(*p, {"span", "", "rem"}, "a");
  UINode* pc = leaf(*p, {"span", "", "pc"}, "a");
  UINode* vw = leaf(*p, {"span", "", "vw"}, "a");
  UINode* plain = leaf(*p, {"span"}, "a");
  UINode* n = add(*root, {"div", "n"});
  // The children are 10 against a parent of 20, which separates what is inherited: 1.5 passes on
  // as a factor and gives 15, while 150% is first resolved against the parent and passes on as 30.
  UINode* n_child = leaf(*n, {"span", "", "small"}, "a");
  UINode* l = add(*root, {"div", "l"});
  UINode* l_child = leaf(*l, {"span", "", "small"}, "a");
  UINode* q = add(*root, {"div", "q"});
  UINode* q_child = leaf(*q, {"span", "", "small"}, "a");
  UINode* r_node = leaf(*root, {"span", "r"}, "a");
  cascade(*root);
  FixedRenderer r;
  r.logical = {640, 360};
  root->update_layout(r);
  // A line_height of -1 means normal, whose real height comes from the font metrics when the lines
  // are laid out.
  struct Case {
    const char* what;
    const UINode* node;
    float size;
    float line_height;
  } cases[] = {
      {"root", root.get(), 20, -1},    {"2em of 10", em, 20, -1},     {"2rem", rem, 40, -1},
      {"150% of 10", pc, 15, -1},      {"10vw of 640", vw, 64, -1},   {"inherited size", plain, 10, -1},
      {"1.5 of 20", n, 20, 30},        {"1.5 of 10", n_child, 10, 15}, {"30px", l, 20, 30},
      {"30px inherited", l_child, 10, 30}, {"150% of 20", q, 20, 30}, {"150% inherited as 30px", q_child, 10, 30},
      {"normal", r_node, 20, -1},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.node->font_size, c.size) << c.what;
    EXPECT_FLOAT_EQ(c.node->line_height, c.line_height) << c.what;
    // Entry 6 of the context is the node's own font size and entry 7 the root's, 20 for every
    // case.
    EXPECT_FLOAT_EQ(c.node->length_context[6], c.size) << c.what;
    EXPECT_FLOAT_EQ(c.node->length_context[7], 20) << c.what;
  }
  EXPECT_FLOAT_EQ(em->layout_box().height, 24);      // normal: 1.2 x 20 with the no-font metrics
  EXPECT_FLOAT_EQ(n_child->layout_box().height, 15);  // one line of the resolved height
  EXPECT_FLOAT_EQ(em->text_width, 10);                // one character at 0.5 x 20
}

TEST(UiLayout, ADocumentWithoutFontSizesIsSixteenPixelsWithNormalLines) {
  auto root = make_root({""});
  UINode* t = leaf(*root, {"span"}, "ab");
  cascade(*root);
  FixedRenderer r;
  root->update_layout(r);
  EXPECT_FLOAT_EQ(t->font_size, 16);
  EXPECT_FLOAT_EQ(t->line_height, -1);
  EXPECT_FLOAT_EQ(t->layout_box().height, 19.2f);
}

TEST(UiLayout, ViewportAndSafeAreaLengthsFollowTheLayer) {
  auto root = make_root({"body { display: flex; flex-direction: column; align-items: flex-start } "
                         ".box { width: 50vw; height: 10vh; margin-top: env(safe-area-inset-top); "
                         "padding-left: 1rem; max-width: 90vmin }"},
                        {"body", "", "", "font-size: 2em"});
  UINode* box = add(*root, {"div", "box", "box"});
  cascade(*root);
  FixedRenderer r;
  r.logical = {640, 360};
  root->update_layout(r);
  EXPECT_FLOAT_EQ(root->font_size, 32);  // 2em of the default 16
  // 50vw is 320. The limit of 90vmin is 0.9 x 360 = 324, just above, so it does not act yet.
  EXPECT_FLOAT_EQ(box->layout_box().width, 320);
  EXPECT_FLOAT_EQ(box->layout_box().height, 36);
  EXPECT_FLOAT_EQ(box->layout_box().y, 0);
  // 1rem follows the root's own 32, not the default 16.
  EXPECT_FLOAT_EQ(box->flex_node->layout().padding[0], 32);
  r.set_ui_base_rect({24, 0, 0, 0});
  root->update_layout(r);  // the insets changed: a new layout
  EXPECT_FLOAT_EQ(box->layout_box().y, 24);
  // Now 50vw would be 500 and 90vmin is 0.9 x 200 = 180, so the maximum decides the width. No flag
  // is set by hand: the changed size alone has to start the layout.
  r.logical = {1000, 200};
  root->update_layout(r);
  EXPECT_FLOAT_EQ(box->layout_box().width, 180);  // 90vmin of 200
  EXPECT_FLOAT_EQ(box->layout_box().height, 20);
}

TEST(UiLayout, ImagesTakeTheirNaturalSizeWhereTheStyleSetsNone) {
  // flex-start keeps the images from being stretched across the container, which would hide their
  // natural size.
  auto root = make_root({"body { align-items: flex-start } .w { width: 50px }"});
  Texture texture;
  texture.width = 64;
  texture.height = 32;
  // A null width_attr leaves the attribute out. The image only points at the texture, which is a
  // local of the test and has to live through the layout.
  auto add_image = [&](const NodeShape& shape, const char* width_attr) {
    auto img = std::make_unique<UIImage>();
    fill(*img, shape);
    if (width_attr) img->attributes["width"] = width_attr;
    img->texture = &texture;
    return static_cast<UIImage*>(root->add_child(std::move(img)));
  };
  UIImage* natural = add_image({"img"}, nullptr);
  UIImage* sized = add_image({"img", "", "w"}, nullptr);
  UIImage* attr = add_image({"img"}, "20");
  UIImage* bad_attr = add_image({"img"}, "-3");
  cascade(*root);
  FixedRenderer r;
  root->update_layout(r);
  EXPECT_FLOAT_EQ(natural->layout_box().width, 64);
  EXPECT_FLOAT_EQ(natural->layout_box().height, 32);
  EXPECT_FLOAT_EQ(sized->layout_box().width, 50);  // the aspect ratio is not kept
  EXPECT_FLOAT_EQ(sized->layout_box().height, 32);
  EXPECT_FLOAT_EQ(attr->layout_box().width, 20);
  // -3 is no valid width: the attribute is passed over and the texture's 64 is used.
  EXPECT_FLOAT_EQ(bad_attr->layout_box().width, 64);
}

TEST(UiLayout, OnlyAChangedTextLeafIsMeasuredAgain) {
  auto root = make_root({"#a { font-size: 10px } #b { font-size: 12px } .red { color: #ff0000 } "
                         ".upper { text-transform: uppercase } .mono { font-family: Mono }"});
  UINode* a = leaf(*root, {"span", "a"}, "alpha");
  UINode* b = leaf(*root, {"span", "b"}, "beta");
  cascade(*root);
  FixedRenderer r;
  root->update_layout(r);
  ASSERT_GT(r.measures, 0);
  // The two leaves have different font sizes, 10 and 12, so a logged size tells which leaf was
  // measured. The sizes reach the renderer unchanged, so the exact comparison holds.
  auto measured = [&](float size) {
    for (float m : r.measured)
      if (m == size) return true;
    return false;
  };
  // The steps build on each other: b goes from red to upper, so its colour changes back in the
  // same step. Colour has no part in the measuring, while the transformed text and the font face
  // do.
  struct Step {
    const char* what;
    std::function<void()> change;
    bool a_measured;
    bool b_measured;
  } steps[] = {
      {"a's text", [&] { a->set_text("gamma"); }, true, false},
      {"b's colour", [&] { b->classes = {"red"}; b->restyle(); }, false, false},
      {"b's text-transform", [&] { b->classes = {"upper"}; b->restyle(); }, false, true},
      {"a's family", [&] { a->classes = {"mono"}; a->restyle(); }, true, false},
  };
  for (const Step& s : steps) {
    s.change();
    // Every step asks for a layout, the colour change included; what is saved is the measuring,
    // not the pass.
    ASSERT_EQ(root->needs_update, 1) << s.what;
    r.measured.clear();
    root->update_layout(r);
    EXPECT_EQ(measured(10), s.a_measured) << s.what;
    EXPECT_EQ(measured(12), s.b_measured) << s.what;
  }
  EXPECT_EQ(a->text_lines[0], "gamma");
  EXPECT_EQ(b->text_lines[0], "BETA");
  EXPECT_EQ(a->font_face, 2);
}

// A node keeps text lines only while it lays out as a text leaf (or as a
// grid container, which the read-back measures as one): any other turn,
// from either, drops them and the text key.
TEST(UiLayout, ANodeThatStopsBeingATextLeafOrGridDropsItsLines) {
  auto root = make_root({"#n { width: 100px } .grid { display: grid }"});
  UINode* n = leaf(*root, {"span", "n"}, "alpha beta");
  cascade(*root);
  FixedRenderer r;
  // child and grid are what the step sets up, lines what it expects. With the class but without a
  // child, as in "leaf after the grid", the node is still a text leaf and keeps its lines.
  struct Step {
    const char* what;
    bool child;
    bool grid;
    bool lines;
  } steps[] = {
      {"leaf", false, false, true},          {"container", true, false, false}, {"leaf again", false, false, true},
      {"grid", true, true, true},            {"container", true, false, false}, {"grid again", true, true, true},
      {"leaf after the grid", false, true, true}, {"container", true, false, false},
  };
  UINode* child = nullptr;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // The child is added or removed only where a step differs from the one before; after a removal
    // the pointer is reset, because the next container step must make a new node.
    if (s.child && child == nullptr) {
      child = add(*n, {"div"});
    } else if (!s.child && child != nullptr) {
      n->remove_child(child);
      child = nullptr;
    }
    n->classes.clear();
    if (s.grid) n->classes.emplace_back("grid");
    n->restyle();
    root->needs_update = 1;
    root->update_layout(r);
    EXPECT_EQ(n->grid_layout_active != 0, s.grid && s.child);
    EXPECT_EQ(!n->text_lines.empty(), s.lines);
    if (!s.lines) {
      // The text stays "alpha beta" through all steps, so a key left behind would still match it
      // when the node turns back into a leaf.
      EXPECT_EQ(n->text_lines_valid, 0);
      EXPECT_TRUE(n->measure_key_text.empty());
    }
  }
}

TEST(UiLayout, GenericFamiliesPickTheDefaultFace) {
  FixedRenderer r;
  UINode n;
  EXPECT_EQ(resolve_font_family(r, n), 0);
  EXPECT_EQ(r.last_family, "");  // unset: no family
  // The generic name is not handed on: the renderer sees "", the same as for an unset family.
  n.style.font_family = std::string("ui-monospace");
  resolve_font_family(r, n);
  EXPECT_EQ(r.last_family, "");
  n.style.font_family = std::string("Mono");
  EXPECT_EQ(resolve_font_family(r, n), 2);
}

TEST(UiLayout, LineBreaksAndTextRowsKeepTheLoadersShapeAfterTheCascade) {
  // At the default size of 16 each span is 2 x 8 = 16 wide, so both fit into 60 side by side; only
  // the line break can move the second one down.
  auto root = make_root({"p { width: 60px } .col { flex-direction: column }"});
  auto p = std::make_unique<UIText>();
  fill(*p, {"p"});
  // Set by hand, along with __linebreak below, to give the nodes the marks the test builds on
  // without loading any HTML.
  p->text_row = 1;
  UIText* para = static_cast<UIText*>(root->add_child(std::move(p)));
  UINode* first = leaf(*para, {"span"}, "ab");
  auto br = std::make_unique<UIText>();
  fill(*br, {"br"});
  br->attributes["__linebreak"] = "1";
  UINode* line_break = static_cast<UINode*>(para->add_child(std::move(br)));
  UINode* second = leaf(*para, {"span"}, "cd");
  cascade(*root);
  // Checked before any layout: the cascade itself has to leave a text row as a wrapping row,
  // though the sheet sets no direction for it.
  EXPECT_EQ(para->flex_node->flex_direction(), flex::FlexDirection::Row);
  EXPECT_EQ(para->flex_node->flex_wrap(), flex::Wrap::Wrap);
  FixedRenderer r;
  root->update_layout(r);
  EXPECT_EQ(para->flex_node->align_items(), flex::Align::Baseline);
  EXPECT_FLOAT_EQ(line_break->layout_box().height, 0);
  // A basis in percent makes the break take a line of its own in the wrapping row, so what follows
  // starts at x 0.
  EXPECT_EQ(line_break->flex_node->flex_basis().unit, flex::Unit::Percent);
  EXPECT_FLOAT_EQ(first->layout_box().y, 0);
  EXPECT_FLOAT_EQ(second->layout_box().x, 0);  // the break pushed it onto a new line
  EXPECT_GT(second->layout_box().y, 0);
  para->classes = {"col"};
  para->restyle();
  root->update_layout(r);
  EXPECT_EQ(para->flex_node->flex_direction(), flex::FlexDirection::Column);  // the style's word wins
}

TEST(UiLayout, AFocusedNodeThatStopsBeingShownLosesTheFocus) {
  auto root = make_root({".gone { display: none }"});
  UINode* a = add(*root, {"div", "a"});
  cascade(*root);
  FixedRenderer r;
  // Written directly, without set_focus(): the layout has to look at the pointer itself and clear
  // it once the node is no longer shown.
  root->focused = a;
  root->update_layout(r);
  EXPECT_EQ(root->focused, a);
  a->classes = {"gone"};
  a->restyle();
  root->update_layout(r);
  EXPECT_EQ(root->focused, nullptr);
}

// Hidden while focused, a node is blurred as by any focus change: its focus
// bit and :focus styles go, so it does not come back looking focused.
TEST(UiLayout, AHiddenFocusedNodeIsBlurred) {
  auto root = make_root({".gone { display: none } #a:focus { height: 7px } #a { height: 3px }"});
  UINode* a = add(*root, {"div", "a"});
  cascade(*root);
  FixedRenderer r;
  root->update_layout(r);
  root->set_focus(a);
  ASSERT_EQ(root->focused, a);
  ASSERT_NE(a->state_flags & ui_state::Focus, 0);
  ASSERT_EQ(a->style.height->value, 7);
  a->classes = {"gone"};
  a->restyle();
  root->update_layout(r);
  EXPECT_EQ(root->focused, nullptr);
  EXPECT_EQ(a->state_flags & ui_state::Focus, 0);
  a->classes.clear();
  a->restyle();
  root->update_layout(r);
  // With the focus bit still set, #a:focus would match again and this would be 7.
  EXPECT_EQ(a->style.height->value, 3);
  EXPECT_EQ(a->layout_box().height, 3);
}

TEST(UiLayout, GridItemsUnderAHiddenElementHaveNoBoxUntilShownAgain) {
  // The pass after the flex calculation that lays out grids also forces the
  // boxes under a hidden element; the layout runs it only when some node
  // needs it, as here.
  auto root = make_root({"#g { display: grid; grid-template-columns: 1fr 1fr; width: 200px } .i { height: 10px }"
                         ".gone { display: none }"});
  // The hidden element is the grid's parent, not the grid, so the items are two levels below the
  // node whose class changes.
  UINode* d = add(*root, {"div", "d"});
  UINode* g = add(*d, {"div", "g"});
  add(*g, {"div", "", "i"});
  UINode* second = add(*g, {"div", "", "i"});
  cascade(*root);
  FixedRenderer r;
  auto box_of = [](const UINode* n) {
    const UiRect b = n->layout_box();
    return std::array<float, 4>{b.x, b.y, b.width, b.height};
  };
  root->update_layout(r);
  // Two columns of 1fr share 200, so the second starts at x 100 and is 100 wide.
  EXPECT_EQ(box_of(second), (std::array<float, 4>{100, 0, 100, 10}));
  // Hiding comes first and showing second: the last round starts from zeroed boxes, so the 100 has
  // to be computed afresh.
  for (const bool hidden : {true, false}) {
    SCOPED_TRACE(hidden);
    d->classes = hidden ? std::vector<std::string>{"gone"} : std::vector<std::string>{};
    d->restyle();
    root->update_layout(r);
    EXPECT_EQ(box_of(second), hidden ? (std::array<float, 4>{0, 0, 0, 0}) : (std::array<float, 4>{100, 0, 100, 10}));
  }
}

}  // namespace
}  // namespace game
