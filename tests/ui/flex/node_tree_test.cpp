// The node tree, a fresh node's style, and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/log_once.h"
#include "testkit/log_capture.h"
#include "ui/flex/node.h"

namespace {

using namespace game::flex;

Size ten(Node*, float, MeasureMode, float, MeasureMode) { return {10, 10}; }

class FlexTree : public ::testing::Test {
 protected:
  void SetUp() override { game::reset_log_once(); }
  Config config;
};

TEST_F(FlexTree, ChildrenAndParents) {
  Node root(config), a(config), b(config), c(config);
  EXPECT_TRUE(root.insert_child(&a, 0));
  EXPECT_TRUE(root.insert_child(&c, 5));  // past the end: appended
  EXPECT_TRUE(root.insert_child(&b, 1));
  ASSERT_EQ(root.child_count(), 3u);
  EXPECT_EQ(root.child(0), &a);
  EXPECT_EQ(root.child(1), &b);
  EXPECT_EQ(root.child(2), &c);
  EXPECT_EQ(root.child(3), nullptr);
  EXPECT_EQ(b.parent(), &root);
  root.remove_child(&b);
  EXPECT_EQ(b.parent(), nullptr);
  EXPECT_EQ(root.child_count(), 2u);
  root.remove_child(&b);  // not a child: nothing
  EXPECT_EQ(root.child_count(), 2u);
  root.remove_all_children();
  EXPECT_EQ(root.child_count(), 0u);
  EXPECT_EQ(a.parent(), nullptr);
  EXPECT_EQ(c.parent(), nullptr);
}

TEST_F(FlexTree, DestroyingANodeDetachesItAndFreesNoChild) {
  Node root(config);
  Node child(config);
  {
    Node mid(config);
    root.insert_child(&mid, 0);
    mid.insert_child(&child, 0);
  }
  EXPECT_EQ(root.child_count(), 0u);
  EXPECT_EQ(child.parent(), nullptr);
  EXPECT_TRUE(root.insert_child(&child, 0));  // still alive and free to move
  root.calculate_layout(50, 50);
  EXPECT_FLOAT_EQ(child.layout().width, 50);
}

TEST_F(FlexTree, RefusedInsertsAreLoggedOnce) {
  testkit::LogCapture log;
  Node root(config), a(config), b(config), other(config);
  root.insert_child(&a, 0);
  a.insert_child(&b, 0);
  EXPECT_FALSE(other.insert_child(&a, 0));  // has a parent
  EXPECT_FALSE(other.insert_child(&b, 0));
  EXPECT_EQ(a.parent(), &root);
  EXPECT_FALSE(b.insert_child(&root, 0));  // into its own subtree
  EXPECT_FALSE(b.insert_child(&b, 0));
  EXPECT_FALSE(root.insert_child(nullptr, 0));
  EXPECT_EQ(log.count("insert_child refused: the node already has a parent"), 1);
  EXPECT_EQ(log.count("insert_child refused: the node is this node or one of its ancestors"), 1);
  EXPECT_EQ(root.parent(), nullptr);
  root.calculate_layout(10, 10);  // still a tree, no loop
}

TEST_F(FlexTree, AnInsertRemovesTheMeasureFunctionWhichCannotComeBack) {
  testkit::LogCapture log;
  Node text(config), child(config), other(config);
  text.set_measure_func(ten);
  ASSERT_TRUE(text.has_measure_func());
  EXPECT_TRUE(text.insert_child(&child, 0));
  EXPECT_FALSE(text.has_measure_func());
  text.set_measure_func(ten);
  other.set_measure_func(nullptr);
  text.set_measure_func(ten);
  EXPECT_FALSE(text.has_measure_func());
  EXPECT_EQ(log.count("set_measure_func refused: the node has children"), 1);
  text.remove_child(&child);
  text.set_measure_func(ten);
  EXPECT_TRUE(text.has_measure_func());
  text.set_measure_func(nullptr);
  EXPECT_FALSE(text.has_measure_func());
}

TEST_F(FlexTree, AFreshNode) {
  Node n(config);
  EXPECT_EQ(n.display(), Display::Flex);
  EXPECT_EQ(n.flex_direction(), FlexDirection::Column);
  EXPECT_EQ(n.justify_content(), Justify::FlexStart);
  EXPECT_EQ(n.align_items(), Align::Stretch);
  EXPECT_EQ(n.align_content(), Align::FlexStart);
  EXPECT_EQ(n.align_self(), Align::Auto);
  EXPECT_EQ(n.flex_wrap(), Wrap::NoWrap);
  EXPECT_EQ(n.position_type(), PositionType::Relative);
  EXPECT_EQ(n.overflow(), Overflow::Visible);
  EXPECT_EQ(n.flex_grow(), 0);
  EXPECT_EQ(n.flex_shrink(), 0);
  EXPECT_TRUE(std::isnan(n.aspect_ratio()));
  EXPECT_EQ(n.width().unit, Unit::Auto);
  EXPECT_EQ(n.height().unit, Unit::Auto);
  EXPECT_EQ(n.flex_basis().unit, Unit::Auto);
  EXPECT_EQ(n.min_width().unit, Unit::Undefined);
  EXPECT_EQ(n.max_height().unit, Unit::Undefined);
  for (Edge e : {Edge::Left, Edge::Top, Edge::Right, Edge::Bottom}) {
    EXPECT_EQ(n.margin(e), (Value{0, Unit::Point}));
    EXPECT_EQ(n.padding(e), (Value{0, Unit::Point}));
    EXPECT_EQ(n.border(e), 0);
    EXPECT_EQ(n.position(e).unit, Unit::Undefined);
  }
  EXPECT_EQ(n.gap(Gutter::Column), (Value{0, Unit::Point}));
  EXPECT_EQ(n.gap(Gutter::Row), (Value{0, Unit::Point}));
  EXPECT_TRUE(n.is_dirty());
  EXPECT_EQ(n.context(), nullptr);
  EXPECT_EQ(config.point_scale_factor(), 0);
  // The numbering the style record stores.
  EXPECT_EQ(static_cast<int>(Align::SpaceEvenly), 8);
  EXPECT_EQ(static_cast<int>(Justify::SpaceEvenly), 5);
  EXPECT_EQ(static_cast<int>(FlexDirection::RowReverse), 3);
  EXPECT_EQ(static_cast<int>(Edge::Bottom), 3);
  EXPECT_EQ(static_cast<int>(Gutter::Row), 1);
  EXPECT_EQ(static_cast<int>(Unit::Auto), 3);
  EXPECT_EQ(static_cast<int>(MeasureMode::AtMost), 2);
}

TEST_F(FlexTree, SettersAndGetters) {
  Node n(config);
  n.set_width_percent(50);
  EXPECT_EQ(n.width(), (Value{50, Unit::Percent}));
  n.set_height(12);
  EXPECT_EQ(n.height(), (Value{12, Unit::Point}));
  n.set_flex_basis_percent(100);
  EXPECT_EQ(n.flex_basis(), (Value{100, Unit::Percent}));
  n.set_margin_auto(Edge::Left);
  EXPECT_EQ(n.margin(Edge::Left).unit, Unit::Auto);
  n.set_margin(Edge::Top, -4);  // negative margins are CSS
  EXPECT_EQ(n.margin(Edge::Top), (Value{-4, Unit::Point}));
  n.set_padding_percent(Edge::Right, 10);
  EXPECT_EQ(n.padding(Edge::Right), (Value{10, Unit::Percent}));
  n.set_position_percent(Edge::Bottom, 25);
  EXPECT_EQ(n.position(Edge::Bottom), (Value{25, Unit::Percent}));
  n.set_gap_percent(Gutter::Row, 5);
  EXPECT_EQ(n.gap(Gutter::Row), (Value{5, Unit::Percent}));
  n.set_max_width_percent(80);
  EXPECT_EQ(n.max_width(), (Value{80, Unit::Percent}));
  n.set_aspect_ratio(1.5f);
  EXPECT_EQ(n.aspect_ratio(), 1.5f);
  int payload = 0;
  n.set_context(&payload);
  EXPECT_EQ(n.context(), &payload);
}

TEST_F(FlexTree, BadNumbersReadAsUndefinedOrZero) {
  Node n(config);
  n.set_width(NAN);
  EXPECT_EQ(n.width().unit, Unit::Undefined);
  n.set_height(INFINITY);
  EXPECT_EQ(n.height().unit, Unit::Undefined);
  n.set_flex_grow(-2);
  EXPECT_EQ(n.flex_grow(), 0);
  n.set_flex_shrink(INFINITY);
  EXPECT_EQ(n.flex_shrink(), 0);
  n.set_gap(Gutter::Column, -3);
  EXPECT_EQ(n.gap(Gutter::Column).value, 0);
  n.set_gap(Gutter::Row, NAN);
  EXPECT_EQ(n.gap(Gutter::Row).value, 0);
  n.set_padding(Edge::Left, -1);
  EXPECT_EQ(n.padding(Edge::Left).value, 0);
  n.set_border(Edge::Top, INFINITY);
  EXPECT_EQ(n.border(Edge::Top), 0);
  n.set_margin(Edge::Right, NAN);
  EXPECT_EQ(n.margin(Edge::Right).value, 0);
  n.set_aspect_ratio(-1);
  EXPECT_TRUE(std::isnan(n.aspect_ratio()));
  n.set_aspect_ratio(0);
  EXPECT_TRUE(std::isnan(n.aspect_ratio()));

  testkit::LogCapture log;
  config.set_point_scale_factor(2);
  EXPECT_EQ(config.point_scale_factor(), 0);
  EXPECT_EQ(log.count("point scale factor"), 1);

  // A layout of such a node, and of infinite or NaN available sizes.
  Node root(config);
  root.insert_child(&n, 0);
  root.calculate_layout(INFINITY, NAN);
  EXPECT_TRUE(std::isfinite(n.layout().width));
  EXPECT_TRUE(std::isfinite(root.layout().height));
}

TEST_F(FlexTree, AThousandDeepChainLaysOut) {
  std::vector<std::unique_ptr<Node>> chain;
  chain.push_back(std::make_unique<Node>(config));
  for (int i = 1; i < 1000; ++i) {
    chain.push_back(std::make_unique<Node>(config));
    Node& n = *chain.back();
    n.set_padding(Edge::Top, 1);
    // Alternate directions so both axes are worked through.
    if (i % 2) n.set_flex_direction(FlexDirection::Row);
    chain[i - 1]->insert_child(&n, 0);
  }
  chain.back()->set_measure_func(ten);
  testkit::LogCapture log;
  chain.front()->calculate_layout(500, NAN);
  EXPECT_FALSE(log.contains("deeper"));
  EXPECT_FLOAT_EQ(chain.front()->layout().height, 999 + 10);
  EXPECT_FLOAT_EQ(chain.back()->layout().height, 1 + 10);
  EXPECT_FALSE(chain.front()->is_dirty());
  chain.back()->mark_dirty();
  chain.front()->calculate_layout(500, NAN);
  EXPECT_FLOAT_EQ(chain.front()->layout().height, 1009);
}

TEST_F(FlexTree, ATreeDeeperThanTheStackAllowsIsCutOffNotCrashed) {
  testkit::LogCapture log;
  std::vector<std::unique_ptr<Node>> chain;
  for (int i = 0; i < 20000; ++i) {
    chain.push_back(std::make_unique<Node>(config));
    chain.back()->set_padding(Edge::Top, 1);
    if (i > 0) chain[static_cast<size_t>(i) - 1]->insert_child(chain.back().get(), 0);
  }
  chain.back()->set_measure_func(ten);
  chain.front()->calculate_layout(100, NAN);
  chain.front()->calculate_layout(120, NAN);
  EXPECT_EQ(log.count("deeper than 2048 levels"), 1);
  // Levels past the limit are laid out as empty boxes: padding only, then nothing.
  EXPECT_FLOAT_EQ(chain.front()->layout().height, 2049);
  EXPECT_FLOAT_EQ(chain[2047]->layout().height, 2);
  EXPECT_FLOAT_EQ(chain[2048]->layout().height, 1);
  EXPECT_FLOAT_EQ(chain[2049]->layout().height, 0);
  EXPECT_FLOAT_EQ(chain.back()->layout().height, 0);
  EXPECT_FALSE(chain.back()->is_dirty());
}

// Sibling runs of very different widths, one with a run nested inside it,
// hidden and absolute children among them: each run places only its own
// children, whatever the runs before it held.
TEST_F(FlexTree, RunsOfEveryWidthPlaceOnlyTheirOwnChildren) {
  Node root(config);
  // Rows as wide as their content, so that each places its absolute child
  // elsewhere.
  root.set_align_items(Align::FlexStart);
  std::vector<std::unique_ptr<Node>> nodes;
  auto make = [&](Node& parent) -> Node& {
    nodes.push_back(std::make_unique<Node>(config));
    parent.insert_child(nodes.back().get(), parent.child_count());
    return *nodes.back();
  };
  const int counts[] = {1, 3, 1500, 2, 1100, 4};
  std::vector<Node*> rows;
  for (int count : counts) {
    Node& row = make(root);
    row.set_flex_direction(FlexDirection::Row);
    row.set_align_items(Align::FlexStart);
    rows.push_back(&row);
    for (int i = 0; i < count; ++i) {
      Node& c = make(row);
      c.set_width(2);
      c.set_height(3);
      if (i % 7 == 6) c.set_display(Display::None);
      if (i == 5 && count > 1000) {
        // A run of its own while the wide one is under way.
        c.set_flex_direction(FlexDirection::Row);
        for (int j = 0; j < 2; ++j) make(c).set_width(1);
      }
    }
    // Placed from the row's right edge, which differs from row to row.
    Node& a = make(row);
    a.set_position_type(PositionType::Absolute);
    a.set_position(Edge::Right, 1);
    a.set_width(1);
    a.set_height(1);
  }
  for (float width : {5000.0f, 4000.0f}) {
    SCOPED_TRACE(width);
    root.calculate_layout(width, NAN);
    float top = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
      const Node& row = *rows[r];
      EXPECT_FLOAT_EQ(row.layout().top, top);
      EXPECT_FLOAT_EQ(row.layout().height, 3);
      top += 3;
      float left = 0;
      for (size_t i = 0; i + 1 < row.child_count(); ++i) {
        const Node& c = *row.child(i);
        if (c.display() == Display::None) {
          EXPECT_FLOAT_EQ(c.layout().width, 0);
          continue;
        }
        ASSERT_FLOAT_EQ(c.layout().left, left) << "row " << r << " child " << i;
        ASSERT_FLOAT_EQ(c.layout().top, 0) << "row " << r << " child " << i;
        ASSERT_FLOAT_EQ(c.layout().width, 2) << "row " << r << " child " << i;
        for (size_t j = 0; j < c.child_count(); ++j) EXPECT_FLOAT_EQ(c.child(j)->layout().left, j);
        left += 2;
      }
      EXPECT_FLOAT_EQ(row.layout().width, left) << "row " << r;
      const Node& a = *row.child(row.child_count() - 1);
      EXPECT_FLOAT_EQ(a.layout().left, left - 2) << "row " << r;
      EXPECT_FLOAT_EQ(a.layout().top, 0) << "row " << r;
    }
    EXPECT_FLOAT_EQ(root.layout().height, top);
  }
}

TEST_F(FlexTree, ARootWithDisplayNoneIsZero) {
  Node root(config), a(config);
  root.insert_child(&a, 0);
  root.calculate_layout(100, 100);
  root.set_display(Display::None);
  root.calculate_layout(100, 100);
  EXPECT_FLOAT_EQ(root.layout().width, 0);
  EXPECT_FLOAT_EQ(a.layout().width, 0);
}

// A subtree's stamp moves with every change below it, also when the changes
// come between reads of other stamps, past a laid-out parent and after a
// move to another parent; an unchanged value or a repeated layout keeps it.
TEST_F(FlexTree, SubtreeStampsMoveWithEveryChangeBelow) {
  Node root(config), item(config), a(config), leaf(config), other(config);
  root.insert_child(&item, 0);
  item.insert_child(&a, 0);
  a.insert_child(&leaf, 0);
  root.calculate_layout(100, 100);
  uint64_t seen = item.subtree_stamp();
  auto moved = [&] {
    const uint64_t now = item.subtree_stamp();
    const bool m = now != seen;
    seen = now;
    return m;
  };
  leaf.set_width(10);
  EXPECT_TRUE(moved());
  leaf.set_width(10);
  root.calculate_layout(100, 100);
  EXPECT_FALSE(moved());
  // Two changes with no read between, then one more after reading another
  // node's stamp.
  leaf.set_height(5);
  a.set_padding(Edge::Left, 2);
  EXPECT_TRUE(moved());
  (void)other.subtree_stamp();
  leaf.set_height(6);
  EXPECT_TRUE(moved());
  // Changes of the parent or a sibling subtree leave the item's alone.
  root.set_width(50);
  other.set_width(3);
  EXPECT_FALSE(moved());
  // Moved under another parent, the subtree still reports its changes.
  a.remove_child(&leaf);
  EXPECT_TRUE(moved());
  other.insert_child(&leaf, 0);
  EXPECT_FALSE(moved());
  leaf.set_width(20);
  EXPECT_FALSE(moved());
  other.remove_child(&leaf);
  a.insert_child(&leaf, 0);
  EXPECT_TRUE(moved());
  leaf.set_width(30);
  EXPECT_TRUE(moved());
}

}  // namespace

namespace {

TEST(FlexNodeMemory, NodesMadeInARowLieInARowAndFreedSlotsAreReused) {
  // Nodes made one after another sit one after another (a walk streams), each
  // at the start of a cache line; freed ones are handed out again, and a tree
  // freed in any order leaves every node whole.
  Config config;
  std::vector<std::unique_ptr<Node>> nodes;
  for (int i = 0; i < 600; ++i) nodes.push_back(std::make_unique<Node>(config));
  int adjacent = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(nodes[i].get()) % 64, 0u);
    if (i > 0 && reinterpret_cast<uintptr_t>(nodes[i].get()) - reinterpret_cast<uintptr_t>(nodes[i - 1].get()) ==
                     sizeof(Node))
      ++adjacent;
  }
  // Only a new slab breaks the row.
  EXPECT_GE(adjacent, 560);
  for (size_t i = 1; i < nodes.size(); ++i) nodes[(i - 1) / 3]->insert_child(nodes[i].get(), 3);
  nodes[0]->set_flex_direction(FlexDirection::Row);
  nodes[0]->calculate_layout(300, 200);
  std::vector<Node*> freed;
  for (size_t i = 1; i < nodes.size(); i += 2) {
    freed.push_back(nodes[i].get());
    nodes[i].reset();
  }
  std::vector<std::unique_ptr<Node>> again;
  for (size_t i = 0; i < freed.size(); ++i) again.push_back(std::make_unique<Node>(config));
  size_t reused = 0;
  for (auto& n : again)
    for (Node* f : freed) reused += n.get() == f;
  EXPECT_EQ(reused, freed.size());
  for (auto& n : again) {
    EXPECT_EQ(n->parent(), nullptr);
    EXPECT_EQ(n->child_count(), 0u);
    EXPECT_TRUE(n->is_dirty());
  }
  // The survivors keep their tree: the freed children were detached.
  nodes[0]->calculate_layout(300, 200);
  for (size_t i = 0; i < nodes.size(); i += 2) {
    if (!nodes[i]) continue;
    for (size_t c = 0; c < nodes[i]->child_count(); ++c) EXPECT_EQ(nodes[i]->child(c)->parent(), nodes[i].get());
  }
  for (size_t i = nodes.size(); i-- > 0;) nodes[i].reset();
  again.clear();
  // Whole slabs were given back and come again as fresh rows.
  std::vector<std::unique_ptr<Node>> fresh;
  for (int i = 0; i < 100; ++i) fresh.push_back(std::make_unique<Node>(config));
  int row = 0;
  for (size_t i = 1; i < fresh.size(); ++i)
    row += reinterpret_cast<uintptr_t>(fresh[i].get()) - reinterpret_cast<uintptr_t>(fresh[i - 1].get()) == sizeof(Node);
  EXPECT_GE(row, 90);
}

}  // namespace
