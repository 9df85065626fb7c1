// Random trees, random edits: an incremental relayout gives the boxes a fresh
// tree gets, and nothing ever comes out non-finite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "ui/flex/node.h"

namespace {

using namespace game::flex;

struct Text {
  float glyphs;
};

Size measure_text(Node* n, float width, MeasureMode wm, float height, MeasureMode hm) {
  float glyphs = static_cast<Text*>(n->context())->glyphs;
  float k = glyphs;
  if (wm != MeasureMode::Undefined) k = std::max(1.0f, std::floor(width / 6));
  if (!(k >= 1)) k = 1;
  return {wm == MeasureMode::Exactly ? width : std::min(glyphs, k) * 6,
          hm == MeasureMode::Exactly ? height : std::ceil(glyphs / k) * 10};
}

float baseline_half(Node*, float, float height) { return height / 2; }

struct World {
  Config config;
  std::vector<std::unique_ptr<Node>> nodes;
  std::vector<std::unique_ptr<Text>> texts;
  std::vector<int> parent_of;
};

void set_length(std::mt19937& rng, Node& n, int which) {
  std::uniform_int_distribution<int> kind(0, 5);
  std::uniform_real_distribution<float> v(-10, 120);
  int k = kind(rng);
  float x = v(rng);
  auto pick = [&](auto pt, auto pc, auto au) {
    if (k <= 1) pt(x);
    else if (k == 2) pc(x);
    else if (k == 3) au();
    else if (k == 4) pt(NAN);
    else pt(INFINITY);
  };
  switch (which) {
    case 0: pick([&](float f) { n.set_width(f); }, [&](float f) { n.set_width_percent(f); }, [&] { n.set_width_auto(); }); break;
    case 1: pick([&](float f) { n.set_height(f); }, [&](float f) { n.set_height_percent(f); }, [&] { n.set_height_auto(); }); break;
    case 2: pick([&](float f) { n.set_flex_basis(f); }, [&](float f) { n.set_flex_basis_percent(f); }, [&] { n.set_flex_basis_auto(); }); break;
    case 3: pick([&](float f) { n.set_min_width(f); }, [&](float f) { n.set_min_width_percent(f); }, [&] { n.set_min_width(NAN); }); break;
    case 4: pick([&](float f) { n.set_max_height(f); }, [&](float f) { n.set_max_height_percent(f); }, [&] { n.set_max_height(NAN); }); break;
    default: break;
  }
}

// One random style change.
void edit(std::mt19937& rng, Node& n) {
  std::uniform_int_distribution<int> what(0, 19);
  std::uniform_int_distribution<int> edge(0, 3);
  std::uniform_real_distribution<float> v(-5, 30);
  switch (what(rng)) {
    case 0: case 1: case 2: case 3: case 4: set_length(rng, n, what(rng) % 5); break;
    case 5: n.set_flex_direction(static_cast<FlexDirection>(edge(rng))); break;
    case 6: n.set_justify_content(static_cast<Justify>(std::uniform_int_distribution<int>(0, 5)(rng))); break;
    case 7: n.set_align_items(static_cast<Align>(std::uniform_int_distribution<int>(0, 8)(rng))); break;
    case 8: n.set_align_self(static_cast<Align>(std::uniform_int_distribution<int>(0, 8)(rng))); break;
    case 9: n.set_align_content(static_cast<Align>(std::uniform_int_distribution<int>(0, 8)(rng))); break;
    case 10: n.set_flex_wrap(static_cast<Wrap>(std::uniform_int_distribution<int>(0, 2)(rng))); break;
    case 11: n.set_flex_grow(v(rng) / 10); break;
    case 12: n.set_flex_shrink(v(rng) / 10); break;
    case 13: n.set_margin(static_cast<Edge>(edge(rng)), v(rng)); break;
    case 14: n.set_margin_auto(static_cast<Edge>(edge(rng))); break;
    case 15: n.set_padding(static_cast<Edge>(edge(rng)), v(rng)); break;
    case 16: n.set_gap(static_cast<Gutter>(edge(rng) % 2), v(rng)); break;
    case 17: n.set_position_type(static_cast<PositionType>(std::uniform_int_distribution<int>(0, 2)(rng))); break;
    case 18: n.set_position(static_cast<Edge>(edge(rng)), v(rng) > 10 ? v(rng) : NAN); break;
    case 19: n.set_display(v(rng) > 25 ? Display::None : Display::Flex); break;
  }
  if (std::uniform_int_distribution<int>(0, 30)(rng) == 0) n.set_aspect_ratio(v(rng) / 10);
  if (std::uniform_int_distribution<int>(0, 30)(rng) == 0) n.set_overflow(Overflow::Scroll);
}

std::unique_ptr<World> random_world(std::mt19937& rng) {
  auto w = std::make_unique<World>();
  int count = std::uniform_int_distribution<int>(1, 30)(rng);
  for (int i = 0; i < count; ++i) {
    w->nodes.push_back(std::make_unique<Node>(w->config));
    w->parent_of.push_back(i == 0 ? -1 : std::uniform_int_distribution<int>(0, i - 1)(rng));
  }
  for (int i = 1; i < count; ++i) {
    Node& p = *w->nodes[static_cast<size_t>(w->parent_of[static_cast<size_t>(i)])];
    p.insert_child(w->nodes[static_cast<size_t>(i)].get(), p.child_count());
  }
  for (auto& n : w->nodes) {
    int edits = std::uniform_int_distribution<int>(0, 6)(rng);
    for (int e = 0; e < edits; ++e) edit(rng, *n);
    if (n->child_count() == 0 && std::uniform_int_distribution<int>(0, 1)(rng)) {
      w->texts.push_back(std::make_unique<Text>(Text{static_cast<float>(std::uniform_int_distribution<int>(0, 40)(rng))}));
      n->set_context(w->texts.back().get());
      n->set_measure_func(measure_text);
      if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) n->set_baseline_func(baseline_half);
    }
  }
  return w;
}

// Sets every field of `st` through the setters.
void apply_style(Node& d, const Style& st) {
    d.set_display(st.display);
    d.set_flex_direction(st.flex_direction);
    d.set_justify_content(st.justify_content);
    d.set_align_items(st.align_items);
    d.set_align_content(st.align_content);
    d.set_align_self(st.align_self);
    d.set_flex_wrap(st.flex_wrap);
    d.set_position_type(st.position_type);
    d.set_overflow(st.overflow);
    d.set_flex_grow(st.flex_grow);
    d.set_flex_shrink(st.flex_shrink);
    d.set_aspect_ratio(st.aspect_ratio);
    auto len = [](Value v, auto pt, auto pc, auto au) {
      if (v.unit == Unit::Point) pt(v.value);
      else if (v.unit == Unit::Percent) pc(v.value);
      else if (v.unit == Unit::Auto) au();
      else pt(NAN);
    };
    len(st.width, [&](float f) { d.set_width(f); }, [&](float f) { d.set_width_percent(f); }, [&] { d.set_width_auto(); });
    len(st.height, [&](float f) { d.set_height(f); }, [&](float f) { d.set_height_percent(f); }, [&] { d.set_height_auto(); });
    len(st.flex_basis, [&](float f) { d.set_flex_basis(f); }, [&](float f) { d.set_flex_basis_percent(f); }, [&] { d.set_flex_basis_auto(); });
    len(st.min_width, [&](float f) { d.set_min_width(f); }, [&](float f) { d.set_min_width_percent(f); }, [] {});
    len(st.max_height, [&](float f) { d.set_max_height(f); }, [&](float f) { d.set_max_height_percent(f); }, [] {});
    len(st.min_height, [&](float f) { d.set_min_height(f); }, [&](float f) { d.set_min_height_percent(f); }, [] {});
    len(st.max_width, [&](float f) { d.set_max_width(f); }, [&](float f) { d.set_max_width_percent(f); }, [] {});
    for (int e = 0; e < 4; ++e) {
      Edge edge = static_cast<Edge>(e);
      len(st.margin[e], [&](float f) { d.set_margin(edge, f); }, [&](float f) { d.set_margin_percent(edge, f); },
          [&] { d.set_margin_auto(edge); });
      len(st.padding[e], [&](float f) { d.set_padding(edge, f); }, [&](float f) { d.set_padding_percent(edge, f); }, [] {});
      len(st.position[e], [&](float f) { d.set_position(edge, f); }, [&](float f) { d.set_position_percent(edge, f); }, [] {});
      d.set_border(edge, st.border[e]);
    }
    for (int g = 0; g < 2; ++g) {
      Gutter gutter = static_cast<Gutter>(g);
      len(st.gap[g], [&](float f) { d.set_gap(gutter, f); }, [&](float f) { d.set_gap_percent(gutter, f); }, [] {});
    }
}

// The same tree, styles and callbacks, never laid out.
std::unique_ptr<World> copy_of(const World& src) {
  auto w = std::make_unique<World>();
  for (size_t i = 0; i < src.nodes.size(); ++i) {
    w->nodes.push_back(std::make_unique<Node>(w->config));
    w->parent_of.push_back(src.parent_of[i]);
  }
  for (size_t i = 0; i < src.nodes.size(); ++i) {
    const Node& s = *src.nodes[i];
    Node& d = *w->nodes[i];
    for (size_t c = 0; c < s.child_count(); ++c) {
      for (size_t j = 0; j < src.nodes.size(); ++j)
        if (src.nodes[j].get() == s.child(c)) d.insert_child(w->nodes[j].get(), d.child_count());
    }
    apply_style(d, s.style());
    if (s.has_measure_func()) {
      d.set_context(s.context());
      d.set_measure_func(s.measure_func());
    }
    if (s.has_baseline_func()) d.set_baseline_func(baseline_half);
  }
  return w;
}

void expect_same_boxes(const World& a, const World& b, int round) {
  for (size_t i = 0; i < a.nodes.size(); ++i) {
    const Layout& x = a.nodes[i]->layout();
    const Layout& y = b.nodes[i]->layout();
    ASSERT_TRUE(std::isfinite(x.left) && std::isfinite(x.top) && std::isfinite(x.width) && std::isfinite(x.height))
        << "round " << round << " node " << i;
    EXPECT_NEAR(x.left, y.left, 0.01) << "round " << round << " node " << i;
    EXPECT_NEAR(x.top, y.top, 0.01) << "round " << round << " node " << i;
    EXPECT_NEAR(x.width, y.width, 0.01) << "round " << round << " node " << i;
    EXPECT_NEAR(x.height, y.height, 0.01) << "round " << round << " node " << i;
  }
}

// TAVRIC_FLEX_SEED and TAVRIC_FLEX_ROUNDS override the seed and the round
// count, for longer searches by hand.
unsigned long env_or(const char* name, unsigned long fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  unsigned long r = std::strtoul(v, &end, 10);
  return end && *end == 0 ? r : fallback;
}

TEST(FlexRelayout, IncrementalMatchesFresh) {
  std::mt19937 rng(static_cast<std::mt19937::result_type>(env_or("TAVRIC_FLEX_SEED", 1234)));
  const int rounds = static_cast<int>(env_or("TAVRIC_FLEX_ROUNDS", 2000));
  const float sizes[][2] = {{300, NAN}, {200, 150}, {NAN, NAN}, {500, 40}};
  for (int round = 0; round < rounds; ++round) {
    auto world = random_world(rng);
    const float* first = sizes[round % 4];
    world->nodes[0]->calculate_layout(first[0], first[1]);
    // A few edits (or none, or a dirtied leaf), then an incremental relayout.
    int edits = std::uniform_int_distribution<int>(0, 3)(rng);
    for (int e = 0; e < edits; ++e) {
      size_t which = std::uniform_int_distribution<size_t>(0, world->nodes.size() - 1)(rng);
      edit(rng, *world->nodes[which]);
    }
    // Edits put back before the layout: the node is dirty but unchanged.
    for (int e = std::uniform_int_distribution<int>(0, 2)(rng); e > 0; --e) {
      Node& n = *world->nodes[std::uniform_int_distribution<size_t>(0, world->nodes.size() - 1)(rng)];
      Style saved = n.style();
      edit(rng, n);
      edit(rng, n);
      apply_style(n, saved);
    }
    for (auto& n : world->nodes) {
      if (!n->has_measure_func() || std::uniform_int_distribution<int>(0, 4)(rng) != 0) continue;
      static_cast<Text*>(n->context())->glyphs += 7;
      n->mark_dirty();
    }
    const float* second = sizes[(round / 4 + round) % 4];
    world->nodes[0]->calculate_layout(second[0], second[1]);
    auto fresh = copy_of(*world);
    fresh->nodes[0]->calculate_layout(second[0], second[1]);
    expect_same_boxes(*world, *fresh, round);
    if (HasFailure()) break;
  }
}

// The shrunk case of a random failure: a text leaf whose minimum width is
// wider than its column lets the row it moves into measure it at most the
// column's width (two lines), then at its minimum width (one line). The
// first answer, raised to the minimum, must not stand for the second.
TEST(FlexRelayout, LeafRaisedToMinimumIsMeasuredAgainAtThatWidth) {
  World w;
  for (int i = 0; i < 4; ++i) {
    w.nodes.push_back(std::make_unique<Node>(w.config));
    w.parent_of.push_back(i - 1);
    if (i > 0) w.nodes[static_cast<size_t>(i - 1)]->insert_child(w.nodes.back().get(), 0);
  }
  w.nodes[0]->set_width(45);
  Node& leaf = *w.nodes[3];
  w.texts.push_back(std::make_unique<Text>(Text{10}));  // 60 wide on one line
  leaf.set_context(w.texts.back().get());
  leaf.set_measure_func(measure_text);
  leaf.set_min_width(120);
  w.nodes[0]->calculate_layout(NAN, NAN);
  EXPECT_FLOAT_EQ(leaf.layout().width, 120);
  EXPECT_FLOAT_EQ(leaf.layout().height, 10);

  for (FlexDirection d : {FlexDirection::Row, FlexDirection::RowReverse}) {
    w.nodes[2]->set_flex_direction(d);
    w.nodes[0]->calculate_layout(300, NAN);
    auto fresh = copy_of(w);
    fresh->nodes[0]->calculate_layout(300, NAN);
    expect_same_boxes(w, *fresh, static_cast<int>(d));
    EXPECT_FLOAT_EQ(leaf.layout().width, 120);
    EXPECT_FLOAT_EQ(leaf.layout().height, 10);
    EXPECT_FLOAT_EQ(fresh->nodes[3]->layout().height, 10);
    EXPECT_FLOAT_EQ(w.nodes[0]->layout().height, 10);
  }
}

}  // namespace


namespace {

// The test measure ignores a height that is not exact, so promising it
// changes how often leaves are measured and never a box: random trees laid
// out at a run of sizes come out bit for bit the same with and without.
TEST(FlexRelayout, HeightFreeMeasuresGiveTheSameBoxes) {
  std::mt19937 rng(static_cast<std::mt19937::result_type>(env_or("TAVRIC_FLEX_SEED", 1234)));
  const int rounds = static_cast<int>(env_or("TAVRIC_FLEX_ROUNDS", 2000));
  const float sizes[][2] = {{300, NAN}, {200, 150}, {NAN, NAN}, {500, 40}, {300, NAN}};
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    auto plain = random_world(rng);
    auto promised = copy_of(*plain);
    for (auto& n : promised->nodes)
      if (n->has_measure_func()) n->set_measure_func(n->measure_func(), true);
    for (const auto& size : sizes) {
      plain->nodes[0]->calculate_layout(size[0], size[1]);
      promised->nodes[0]->calculate_layout(size[0], size[1]);
      for (size_t i = 0; i < plain->nodes.size(); ++i) {
        const Layout& a = plain->nodes[i]->layout();
        const Layout& b = promised->nodes[i]->layout();
        ASSERT_TRUE(a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height)
            << "round " << round << " node " << i;
      }
    }
  }
}

}  // namespace


namespace {

// Random trees (percentages, aspect ratios, wrapping both ways, baselines,
// auto margins, absolute children, minimum and maximum sizes) laid out at a
// run of sizes and after a few edits: every float of every box, bit for bit,
// folded into one hash per group of rounds. The hashes are the engine's
// results as they stand; any change to a box, however small, shows here.
uint64_t fold(uint64_t h, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  for (int i = 0; i < 4; ++i) {
    h ^= (bits >> (8 * i)) & 0xffu;
    h *= 1099511628211ull;
  }
  return h;
}

uint64_t fold_boxes(uint64_t h, const World& w) {
  for (const auto& n : w.nodes) {
    const Layout& l = n->layout();
    for (float f : {l.left, l.top, l.width, l.height}) h = fold(h, f);
    for (int e = 0; e < 4; ++e) {
      h = fold(h, l.margin[e]);
      h = fold(h, l.border[e]);
      h = fold(h, l.padding[e]);
    }
  }
  return h;
}

TEST(FlexRelayout, RandomTreesKeepTheirExactBoxes) {
  const uint64_t expected[] = {0x5fec427c23b832dfull, 0xe721724877e78885ull, 0x7beaebe67dc76c37ull,
                               0x61f7cc7d65b5a043ull, 0x2acc4ec8199cb0afull, 0xc90cc72d8efc07f6ull,
                               0xbf4b657dac8771f5ull, 0x3b1f8e09b05d4f17ull};
  constexpr int kRoundsPerGroup = 250;
  std::mt19937 rng(4321);
  const float sizes[][2] = {{300, NAN}, {200, 150}, {NAN, NAN}, {500, 40}, {120, 300}};
  for (int group = 0; group < 8; ++group) {
    uint64_t h = 14695981039346656037ull;
    for (int round = 0; round < kRoundsPerGroup; ++round) {
      auto world = random_world(rng);
      for (const auto& size : sizes) {
        world->nodes[0]->calculate_layout(size[0], size[1]);
        h = fold_boxes(h, *world);
      }
      for (int e = std::uniform_int_distribution<int>(1, 3)(rng); e > 0; --e)
        edit(rng, *world->nodes[std::uniform_int_distribution<size_t>(0, world->nodes.size() - 1)(rng)]);
      world->nodes[0]->calculate_layout(250, NAN);
      h = fold_boxes(h, *world);
    }
    EXPECT_EQ(h, expected[group]) << "rounds " << group * kRoundsPerGroup << " to "
                                  << (group + 1) * kRoundsPerGroup - 1 << ": 0x" << std::hex << h;
  }
}

}  // namespace


namespace {

// A minimum or maximum set after a layout mends the node's remembered box
// in place: the boxes are bit for bit those of a fresh copy of the tree.
TEST(FlexRelayout, NewLimitsAfterALayoutGiveTheFreshBoxes) {
  std::mt19937 rng(99);
  using Setter = void (Node::*)(float);
  const Setter setters[] = {&Node::set_min_width, &Node::set_min_height, &Node::set_max_width,
                            &Node::set_max_height, &Node::set_min_width_percent, &Node::set_max_height_percent};
  for (int round = 0; round < 400 && !HasFailure(); ++round) {
    auto world = random_world(rng);
    world->nodes[0]->calculate_layout(300, NAN);
    for (int e = std::uniform_int_distribution<int>(1, 4)(rng); e > 0; --e) {
      Node& n = *world->nodes[std::uniform_int_distribution<size_t>(0, world->nodes.size() - 1)(rng)];
      const Setter set = setters[std::uniform_int_distribution<int>(0, 5)(rng)];
      const int pick = std::uniform_int_distribution<int>(0, 3)(rng);
      (n.*set)(pick == 0 ? NAN : std::uniform_real_distribution<float>(-10, 200)(rng));
    }
    world->nodes[0]->calculate_layout(300, NAN);
    auto fresh = copy_of(*world);
    fresh->nodes[0]->calculate_layout(300, NAN);
    for (size_t i = 0; i < world->nodes.size(); ++i) {
      const Layout& a = world->nodes[i]->layout();
      const Layout& b = fresh->nodes[i]->layout();
      ASSERT_TRUE(a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height)
          << "round " << round << " node " << i;
    }
  }
}

}  // namespace

namespace {

// Positions and sizes only, folded as `fold_boxes` folds them.
uint64_t fold_positions(uint64_t h, const World& w) {
  for (const auto& n : w.nodes) {
    const Layout& l = n->layout();
    for (float f : {l.left, l.top, l.width, l.height}) h = fold(h, f);
  }
  return h;
}

// Every box of a few thousand random trees (percentages, aspect ratios,
// wrapping, baselines, minimums and maximums, absolute children), laid out at
// a run of sizes with plain and height-free measures, folded into one number:
// a change to when the engine reuses an answer must leave it as it is.
TEST(FlexRelayout, RandomTreesWithMinimumHeightsKeepTheirExactBoxes) {
  const float sizes[][2] = {{300, NAN}, {200, 150}, {NAN, NAN}, {500, 40}, {300, NAN}, {120, NAN}};
  uint64_t h = 14695981039346656037ull;
  for (unsigned seed : {1u, 77u}) {
    std::mt19937 rng(seed);
    for (int round = 0; round < 1500; ++round) {
      auto plain = random_world(rng);
      // Minimum heights too (the document's second calculation sets them on
      // every node), which the random styles leave out.
      for (auto& n : plain->nodes) {
        const int k = std::uniform_int_distribution<int>(0, 5)(rng);
        const float v = std::uniform_real_distribution<float>(0, 60)(rng);
        if (k == 0) n->set_min_height(v);
        else if (k == 1) n->set_min_height_percent(v);
      }
      auto promised = copy_of(*plain);
      for (size_t i = 0; i < plain->nodes.size(); ++i) {
        promised->nodes[i]->set_min_height(NAN);
        const Value v = plain->nodes[i]->min_height();
        if (v.unit == Unit::Point) promised->nodes[i]->set_min_height(v.value);
        else if (v.unit == Unit::Percent) promised->nodes[i]->set_min_height_percent(v.value);
        if (plain->nodes[i]->has_measure_func())
          promised->nodes[i]->set_measure_func(plain->nodes[i]->measure_func(), true);
      }
      for (const auto& size : sizes) {
        plain->nodes[0]->calculate_layout(size[0], size[1]);
        promised->nodes[0]->calculate_layout(size[0], size[1]);
        h = fold_positions(fold_positions(h, *plain), *promised);
      }
    }
  }
  EXPECT_EQ(h, 13587893713355704129ull);
}

}  // namespace
