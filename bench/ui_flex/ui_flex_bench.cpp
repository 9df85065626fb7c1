// Layout of a 10,000-node UI tree: nested wrapping rows of wrapping columns of
// text leaves. Targets: a full layout under 20 ms, a relayout after one
// dirtied leaf under 2 ms, an unchanged relayout under 0.5 ms with no
// measure call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ui/flex/node.h"

namespace {

using namespace game::flex;

// Each benchmark that reports this sets it back to zero after its untimed work, so the count
// covers only the layouts in its loop.
long g_measure_calls = 0;

// Text of n glyphs 7 px wide on 14 px lines, breaking anywhere.
Size measure_text(Node* node, float width, MeasureMode wm, float height, MeasureMode hm) {
  ++g_measure_calls;
  // The context pointer carries the glyph count itself, not an address, so it must never be
  // dereferenced or freed.
  const float glyphs = static_cast<float>(reinterpret_cast<intptr_t>(node->context()));
  float per_line = glyphs;
  // The floor of one glyph per line keeps the division below from dividing by zero when width is
  // under 7. With 10 glyphs and a width of 30 that is not Exactly, 4 fit per line, giving 3 lines
  // and a size of 28 x 42.
  if (wm != MeasureMode::Undefined) per_line = std::max(1.0f, std::floor(width / 7.0f));
  float w = wm == MeasureMode::Exactly ? width : std::min(glyphs, per_line) * 7.0f;
  float h = hm == MeasureMode::Exactly ? height : std::ceil(glyphs / per_line) * 14.0f;
  return {w, h};
}

// Owns every node through nodes, while parents and leaves hold plain pointers into it. config
// comes first so that it is built before the nodes that take it and destroyed after them.
struct Tree {
  Config config;
  std::vector<std::unique_ptr<Node>> nodes;
  std::vector<Node*> leaves;

  // Appends the node as the parent's last child. The one call with a null parent must come first,
  // because root() returns the front of nodes.
  Node* make(Node* parent) {
    nodes.push_back(std::make_unique<Node>(config));
    Node* n = nodes.back().get();
    if (parent) parent->insert_child(n, parent->child_count());
    return n;
  }

  Tree() {
    Node* root = make(nullptr);
    root->set_padding(Edge::Left, 8);
    root->set_padding(Edge::Top, 8);
    root->set_gap(Gutter::Row, 8);
    for (int p = 0; p < 20; ++p) {
      Node* panel = make(root);
      panel->set_flex_direction(FlexDirection::Row);
      panel->set_flex_wrap(Wrap::Wrap);
      panel->set_gap(Gutter::Column, 6);
      panel->set_gap(Gutter::Row, 6);
      panel->set_padding(Edge::Left, 4);
      panel->set_padding(Edge::Right, 4);
      for (int c = 0; c < 10; ++c) {
        Node* card = make(panel);
        card->set_flex_wrap(Wrap::Wrap);
        card->set_width(110 + 10 * (c % 3));
        // 49 leaves of at least one 14 px line plus a 1 px margin need 735 px or more, so this
        // fixed height forces the card to wrap into several columns.
        card->set_height(320);
        card->set_flex_grow(1);
        card->set_flex_shrink(1);
        card->set_padding(Edge::Top, 2);
        card->set_border(Edge::Left, 1);
        for (int t = 0; t < 49; ++t) {
          Node* text = make(card);
          // Gives 3 to 19 glyphs, varied by position: p=1, c=2, t=3 sums to 16 and yields 19.
          text->set_context(reinterpret_cast<void*>(static_cast<intptr_t>(3 + (p * 7 + c * 3 + t) % 17)));
          text->set_measure_func(measure_text);
          if (t % 5 == 0) text->set_flex_grow(1);
          text->set_margin(Edge::Bottom, 1);
          text->set_min_width(14);
          leaves.push_back(text);
        }
      }
    }
  }
  Node& root() { return *nodes.front(); }
};

void BM_FullLayout(benchmark::State& state) {
  long calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto tree = std::make_unique<Tree>();
    g_measure_calls = 0;
    state.ResumeTiming();
    tree->root().calculate_layout(1280, NAN);
    state.PauseTiming();
    calls += g_measure_calls;
    benchmark::DoNotOptimize(tree->root().layout().height);
    // Freed while the timer is paused; left to the end of the scope, the teardown would be timed.
    tree.reset();
    state.ResumeTiming();
  }
  // 1 root + 20 panels + 200 cards + 9,800 leaves; written by hand, so it must follow the loop
  // bounds in Tree.
  state.counters["nodes"] = 10021;
  state.counters["measure_calls"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FullLayout)->Unit(benchmark::kMillisecond);

void BM_DirtyLeafRelayout(benchmark::State& state) {
  Tree tree;
  tree.root().calculate_layout(1280, NAN);
  size_t next = 0;
  g_measure_calls = 0;
  for (auto _ : state) {
    tree.leaves[next]->mark_dirty();
    // 977 shares no factor with 9,800, so every leaf is dirtied once before one repeats, and
    // successive picks fall in different panels.
    next = (next + 977) % tree.leaves.size();
    tree.root().calculate_layout(1280, NAN);
    benchmark::DoNotOptimize(tree.root().layout().height);
  }
  state.counters["measure_calls"] =
      benchmark::Counter(static_cast<double>(g_measure_calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DirtyLeafRelayout)->Unit(benchmark::kMillisecond);

void BM_UnchangedRelayout(benchmark::State& state) {
  Tree tree;
  tree.root().calculate_layout(1280, NAN);
  g_measure_calls = 0;
  for (auto _ : state) {
    tree.root().calculate_layout(1280, NAN);
    benchmark::DoNotOptimize(tree.root().layout().height);
  }
  state.counters["measure_calls"] =
      benchmark::Counter(static_cast<double>(g_measure_calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UnchangedRelayout)->Unit(benchmark::kMillisecond);

// Every style copied again before the layout, as the UI does when anything
// in a document changed: values that come back the same cost a walk, no
// relayout.
void BM_ResyncedRelayout(benchmark::State& state) {
  Tree tree;
  tree.root().calculate_layout(1280, NAN);
  g_measure_calls = 0;
  for (auto _ : state) {
    for (Node* leaf : tree.leaves) {
      // Passing through NAN makes both calls real changes of value, yet the style ends where the
      // last layout saw it.
      leaf->set_min_width(NAN);
      leaf->set_min_width(14);
    }
    tree.root().calculate_layout(1280, NAN);
    benchmark::DoNotOptimize(tree.root().layout().height);
  }
  state.counters["measure_calls"] =
      benchmark::Counter(static_cast<double>(g_measure_calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ResyncedRelayout)->Unit(benchmark::kMillisecond);

void BM_ResizeRelayout(benchmark::State& state) {
  Tree tree;
  float width = 1280;
  for (auto _ : state) {
    // Ten cards need 1,190 px plus 54 px of gaps. At 1280 a panel has 1,264 px inside and holds
    // them in one row; at 1100 it has 1,084 px and must wrap, so each pass changes the row
    // structure.
    width = width == 1280 ? 1100 : 1280;
    tree.root().calculate_layout(width, NAN);
    benchmark::DoNotOptimize(tree.root().layout().height);
  }
}
BENCHMARK(BM_ResizeRelayout)->Unit(benchmark::kMillisecond);

}  // namespace
