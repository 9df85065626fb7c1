// The per-frame UI tick at HUD scale: 1,000 nodes, each running one
// infinite animation of opacity and a two-operation transform (composed into
// a matrix every frame), with 100 transitions waiting beside them.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "scene/scene_tree.h"
#include "ui/css/cascade/css_stylesheet.h"
#include "ui/animation/ui_animation.h"
#include "ui/style/ui_cascade.h"
#include "ui/ui_node.h"
#include "ui/animation/ui_transition.h"

namespace {

using namespace game;

// Times one 60 Hz UI tick over a scene whose sheet animates every div under the body. The
// constructor cascades the sheet while the root is still detached, then hands the root to the
// tree, primes it and starts the transitions. Each tick primes again, then runs transition events
// before animation events, all against state looked up from the same tree.
constexpr int kNodes = 1000;

struct Scene {
  SceneTree tree;
  UIRoot* root = nullptr;

  Scene() {
    auto r = std::make_unique<UIRoot>();
    r->attributes["__tag"] = "body";
    r->stylesheets.push_back(parse_stylesheet(
        "@keyframes throb { from { opacity: 0.2; transform: scale(1) rotate(0deg) } "
        "50% { opacity: 1; transform: scale(1.5) rotate(45deg) } "
        "to { opacity: 0.2; transform: scale(1) rotate(90deg) } }\n"
        ".t { animation: throb 1.7s ease-in-out infinite alternate }",
        "ui/bench.css"));
    for (int i = 0; i < kNodes; ++i) {
      auto n = std::make_unique<UINode>();
      n->attributes["__tag"] = "div";
      n->classes.push_back("t");
      r->add_child(std::move(n));
    }
    apply_stylesheet_to_node(r->sheet_list(), &r->theme, *r, r->media_context);
    // Ownership moves into the tree here, so root is a non-owning pointer that stays valid while
    // the tree keeps the node.
    root = static_cast<UIRoot*>(tree.root()->add_child(std::move(r)));
    prime_ui_roots(tree);
    for (int i = 0; i < 100; ++i)
      start_ui_transition(ui_transition_states(tree), root->child(static_cast<size_t>(i))->node_id(), 1, 1e9f, 1);
  }

  void tick(float dt) {
    prime_ui_roots(tree);
    fire_transition_events(ui_transition_states(tree), tree, dt);
    fire_animation_events(ui_animation_states(tree), tree, dt);
  }
};

void BM_UiTick1000Animations(benchmark::State& state) {
  Scene scene;
  // One state per node proves the sheet parsed and matched; with fewer, the loop would time a
  // partly idle tick.
  if (ui_animation_states(scene.tree).states().size() != static_cast<size_t>(kNodes)) {
    state.SkipWithError("the animations did not start");
    return;
  }
  for (auto _ : state) {
    scene.tick(1.0f / 60.0f);
    benchmark::DoNotOptimize(scene.root->child(0));
  }
  // An item is one node in one tick, so the reported rate is animated nodes per second.
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_UiTick1000Animations)->Unit(benchmark::kMicrosecond);

}  // namespace
