// The document layout pass: nothing for an empty viewport, white-space runs
// out of the flex children, text leaves measured, relayout only on change.
#include <gtest/gtest.h>

#include "testkit/recording_renderer.h"
#include "ui/ui_widgets.h"
#include "ui_test_tree.h"

namespace game {
namespace {

using namespace ui_test;

class FixedRenderer : public testkit::RecordingRenderer {
 public:
  float measure_text(const char* text, float size, int, float) override {
    float n = 0;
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
  leaf->font_size = 10;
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

}  // namespace
}  // namespace game
