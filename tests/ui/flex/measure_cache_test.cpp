// Measure and baseline callbacks: the constraints they get, and how often a
// relayout calls them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "ui/flex/node.h"

namespace {

using namespace game::flex;

struct Call {
  float width;
  MeasureMode width_mode;
  float height;
  MeasureMode height_mode;
};

// A leaf that records every measure call and answers a fixed content size.
struct Leaf {
  explicit Leaf(const Config& config, Size content) : node(config), content(content) {
    node.set_context(this);
    node.set_measure_func(measure);
  }
  static Size measure(Node* n, float w, MeasureMode wm, float h, MeasureMode hm) {
    Leaf& self = *static_cast<Leaf*>(n->context());
    self.calls.push_back({w, wm, h, hm});
    auto pick = [](float given, MeasureMode mode, float content) {
      return mode == MeasureMode::Exactly ? given
             : mode == MeasureMode::AtMost ? std::min(given, content)
                                           : content;
    };
    return {pick(w, wm, self.content.width), pick(h, hm, self.content.height)};
  }
  Node node;
  Size content;
  std::vector<Call> calls;
};

void expect_call(const Call& c, float w, MeasureMode wm, float h, MeasureMode hm) {
  EXPECT_EQ(c.width_mode, wm);
  EXPECT_EQ(c.height_mode, hm);
  if (std::isnan(w)) EXPECT_TRUE(std::isnan(c.width)); else EXPECT_FLOAT_EQ(c.width, w);
  if (std::isnan(h)) EXPECT_TRUE(std::isnan(c.height)); else EXPECT_FLOAT_EQ(c.height, h);
}

TEST(FlexMeasure, ConstraintsByContainer) {
  Config config;
  {
    // A column stretches its leaf: exactly the cross size, content-box.
    Node root(config);
    Leaf leaf(config, {50, 30});
    leaf.node.set_padding(Edge::Left, 10);
    leaf.node.set_padding(Edge::Right, 10);
    root.insert_child(&leaf.node, 0);
    root.calculate_layout(200, NAN);
    ASSERT_EQ(leaf.calls.size(), 1u);
    expect_call(leaf.calls[0], 180, MeasureMode::Exactly, NAN, MeasureMode::Undefined);
    EXPECT_FLOAT_EQ(leaf.node.layout().width, 200);
    EXPECT_FLOAT_EQ(leaf.node.layout().height, 30);
    EXPECT_FLOAT_EQ(leaf.node.layout().padding_at(Edge::Left), 10);
    EXPECT_FLOAT_EQ(leaf.node.layout().border_at(Edge::Top), 0);
  }
  {
    // A row of definite height: at most the width, exactly the stretched height.
    Node root(config);
    root.set_flex_direction(FlexDirection::Row);
    Leaf leaf(config, {50, 30});
    root.insert_child(&leaf.node, 0);
    root.calculate_layout(300, 40);
    ASSERT_EQ(leaf.calls.size(), 1u);
    expect_call(leaf.calls[0], 300, MeasureMode::AtMost, 40, MeasureMode::Exactly);
    EXPECT_FLOAT_EQ(leaf.node.layout().width, 50);
    EXPECT_FLOAT_EQ(leaf.node.layout().height, 40);
  }
  {
    // Flexing fixes the main size: the leaf is asked for its height at it.
    Node root(config);
    root.set_flex_direction(FlexDirection::Row);
    root.set_align_items(Align::FlexStart);
    Leaf leaf(config, {50, 30});
    leaf.node.set_flex_grow(1);
    root.insert_child(&leaf.node, 0);
    root.calculate_layout(300, 40);
    ASSERT_EQ(leaf.calls.size(), 2u);
    expect_call(leaf.calls[0], 300, MeasureMode::AtMost, 40, MeasureMode::AtMost);
    expect_call(leaf.calls[1], 300, MeasureMode::Exactly, 40, MeasureMode::AtMost);
    EXPECT_FLOAT_EQ(leaf.node.layout().width, 300);
  }
  {
    // A style size is exact; a fixed box on both axes measures nothing.
    Node root(config);
    Leaf sized(config, {50, 30});
    sized.node.set_width(80);
    Leaf fixed(config, {50, 30});
    fixed.node.set_width(80);
    fixed.node.set_height(20);
    root.insert_child(&sized.node, 0);
    root.insert_child(&fixed.node, 1);
    root.calculate_layout(200, 100);
    ASSERT_EQ(sized.calls.size(), 1u);
    expect_call(sized.calls[0], 80, MeasureMode::Exactly, 100, MeasureMode::AtMost);
    EXPECT_TRUE(fixed.calls.empty());
  }
}

TEST(FlexMeasure, RelayoutCallsOnlyWhatChanged) {
  Config config;
  Node root(config);
  root.set_flex_direction(FlexDirection::Row);
  root.set_flex_wrap(Wrap::Wrap);
  std::vector<std::unique_ptr<Leaf>> leaves;
  std::vector<std::unique_ptr<Node>> columns;
  for (int i = 0; i < 3; ++i) {
    columns.push_back(std::make_unique<Node>(config));
    columns.back()->set_width(100);
    // Not stretched: a taller neighbour on the line leaves its constraints alone.
    columns.back()->set_align_self(Align::FlexStart);
    root.insert_child(columns.back().get(), root.child_count());
    for (int j = 0; j < 3; ++j) {
      leaves.push_back(std::make_unique<Leaf>(config, Size{40, 10}));
      columns.back()->insert_child(&leaves.back()->node, j);
    }
  }
  root.calculate_layout(250, NAN);
  for (const auto& l : leaves) EXPECT_FALSE(l->calls.empty());
  EXPECT_FALSE(root.is_dirty());
  EXPECT_FLOAT_EQ(columns[2]->layout().top, 30);
  EXPECT_FLOAT_EQ(root.layout().height, 60);

  // Unchanged: nothing is measured again.
  for (auto& l : leaves) l->calls.clear();
  root.calculate_layout(250, NAN);
  for (const auto& l : leaves) EXPECT_TRUE(l->calls.empty());

  // A dirtied leaf alone is measured again; its siblings and cousins are not.
  leaves[4]->node.mark_dirty();
  EXPECT_TRUE(leaves[4]->node.is_dirty());
  EXPECT_TRUE(columns[1]->is_dirty());
  EXPECT_TRUE(root.is_dirty());
  EXPECT_FALSE(columns[0]->is_dirty());
  EXPECT_FALSE(leaves[3]->node.is_dirty());
  root.calculate_layout(250, NAN);
  for (size_t i = 0; i < leaves.size(); ++i) EXPECT_EQ(leaves[i]->calls.empty(), i != 4) << i;

  // When it grows, its column's new height is a new bound for its siblings,
  // but the other columns keep theirs.
  for (auto& l : leaves) l->calls.clear();
  leaves[4]->content = {40, 25};
  leaves[4]->node.mark_dirty();
  root.calculate_layout(250, NAN);
  for (size_t i = 0; i < leaves.size(); ++i)
    if (i < 3 || i > 5) {
      EXPECT_TRUE(leaves[i]->calls.empty()) << i;
    }
  EXPECT_FALSE(leaves[4]->calls.empty());
  EXPECT_FLOAT_EQ(leaves[5]->node.layout().top, 35);
  EXPECT_FLOAT_EQ(root.layout().height, 45 + 30);
  EXPECT_FALSE(root.is_dirty());
  EXPECT_FALSE(leaves[4]->node.is_dirty());

  // A new width for the root re-lays out, but the fixed-width columns give
  // their leaves the constraints they had.
  for (auto& l : leaves) l->calls.clear();
  root.calculate_layout(400, NAN);
  for (const auto& l : leaves) EXPECT_TRUE(l->calls.empty());
  EXPECT_FLOAT_EQ(columns[2]->layout().left, 200);
}

TEST(FlexMeasure, SettingTheCurrentValueLeavesANodeClean) {
  Config config;
  Node root(config);
  Leaf leaf(config, {10, 10});
  root.insert_child(&leaf.node, 0);
  leaf.node.set_width(20);
  leaf.node.set_margin(Edge::Top, 3);
  leaf.node.set_flex_direction(FlexDirection::Row);
  root.calculate_layout(100, 100);
  ASSERT_FALSE(root.is_dirty());

  leaf.node.set_width(20);
  leaf.node.set_margin(Edge::Top, 3);
  leaf.node.set_flex_direction(FlexDirection::Row);
  leaf.node.set_measure_func(Leaf::measure);
  leaf.node.set_min_width(NAN);
  leaf.node.set_aspect_ratio(NAN);
  leaf.node.set_flex_grow(-1);  // reads as 0, the current value
  EXPECT_FALSE(leaf.node.is_dirty());
  EXPECT_FALSE(root.is_dirty());

  leaf.node.set_width(21);
  EXPECT_TRUE(leaf.node.is_dirty());
  EXPECT_TRUE(root.is_dirty());
  root.calculate_layout(100, 100);
  EXPECT_FLOAT_EQ(leaf.node.layout().width, 21);
  EXPECT_FALSE(root.is_dirty());
}

TEST(FlexMeasure, StylesPutBackBeforeTheNextLayoutCostNothing) {
  // A layout pass that copies every style afresh and then sets the content
  // minimums again ends where it started.
  Config config;
  Node root(config);
  root.set_flex_direction(FlexDirection::Row);
  Leaf a(config, {30, 10}), b(config, {50, 10});
  root.insert_child(&a.node, 0);
  root.insert_child(&b.node, 1);
  a.node.set_min_width(30);
  root.calculate_layout(60, NAN);
  a.calls.clear();
  b.calls.clear();
  for (int frame = 0; frame < 3; ++frame) {
    a.node.set_min_width(NAN);
    b.node.set_flex_shrink(1);
    b.node.set_flex_shrink(0);
    a.node.set_min_width(30);
    EXPECT_TRUE(root.is_dirty());
    root.calculate_layout(60, NAN);
    EXPECT_FALSE(root.is_dirty());
    EXPECT_FALSE(a.node.is_dirty());
  }
  EXPECT_TRUE(a.calls.empty());
  EXPECT_TRUE(b.calls.empty());
  EXPECT_FLOAT_EQ(b.node.layout().left, 30);
  // A real change still counts.
  a.node.set_min_width(20);
  root.calculate_layout(60, NAN);
  EXPECT_FALSE(a.calls.empty());
}

TEST(FlexMeasure, StylesPutBackInAnyMixCostNothing) {
  // Changes to one field or many (of every kind: keywords, numbers, lengths,
  // NaN), repeated, put back before the next layout: nothing is measured
  // again; one field left changed is measured again.
  using Edit = void (*)(Node&, bool changed);
  const Edit min_width = [](Node& n, bool c) { n.set_min_width(c ? 12.0f : 30.0f); };
  const Edit twice = [](Node& n, bool c) {
    n.set_max_width(c ? 80.0f : 90.0f);
    n.set_max_width(c ? 70.0f : NAN);
  };
  const Edit align = [](Node& n, bool c) { n.set_align_self(c ? Align::Center : Align::Auto); };
  const Edit ratio = [](Node& n, bool c) { n.set_aspect_ratio(c ? 2.0f : NAN); };
  const Edit border = [](Node& n, bool c) { n.set_border(Edge::Top, c ? 5.0f : 0.0f); };
  const Edit margin = [](Node& n, bool c) { c ? n.set_margin_percent(Edge::Left, 10) : n.set_margin(Edge::Left, 0); };
  const Edit shrink = [](Node& n, bool c) { n.set_flex_shrink(c ? 1.0f : 0.0f); };
  // Height limits first changed on a laid-out node keep the laid-out value
  // apart from the other fields.
  const Edit min_height = [](Node& n, bool c) { n.set_min_height(c ? 15.0f : NAN); };
  const Edit max_height_twice = [](Node& n, bool c) {
    n.set_max_height(c ? 40.0f : 50.0f);
    n.set_max_height(c ? 45.0f : NAN);
  };
  struct Case {
    const char* name;
    std::vector<Edit> edits;
  };
  const Case cases[] = {
      {"one length", {min_width}},
      {"one length twice", {twice}},
      {"two fields", {min_width, align}},
      {"three fields", {min_width, align, ratio}},
      {"every kind", {twice, align, ratio, border, margin, shrink, min_width}},
      {"one height limit", {min_height}},
      {"a height limit twice", {max_height_twice}},
      {"height limits, then more", {min_height, max_height_twice, align}},
      {"a height limit, then every kind", {max_height_twice, twice, align, ratio, border, margin, shrink, min_width}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config config;
    Node root(config);
    root.set_flex_direction(FlexDirection::Row);
    Leaf a(config, {30, 10}), b(config, {50, 10});
    root.insert_child(&a.node, 0);
    root.insert_child(&b.node, 1);
    a.node.set_min_width(30);
    root.calculate_layout(200, NAN);
    a.calls.clear();
    for (int frame = 0; frame < 3; ++frame) {
      for (Edit e : c.edits) e(a.node, true);
      // Put back in the reverse order, the first field last.
      for (size_t i = c.edits.size(); i-- > 0;) c.edits[i](a.node, false);
      EXPECT_TRUE(root.is_dirty());
      root.calculate_layout(200, NAN);
      EXPECT_FALSE(a.node.is_dirty());
    }
    EXPECT_TRUE(a.calls.empty());
    EXPECT_FLOAT_EQ(b.node.layout().left, 30);
    // All changed but the first put back: a real change.
    for (Edit e : c.edits) e(a.node, true);
    for (size_t i = c.edits.size(); i-- > 1;) c.edits[i](a.node, false);
    root.calculate_layout(200, NAN);
    EXPECT_FALSE(a.calls.empty());
    Node fresh_root(config);
    fresh_root.set_flex_direction(FlexDirection::Row);
    Leaf fa(config, {30, 10}), fb(config, {50, 10});
    fresh_root.insert_child(&fa.node, 0);
    fresh_root.insert_child(&fb.node, 1);
    fa.node.set_min_width(30);
    for (Edit e : c.edits) e(fa.node, true);
    for (size_t i = c.edits.size(); i-- > 1;) c.edits[i](fa.node, false);
    fresh_root.calculate_layout(200, NAN);
    EXPECT_EQ(b.node.layout().left, fb.node.layout().left);
    EXPECT_EQ(a.node.layout().width, fa.node.layout().width);
    EXPECT_EQ(a.node.layout().height, fa.node.layout().height);
  }
}

TEST(FlexMeasure, PutBackNodesKeepTheirAnswersWhereverTheyLie) {
  // A node whose style was changed and put back keeps its remembered answers
  // under a parent that did change, in a subtree that is hidden, behind an
  // absolutely positioned box and below a chain of unchanged ancestors; a node
  // changed for real is measured again, a hidden one once shown. Which leaves
  // are asked again is pinned step by step; after every step the boxes are
  // those of a tree laid out afresh.
  Config config;
  struct Tree {
    explicit Tree(const Config& config) : root(config), hidden(config), abs(config) {
      root.set_flex_direction(FlexDirection::Row);
      // Unstretched: one item's new height leaves the others' constraints alone.
      root.set_align_items(Align::FlexStart);
      for (int i = 0; i < 4; ++i) {
        chain.push_back(std::make_unique<Node>(config));
        Node& parent = i == 0 ? root : *chain[i - 1];
        parent.insert_child(chain.back().get(), parent.child_count());
      }
      root.insert_child(&hidden, root.child_count());
      abs.set_position_type(PositionType::Absolute);
      abs.set_position(Edge::Left, 5);
      root.insert_child(&abs, root.child_count());
      Node* parents[] = {chain[0].get(), chain[3].get(), chain[3].get(), &hidden, &abs};
      for (int i = 0; i < 5; ++i) {
        leaves.push_back(std::make_unique<Leaf>(config, Size{20.0f + 10 * i, 10.0f + i}));
        parents[i]->insert_child(&leaves.back()->node, parents[i]->child_count());
      }
    }
    Node root, hidden, abs;
    std::vector<std::unique_ptr<Node>> chain;  // each the only child of the one before, chain[0] under root
    std::vector<std::unique_ptr<Leaf>> leaves;  // 0 under chain[0], 1-2 under chain[3], 3 hidden, 4 absolute
  };
  // Changes a leaf's style and puts it back: dirty, not changed.
  auto put_back = [](Leaf& l) {
    l.node.set_min_width(3);
    l.node.set_min_width(NAN);
  };
  struct Step {
    const char* what;
    void (*edit)(Tree&, void (*)(Leaf&));
    bool measured[5];
  };
  const Step steps[] = {
      {"a put-back leaf under a changed parent",
       [](Tree& t, void (*pb)(Leaf&)) {
         pb(*t.leaves[0]);
         t.chain[0]->set_margin(Edge::Top, 4);
       },
       {false, false, false, false, false}},
      {"put back deep below unchanged ancestors, a real change beside it",
       [](Tree& t, void (*pb)(Leaf&)) {
         pb(*t.leaves[1]);
         t.leaves[2]->content = {40, 30};
         t.leaves[2]->node.mark_dirty();
       },
       // The new height reaches chain[0]'s column, whose leaves are asked again.
       {true, true, true, false, false}},
      {"a put-back leaf in a subtree being hidden",
       [](Tree& t, void (*pb)(Leaf&)) {
         pb(*t.leaves[3]);
         t.hidden.set_display(Display::None);
       },
       {false, false, false, false, false}},
      {"the subtree shown again",
       [](Tree& t, void (*)(Leaf&)) { t.hidden.set_display(Display::Flex); },
       {false, false, false, false, false}},
      {"a put-back leaf in an absolute box that moved",
       [](Tree& t, void (*pb)(Leaf&)) {
         pb(*t.leaves[4]);
         t.abs.set_position(Edge::Left, 9);
       },
       {false, false, false, false, false}},
      {"every leaf put back, the root changed",
       [](Tree& t, void (*pb)(Leaf&)) {
         for (auto& l : t.leaves) pb(*l);
         t.root.set_padding(Edge::Top, 2);
       },
       {false, false, false, false, false}},
      {"a real change under a hidden box",
       [](Tree& t, void (*)(Leaf&)) {
         t.hidden.set_display(Display::None);
         t.leaves[3]->content = {15, 15};
         t.leaves[3]->node.mark_dirty();
       },
       {false, false, false, false, false}},
      {"shown again: measured then",
       [](Tree& t, void (*)(Leaf&)) { t.hidden.set_display(Display::Flex); },
       {false, false, false, true, false}},
  };
  Tree tree(config);
  tree.root.calculate_layout(300, NAN);
  for (size_t s = 0; s < std::size(steps); ++s) {
    SCOPED_TRACE(steps[s].what);
    for (auto& l : tree.leaves) l->calls.clear();
    steps[s].edit(tree, put_back);
    tree.root.calculate_layout(300, NAN);
    for (size_t i = 0; i < tree.leaves.size(); ++i)
      EXPECT_EQ(!tree.leaves[i]->calls.empty(), steps[s].measured[i]) << "leaf " << i;
    EXPECT_FALSE(tree.root.is_dirty());
    // The same edits so far, laid out once from scratch.
    Tree fresh(config);
    for (size_t k = 0; k <= s; ++k) steps[k].edit(fresh, put_back);
    fresh.root.calculate_layout(300, NAN);
    auto same_box = [](const Node& a, const Node& b) {
      const Layout &x = a.layout(), &y = b.layout();
      return x.left == y.left && x.top == y.top && x.width == y.width && x.height == y.height;
    };
    EXPECT_TRUE(same_box(tree.root, fresh.root));
    for (size_t i = 0; i < tree.leaves.size(); ++i)
      EXPECT_TRUE(same_box(tree.leaves[i]->node, fresh.leaves[i]->node)) << "leaf " << i;
    for (size_t i = 0; i < tree.chain.size(); ++i) EXPECT_TRUE(same_box(*tree.chain[i], *fresh.chain[i])) << i;
  }
}

TEST(FlexBox, EdgesAndSizesFollowTheOwnerOnlyThroughPercentages) {
  // A child of a column laid out at one width and then another: a box without
  // percentages is kept for the new owner and must still give the same edges
  // and sizes; one percentage anywhere makes it follow the owner.
  Config config;
  struct Row {
    const char* what;
    void (*set)(Node&);
    float left, width, height;  // for an owner of width W, as a + b * W
    float left_w, width_w, height_w;
  };
  const Row rows[] = {
      {"nothing set", [](Node&) {}, 0, 0, 0, 0, 1, 0},
      {"margin 10", [](Node& n) { n.set_margin(Edge::Left, 10); }, 10, -10, 0, 0, 1, 0},
      {"negative margin", [](Node& n) { n.set_margin(Edge::Left, -5); }, -5, 5, 0, 0, 1, 0},
      {"auto margin, width 50",
       [](Node& n) {
         n.set_margin_auto(Edge::Left);
         n.set_width(50);
       },
       -50, 50, 0, 1, 0, 0},
      {"padding 6 and 4, border 2",
       [](Node& n) {
         n.set_padding(Edge::Top, 6);
         n.set_padding(Edge::Bottom, 4);
         n.set_border(Edge::Top, 2);
       },
       0, 0, 12, 0, 1, 0},
      {"height 30, min-height 40, max-width 70",
       [](Node& n) {
         n.set_height(30);
         n.set_min_height(40);
         n.set_max_width(70);
       },
       0, 70, 40, 0, 0, 0},
      {"relative inset", [](Node& n) { n.set_position(Edge::Left, 10); }, 10, 0, 0, 0, 1, 0},
      {"margin 10 %", [](Node& n) { n.set_margin_percent(Edge::Right, 10); }, 0, 0, 0, 0, 0.9f, 0},
      {"padding 10 %", [](Node& n) { n.set_padding_percent(Edge::Top, 10); }, 0, 0, 0, 0, 1, 0.1f},
      {"width 25 %", [](Node& n) { n.set_width_percent(25); }, 0, 0, 0, 0, 0.25f, 0},
      {"min-width 60 % over width 10",
       [](Node& n) {
         n.set_width(10);
         n.set_min_width_percent(60);
       },
       0, 0, 0, 0, 0.6f, 0},
      {"max-width 30 %", [](Node& n) { n.set_max_width_percent(30); }, 0, 0, 0, 0, 0.3f, 0},
      {"width 25 % then 40",
       [](Node& n) {
         n.set_width_percent(25);
         n.set_width(40);
       },
       0, 40, 0, 0, 0, 0},
      {"padding 10 % then auto margins around width 20 %",
       [](Node& n) {
         n.set_padding_percent(Edge::Left, 10);
         n.set_padding(Edge::Left, 0);
         n.set_margin_auto(Edge::Left);
         n.set_margin_auto(Edge::Right);
         n.set_width_percent(20);
       },
       0, 0, 0, 0.4f, 0.2f, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Node root(config), child(config);
    root.insert_child(&child, 0);
    r.set(child);
    for (float w : {200.0f, 400.0f, 200.0f}) {
      root.calculate_layout(w, NAN);
      EXPECT_FLOAT_EQ(child.layout().left, r.left + r.left_w * w) << w;
      EXPECT_FLOAT_EQ(child.layout().width, r.width + r.width_w * w) << w;
      EXPECT_FLOAT_EQ(child.layout().height, r.height + r.height_w * w) << w;
    }
  }
}

TEST(FlexBox, EdgesSetAndClearedResolveAsTheLastValuesAlone) {
  // A child whose edges, maximums and insets go through other values (with a
  // layout in between, so that a box is remembered) must lay out bit for bit
  // as a fresh child given only the values it ends with: none set and one
  // left set in the same line of the style must not be confused.
  Config config;
  using Edit = void (*)(Node&);
  struct Case {
    const char* what;
    std::vector<Edit> before, after;  // a layout between the two
    Edit last;                        // what the fresh child gets
    float left, top, width, height;   // in a 200 by 100 row, before a sibling 10 wide
  };
  const Case cases[] = {
      {"one padding of two cleared",
       {[](Node& n) { n.set_padding(Edge::Left, 4); }, [](Node& n) { n.set_padding(Edge::Right, 6); }},
       {[](Node& n) { n.set_padding(Edge::Left, 0); }},
       [](Node& n) { n.set_padding(Edge::Right, 6); },
       0, 0, 6, 100},
      {"border cleared, padding kept",
       {[](Node& n) { n.set_border(Edge::Left, 3); }},
       {[](Node& n) { n.set_padding(Edge::Left, 2); }, [](Node& n) { n.set_border(Edge::Left, 0); }},
       [](Node& n) { n.set_padding(Edge::Left, 2); },
       0, 0, 2, 100},
      {"maximum cleared, border kept",
       {[](Node& n) { n.set_max_width(20); }, [](Node& n) { n.set_border(Edge::Left, 1); }},
       {[](Node& n) { n.set_max_width(NAN); }},
       [](Node& n) { n.set_border(Edge::Left, 1); },
       0, 0, 1, 100},
      {"maximum height kept, padding cleared",
       {[](Node& n) { n.set_padding(Edge::Bottom, 9); }, [](Node& n) { n.set_height(50); }},
       {[](Node& n) { n.set_max_height(30); }, [](Node& n) { n.set_padding(Edge::Bottom, 0); }},
       [](Node& n) {
         n.set_height(50);
         n.set_max_height(30);
       },
       0, 0, 0, 30},
      {"margin cleared, inset kept",
       {[](Node& n) { n.set_margin(Edge::Left, 5); }},
       {[](Node& n) { n.set_position(Edge::Top, 7); }, [](Node& n) { n.set_margin(Edge::Left, 0); }},
       [](Node& n) { n.set_position(Edge::Top, 7); },
       0, 7, 0, 100},
      {"inset cleared, auto margin kept",
       {[](Node& n) { n.set_position(Edge::Left, 3); }, [](Node& n) { n.set_width(40); }},
       {[](Node& n) { n.set_margin_auto(Edge::Left); }, [](Node& n) { n.set_position(Edge::Left, NAN); }},
       [](Node& n) {
         n.set_width(40);
         n.set_margin_auto(Edge::Left);
       },
       150, 0, 40, 100},
      {"a percentage margin back to zero points", {[](Node& n) { n.set_margin_percent(Edge::Right, 10); }},
       {[](Node& n) { n.set_margin(Edge::Right, 0); }}, [](Node&) {}, 0, 0, 0, 100},
      // A setter takes -0 only over a value other than 0; the box keeps it.
      {"a negative zero margin", {[](Node& n) { n.set_margin(Edge::Top, 2); }},
       {[](Node& n) { n.set_margin(Edge::Top, -0.0f); }},
       [](Node& n) {
         n.set_margin(Edge::Top, 1);
         n.set_margin(Edge::Top, -0.0f);
       },
       0, 0, 0, 100},
  };
  auto layout_of = [&](auto&& set_up, auto&& change) {
    Node root(config), child(config), sibling(config);
    root.set_flex_direction(FlexDirection::Row);
    sibling.set_width(10);
    root.insert_child(&child, 0);
    root.insert_child(&sibling, 1);
    set_up(child);
    root.calculate_layout(200, 100);
    change(child);
    root.calculate_layout(200, 100);
    return std::pair{child.layout(), sibling.layout()};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto edited = layout_of([&](Node& n) { for (Edit e : c.before) e(n); },
                                  [&](Node& n) { for (Edit e : c.after) e(n); });
    const auto fresh = layout_of([&](Node& n) { c.last(n); }, [](Node&) {});
    EXPECT_EQ(std::memcmp(&edited.first, &fresh.first, sizeof(Layout)), 0);
    EXPECT_EQ(std::memcmp(&edited.second, &fresh.second, sizeof(Layout)), 0);
    const Layout& l = edited.first;
    EXPECT_EQ(l.left, c.left);
    EXPECT_EQ(l.top, c.top);
    EXPECT_EQ(l.width, c.width);
    EXPECT_EQ(l.height, c.height);
  }
  const auto negative = layout_of([](Node& n) { n.set_margin(Edge::Top, 2); },
                                  [](Node& n) { n.set_margin(Edge::Top, -0.0f); });
  EXPECT_TRUE(std::signbit(negative.first.margin_at(Edge::Top)));
}

TEST(FlexMeasure, TreeChangesDirtyTheirAncestors) {
  Config config;
  Node root(config), mid(config), a(config), b(config);
  root.insert_child(&mid, 0);
  mid.insert_child(&a, 0);
  root.calculate_layout(100, 100);
  ASSERT_FALSE(root.is_dirty());
  mid.insert_child(&b, 1);
  EXPECT_TRUE(mid.is_dirty());
  EXPECT_TRUE(root.is_dirty());
  root.calculate_layout(100, 100);
  mid.remove_child(&a);
  EXPECT_TRUE(root.is_dirty());
  root.calculate_layout(100, 100);
  mid.remove_all_children();
  EXPECT_TRUE(root.is_dirty());
  root.calculate_layout(100, 100);
  mid.remove_all_children();  // nothing to remove: stays clean
  EXPECT_FALSE(root.is_dirty());
}

TEST(FlexMeasure, HiddenSubtreeChangesAreSeenWhenShown) {
  Config config;
  Node root(config), box(config);
  Leaf leaf(config, {10, 10});
  root.insert_child(&box, 0);
  box.insert_child(&leaf.node, 0);
  box.set_display(Display::None);
  root.calculate_layout(100, NAN);
  EXPECT_FLOAT_EQ(leaf.node.layout().height, 0);
  leaf.content = {10, 40};
  leaf.node.mark_dirty();
  EXPECT_TRUE(root.is_dirty());
  box.set_display(Display::Flex);
  root.calculate_layout(100, NAN);
  EXPECT_FLOAT_EQ(leaf.node.layout().height, 40);
  EXPECT_FLOAT_EQ(root.layout().height, 40);
}

float baseline_seven(Node*, float, float) { return 7; }
float baseline_nan(Node*, float, float) { return NAN; }

TEST(FlexMeasure, BaselineFunctionGetsTheBorderBox) {
  struct Seen {
    float width = -1, height = -1;
  };
  static Seen seen;
  Config config;
  Node root(config);
  root.set_flex_direction(FlexDirection::Row);
  root.set_align_items(Align::Baseline);
  Node a(config), b(config), c(config);
  a.set_width(30);
  a.set_height(20);
  a.set_baseline_func([](Node*, float w, float h) {
    seen = {w, h};
    return 15.0f;
  });
  b.set_width(10);
  b.set_height(10);
  b.set_baseline_func(baseline_seven);
  c.set_width(10);
  c.set_height(12);
  c.set_baseline_func(baseline_nan);  // a bad answer: the height stands in
  root.insert_child(&a, 0);
  root.insert_child(&b, 1);
  root.insert_child(&c, 2);
  root.calculate_layout(100, NAN);
  EXPECT_FLOAT_EQ(seen.width, 30);
  EXPECT_FLOAT_EQ(seen.height, 20);
  EXPECT_FLOAT_EQ(a.layout().top, 0);
  EXPECT_FLOAT_EQ(b.layout().top, 8);
  EXPECT_FLOAT_EQ(c.layout().top, 3);
}

Size bad_measure(Node*, float, MeasureMode, float, MeasureMode) { return {NAN, -5}; }

TEST(FlexMeasure, BadMeasuredSizesCountAsZero) {
  Config config;
  Node root(config), leaf(config);
  leaf.set_measure_func(bad_measure);
  leaf.set_padding(Edge::Top, 4);
  root.set_flex_direction(FlexDirection::Row);
  root.insert_child(&leaf, 0);
  root.calculate_layout(100, NAN);
  EXPECT_FLOAT_EQ(leaf.layout().width, 0);
  EXPECT_FLOAT_EQ(leaf.layout().height, 4);
}

}  // namespace

// Text-like content: 60 wide on one line, wrapped into lines of 10 by the
// width it gets; the height given is ignored unless it is exact.
Size measure_wrapping(Node* n, float w, MeasureMode wm, float h, MeasureMode hm) {
  auto& calls = *static_cast<std::vector<Call>*>(n->context());
  calls.push_back({w, wm, h, hm});
  const float width = wm == MeasureMode::Undefined ? 60 : std::min(60.0f, w);
  const float lines = width > 0 ? std::ceil(60 / width) : 1;
  return {wm == MeasureMode::Exactly ? w : width, hm == MeasureMode::Exactly ? h : lines * 10};
}

TEST(FlexMeasure, AMeasureThatIgnoresHeightIsAskedOncePerWidth) {
  // A card in a column of fixed height: its text is measured for its width
  // without a height, then under the column's and the card's at-most
  // heights; only the first call is needed when the function promises to
  // ignore heights that are not exact. The boxes do not change.
  struct Tree {
    Config config;
    Node column{config}, card{config}, text{config};
    std::vector<Call> calls;
    explicit Tree(bool ignores_height) {
      column.set_height(100);
      column.set_width(25);
      card.set_padding(Edge::Top, 3);
      card.set_flex_shrink(1);
      column.insert_child(&card, 0);
      card.insert_child(&text, 0);
      text.set_context(&calls);
      text.set_measure_func(measure_wrapping, ignores_height);
    }
  };
  Tree plain(false), promised(true);
  EXPECT_FALSE(plain.text.measure_ignores_height());
  EXPECT_TRUE(promised.text.measure_ignores_height());
  for (float height : {NAN, 100.0f, 15.0f}) {
    plain.column.set_height(height);
    promised.column.set_height(height);
    plain.column.calculate_layout(NAN, NAN);
    promised.column.calculate_layout(NAN, NAN);
    for (Node Tree::*n : {&Tree::column, &Tree::card, &Tree::text}) {
      const Layout& a = (plain.*n).layout();
      const Layout& b = (promised.*n).layout();
      EXPECT_EQ(a.left, b.left);
      EXPECT_EQ(a.top, b.top);
      EXPECT_EQ(a.width, b.width);
      EXPECT_EQ(a.height, b.height);
    }
  }
  EXPECT_FLOAT_EQ(promised.text.layout().height, 30);
  EXPECT_LT(promised.calls.size(), plain.calls.size());
  // No two calls the promise covers share a width.
  for (size_t i = 0; i < promised.calls.size(); ++i)
    for (size_t j = i + 1; j < promised.calls.size(); ++j) {
      const Call& a = promised.calls[i];
      const Call& b = promised.calls[j];
      if (a.height_mode == MeasureMode::Exactly || b.height_mode == MeasureMode::Exactly) continue;
      EXPECT_FALSE(a.width_mode == b.width_mode && (a.width == b.width || (std::isnan(a.width) && std::isnan(b.width))))
          << "calls " << i << " and " << j;
    }

  // The promise goes with the function: another one, or children, clear it.
  promised.text.set_measure_func(Leaf::measure);
  EXPECT_FALSE(promised.text.measure_ignores_height());
  promised.text.set_measure_func(measure_wrapping, true);
  Node child(promised.config);
  promised.text.insert_child(&child, 0);
  EXPECT_FALSE(promised.text.has_measure_func());
  EXPECT_FALSE(promised.text.measure_ignores_height());
  promised.text.remove_child(&child);
}

namespace {

// A box that is a measured leaf in one layout and a container in the next
// keeps nothing of what it remembered as the other: a leaf's first measure
// and a container's layout entry share one slot.
struct SwitchingTree {
  Config config;
  Node row{config}, box{config};
  Leaf inner{config, {80, 20}};
  Leaf spare{config, {10, 10}};  // a sibling measured in every layout
  std::vector<Call> box_calls;
  Size box_content{50, 30};

  static Size measure_box(Node* n, float w, MeasureMode wm, float h, MeasureMode hm) {
    SwitchingTree& t = *static_cast<SwitchingTree*>(n->context());
    t.box_calls.push_back({w, wm, h, hm});
    auto pick = [](float given, MeasureMode mode, float content) {
      return mode == MeasureMode::Exactly ? given : mode == MeasureMode::AtMost ? std::min(given, content) : content;
    };
    return {pick(w, wm, t.box_content.width), pick(h, hm, t.box_content.height)};
  }
  SwitchingTree() {
    row.set_flex_direction(FlexDirection::Row);
    row.set_align_items(Align::FlexStart);
    box.set_context(this);
    box.set_padding(Edge::Left, 4);
    box.set_flex_shrink(1);
    row.insert_child(&box, 0);
    row.insert_child(&spare.node, 1);
  }
  void make_leaf(bool leaf) {
    if (leaf) {
      box.remove_child(&inner.node);
      box.set_measure_func(measure_box);
    } else {
      box.set_measure_func(nullptr);
      box.insert_child(&inner.node, 0);
    }
  }
};

}  // namespace

TEST(FlexMeasure, ABoxTurningLeafOrContainerAnswersAsANewOne) {
  // Each step: whether the box is a leaf, the row's width. Widths repeat
  // across a switch, so a remembered answer of the other kind would match.
  struct Step {
    bool leaf;
    float width;
  };
  const Step steps[] = {{true, 200}, {true, 60}, {true, 200}, {false, 200}, {false, 60},
                        {false, 200}, {true, 200}, {true, 60}, {false, 60}, {true, 60}};
  SwitchingTree t;
  t.box.set_measure_func(SwitchingTree::measure_box);
  bool was_leaf = true;
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE(i);
    if (s.leaf != was_leaf) t.make_leaf(s.leaf);
    const size_t calls_before = t.box_calls.size();
    t.row.calculate_layout(s.width, NAN);

    SwitchingTree fresh;
    if (s.leaf) fresh.box.set_measure_func(SwitchingTree::measure_box);
    else fresh.box.insert_child(&fresh.inner.node, 0);
    fresh.row.calculate_layout(s.width, NAN);
    for (Node SwitchingTree::*n : {&SwitchingTree::row, &SwitchingTree::box}) {
      const Layout& a = (t.*n).layout();
      const Layout& b = (fresh.*n).layout();
      EXPECT_EQ(a.left, b.left);
      EXPECT_EQ(a.top, b.top);
      EXPECT_EQ(a.width, b.width);
      EXPECT_EQ(a.height, b.height);
    }
    EXPECT_EQ(t.spare.node.layout().left, fresh.spare.node.layout().left);
    if (!s.leaf) {
      EXPECT_EQ(t.inner.node.layout().width, fresh.inner.node.layout().width);
      EXPECT_EQ(t.inner.node.layout().height, fresh.inner.node.layout().height);
    }
    // Just switched to a leaf: measured again, whatever it answered before.
    if (s.leaf && !was_leaf) {
      EXPECT_GT(t.box_calls.size(), calls_before);
    }
    was_leaf = s.leaf;
  }
}
