// One 60 Hz frame of 100 navigation agents: each body asks its agent for the
// next path position and walks toward it at 4 m/s; every agent gets a new
// target once a second, one 60th of them per frame, so re-planning runs every
// frame (or, with argument 1, all at once on one frame in 60). Counters: the
// mean and the worst frame's share of a 60 Hz frame, in percent.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <vector>

#include "scene/scene_tree.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/navigation/navigation_agent_3d.h"
#include "scene3d/navigation/navigation_region_3d.h"
#include "scene3d/meshes/primitive_mesh_3d.h"

namespace {

using game::Vec3d;

constexpr int kAgents = 100;
constexpr int kFramesPerSecond = 60;
constexpr double kFrame = 1.0 / kFramesPerSecond;
constexpr double kSpeed = 4.0;

void add_box(game::Node& parent, const Vec3d& at, const Vec3d& size) {
  auto mesh = std::make_unique<game::MeshInstance3D>("Box");
  game::PrimitiveSpec3D box;
  box.kind = static_cast<uint8_t>(game::PrimitiveKind3D::Box);
  box.box_size[0] = size.x;
  box.box_size[1] = size.y;
  box.box_size[2] = size.z;
  mesh->set_primitive(box);
  mesh->set_position(at);
  parent.add_child(std::move(mesh));
}

struct Level {
  game::SceneTree tree;
  std::vector<game::Node3D*> bodies;
  std::vector<game::NavigationAgent3D*> agents;
  uint32_t seed = 12345;
  int frame = 0;
  int64_t replans = 0;
  bool staggered = true;

  Level() {
    auto* region =
        static_cast<game::NavigationRegion3D*>(tree.root()->add_child(std::make_unique<game::NavigationRegion3D>("Nav")));
    add_box(*region, {0, 0, 0}, {60, 0.2, 60});
    for (int i = 0; i < 36; ++i) add_box(*region, {-25.0 + 10.0 * (i % 6), 1.1, -25.0 + 10.0 * (i / 6)}, {3, 2, 3});
    region->settings.cell_size = 0.3f;
    if (!region->bake_navigation_mesh().ok) std::abort();
    for (int i = 0; i < kAgents; ++i) {
      auto body = std::make_unique<game::Node3D>("Body");
      body->set_position(random_point());
      auto* b = static_cast<game::Node3D*>(tree.root()->add_child(std::move(body)));
      auto* a = static_cast<game::NavigationAgent3D*>(b->add_child(std::make_unique<game::NavigationAgent3D>("Agent")));
      a->set_target_position(random_point());
      bodies.push_back(b);
      agents.push_back(a);
    }
  }

  Vec3d random_point() {
    auto next = [this] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<double>(seed >> 8) / 16777216.0;
    };
    // Between the crates' rows, so most targets are on the floor.
    return {-28.0 + 56.0 * next(), 0.1, -28.0 + 56.0 * next()};
  }

  void step() {
    for (int i = 0; i < kAgents; ++i) {
      if ((frame + (staggered ? i : 0)) % kFramesPerSecond == 0) agents[i]->set_target_position(random_point());
      const Vec3d next = agents[i]->get_next_path_position();
      for (const game::NavigationAgentEvent& e : agents[i]->take_events()) {
        replans += e.kind == game::NavigationAgentEvent::kPathChanged;
      }
      const Vec3d at = bodies[i]->get_position();
      Vec3d to = next - at;
      to.y = 0;
      const double len = to.length();
      if (len > 1e-6) bodies[i]->set_position(at + to * (std::min(len, kSpeed * kFrame) / len));
    }
    ++frame;
  }
};

void BM_NavigationAgentsFrame(benchmark::State& state) {
  Level level;
  level.staggered = state.range(0) == 0;
  for (int i = 0; i < kFramesPerSecond; ++i) level.step();  // every agent has planned once
  level.replans = 0;
  double seconds = 0.0;
  double worst = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    level.step();
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    seconds += t;
    worst = std::max(worst, t);
  }
  const double per_frame = seconds / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.counters["frame_pct_60hz"] = per_frame / kFrame * 100.0;
  state.counters["worst_frame_pct"] = worst / kFrame * 100.0;
  state.counters["plans_per_frame"] =
      static_cast<double>(level.replans) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
// 0: one agent in 60 picks a new target each frame; 1: all of them on the same frame.
BENCHMARK(BM_NavigationAgentsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
