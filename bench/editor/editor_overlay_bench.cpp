// The editor overlay's CPU cost on a scene of 1,000 3D nodes: the same 3D
// frame gathered with and without the overlay, through a renderer that only
// counts what it is given. The difference is the overlay's share of a 60 Hz
// frame (16.7 ms); the load average is reported beside it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "editor/editor_session.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/nodes3d/node3d.h"
#include "scene/scene_tree.h"
#include "testkit/recording_renderer.h"

namespace {

using game::Vec3d;

class CountingRenderer : public testkit::RecordingRenderer {
 public:
  void draw_lines_3d(const game::Vec3d*, int count, const game::Color&, int) override { segments += count; }
  int64_t segments = 0;
};

class Crate : public game::Node3D {
 public:
  using Node3D::Node3D;
  bool get_world_aabb(const game::WorldAabbContext*, game::AABB& out) override {
    out.position = get_global_transform().origin - Vec3d{0.5, 0.5, 0.5};
    out.size = {1, 1, 1};
    return true;
  }
};

// 1,000 nodes: 40 groups of 22 crates and two cameras each, the
// crates in a grid around the origin; the selection is one group.
struct Scene {
  game::SceneTree tree;
  game::EditorSession session;
  CountingRenderer renderer;
  explicit Scene(bool overlay) {
    for (int g = 0; g < 40; ++g) {
      auto* group = static_cast<game::Node3D*>(
          tree.root()->add_child(std::make_unique<game::Node3D>("group" + std::to_string(g))));
      group->set_position({(g % 8) * 6.0 - 24.0, 0.0, (g / 8) * 6.0 - 15.0});
      for (int i = 0; i < 22; ++i) {
        auto* c = static_cast<game::Node3D*>(group->add_child(std::make_unique<Crate>("crate" + std::to_string(i))));
        c->set_position({(i % 5) * 1.1, 0.5, (i / 5) * 1.1});
      }
      group->add_child(std::make_unique<game::Camera3D>("cam"));
      group->add_child(std::make_unique<game::Camera3D>("cam2"));
    }
    session.viewport_width = 1280.0f;
    session.viewport_height = 720.0f;
    session.distance = 30.0f;
    session.selection_path = "/group3";
    renderer.logical = {1280.0f, 720.0f};
    if (overlay) tree.set_editor_view(&session);
  }
  void frame() {
    if (tree.editor_view() != nullptr) {
      session.draw_overlay(renderer, tree, session.camera_view(1280.0f / 720.0f));
    }
  }
};

void report_load(benchmark::State& state) {
  double load[1] = {0.0};
  if (getloadavg(load, 1) == 1) state.counters["load_avg"] = load[0];
}

// The whole 3D frame of the tree (the nodes' submissions) with the overlay.
void BM_EditorFrameWithOverlay(benchmark::State& state) {
  Scene scene(true);
  for (auto _ : state) {
    scene.tree.render(scene.renderer);
    benchmark::DoNotOptimize(scene.renderer.segments);
  }
  state.counters["segments_per_frame"] =
      benchmark::Counter(static_cast<double>(scene.renderer.segments), benchmark::Counter::kAvgIterations);
  report_load(state);
}

void BM_EditorFrameWithoutOverlay(benchmark::State& state) {
  Scene scene(false);
  game::Camera3D* camera = static_cast<game::Camera3D*>(scene.tree.root()->get_node("group0/cam"));
  camera->make_current();
  for (auto _ : state) {
    scene.tree.render(scene.renderer);
    benchmark::DoNotOptimize(scene.renderer.segments);
  }
  report_load(state);
}

// The overlay alone: building and submitting its lines.
void BM_EditorOverlayOnly(benchmark::State& state) {
  Scene scene(true);
  for (auto _ : state) {
    scene.frame();
    benchmark::DoNotOptimize(scene.renderer.segments);
  }
  state.counters["share_of_60hz_frame_pct"] =
      benchmark::Counter(0.0166667 / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  report_load(state);
}

BENCHMARK(BM_EditorFrameWithoutOverlay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorFrameWithOverlay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorOverlayOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
