// Grid containers in the document layout: items placed in their areas,
// tracks from the template and the content, distribution, and the grid
// limits hiding a subtree with one report until the document is fixed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testkit/recording_renderer.h"
#include "ui/css/ui_diagnostics.h"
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

}  // namespace
}  // namespace game
