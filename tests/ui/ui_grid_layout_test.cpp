// Grid containers in the document layout: items placed in their areas,
// tracks from the template and the content, distribution, and the grid
// limits hiding a subtree with one report until the document is fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testkit/recording_renderer.h"
#include "ui/css/reports/ui_diagnostics.h"
#include "ui/document/html_loader.h"
#include "ui/layout/ui_grid_layout.h"
#include "ui/ui_widgets.h"
#include "ui_test_tree.h"

namespace game {
namespace {

using namespace ui_test;

class HalfEmRenderer : public testkit::RecordingRenderer {
 public:
  HalfEmRenderer() { logical = {640, 360}; }
  float measure_text(const char* text, float size, int, float) override {
    float n = 0;
    for (const char* p = text; p && *p; ++p) n += 0.5f * size;
    return n;
  }
};

void lay_out(UIRoot& root) {
  cascade(root);
  HalfEmRenderer r;
  root.needs_update = 1;
  root.update_layout(r);
}

UiRect box(const UINode* n) { return n->layout_box(); }

// A grid container that becomes a flex container takes its items back from
// their private roots: they lay out as its flex items, as in a document that
// was never a grid.
TEST(UiGridLayout, AGridThatBecomesAFlexRowTakesItsItemsBack) {
  auto root = make_root({"#g.grid { display: grid; grid-template-columns: 1fr 1fr } #g { display: flex; width: 300px }"
                         ".i { height: 20px; width: 50px }"});
  UINode* g = add(*root, {"div", "g", "grid"});
  std::vector<UINode*> items;
  for (int i = 0; i < 3; ++i) items.push_back(add(*g, {"div", "", "i"}));
  lay_out(*root);
  ASSERT_EQ(g->grid_layout_active, 1);
  EXPECT_EQ(box(items[2]).y, 20);
  g->classes.clear();
  lay_out(*root);
  EXPECT_EQ(g->grid_layout_active, 0);
  EXPECT_EQ(box(g).height, 20);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[static_cast<size_t>(i)]->flex_node->parent(), g->flex_node.get());
    const UiRect b = box(items[static_cast<size_t>(i)]);
    EXPECT_EQ(b.x, 50.0f * static_cast<float>(i));
    EXPECT_EQ(b.y, 0);
    EXPECT_EQ(b.width, 50);
    EXPECT_EQ(b.height, 20);
  }
}

TEST(UiGridLayout, ThreeItemsInTwoFrColumns) {
  auto root = make_root({"#g { display: grid; grid-template-columns: 1fr 1fr; width: 300px }"
                         ".i { height: 20px }"});
  UINode* g = add(*root, {"div", "g"});
  std::vector<UINode*> items;
  for (int i = 0; i < 3; ++i) items.push_back(add(*g, {"div", "", "i"}));
  lay_out(*root);
  EXPECT_EQ(g->grid_layout_active, 1);
  EXPECT_EQ(g->grid_column_sizes, (std::vector<float>{150, 150}));
  EXPECT_EQ(g->grid_row_sizes, (std::vector<float>{20, 20}));
  EXPECT_EQ(box(g).height, 40);
  const float expected[3][4] = {{0, 0, 150, 20}, {150, 0, 150, 20}, {0, 20, 150, 20}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(box(items[i]).x, expected[i][0]);
    EXPECT_EQ(box(items[i]).y, expected[i][1]);
    EXPECT_EQ(box(items[i]).width, expected[i][2]);
    EXPECT_EQ(box(items[i]).height, expected[i][3]);
  }
}

TEST(UiGridLayout, SpaceBetweenGapsAndPadding) {
  auto root = make_root({"#g { display: grid; grid-template-columns: 100px 100px 100px; width: 410px;"
                         " justify-content: space-between; padding: 5px; row-gap: 4px }"
                         ".i { height: 10px } .wide { grid-column: span 2 }"});
  UINode* g = add(*root, {"div", "g"});
  UINode* a = add(*g, {"div", "", "i"});
  UINode* b = add(*g, {"div", "", "i"});
  UINode* c = add(*g, {"div", "", "i"});
  UINode* wide = add(*g, {"div", "", "i wide"});
  lay_out(*root);
  EXPECT_EQ(box(a).x, 5);  // a border box of 410: 400 of content
  EXPECT_EQ(box(b).x, 155);
  EXPECT_EQ(box(c).x, 305);
  EXPECT_EQ(box(wide).x, 5);
  EXPECT_EQ(box(wide).y, 19);  // padding, a row of 10, the gap
  EXPECT_EQ(box(wide).width, 250);
  EXPECT_EQ(box(g).height, 34);
}

// Items sit inside the container's padding and border on both axes, each
// side with its own widths.
TEST(UiGridLayout, ItemsAreInsetByPaddingAndBorder) {
  auto root = make_root({"#g { display: grid; grid-template-columns: 50px; width: 100px;"
                         " padding: 1px 0 0 2px; border-top: 3px solid #000; border-left: 7px solid #000 }"
                         ".i { height: 10px }"});
  UINode* g = add(*root, {"div", "g"});
  UINode* a = add(*g, {"div", "", "i"});
  UINode* b = add(*g, {"div", "", "i"});
  lay_out(*root);
  EXPECT_EQ(box(a).x, 9);
  EXPECT_EQ(box(a).y, 4);
  EXPECT_EQ(box(b).x, 9);
  EXPECT_EQ(box(b).y, 14);
}

TEST(UiGridLayout, AutoColumnsFollowTheContentAndTextWraps) {
  auto root = make_root({"#g { display: grid; grid-template-columns: auto 1fr; width: 200px; column-gap: 10px }"
                         ".t { font-size: 10px; line-height: 12px }"});
  UINode* g = add(*root, {"div", "g"});
  UINode* label = add(*g, {"div", "", "t"});
  label->text = "Gold";  // 20 px
  UINode* value = add(*g, {"div", "", "t"});
  value->text = "aaaaaaaaaaaaaaaaaaaa aaaaaaaaaaaaaaaaaaaa aaaaaaaaaaaaaaaaaaaa";  // three 100 px words
  lay_out(*root);
  EXPECT_EQ(g->grid_column_sizes, (std::vector<float>{20, 170}));
  EXPECT_EQ(box(value).x, 30);
  EXPECT_EQ(box(value).height, 36);  // one word a line in 170 px
  EXPECT_EQ(box(g).height, 36);
}

std::vector<std::string> g_codes;
void record_codes(const UiDiagnosticAggregate& aggregate, std::string_view, void*) {
  for (const auto& r : aggregate.records) g_codes.push_back(r.code);
}

TEST(UiGridLayout, TheItemLimitHidesTheGridWithOneReportUntilFixed) {
  g_codes.clear();
  set_ui_diagnostic_sink(&record_codes, nullptr);
  auto root = make_root({"#g { display: grid; grid-template-columns: repeat(10, 10px) } .i { height: 2px }"});
  UINode* g = add(*root, {"div", "g"});
  for (int i = 0; i < 4097; ++i) add(*g, {"div", "", "i"});
  lay_out(*root);
  EXPECT_EQ(g->grid_hidden, 1);
  EXPECT_EQ(box(g).height, 0);
  lay_out(*root);
  EXPECT_EQ(g_codes, std::vector<std::string>{"ui.grid.layout_limit"});  // once while it keeps failing
  g->remove_child(g->children().back().get());
  lay_out(*root);
  EXPECT_EQ(g->grid_hidden, 0);
  EXPECT_EQ(box(g).height, 410 * 2);
  auto* last = static_cast<UINode*>(g->children().back().get());
  EXPECT_EQ(box(last).x, 50);
  EXPECT_EQ(box(last).y, 409 * 2);
  add(*g, {"div", "", "i"});
  lay_out(*root);
  EXPECT_EQ(g_codes.size(), 2u);  // a new breach reports again
  set_ui_diagnostic_sink(nullptr, nullptr);
}

// An item that is itself a grid past the limits hides while the outer grid
// measures it: the outer grid's final pass places the items left, so the
// item after it takes its cell.
TEST(UiGridLayout, AnItemHidingItselfWhileMeasuredLeavesItsCellToTheNext) {
  set_ui_diagnostic_sink(&record_codes, nullptr);
  auto root = make_root({"#g { display: grid; grid-template-columns: 100px 100px; width: 200px }"
                         " #inner { display: grid } .i { height: 2px } .c { height: 10px }"});
  UINode* g = add(*root, {"div", "g"});
  UINode* a = add(*g, {"div", "", "c"});
  UINode* inner = add(*g, {"div", "inner"});
  for (int i = 0; i < 4097; ++i) add(*inner, {"div", "", "i"});
  UINode* b = add(*g, {"div", "", "c"});
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    lay_out(*root);
    EXPECT_EQ(inner->grid_hidden, 1);
    EXPECT_EQ(box(a).x, 0);
    EXPECT_EQ(box(b).x, 100);
    EXPECT_EQ(box(b).y, box(a).y);
    EXPECT_EQ(g->grid_row_sizes.size(), 1u);
  }
  set_ui_diagnostic_sink(nullptr, nullptr);
}

// The min-content contributions that size a grid's columns, taken while the
// layout sets the items up: a word wider than its fr share widens the column
// unless the track's minimum is 0, a style minimum width stands in for the
// content, a grid inside a row takes its width from its items, hidden and
// absolutely positioned children give none, and a longer word in the next
// layout (items already in their private roots) is measured again.
TEST(UiGridLayout, MinContentContributionsSizeTheColumns) {
  struct Case {
    const char* name;
    const char* sheet;
    const char* expected;  // column sizes, then each item's box, in both layouts
  };
  const Case cases[] = {
      {"fr", "#g { display: grid; grid-template-columns: 1fr 1fr; width: 100px }",
       "160 110 | 0,0,160,24 160,0,110,24 0,24,160,24 160,24,110,24 0,0,110,24 0,48,160,12\n"
       "200 110 | 0,0,200,24 200,0,110,24 0,24,200,24 200,24,110,24 0,0,110,24 0,48,200,12\n"},
      {"minmax0", "#g { display: grid; grid-template-columns: minmax(0,1fr) minmax(0,1fr); width: 100px }",
       "50 50 | 0,0,50,24 50,0,50,24 0,24,50,24 50,24,50,24 0,0,50,24 0,48,50,12\n"
       "50 50 | 0,0,50,24 50,0,50,24 0,24,50,24 50,24,50,24 0,0,50,24 0,48,50,12\n"},
      {"mixed", "#g { display: grid; grid-template-columns: 1fr minmax(0,1fr); width: 100px }",
       "160 0 | 0,0,160,24 160,0,0,24 0,24,160,24 160,24,0,24 0,0,0,24 0,48,160,12\n"
       "200 0 | 0,0,200,24 200,0,0,24 0,24,200,24 200,24,0,24 0,0,0,24 0,48,200,12\n"},
      {"auto_columns", "#g { display: grid; grid-auto-columns: minmax(0,1fr); grid-template-columns: 1fr; width: 100px }",
       "160 | 0,0,160,24 0,24,160,12 0,36,160,12 0,48,160,12 0,0,160,12 0,60,160,12\n"
       "200 | 0,0,200,24 0,24,200,12 0,36,200,12 0,48,200,12 0,0,200,12 0,60,200,12\n"},
      {"style_min", "#g { display: grid; grid-template-columns: 1fr 1fr; width: 100px } #a { min-width: 10px }",
       "60 110 | 0,0,60,24 60,0,110,24 0,24,60,24 60,24,110,24 0,0,110,24 0,48,60,12\n"
       "60 110 | 0,0,60,24 60,0,110,24 0,24,60,24 60,24,110,24 0,0,110,24 0,48,60,12\n"},
      {"in_a_row", "#row { display: flex; flex-direction: row; width: 60px } #g { display: grid; grid-template-columns: 1fr 1fr }",
       "160 160 | 0,0,160,24 160,0,160,24 0,24,160,12 160,24,160,12 0,0,160,12 0,36,160,12\n"
       "200 200 | 0,0,200,24 200,0,200,24 0,24,200,12 200,24,200,12 0,0,200,12 0,36,200,12\n"},
      {"hidden_and_absolute",
       "#g { display: grid; grid-template-columns: 1fr 1fr; width: 100px } #h { display: none } #p { position: absolute }",
       "160 110 | 0,0,160,24 0,0,0,0 0,0,60,12 160,0,110,24 0,0,110,24 0,24,160,12\n"
       "200 110 | 0,0,200,24 0,0,0,0 0,0,60,12 200,0,110,24 0,0,110,24 0,24,200,12\n"},
      // A scroll container, on either axis, contributes no min-content width
      // (its style minimum still counts).
      {"overflow", "#g { display: grid; grid-template-columns: 1fr 1fr; width: 100px } #a { overflow: hidden }",
       "60 110 | 0,0,60,24 60,0,110,24 0,24,60,24 60,24,110,24 0,0,110,24 0,48,60,12\n"
       "60 110 | 0,0,60,24 60,0,110,24 0,24,60,24 60,24,110,24 0,0,110,24 0,48,60,12\n"},
      {"overflow_x", "#g { display: grid; grid-template-columns: 1fr 1fr; width: 100px } #a { overflow-x: scroll }",
       "60 110 | 0,0,60,24 60,0,110,24 0,24,60,24 60,24,110,24 0,0,110,24 0,48,60,12\n"
       "60 110 | 0,0,60,24 60,0,110,24 0,24,60,24 60,24,110,24 0,0,110,24 0,48,60,12\n"},
      {"overflow_y", "#g { display: grid; grid-template-columns: auto 1fr; width: 100px } #a { overflow-y: auto }",
       "60 110 | 0,0,60,24 60,0,110,24 0,24,60,24 60,24,110,24 0,0,110,24 0,48,60,12\n"
       "60 110 | 0,0,60,24 60,0,110,24 0,24,60,24 60,24,110,24 0,0,110,24 0,48,60,12\n"},
      {"overflow_min", "#g { display: grid; grid-template-columns: 1fr 1fr; width: 100px } #a { overflow: hidden; min-width: 90px }",
       "90 110 | 0,0,90,24 90,0,110,24 0,24,90,24 90,24,110,24 0,0,110,24 0,48,90,12\n"
       "90 110 | 0,0,90,24 90,0,110,24 0,24,90,24 90,24,110,24 0,0,110,24 0,48,90,12\n"},
      // An item's maximum caps its contribution and its margins add to it;
      // a column item's padding and border add to its widest child's.
      {"max_width", "#g { display: grid; grid-template-columns: 1fr 1fr; width: 100px } #a { max-width: 100px }",
       "100 110 | 0,0,100,24 100,0,110,24 0,24,100,24 100,24,110,24 0,0,110,24 0,48,100,12\n"
       "100 110 | 0,0,100,24 100,0,110,24 0,24,100,24 100,24,110,24 0,0,110,24 0,48,100,12\n"},
      {"margins", "#g { display: grid; grid-template-columns: 1fr 1fr; width: 100px } #a { margin: 0 3px 0 2px }",
       "165 110 | 2,0,160,24 165,0,110,24 0,24,165,24 165,24,110,24 0,0,110,24 0,48,165,12\n"
       "205 110 | 2,0,200,24 205,0,110,24 0,24,205,24 205,24,110,24 0,0,110,24 0,48,205,12\n"},
      {"padding_border",
       "#g { display: grid; grid-template-columns: 1fr 1fr; width: 100px } #n { padding: 0 4px; border-left: 1px solid red }",
       "160 119 | 0,0,160,24 160,0,119,24 0,24,160,24 160,24,119,24 5,0,110,24 0,48,160,12\n"
       "200 119 | 0,0,200,24 200,0,119,24 0,24,200,24 200,24,119,24 5,0,110,24 0,48,200,12\n"},
      {"nested", "#g { display: grid; grid-template-columns: 1fr 1fr; width: 100px } #n { display: grid; grid-template-columns: 1fr }",
       "160 110 | 0,0,160,24 160,0,110,24 0,24,160,24 160,24,110,24 0,0,110,24 0,48,160,12\n"
       "200 110 | 0,0,200,24 200,0,110,24 0,24,200,24 200,24,110,24 0,0,110,24 0,48,200,12\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = make_root({c.sheet, ".t { font-size: 10px; line-height: 12px }"});
    UINode* parent = root.get();
    if (std::string(c.name) == "in_a_row") parent = add(*root, {"div", "row"});
    UINode* g = add(*parent, {"div", "g"});
    std::vector<UINode*> items;
    UINode* a = add(*g, {"div", "a", "t"});
    a->text = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa b";  // a 160 px word
    items.push_back(a);
    UINode* hidden = add(*g, {"div", "h", "t"});
    hidden->text = "hhhhhhhhhhhh";  // 60 px
    items.push_back(hidden);
    UINode* placed = add(*g, {"div", "p", "t"});
    placed->text = "pppppppppppp";
    items.push_back(placed);
    UINode* n = add(*g, {"div", "n", "t"});
    UINode* inner = add(*n, {"div", "", "t"});
    inner->text = "cccccccccccccccccccccc d";  // 110 px
    items.push_back(n);
    items.push_back(inner);
    UINode* b = add(*g, {"div", "", "t"});
    b->text = "bb";
    items.push_back(b);
    std::string got;
    auto num = [&](float v) {
      char text[32];
      std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
      got += text;
    };
    auto record = [&] {
      for (float w : g->grid_column_sizes) {
        num(w);
        got += " ";
      }
      got += "|";
      for (const UINode* i : items) {
        const UiRect r = box(i);
        const float values[4] = {r.x, r.y, r.width, r.height};
        for (int k = 0; k < 4; ++k) {
          got += k == 0 ? " " : ",";
          num(values[k]);
        }
      }
      got += "\n";
    };
    lay_out(*root);
    record();
    a->text = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa b";  // 200 px now
    a->note_layout_change();
    lay_out(*root);
    record();
    EXPECT_EQ(got, c.expected);
  }
}

// Items that are grids themselves, more of them than the set-up walk keeps
// at hand, each with a word of its own width: every one still contributes,
// before and after the widest word grows.
TEST(UiGridLayout, ManyNestedGridsEachContributeTheirWidestWord) {
  auto root = make_root({"#g { display: grid; grid-template-columns: 1fr 1fr 1fr; width: 90px }"
                         ".n { display: grid; grid-template-columns: 1fr } .t { font-size: 10px; line-height: 12px }"});
  UINode* g = add(*root, {"div", "g"});
  std::vector<UINode*> words;
  for (int i = 0; i < 12; ++i) {
    UINode* n = add(*g, {"div", "", "n"});
    UINode* w = add(*n, {"div", "", "t"});
    w->text = std::string(static_cast<size_t>(2 + i), 'w') + " x";  // 5 px a letter
    words.push_back(w);
  }
  std::string got;
  auto record = [&] {
    for (float v : g->grid_column_sizes) got += std::to_string(static_cast<int>(v)) + " ";
    got += "|";
    for (const UINode* w : words) got += " " + std::to_string(static_cast<int>(box(w).width));
    got += "\n";
  };
  lay_out(*root);
  record();
  words[1]->text = std::string(20, 'w');
  words[1]->note_layout_change();
  lay_out(*root);
  record();
  EXPECT_EQ(got,
            "55 60 65 | 55 60 65 55 60 65 55 60 65 55 60 65\n"
            "55 100 65 | 55 100 65 55 100 65 55 100 65 55 100 65\n");
}

// ---- kept item sizes ----------------------------------------------------------

// Grid items of every kind the kept sizes must not get wrong: spans, auto,
// fr and minmax(0,1fr) tracks, centred and end-aligned items, auto and
// percent margins, an aspect ratio, percent heights, a nested grid, an
// inline paragraph, an absolutely positioned and a hidden child, and a flex
// row beside the grid.
const char* kTrickyGrid =
    "<html><head><style>"
    "#g { display: grid; grid-template-columns: auto 1fr minmax(0,1fr) 60px; gap: 6px 4px; padding: 3px;"
    " width: 500px }"
    ".row { display: flex; flex-direction: row; flex-wrap: wrap; column-gap: 2px }"
    ".col { display: flex; flex-direction: column; padding: 2px; border: 1px solid #000 }"
    ".wide { grid-column: span 2 } .tall { grid-row: span 2 } .grow > div { flex-grow: 1 }"
    ".mid { align-self: center } .end { align-self: end; justify-self: end }"
    ".m { margin: 4px 5% auto 2px } .sq { aspect-ratio: 2 } .pc > div { height: 50% }"
    ".abs { position: absolute; left: 3px; top: 4px; width: 20px; height: 10px } .none { display: none }"
    ".big { font-size: 24px; padding: 3px }"
    "</style></head><body><div id='g'>"
    "<div class='col'><div>alpha beta gamma</div><div class='big'>x</div></div>"
    "<div class='row wide'><div>one two</div><div>three four five six</div><div>seven</div></div>"
    "<div class='col tall grow'><div>a</div><div>b c d e f g</div></div>"
    "<div class='col mid' id='mid'><div>centred text here</div></div>"
    "<div class='col end'><div>end</div></div>"
    "<div class='col m'><div>margins and more words</div></div>"
    "<div class='sq'><div>ratio</div></div>"
    "<div class='col pc' style='height: 40px'><div>half</div></div>"
    "<div class='abs'>abs</div><div class='none'>gone</div>"
    "<div class='col'><div style='display: grid; grid-template-columns: 1fr 1fr'><div>n1</div><div id='n2'>n2 n3 n4</div>"
    "</div></div>"
    "<div class='col'><p>inline <b id='b'>bold</b> text</p></div>"
    "<div class='col' id='leafbox'><div id='t'>short</div></div>"
    "</div><div class='row'><div class='col'><div>flex sibling with long words</div></div>"
    "<div style='flex-grow: 1'>x</div></div></body></html>";

UINode* by_id(UINode& n, const std::string& id) {
  if (const std::string* v = n.find_attribute("id"); v && *v == id) return &n;
  for (UINode* c : n.ui_children())
    if (UINode* found = by_id(*c, id)) return found;
  return nullptr;
}

void all_boxes(const UINode& n, std::vector<std::array<float, 4>>& out) {
  const UiRect b = n.layout_box();
  out.push_back({b.x, b.y, b.width, b.height});
  for (const UINode* c : n.ui_children()) all_boxes(*c, out);
}

std::vector<std::array<float, 4>> relaid_boxes(UIRoot& root, HalfEmRenderer& r) {
  root.needs_update = 1;
  root.update_layout(r);
  std::vector<std::array<float, 4>> out;
  all_boxes(root, out);
  return out;
}

struct ItemCacheOff {
  ItemCacheOff() { set_grid_item_cache_enabled(false); }
  ~ItemCacheOff() { set_grid_item_cache_enabled(true); }
};

// Lays both documents out again, `fresh` without the kept sizes: every node
// must get the same box.
void expect_kept_boxes_as_fresh(UIRoot& kept, UIRoot& fresh, HalfEmRenderer& r) {
  const auto a = relaid_boxes(kept, r);
  std::vector<std::array<float, 4>> b;
  {
    ItemCacheOff off;
    b = relaid_boxes(fresh, r);
  }
  ASSERT_EQ(a.size(), b.size());
  for (size_t k = 0; k < a.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(a[k], b[k]);
  }
}

void toggle_class(UINode& n, const std::string& cls) {
  auto it = std::find(n.classes.begin(), n.classes.end(), cls);
  if (it == n.classes.end()) n.classes.push_back(cls);
  else n.classes.erase(it);
  n.update_classes(cls);
}

// One document laid out with the kept sizes, across changes, beside a copy
// that lays every item out afresh each time: the same boxes at every step.
TEST(UiGridItemCache, KeptSizesGiveTheBoxesOfAFreshLayoutAcrossChanges) {
  HalfEmRenderer r;
  std::unique_ptr<UIRoot> kept = HtmlLoader::load(kTrickyGrid, "ui/grid.html", true);
  std::unique_ptr<UIRoot> fresh = HtmlLoader::load(kTrickyGrid, "ui/grid.html", true);
  ASSERT_TRUE(kept && fresh);
  const std::vector<std::function<void(UIRoot&)>> steps = {
      [](UIRoot&) {},
      [](UIRoot&) {},  // an unchanged relayout answers from the kept sizes
      [](UIRoot& root) { by_id(root, "t")->set_text("a much longer text that now wraps over lines"); },
      [](UIRoot& root) { toggle_class(*by_id(root, "leafbox"), "big"); },
      [](UIRoot& root) { toggle_class(*by_id(root, "mid"), "tall"); },
      [](UIRoot& root) { toggle_class(*by_id(root, "n2"), "big"); },
      [](UIRoot& root) { toggle_class(*by_id(root, "b"), "big"); },
      [](UIRoot& root) { toggle_class(*by_id(root, "mid"), "none"); },
      [](UIRoot& root) { toggle_class(*by_id(root, "mid"), "none"); },
      [](UIRoot& root) { toggle_class(*by_id(root, "leafbox"), "big"); },
      [&r](UIRoot&) { r.logical = {900, 400}; },
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    steps[i](*kept);
    steps[i](*fresh);
    expect_kept_boxes_as_fresh(*kept, *fresh, r);
    const UINode* ga = by_id(*kept, "g");
    const UINode* gb = by_id(*fresh, "g");
    EXPECT_EQ(ga->grid_column_sizes, gb->grid_column_sizes);
    EXPECT_EQ(ga->grid_row_sizes, gb->grid_row_sizes);
  }
}

// Item styles a private root could get wrong: flex values the root resets
// or ignores, minimum and maximum sizes, a relative offset, auto, percent
// and zero margins, items narrower and wider than their column, text leaves
// as items, a wrapping row, every justify-self. Laid out with the kept sizes beside
// a copy that lays every item out afresh, at two widths.
TEST(UiGridItemCache, ItemsOfEveryStyleGetTheBoxesOfAFreshLayout) {
  const char* items[] = {
      "flex-grow: 3; flex-shrink: 0; flex-basis: 40px",
      "align-self: center; flex-basis: 10%",
      "min-height: 30px; max-width: 50px",
      "max-height: 200px; overflow: hidden",
      "min-width: 120px",
      "width: 40px; height: 90px",
      "width: 250px",
      "position: relative; left: 3px; top: 5px",
      "margin: 2px auto 4px auto",
      "margin: 3px 7px 1px 2px; padding: 2px 5px; border: 2px solid #000",
      "margin: 4% 0 2% 0",
      "margin: -0px 0 0 0; align-self: stretch",
      "justify-self: start",
      "justify-self: center",
      "justify-self: end",
      "justify-self: stretch; align-self: start",
      "display: flex; flex-direction: row; flex-wrap: wrap; gap: 3px",
      "display: flex; flex-direction: column; justify-content: center",
      "font-size: 20px",
  };
  std::string html = "<html><head><style>#g { display: grid; grid-template-columns: repeat(4, 1fr) auto; gap: 5px;"
                     " width: 1000px } #g.narrow { width: 350px }</style></head><body><div id='g'>";
  // Each with words that wrap in a narrow column and with a word narrower
  // than any column.
  for (const char* style : items)
    html += std::string("<div style='") + style + "'><div>some words here</div><div>more</div></div><div style='" +
            style + "'><div>ab</div></div>";
  html += "<div>a text leaf item</div><div style='width: 30px'>narrow text leaf item</div></div></body></html>";
  HalfEmRenderer r;
  std::unique_ptr<UIRoot> kept = HtmlLoader::load(html, "ui/grid.html", true);
  std::unique_ptr<UIRoot> fresh = HtmlLoader::load(html, "ui/grid.html", true);
  ASSERT_TRUE(kept && fresh);
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(step);
    if (step == 2) {
      toggle_class(*by_id(*kept, "g"), "narrow");
      toggle_class(*by_id(*fresh, "g"), "narrow");
    }
    expect_kept_boxes_as_fresh(*kept, *fresh, r);
  }
}

// More widths than an item keeps sizes for (two a width: the row measure
// and the area), then widths seen before: the oldest kept sizes make room in
// order and the layout the subtree holds is still told apart.
TEST(UiGridItemCache, MoreWidthsThanTheItemKeepsGiveTheBoxesOfAFreshLayout) {
  const char* html =
      "<html><head><style>#g { display: grid; grid-template-columns: 1fr 2fr auto; gap: 4px; width: 90% }"
      "</style></head><body><div id='g'><div><div>words that wrap at most widths</div></div>"
      "<div style='justify-self: center'><div>ab cd</div></div><div><div>x y z</div><div>w</div></div>"
      "<div style='align-self: end'><div>short</div></div></div></body></html>";
  HalfEmRenderer r;
  std::unique_ptr<UIRoot> kept = HtmlLoader::load(html, "ui/grid.html", true);
  std::unique_ptr<UIRoot> fresh = HtmlLoader::load(html, "ui/grid.html", true);
  ASSERT_TRUE(kept && fresh);
  const float widths[] = {640, 500, 420, 380, 300, 260, 220, 200, 640, 260, 500, 180, 640};
  for (float w : widths) {
    SCOPED_TRACE(w);
    r.logical = {w, 360};
    expect_kept_boxes_as_fresh(*kept, *fresh, r);
  }
}

// Items that leave the grid for a flex parent and come back, their subtrees
// unchanged (no stamp moves): the grid container turning flex and back, an
// item moved to a flex row and back, and a grid item that stays while its
// neighbours move. Kept sizes must not stand for a layout another parent
// has overwritten since.
TEST(UiGridItemCache, ItemsBackFromAFlexParentGetTheBoxesOfAFreshLayout) {
  const char* html =
      "<html><head><style>"
      "#g { display: flex; flex-direction: row; width: 300px; align-items: flex-start }"
      "#g.grid { display: grid; grid-template-columns: 1fr 1fr; column-gap: 4px }"
      "#f { display: flex; flex-direction: row; width: 300px; align-items: flex-start }"
      ".i { min-width: 0 } .i > div { padding: 1px }"
      "</style></head><body><div id='g' class='grid'>"
      "<div class='i' id='a'><div>alpha</div></div><div class='i' id='b'><div>beta words</div></div>"
      "<div class='i' id='c'><div>c</div></div></div><div id='f'><div>x</div></div></body></html>";
  HalfEmRenderer r;
  std::unique_ptr<UIRoot> kept = HtmlLoader::load(html, "ui/grid.html", true);
  std::unique_ptr<UIRoot> fresh = HtmlLoader::load(html, "ui/grid.html", true);
  ASSERT_TRUE(kept && fresh);
  auto move = [](UIRoot& root, const char* id, const char* to, size_t index) {
    UINode* n = by_id(root, id);
    std::unique_ptr<Node> taken = n->parent()->remove_child(n);
    by_id(root, to)->insert_child(index, std::move(taken));
  };
  const std::vector<std::function<void(UIRoot&)>> steps = {
      [](UIRoot&) {},
      [](UIRoot& root) { toggle_class(*by_id(root, "g"), "grid"); },  // now a flex row
      [](UIRoot& root) { toggle_class(*by_id(root, "g"), "grid"); },  // a grid again
      [](UIRoot&) {},
      [&move](UIRoot& root) { move(root, "a", "f", 0); },
      [&move](UIRoot& root) { move(root, "a", "g", 0); },
      [&move](UIRoot& root) { move(root, "b", "f", 1); },
      [](UIRoot&) {},
      [&move](UIRoot& root) { move(root, "b", "g", 1); },
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    steps[i](*kept);
    steps[i](*fresh);
    expect_kept_boxes_as_fresh(*kept, *fresh, r);
  }
  // The last step put the items back into two columns of 148 px.
  EXPECT_EQ(by_id(*kept, "a")->layout_box().width, 148);
  EXPECT_EQ(by_id(*kept, "b")->layout_box().x, 152);
}

// Items held below their content's height (a small maximum height that
// hides the overflow, a fixed height), laid out again as the grid narrows so
// that their text wraps, widens and narrows again: their children keep their
// content heights, as in a layout that lays every item out afresh, instead
// of staying squeezed into the area.
TEST(UiGridItemCache, ItemsSqueezedBelowTheirContentGetTheBoxesOfAFreshLayout) {
  const char* items[] = {
      "max-height: 12px; overflow: hidden",
      "height: 25px",
      "height: 25px; align-self: start",
      "max-height: 12px; overflow: hidden; justify-self: center",
  };
  for (const char* style : items) {
    SCOPED_TRACE(style);
    const std::string html =
        std::string("<html><head><style>#g { display: grid; grid-template-columns: repeat(4, 1fr) auto; gap: 5px;"
                    " width: 1000px } #g.narrow { width: 350px }</style></head><body><div id='g'><div style='") +
        style + "'><div>some words here</div><div>more</div></div><div style='" + style +
        "'><div>ab</div></div><div><div>ab</div></div></div></body></html>";
    HalfEmRenderer r;
    std::unique_ptr<UIRoot> kept = HtmlLoader::load(html, "ui/grid.html", true);
    std::unique_ptr<UIRoot> fresh = HtmlLoader::load(html, "ui/grid.html", true);
    ASSERT_TRUE(kept && fresh);
    for (int step = 0; step < 7; ++step) {
      SCOPED_TRACE(step);
      if (step == 2 || step == 4 || step == 5) {
        toggle_class(*by_id(*kept, "g"), "narrow");
        toggle_class(*by_id(*fresh, "g"), "narrow");
      }
      expect_kept_boxes_as_fresh(*kept, *fresh, r);
    }
  }
}

// A class change that gives an item a span or a self alignment of its own,
// and takes it away again: the item is placed as in a document loaded with
// that class, not as the last layout's record of its style said.
TEST(UiGridItemCache, AnItemsNewSpanOrSelfAlignmentPlacesItAsALoadedOne) {
  const char* classes[] = {"wide", "end", "top"};
  const std::string head =
      "<html><head><style>#g { display: grid; grid-template-columns: repeat(3, 1fr); width: 300px }"
      ".wide { grid-column: span 2 } .end { justify-self: end } .top { align-self: start }"
      "</style></head><body><div id='g'><div id='a'><div>alpha</div></div><div><div>two lines of words</div></div>"
      "<div><div>c</div></div></div></body></html>";
  for (const char* cls : classes) {
    SCOPED_TRACE(cls);
    std::string loaded_html = head;
    loaded_html.replace(loaded_html.find("id='a'"), 6, std::string("id='a' class='") + cls + "'");
    HalfEmRenderer r;
    std::unique_ptr<UIRoot> changed = HtmlLoader::load(head, "ui/grid.html", true);
    std::unique_ptr<UIRoot> loaded = HtmlLoader::load(loaded_html, "ui/grid.html", true);
    std::unique_ptr<UIRoot> plain = HtmlLoader::load(head, "ui/grid.html", true);
    ASSERT_TRUE(changed && loaded && plain);
    relaid_boxes(*changed, r);
    toggle_class(*by_id(*changed, "a"), cls);
    EXPECT_EQ(relaid_boxes(*changed, r), relaid_boxes(*loaded, r));
    toggle_class(*by_id(*changed, "a"), cls);
    EXPECT_EQ(relaid_boxes(*changed, r), relaid_boxes(*plain, r));
  }
}

// A column whose text took automatic minimum heights in a narrow box, then
// moved into an empty grid item, made a grid item itself, or given a grid
// parent by a class: in the wide cell the text takes one line, and every box
// is as in a document loaded that way (no minimum of the narrow box is kept).
TEST(UiGridLayout, MinimumHeightsTakenOutsideTheGridAreClearedInIt) {
  const std::string style =
      "<html><head><style>#g { display: grid; grid-template-columns: 1fr 1fr; width: 600px }"
      "#n { display: flex; flex-direction: column; width: 40px } #n.grid { display: grid; width: 600px }"
      "#x { display: flex; flex-direction: column }</style></head><body>";
  const std::string column = "<div id='x'><div>some words that wrap</div></div>";
  auto doc = [&](const std::string& item, const std::string& after, const std::string& narrow, const char* cls) {
    return style + "<div id='g'><div id='i'>" + item + "</div>" + after + "<div>b</div></div><div id='n' class='" +
           cls + "'>" + narrow + "</div></body></html>";
  };
  auto move_x = [](UIRoot& root, const char* to, size_t index) {
    UINode* x = by_id(root, "x");
    std::unique_ptr<Node> taken = x->parent()->remove_child(x);
    by_id(root, to)->insert_child(index, std::move(taken));
  };
  struct Case {
    const char* name;
    std::function<void(UIRoot&)> change;
    std::string loaded;
  };
  const Case cases[] = {
      {"into an empty item", [&](UIRoot& root) { move_x(root, "i", 0); }, doc(column, "", "", "")},
      {"as an item", [&](UIRoot& root) { move_x(root, "g", 1); }, doc("", column, "", "")},
      {"under a new grid", [](UIRoot& root) { toggle_class(*by_id(root, "n"), "grid"); }, doc("", "", column, "grid")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HalfEmRenderer r;
    std::unique_ptr<UIRoot> changed = HtmlLoader::load(doc("", "", column, ""), "ui/grid.html", true);
    std::unique_ptr<UIRoot> loaded = HtmlLoader::load(c.loaded, "ui/grid.html", true);
    ASSERT_TRUE(changed && loaded);
    relaid_boxes(*changed, r);
    const float narrow_height = by_id(*changed, "x")->layout_box().height;
    c.change(*changed);
    EXPECT_EQ(relaid_boxes(*changed, r), relaid_boxes(*loaded, r));
    EXPECT_LT(by_id(*changed, "x")->layout_box().height, narrow_height);
  }
}

// Item layouts per relayout: none when nothing changed; after a text grows
// one item, its row measure (whose layout then serves the final pass) and
// the final layouts of its two neighbours, stretched to the taller row; and
// three per item without the kept sizes.
TEST(UiGridItemCache, ARelayoutLaysOutOnlyTheChangedItem) {
  HalfEmRenderer r;
  std::string html = "<html><head><style>#g { display: grid; grid-template-columns: repeat(3, 1fr); width: 300px }"
                     "</style></head><body><div id='g'>";
  for (int i = 0; i < 9; ++i)
    html += "<div><div id='t" + std::to_string(i) + "'>item words " + std::to_string(i) + "</div><div>x</div></div>";
  html += "</div></body></html>";
  std::unique_ptr<UIRoot> root = HtmlLoader::load(html, "ui/grid.html", true);
  root->update_layout(r);
  auto relayout = [&] {
    const uint64_t before = grid_item_layout_count();
    root->needs_update = 1;
    root->update_layout(r);
    return grid_item_layout_count() - before;
  };
  EXPECT_EQ(relayout(), 0u);
  by_id(*root, "t4")->set_text("item words 4 and more");
  EXPECT_EQ(relayout(), 3u);
  EXPECT_GT(by_id(*root, "t4")->layout_box().height, by_id(*root, "t3")->layout_box().height);
  ItemCacheOff off;
  EXPECT_EQ(relayout(), 27u);
}

}  // namespace
}  // namespace game
