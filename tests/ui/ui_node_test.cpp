// The UI node types: roots and dirty flags, flex nodes, structural selectors.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "ui/style/ui_structural.h"
#include "ui/ui_widgets.h"
#include "ui_test_tree.h"

namespace game {
namespace {

using namespace ui_test;

TEST(UiNode, RootsFlexNodesAndDirtyFlags) {
  auto root = make_root({});
  EXPECT_EQ(root->needs_update, 1);
  root->needs_update = 0;
  UINode* a = add(*root, {"div"});
  Node* plain = a->add_child(std::make_unique<Node>("plain"));
  auto* b = static_cast<UINode*>(plain->add_child(std::make_unique<UINode>()));
  EXPECT_EQ(b->parent_ui_node(), a);
  EXPECT_EQ(b->ui_root(), root.get());
  EXPECT_EQ(root->ui_root(), root.get());
  EXPECT_EQ(root->parent_ui_node(), nullptr);
  UINode::mark_root_dirty(b);
  EXPECT_EQ(root->needs_update, 1);
  UINode lone;
  UINode::mark_root_dirty(&lone);  // no root: nothing
  ASSERT_TRUE(a->flex_node);
  EXPECT_EQ(a->flex_node->context(), a);
  EXPECT_EQ(&a->flex_node->config(), &ui_flex_config());
  EXPECT_EQ(&b->flex_node->config(), &ui_flex_config());
  // A node leaving frees its flex node and detaches it from the parent's.
  root->flex_node->insert_child(a->flex_node.get(), 0);
  EXPECT_EQ(root->flex_node->child_count(), 1u);
  root->remove_child(a);  // destroyed here
  EXPECT_EQ(root->flex_node->child_count(), 0u);
  // sync_flex_style copies the computed style.
  root->style = parse_css_declarations("width: 3px; display: flex");
  root->sync_flex_style();
  EXPECT_EQ(root->flex_node->width().value, 3);
  EXPECT_EQ(root->flex_node->flex_direction(), flex::FlexDirection::Row);
}

// The kept list of UI children: other scene nodes left out, in order, after
// every kind of change, short (held in the list) and long (on the heap).
TEST(UiNode, TheUiChildListFollowsEveryChangeOfTheChildren) {
  auto root = make_root({});
  UINode* a = add(*root, {"div"});
  auto expected = [&] {
    std::vector<UINode*> out;
    for (const auto& c : a->children())
      if (auto* ui = dynamic_cast<UINode*>(c.get())) out.push_back(ui);
    return out;
  };
  auto listed = [&] { return std::vector<UINode*>(a->ui_children().begin(), a->ui_children().end()); };
  EXPECT_TRUE(a->ui_children().empty());
  std::vector<UINode*> kids;
  for (int i = 0; i < 3; ++i) kids.push_back(add(*a, {"div"}));
  a->insert_child(1, std::make_unique<Node>("plain"));
  EXPECT_EQ(listed(), expected());
  EXPECT_EQ(a->ui_children().size(), 3u);
  for (int i = 0; i < 6; ++i) kids.push_back(add(*a, {"span"}));  // past the list's own room
  a->insert_child(0, std::make_unique<Node>("first"));
  EXPECT_EQ(listed(), expected());
  EXPECT_EQ(a->ui_children().size(), 9u);
  for (int i = 0; i < 7; ++i) a->remove_child(kids[static_cast<size_t>(i)]);
  EXPECT_EQ(listed(), expected());
  EXPECT_EQ(a->ui_children().size(), 2u);
  a->remove_child(kids[7]);
  a->remove_child(kids[8]);
  EXPECT_TRUE(a->ui_children().empty());
  EXPECT_EQ(a->child_count(), 2u);
  UINode* again = add(*a, {"p"});
  ASSERT_EQ(a->ui_children().size(), 1u);
  EXPECT_EQ(*a->ui_children().begin(), again);
}

// Children added at the end extend a kept list in place; every other change
// makes it again. Each step of the table is checked on its own, so a list
// that stayed valid through a wrong extension shows.
TEST(UiNode, TheUiChildListExtendedAtTheEndMatchesOneMadeAnew) {
  enum class Op { AppendUi, AppendPlain, InsertUi, RemoveAt };
  struct Step {
    Op op;
    size_t index;  // for InsertUi and RemoveAt
  };
  const Step steps[] = {
      {Op::AppendUi, 0},    {Op::AppendPlain, 0}, {Op::AppendUi, 0},    {Op::InsertUi, 3},  // at the end by index
      {Op::InsertUi, 3},    {Op::InsertUi, 0},    {Op::AppendUi, 0},    {Op::RemoveAt, 6},  // the last one
      {Op::AppendUi, 0},    {Op::RemoveAt, 1},    {Op::AppendPlain, 0}, {Op::AppendUi, 0},
      {Op::AppendUi, 0},    {Op::AppendUi, 0},    {Op::AppendUi, 0},    {Op::AppendUi, 0},  // past the list's own room
      {Op::RemoveAt, 0},    {Op::AppendUi, 0},
  };
  for (const bool read_each_step : {true, false}) {
    auto root = make_root({});
    UINode* a = add(*root, {"div"});
    auto expected = [&] {
      std::vector<UINode*> out;
      for (const auto& c : a->children())
        if (auto* ui = dynamic_cast<UINode*>(c.get())) out.push_back(ui);
      return out;
    };
    auto listed = [&] { return std::vector<UINode*>(a->ui_children().begin(), a->ui_children().end()); };
    int n = 0;
    for (const Step& s : steps) {
      SCOPED_TRACE(n++);
      switch (s.op) {
        case Op::AppendUi: add(*a, {"span"}); break;
        case Op::AppendPlain: a->add_child(std::make_unique<Node>("plain")); break;
        case Op::InsertUi: a->insert_child(s.index, std::make_unique<UINode>()); break;
        case Op::RemoveAt: a->remove_child(a->child(s.index)); break;
      }
      if (read_each_step) {
        EXPECT_EQ(listed(), expected());
      }
    }
    EXPECT_EQ(listed(), expected());
    EXPECT_EQ(a->ui_children().size(), 10u);
  }
}

// Nodes come from pools: each a line-aligned block of its own class's size,
// made in a row one after another, freed through the scene's base class and
// handed out again.
TEST(UiNode, NodesOfEveryClassComeInARowAndGoBackWhole) {
  auto make = [](int kind) -> std::unique_ptr<Node> {
    switch (kind) {
      case 0: return std::make_unique<UIPanel>();
      case 1: return std::make_unique<UIImage>();
      case 2: return std::make_unique<UIInput>();
      default: return std::make_unique<UIRoot>();
    }
  };
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    std::vector<std::unique_ptr<Node>> nodes;
    for (int i = 0; i < 40; ++i) nodes.push_back(make(kind));
    int in_row = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(nodes[i].get()) % 64, 0u);
      if (i > 0 && reinterpret_cast<uintptr_t>(nodes[i].get()) > reinterpret_cast<uintptr_t>(nodes[i - 1].get()) &&
          reinterpret_cast<uintptr_t>(nodes[i].get()) - reinterpret_cast<uintptr_t>(nodes[i - 1].get()) < 8192)
        ++in_row;
    }
    EXPECT_GE(in_row, 38);
    // A tree of them freed from its root frees every node once, and the
    // next nodes take their places.
    std::set<const Node*> freed;
    for (const auto& n : nodes) freed.insert(n.get());
    for (size_t i = 1; i < nodes.size(); ++i) nodes[0]->add_child(std::move(nodes[i]));
    nodes.clear();
    std::vector<std::unique_ptr<Node>> again;
    for (int i = 0; i < 40; ++i) again.push_back(make(kind));
    size_t reused = 0;
    for (const auto& n : again) reused += freed.count(n.get());
    EXPECT_EQ(reused, freed.size());
  }
}

// The class bits the layout walks test: the same whether noted when the node
// joins a parent's list or found later, for each class they tell apart.
TEST(UiNode, LayoutClassBitsNameTheNodesClass) {
  struct Case {
    std::unique_ptr<UINode> node;
    uint8_t bits;
  };
  Case cases[] = {{std::make_unique<UINode>(), ui_layout_class::Known},
                  {std::make_unique<UIText>(), ui_layout_class::Known},
                  {std::make_unique<UIImage>(), ui_layout_class::Known | ui_layout_class::Image},
                  {std::make_unique<UIInput>(), ui_layout_class::Known | ui_layout_class::Input}};
  auto root = make_root({});
  UINode* parent = add(*root, {"div"});
  for (Case& c : cases) {
    const uint8_t found = c.node->layout_class_bits();  // not in a list: found from the class
    EXPECT_EQ(found, c.bits);
    c.node->layout_class = 0;
    auto* joined = static_cast<UINode*>(parent->add_child(std::move(c.node)));
    EXPECT_EQ(joined->layout_class, c.bits);  // noted on joining
  }
}

TEST(UiStructural, CollectAndMatch) {
  auto root = make_root({"li:first-child { color: red } ul:nth-child(2) a, .x:hover:last-child, p:not(:first-child) {}",
                         "li.a { color: red }"});
  auto list = collect_structural_selectors(root->stylesheets);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_FALSE(list[0].affects_descendants);
  EXPECT_TRUE(list[1].affects_descendants);
  EXPECT_FALSE(list[2].affects_descendants);
  UINode* ul = add(*root, {"ul"});
  UINode* li = add(*ul, {"li"});
  UINode* x = add(*ul, {"div", "", "x"});
  UINode* span = add(*ul, {"span"});
  EXPECT_EQ(match_structural_selectors(list, *li), 1);
  EXPECT_EQ(match_structural_selectors(list, *ul), 2);
  EXPECT_EQ(match_structural_selectors(list, *x), 0);  // needs hover now
  x->state_flags = ui_state::Hover;
  EXPECT_EQ(match_structural_selectors(list, *x), 1);
  EXPECT_EQ(match_structural_selectors(list, *span), 0);
  EXPECT_EQ(match_structural_selectors({}, *li), 0);
  EXPECT_TRUE(collect_structural_selectors({}).empty());
}

}  // namespace
}  // namespace game
