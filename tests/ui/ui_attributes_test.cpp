// A node's attribute map and the anonymous byte it keeps in the node: the
// byte says whether "__inline_anonymous" is present after every kind of
// edit, and the layout's white-space test follows it from one layout to the
// next.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testkit/recording_renderer.h"
#include "ui/document/html_loader.h"
#include "ui/ui_widgets.h"
#include "ui_test_tree.h"

namespace game {
namespace {

using namespace ui_test;

bool has_key(const UINode& n) { return n.find_attribute("__inline_anonymous") != nullptr; }

TEST(UiAttributes, TheAnonymousByteFollowsEveryEditOfTheMap) {
  const std::string key = "__inline_anonymous";
  struct Case {
    const char* name;
    bool start_with_key;
    std::function<void(UiAttributes&)> edit;
    bool anonymous;
  };
  const Case cases[] = {
      {"set by a literal", false, [](UiAttributes& a) { a["__inline_anonymous"] = "1"; }, true},
      {"set by a named key", false, [&](UiAttributes& a) { a[key] = "1"; }, true},
      {"set by a built key", false, [](UiAttributes& a) { a[std::string("__inline_") + "anonymous"] = "1"; }, true},
      {"set with an empty value", false, [&](UiAttributes& a) { a[key]; }, true},
      {"insert_or_assign", false, [&](UiAttributes& a) { a.insert_or_assign(key, std::string("1")); }, true},
      {"list with the key", false, [](UiAttributes& a) { a = {{"id", "x"}, {"__inline_anonymous", "1"}}; }, true},
      {"another key", false, [](UiAttributes& a) { a["__inline"] = "1"; }, false},
      {"a longer key", false, [](UiAttributes& a) { a["__inline_anonymous_"] = "1"; }, false},
      {"erased by key", true, [&](UiAttributes& a) { a.erase(key); }, false},
      {"erased by iterator", true, [&](UiAttributes& a) { a.erase(a.find(key)); }, false},
      {"another key erased", true, [](UiAttributes& a) { a.erase(std::string("id")); }, true},
      {"another entry erased by iterator", true, [](UiAttributes& a) { a.erase(a.find("id")); }, true},
      {"cleared", true, [](UiAttributes& a) { a.clear(); }, false},
      {"list without the key", true, [](UiAttributes& a) { a = {{"id", "x"}}; }, false},
      {"its value changed", true, [&](UiAttributes& a) { a.find(key)->second = "0"; }, true},
      {"set again", true, [&](UiAttributes& a) { a[key] = "1"; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UIText node;
    node.attributes["id"] = "x";
    if (c.start_with_key) node.attributes[key] = "1";
    ASSERT_EQ(node.inline_anonymous, c.start_with_key ? 1 : 0);
    c.edit(node.attributes);
    EXPECT_EQ(has_key(node), c.anonymous);
    EXPECT_EQ(node.inline_anonymous, c.anonymous ? 1 : 0);
  }
}

// Every node the loader makes, runs of loose text and an element that
// writes the key itself among them.
TEST(UiAttributes, TheLoaderLeavesTheByteOfEachNodeAsItsMap) {
  const std::unique_ptr<UIRoot> root = HtmlLoader::load(
      "<!doctype html><html><head></head><body><p>Hello <b>world</b> again</p> <div> <span __inline_anonymous>"
      "</span> </div><br></body></html>",
      "ui/anonymous.html", true);
  ASSERT_NE(root, nullptr);
  int anonymous = 0;
  std::vector<const UINode*> stack{root.get()};
  while (!stack.empty()) {
    const UINode* n = stack.back();
    stack.pop_back();
    EXPECT_EQ(n->inline_anonymous, has_key(*n) ? 1 : 0) << n->class_name() << " " << n->text;
    anonymous += n->inline_anonymous;
    for (const UINode* child : n->ui_children()) stack.push_back(child);
  }
  EXPECT_GE(anonymous, 3);  // the runs beside <b> and the written one
}

// A white-space run takes no room while it has the key; the layout after an
// edit of the map sees the edit, either way.
TEST(UiAttributes, AWhiteSpaceRunTakesPartInTheLayoutOnceItLosesTheKey) {
  auto root = make_root({"body { display: flex; flex-direction: column } .box { height: 20px } "
                         ".gap { height: 7px }"});
  add(*root, {"div", "a", "box"});
  UINode* gap = add(*root, {"span", "", "gap", "", 0, true});
  gap->text = " ";
  UINode* b = add(*root, {"div", "b", "box"});
  cascade(*root);
  testkit::RecordingRenderer r;
  r.logical = {640, 360};
  root->update_layout(r);
  EXPECT_EQ(gap->skip_layout, 1);
  EXPECT_EQ(b->layout_box().y, 20);

  const struct {
    const char* name;
    std::function<void()> edit;
    uint8_t skipped;
    float b_top;
  } steps[] = {
      {"erased", [&] { gap->attributes.erase(std::string("__inline_anonymous")); }, 0, 27},
      {"set again", [&] { gap->attributes["__inline_anonymous"] = "1"; }, 1, 20},
      {"map replaced", [&] { gap->attributes = {{"__tag", "span"}}; }, 0, 27},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.edit();
    UINode::mark_root_dirty(gap);
    root->update_layout(r);
    EXPECT_EQ(gap->skip_layout, step.skipped);
    EXPECT_EQ(b->layout_box().y, step.b_top);
  }
}

}  // namespace
}  // namespace game
