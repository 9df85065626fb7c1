// 20 Trail3D nodes on swords that turn a fixed angle every tick (the
// argument, in degrees: 15 is a half turn in 0.2 s, a fast slash; 72 a fifth
// of a turn per tick, where every segment takes the full 16 pieces;
// lifetime 0.4 s at 60 ticks), and
// the 3D particle batch pushing one emitter of 4,000 quads. Each iteration
// runs one trail tick, builds all 20 ribbons (the time the batch adds up as
// the "trail3d" build_ms of a frame) and pushes the 4,000 quads; counters:
// milliseconds of each per frame, their ratio (target <= 1.0), the quads
// built, and the machine's load average.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "assets/texture.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/particles/particle_batch_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/boards/trail_3d.h"

namespace {

using namespace game;
using Clock = std::chrono::steady_clock;

constexpr int kTrails = 20;
constexpr int kParticleQuads = 4000;

double load_average() {
  double load = 0.0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0.0;
    std::fclose(f);
  }
  return load;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

FrameEnvironment3D camera_frame() {
  const RenderView3D view(Transform3D{Basis{}, Vec3d{0, 0, 10}}, Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false,
                          0.05f, 100.0f);
  EnvironmentSettings env;
  FrameLightSet3D lights;
  std::vector<LightRecord3D> positional;
  build_frame_lights(positional, view, lights);
  return build_environment_uniforms(view, env, lights, Color{0, 0, 0, 1}, nullptr, Render3DSettings{}, 0.0);
}

void BM_TrailRibbonsBesideParticlePush(benchmark::State& state) {
  SceneTree tree;
  std::vector<Node3D*> swords;
  std::vector<Trail3D*> trails;
  for (int i = 0; i < kTrails; ++i) {
    auto* sword = static_cast<Node3D*>(tree.root()->add_child(std::make_unique<Node3D>("Sword" + std::to_string(i))));
    sword->set_position({(i % 5) * 2.0 - 4.0, (i / 5) * 2.0 - 3.0, 0.0});
    sword->add_child(std::make_unique<Node3D>("Hilt"));
    static_cast<Node3D*>(sword->add_child(std::make_unique<Node3D>("Tip")))->set_position({0, 1, 0});
    auto t = std::make_unique<Trail3D>("Trail");
    t->attachment0 = "../Hilt";
    t->attachment1 = "../Tip";
    t->style.lifetime = 0.4f;
    trails.push_back(static_cast<Trail3D*>(sword->add_child(std::move(t))));
    swords.push_back(sword);
  }
  double angle = 0.0;
  const double step = static_cast<double>(state.range(0)) * 3.14159265358979 / 180.0;
  auto tick = [&] {
    angle += step;
    for (Node3D* s : swords) s->set_rotation({0.0, 0.0, angle});
    update_trails(tree);
  };
  for (int i = 0; i < 60; ++i) tick();

  const FrameEnvironment3D env = camera_frame();
  ParticleBatch3D batch;
  Texture texture;
  ParticleBatchParams3D params;
  params.texture = &texture;
  params.world_box = AABB{{-5, -5, -5}, {10, 10, 10}};
  std::vector<ParticleQuad3D> quads(kParticleQuads);
  for (int i = 0; i < kParticleQuads; ++i) {
    quads[static_cast<size_t>(i)].centre = {(i % 80) * 0.1 - 4.0, (i / 80) * 0.1 - 2.5, 0.0};
    quads[static_cast<size_t>(i)].axis_a = {0.05, 0, 0};
    quads[static_cast<size_t>(i)].axis_b = {0, 0.05, 0};
  }

  double ribbon_ms = 0.0, push_ms = 0.0;
  int64_t ribbon_quads = 0;
  for (auto _ : state) {
    tick();
    const Clock::time_point ribbons = Clock::now();
    for (Trail3D* t : trails) {
      AABB bounds;
      ribbon_quads += t->build_ribbon(bounds);
    }
    ribbon_ms += ms_since(ribbons);
    batch.begin_frame();
    const Clock::time_point push = Clock::now();
    batch.push_quads(env, params, quads.data(), kParticleQuads, 0);
    push_ms += ms_since(push);
    benchmark::DoNotOptimize(batch.staging().data());
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["ribbons_ms"] = ribbon_ms / frames;
  state.counters["push4000_ms"] = push_ms / frames;
  state.counters["ratio"] = push_ms > 0.0 ? ribbon_ms / push_ms : 0.0;
  state.counters["ribbon_quads"] = static_cast<double>(ribbon_quads) / frames;
  state.counters["loadavg"] = load_average();
}
BENCHMARK(BM_TrailRibbonsBesideParticlePush)->Arg(15)->Arg(72)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
