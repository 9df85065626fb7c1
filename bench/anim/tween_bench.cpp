// CPU cost of the tween manager's frame: many Node2D position tweens in one
// step, and many shakes through the render-time apply and restore.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "anim/tree_tweens.h"
#include "anim/tween_manager.h"
#include "anim/tween_registry.h"
#include "scene/nodes2d/node2d.h"
#include "scene/scene_tree.h"

namespace {

using namespace game;

// Builds a scene tree with a tween manager attached and a flat row of Node2D children, then gives
// each node one position tween. A benchmark constructs it with a count, calls start_all once and
// then steps the manager in its timed loop. The first step happens inside start_all, so its
// one-off work stays out of the measurement. The node pointers are borrowed: the tree owns the
// nodes.
struct Scene {
  std::unique_ptr<SceneTree> tree = std::make_unique<SceneTree>();
  // Bound to the manager of *tree, so it must stay declared after tree, because members are
  // initialised in declaration order.
  TweenManager& tweens = attach_tween_manager(*tree);
  std::vector<Node2D*> nodes;

  explicit Scene(int count) {
    for (int i = 0; i < count; ++i) {
      nodes.push_back(static_cast<Node2D*>(tree->root()->add_child(std::make_unique<Node2D>("n"))));
    }
  }
  void start_all(TweenKind kind) {
    TweenPropertyInfo info;
    // Looked up once: the id, conflict group and value kind are the same for each node's request.
    lookup_tween_property(TweenTargetType::Node2D, "position", info);
    for (Node2D* n : nodes) {
      TweenRequest r;
      r.target_node_id = n->node_id();
      r.target_type = TweenTargetType::Node2D;
      r.property_id = info.property_id;
      r.conflict_group = info.conflict_group;
      r.value_kind = info.value_kind;
      r.to = TweenValue::vec2(100.0f, 50.0f);
      // At 1/60 s a step this is about 60 million steps.
      r.duration = 1e6f;  // never finishes while measured
      r.ease = 3;
      r.tween_kind = kind;
      tweens.start(r);
    }
    tweens.step(1e-3f, 1e-3f);  // the first step resolves overwriting once
  }
};

void BM_StepPositionTweens(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  scene.start_all(TweenKind::Tween);
  for (auto _ : state) scene.tweens.step(1.0f / 60.0f, 1.0f / 60.0f);
  // One item is one tween stepped once, so the reported rate is tweens per second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StepPositionTweens)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ShakesThroughApplyAndRestore(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  scene.start_all(TweenKind::Shake);
  for (auto _ : state) {
    scene.tweens.step(1.0f / 60.0f, 1.0f / 60.0f);
    scene.tweens.apply_for_render();
    scene.tweens.restore_after_render();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ShakesThroughApplyAndRestore)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
