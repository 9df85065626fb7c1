// CPU cost of one frame of a large 2D tree: SceneTree::update and the render
// dispatch measured apart, against a renderer that only counts draws.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "scene/nodes2d/node2d.h"
#include "scene/scene_tree.h"
#include "testkit/recording_renderer.h"

namespace {

using namespace game;

// Counts draws instead of recording them, so the renderer costs nothing.
class CountingRenderer : public testkit::RecordingRenderer {
 public:
  uint64_t draws = 0;
  void draw_quad(const Transform2D&, const Rect2&, const Color&, const Material*) override { ++draws; }
  void begin_frame(const CameraFunction&) override { frame_active_ = true; }
  void end_frame() override { frame_active_ = false; }
  void select_canvas_layer(int) override {}
};

// A moving 2D node that draws one quad, as a sprite does.
class Mover : public Node2D {
 public:
  explicit Mover(float phase) : Node2D("m"), phase_(phase) {}
  void process(float dt) override {
    phase_ += dt;
    set_position({100.0f + 50.0f * std::cos(phase_), 100.0f + 50.0f * std::sin(phase_)});
  }
  void draw_2d(Renderer& r) override {
    r.draw_quad(get_global_transform(), {-8.0f, -8.0f, 16.0f, 16.0f}, Color{1, 1, 1, 1}, nullptr);
  }

 private:
  float phase_;
};

// 100 groups of N/100 movers, so transforms chain one level deep.
std::unique_ptr<SceneTree> make_tree(int64_t count) {
  auto tree = std::make_unique<SceneTree>();
  const int64_t groups = 100;
  for (int64_t g = 0; g < groups; ++g) {
    Node* group = tree->root()->add_child(std::make_unique<Node2D>("g"));
    for (int64_t i = 0; i < count / groups; ++i) group->add_child(std::make_unique<Mover>(static_cast<float>(i)));
  }
  return tree;
}

void BM_SceneTreeUpdate(benchmark::State& state) {
  auto tree = make_tree(state.range(0));
  for (auto _ : state) tree->update(1.0f / 60.0f);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SceneTreeUpdate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SceneTreeRenderDispatch(benchmark::State& state) {
  auto tree = make_tree(state.range(0));
  CountingRenderer renderer;
  tree->update(1.0f / 60.0f);
  for (auto _ : state) {
    // Keep the transforms dirty as a moving scene has them.
    state.PauseTiming();
    tree->update(1.0f / 60.0f);
    state.ResumeTiming();
    tree->render(renderer);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["draws_per_frame"] =
      benchmark::Counter(static_cast<double>(renderer.draws) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SceneTreeRenderDispatch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
