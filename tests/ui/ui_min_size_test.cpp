// Content-based minimum sizes: row items keep their widest unbreakable
// piece, column items keep their content height (after a second flex
// calculation), and what overrides either.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "testkit/recording_renderer.h"
#include "ui/layout/ui_min_size.h"
#include "ui/layout/ui_text_leaf.h"
#include "ui/ui_widgets.h"
#include "ui_test_tree.h"

namespace game {
namespace {

using namespace ui_test;

// Every byte is half the font size wide.
class HalfEmRenderer : public testkit::RecordingRenderer {
 public:
  HalfEmRenderer() { logical = {640, 360}; }
  float measure_text(const char* text, float size, int, float) override {
    float n = 0;
    for (const char* p = text; p && *p; ++p) n += 0.5f * size;
    return n;
  }
};

UINode* add_text(UINode& parent, const std::string& text, const std::string& style) {
  UINode* n = add(parent, {"div", "", "", style});
  n->text = text;
  return n;
}

void lay_out(UIRoot& root) {
  cascade(root);
  HalfEmRenderer r;
  root.update_layout(r);
}

TEST(UiMinSize, RowItemsKeepTheirWidestWordUnlessTheStyleSaysOtherwise) {
  struct Case {
    const char* item_style;
    bool keeps_word;
  };
  const Case cases[] = {
      {"font-size: 10px", true},
      {"font-size: 10px; overflow-x: hidden", false},
      {"font-size: 10px; overflow-y: scroll", false},
      {"font-size: 10px; min-width: 0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item_style);
    auto root = make_root({"#row { display: flex; flex-direction: row; width: 60px }"});
    UINode* row = add(*root, {"div", "row"});
    UINode* word = add_text(*row, "aaaaaaaaaaaaaaaa", c.item_style);  // one 80 px word
    UINode* other = add_text(*row, "bb bb", "font-size: 10px");
    lay_out(*root);
    if (c.keeps_word) {
      EXPECT_EQ(word->layout_box().width, 80);
      EXPECT_EQ(other->layout_box().width, 10);  // its widest word, past the row's end
    } else {
      EXPECT_LT(word->layout_box().width, 80);
    }
  }
}

// The row's pass takes which sizes an item's style sets, its display and
// its overflow from the item's last style copy: a class changed between two
// layouts must give what a first layout of the new style gives, both ways.
TEST(UiMinSize, AClassChangedBetweenLayoutsSizesTheRowAsAFirstLayoutDoes) {
  const char* sheet =
      "#row { display: flex; flex-direction: row; width: 60px } .w { width: 30px } .a { width: auto }"
      " .mw { min-width: 0 } .none { display: none } .clip { overflow-x: hidden } .scroll { overflow-y: scroll }";
  const std::string classes[] = {"w", "a", "mw", "none", "clip", "scroll"};
  struct Row {
    std::unique_ptr<UIRoot> root;
    UINode* word;
    UINode* other;
  };
  auto make = [&](const std::string& cls) {
    Row row{make_root({sheet}), nullptr, nullptr};
    UINode* r = add(*row.root, {"div", "row"});
    row.word = add_text(*r, "aaaaaaaaaaaaaaaa", "font-size: 10px");  // one 80 px word
    if (!cls.empty()) row.word->classes.push_back(cls);
    row.other = add_text(*r, "bb bb", "font-size: 10px");
    lay_out(*row.root);
    return row;
  };
  auto boxes = [](const Row& row) {
    const UiRect a = row.word->layout_box(), b = row.other->layout_box();
    return std::array<float, 6>{a.x, a.width, a.height, b.x, b.width, b.height};
  };
  const Row plain = make("");
  for (const std::string& cls : classes) {
    SCOPED_TRACE(cls);
    const Row fresh = make(cls);
    Row row = make("");
    HalfEmRenderer r;
    row.word->classes.push_back(cls);
    row.word->update_classes(cls);
    row.root->update_layout(r);
    EXPECT_EQ(boxes(row), boxes(fresh));
    row.word->classes.clear();
    row.word->update_classes(cls);
    row.root->update_layout(r);
    EXPECT_EQ(boxes(row), boxes(plain));
  }
}

// The column's pass takes whether an item's style sets a minimum or a maximum
// height from the item's last style copy: a limit given or taken away by a class
// between two layouts must size the column as a first layout of that style.
TEST(UiMinSize, AMinimumHeightClassChangedBetweenLayoutsSizesTheColumnAsAFirstLayoutDoes) {
  const char* sheet =
      "#col { display: flex; flex-direction: column; width: 20px; height: 30px }"
      " .px { min-height: 4px } .zero { min-height: 0 } .pct { min-height: 10% } .auto { min-height: auto }"
      " .big { min-height: 60px } .cap { max-height: 20px }";
  const std::string classes[] = {"px", "zero", "pct", "auto", "big", "cap"};
  struct Column {
    std::unique_ptr<UIRoot> root;
    UINode* first;
    UINode* second;
  };
  // Two items of four lines (48 px each) in a 30 px column: without a
  // minimum of their content they would shrink to 15 px.
  auto make = [&](const std::string& cls) {
    Column col{make_root({sheet}), nullptr, nullptr};
    UINode* c = add(*col.root, {"div", "col"});
    col.first = add_text(*c, "aa bb cc dd", "font-size: 10px; flex-shrink: 1");
    if (!cls.empty()) col.first->classes.push_back(cls);
    col.second = add_text(*c, "aa bb cc dd", "font-size: 10px; flex-shrink: 1");
    lay_out(*col.root);
    return col;
  };
  auto boxes = [](const Column& col) {
    const UiRect a = col.first->layout_box(), b = col.second->layout_box();
    return std::array<float, 4>{a.y, a.height, b.y, b.height};
  };
  const Column plain = make("");
  EXPECT_EQ(plain.first->layout_box().height, 48);  // the content height holds
  for (const std::string& cls : classes) {
    SCOPED_TRACE(cls);
    const Column fresh = make(cls);
    Column col = make("");
    HalfEmRenderer r;
    col.first->classes.push_back(cls);
    col.first->update_classes(cls);
    col.root->update_layout(r);
    EXPECT_EQ(boxes(col), boxes(fresh));
    col.first->classes.clear();
    col.first->update_classes(cls);
    col.root->update_layout(r);
    EXPECT_EQ(boxes(col), boxes(plain));
  }
  // The style's own minimum replaces the content's: a small one lets the item
  // shrink, a large one holds it above its content.
  EXPECT_LT(make("px").first->layout_box().height, 48);
  EXPECT_EQ(make("big").first->layout_box().height, 60);
  EXPECT_EQ(make("cap").first->layout_box().height, 20);  // a maximum caps the content's
}

TEST(UiMinSize, MinContentWidthsByKind) {
  struct Case {
    const char* text;
    const char* style;
    float width;
  };
  const Case cases[] = {
      {"aa bbbb c", "font-size: 10px", 20},                   // the widest word
      {"aa bbbb c", "font-size: 10px; white-space: nowrap", 45},  // the whole text
      {"ab cd", "font-size: 10px; text-transform: uppercase; padding: 0 3px; border-left: 2px solid red", 18},
      {"日本語です", "font-size: 10px", 15},                   // a break at every ideograph and kana
      {"abcd日本", "font-size: 10px", 20},                     // the Latin run is one piece
      {"", "width: 33px", 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto root = make_root({});
    UINode* n = add_text(*root, c.text, c.style);
    lay_out(*root);
    HalfEmRenderer r;
    set_current_text_renderer(&r);
    MinContentCache cache;
    EXPECT_FLOAT_EQ(n->min_content_width(cache), c.width);
    set_current_text_renderer(nullptr);
  }
}

TEST(UiMinSize, ContainersSumRowsWithGapsAndTakeTheWidestOfAColumn) {
  auto root = make_root({"#outer { display: flex; flex-direction: row; width: 20px }"
                         "#pair { display: flex; flex-direction: row; column-gap: 10px; padding: 0 4px }"
                         "#stack { display: flex; flex-direction: column }"
                         ".a { width: 30px; height: 5px } .b { width: 20px; height: 5px }"
                         ".abs { position: absolute; width: 500px }"});
  UINode* outer = add(*root, {"div", "outer"});
  UINode* pair = add(*outer, {"div", "pair"});
  add(*pair, {"div", "", "a"});
  add(*pair, {"div", "", "b"});
  add(*pair, {"div", "", "abs"});  // out of flow: neither counted nor a gap
  UINode* stack = add(*root, {"div", "stack"});
  add(*stack, {"div", "", "a"});
  add(*stack, {"div", "", "b"});
  lay_out(*root);
  EXPECT_EQ(pair->layout_box().width, 68);  // 30 + 10 + 20 + 8 padding
  HalfEmRenderer r;
  set_current_text_renderer(&r);
  MinContentCache cache;
  EXPECT_EQ(stack->min_content_width(cache), 30);
  set_current_text_renderer(nullptr);
}

TEST(UiMinSize, ColumnItemsKeepTheirContentHeightAfterASecondCalculation) {
  auto root = make_root({"#col { display: flex; flex-direction: column; height: 100px; width: 200px }"
                         ".t { font-size: 10px; line-height: 50px }"});
  UINode* col = add(*root, {"div", "col"});
  UINode* items[3];
  for (auto& item : items) item = add_text(*col, "x", "");
  for (auto* item : items) item->classes.push_back("t");
  lay_out(*root);
  EXPECT_EQ(col->layout_box().height, 100);
  for (auto* item : items) EXPECT_EQ(item->layout_box().height, 50);
  EXPECT_EQ(items[2]->layout_box().y + items[2]->layout_box().height, 150);
}

TEST(UiMinSize, DefiniteMaximumAndScrollingHeightsCapTheMinimum) {
  struct Case {
    const char* item_style;
    float height;
  };
  const Case cases[] = {
      {"", 60},                                       // the content
      {"height: 40px", 40},                           // the definite height wins over the content
      {"max-height: 30px", 30},
      {"overflow-y: scroll; padding: 5px 0", 10},     // a scroll container keeps only its padding
      {"min-height: 12px", 12},                       // the style's own minimum stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item_style);
    auto root = make_root({"#col { display: flex; flex-direction: column; height: 4px }"});
    UINode* col = add(*root, {"div", "col"});
    UINode* item = add(*col, {"div", "", "", c.item_style});
    add_text(*item, "x", "font-size: 10px; line-height: 60px");
    lay_out(*root);
    EXPECT_EQ(item->layout_box().height, c.height);
  }
}

TEST(UiMinSize, AWrappedRowCountsEachLineAndOneGap) {
  auto root = make_root({"#col { display: flex; flex-direction: column; height: 10px; width: 100px }"
                         "#wrap { display: flex; flex-direction: row; flex-wrap: wrap; row-gap: 5px }"
                         ".i { width: 40px; flex-shrink: 0 }"});
  UINode* col = add(*root, {"div", "col"});
  UINode* wrap = add(*col, {"div", "wrap"});
  for (const char* h : {"10px", "20px", "30px", "5px"}) add(*wrap, {"div", "", "i", std::string("height: ") + h});
  lay_out(*root);
  EXPECT_EQ(wrap->layout_box().height, 55);  // lines of 20 and 30, one gap
}

// A new line starts where an item goes back against the main axis, or sits
// right under the one before it (one item per line); row-reverse goes back
// to the right. The heights are chosen so that a wrong split changes the sum.
TEST(UiMinSize, WrappedLinesAreFoundInEitherRowDirection) {
  struct Case {
    const char* direction;
    const char* item_width;
    float height;
  };
  const Case cases[] = {
      {"row", "40px", 55},          // (30, 5) (10, 20): 30 + 20 + one gap
      {"row", "60px", 80},          // one item a line: 30 + 5 + 10 + 20 + three gaps
      {"row-reverse", "40px", 55},  // the same lines placed from the right
      {"row-reverse", "60px", 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.direction) + " " + c.item_width);
    auto root = make_root({"#col { display: flex; flex-direction: column; height: 10px; width: 100px }"
                           "#wrap { display: flex; flex-wrap: wrap; row-gap: 5px; column-gap: 0 }"
                           ".i { flex-shrink: 0 }"});
    UINode* col = add(*root, {"div", "col"});
    UINode* wrap = add(*col, {"div", "wrap", "", std::string("flex-direction: ") + c.direction});
    for (const char* h : {"30px", "5px", "10px", "20px"})
      add(*wrap, {"div", "", "i", std::string("height: ") + h + "; width: " + c.item_width});
    lay_out(*root);
    EXPECT_EQ(wrap->layout_box().height, c.height);
  }
}

TEST(UiMinSize, PercentHeightsResolveAgainstTheDefiniteParentContent) {
  auto root = make_root({"#a { height: 50%; padding: 10px 0 } #b { height: 50% } #c { height: 25% }"});
  UINode* a = add(*root, {"div", "a"});
  UINode* b = add(*a, {"div", "b"});
  UINode* c = add(*b, {"div", "c"});
  UINode* autoh = add(*root, {"div", "auto"});
  UINode* d = add(*autoh, {"div", "", "", "height: 50%"});
  root->attributes["style"] = "height: 100%";
  lay_out(*root);
  AutoHeightContext context;
  context.viewport_height = 360;
  EXPECT_EQ(context.definite_height(*root), 360.0f);  // the top resolves against the viewport
  EXPECT_EQ(context.definite_height(*a), 180.0f);
  EXPECT_EQ(context.definite_height(*b), 80.0f);   // half of 180 less 20 of padding
  EXPECT_EQ(context.definite_height(*c), 20.0f);
  EXPECT_EQ(context.definite_height(*d), std::nullopt);  // under an auto height
  AutoHeightContext no_viewport;
  EXPECT_EQ(no_viewport.definite_height(*a), std::nullopt);
}

TEST(UiMinSize, ARelayoutStartsFromTheStyleMinimums) {
  auto root = make_root({"#row { display: flex; flex-direction: row; width: 60px }"});
  UINode* row = add(*root, {"div", "row"});
  UINode* word = add_text(*row, "aaaaaaaaaaaaaaaa", "font-size: 10px");
  add_text(*row, "bb bb", "font-size: 10px");
  lay_out(*root);
  EXPECT_EQ(word->layout_box().width, 80);
  word->text = "aaaa";
  root->needs_update = 1;
  HalfEmRenderer r;
  root->update_layout(r);
  EXPECT_LT(word->layout_box().width, 80);  // the old minimum did not stay
  EXPECT_GE(word->layout_box().width, 20);
}

TEST(UiMinSize, HeldMinimumHeightsFollowTheContentAcrossRelayouts) {
  auto root = make_root({"#col { display: flex; flex-direction: column; height: 100px; width: 20px }"
                         "#col.row { flex-direction: row }"
                         ".t { font-size: 10px; line-height: 50px }"});
  UINode* col = add(*root, {"div", "col"});
  UINode* items[3];
  for (auto& item : items) item = add_text(*col, "aaa aaa", "");  // two lines of 50 in 20 px
  for (auto* item : items) item->classes.push_back("t");
  lay_out(*root);
  EXPECT_EQ(items[2]->layout_box().y + items[2]->layout_box().height, 300);

  // Laid out again unchanged: the same boxes, and no flex node left dirty
  // by the minimums being taken away and given back.
  HalfEmRenderer r;
  root->needs_update = 1;
  root->update_layout(r);
  EXPECT_EQ(items[2]->layout_box().y + items[2]->layout_box().height, 300);
  EXPECT_FALSE(col->flex_node->is_dirty());
  for (auto* item : items) EXPECT_FALSE(item->flex_node->is_dirty());

  // Shorter texts: the minimums held from before must not keep them tall.
  for (auto* item : items) item->text = "aaa";
  root->needs_update = 1;
  root->update_layout(r);
  for (auto* item : items) EXPECT_EQ(item->layout_box().height, 50);
  EXPECT_EQ(items[2]->layout_box().y + items[2]->layout_box().height, 150);

  // A row does not give its items minimum heights: the held ones go, though
  // only the container restyles.
  for (auto* item : items) item->text = "aaa aaa";
  root->needs_update = 1;
  root->update_layout(r);
  ASSERT_EQ(items[0]->flex_node->min_height().unit, flex::Unit::Point);
  col->classes.push_back("row");
  col->update_classes("row");
  root->update_layout(r);
  for (auto* item : items) EXPECT_EQ(item->flex_node->min_height().unit, flex::Unit::Undefined);
}

}  // namespace
}  // namespace game
