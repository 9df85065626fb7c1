// 10,000 drawables with visibility ranges in 1,000 HLOD groups: each group
// is a proxy (begin 60 m, fading its details over a 5 m margin) and a group
// node naming it, holding nine details with an end of 120 m. The groups
// stand on a 32 x 32 grid 20 m apart, and the camera circles the middle, so
// every frame holds proxies, details, margins and far culls. Each iteration
// is one frame of update_visibility_ranges over the 10,000 nodes, timed
// beside the floor of that work: a loop that only reads each drawable's
// global position. "vs_floor" is the update's time over the loop's (the
// target is at most 4).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "scene/nodes3d/geometry_instance_3d.h"
#include "scene/nodes3d/node3d.h"
#include "scene/scene_tree.h"

namespace {

using game::Node3D;

// A drawable whose world box is a 2 m local box moved by its transform, as
// a mesh's is.
class Drawable : public Node3D, public game::GeometryInstance3D {
 public:
  using Node3D::Node3D;
  const GeometryInstance3D* as_geometry_instance() const override { return this; }
  GeometryInstance3D* as_geometry_instance() override { return this; }
  bool get_world_aabb(const game::WorldAabbContext*, game::AABB& out) override {
    out = game::AABB{{-1, -1, -1}, {2, 2, 2}}.transformed(get_global_transform());
    return true;
  }
};

struct Field {
  game::SceneTree tree;
  std::vector<Node3D*> nodes;
};

std::unique_ptr<Field> build_field() {
  auto f = std::make_unique<Field>();
  for (int g = 0; g < 1000; ++g) {
    const double x = (g % 32 - 16) * 20.0, z = (g / 32 - 16) * 20.0;
    const std::string id = std::to_string(g);
    auto proxy = std::make_unique<Drawable>("P" + id);
    proxy->set_position({x, 0, z});
    proxy->visibility_range_begin = 60.0f;
    proxy->visibility_range_begin_margin = 5.0f;
    proxy->visibility_range_fade_mode = 2;
    f->nodes.push_back(static_cast<Node3D*>(f->tree.root()->add_child(std::move(proxy))));
    auto group = std::make_unique<Node3D>("G" + id);
    group->set_position({x, 0, z});
    group->set_visibility_parent_path("../P" + id);
    game::Node* holder = f->tree.root()->add_child(std::move(group));
    for (int d = 0; d < 9; ++d) {
      auto detail = std::make_unique<Drawable>("D" + std::to_string(d));
      detail->set_position({(d % 3 - 1) * 4.0, 0, (d / 3 - 1) * 4.0});
      detail->visibility_range_end = 120.0f;
      f->nodes.push_back(static_cast<Node3D*>(holder->add_child(std::move(detail))));
    }
  }
  return f;
}

void BM_VisibilityRangesVsPositions(benchmark::State& state) {
  std::unique_ptr<Field> f = build_field();
  std::vector<uint8_t> flags;
  double update_s = 0.0, floor_s = 0.0, sink = 0.0;
  uint64_t frame = 0, culled = 0;
  for (auto _ : state) {
    const double a = 0.01 * static_cast<double>(frame++);
    const game::Vec3d camera{std::cos(a) * 100.0, 2.0, std::sin(a) * 100.0};
    const auto t0 = std::chrono::steady_clock::now();
    game::update_visibility_ranges(f->nodes, camera, flags);
    const auto t1 = std::chrono::steady_clock::now();
    for (Node3D* n : f->nodes) sink += n->get_global_transform().origin.x;
    const auto t2 = std::chrono::steady_clock::now();
    update_s += std::chrono::duration<double>(t1 - t0).count();
    floor_s += std::chrono::duration<double>(t2 - t1).count();
    for (uint8_t c : flags) culled += c;
    benchmark::DoNotOptimize(sink);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["update_us"] = update_s / n * 1e6;
  state.counters["floor_us"] = floor_s / n * 1e6;
  state.counters["vs_floor"] = floor_s > 0.0 ? update_s / floor_s : 0.0;
  state.counters["culled_per_frame"] = static_cast<double>(culled) / n;
}
BENCHMARK(BM_VisibilityRangesVsPositions)->Unit(benchmark::kMicrosecond);

}  // namespace
