// The main-thread cost of building a 3D frame's render graph with every
// screen-space and volume feature on (recording module doubles, the probe
// bake's steps included) beside the same frame with every feature off: the
// frame's own passes (upload, shadow, light clusters, the scene pass, TAA,
// depth of field, the 2D layer, output and present), the feature builders,
// and compile. One run interleaves the two graphs so both see the same
// machine load. Target: the all-on build costs at most 1% of a 60 Hz frame
// (167 us) more than the all-off one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "renderer/post/feature_pass_graphs.h"
#include "renderer/graph/probe_graph_passes.h"
#include "renderer/render3d/render3d.h"
#include "testkit/effect_module_doubles.h"

namespace game {
namespace {

struct Modules {
  testkit::RecordingOcclusion occlusion{nullptr, 100};
  testkit::RecordingReflection reflection{nullptr, 200};
  testkit::RecordingFog fog{nullptr, 300};
  testkit::RecordingWater water{nullptr, 400};
  Render3D render3d;  // not set up: its probe state names no texture
  Modules() { occlusion.switches = {1, 1, 1}; }
};

RGTextureDesc desc(uint8_t mode) {
  RGTextureDesc d;
  d.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
  d.size.mode = mode;
  return d;
}

void add(RenderGraph& g, const char* name, std::vector<int32_t> reads, std::vector<int32_t> writes, bool side = false) {
  RGPass p;
  p.name = name;
  p.reads = std::move(reads);
  p.writes = std::move(writes);
  p.side_effect = side;
  p.execute = [] {};
  g.add_pass(std::move(p));
}

void build_frame(RenderGraph& g, FeatureGraphHandles& handles, Modules& m, bool on) {
  RGSize::Extents e;
  e.scene_w = e.window_w = e.image_w = 1280;
  e.scene_h = e.window_h = e.image_h = 720;
  g.begin_frame(e, [](const RGResource&) { return gpu::Texture{}; });
  handles = FeatureGraphHandles{};
  FeatureGraphFrame frame{&g, &handles, nullptr};
  const int32_t scene = g.import_texture("scene", {}, desc(1), true);
  const int32_t swapchain = g.import_texture("swapchain", {}, desc(2), true);
  add(g, "upload", {}, {}, true);
  const int32_t shadow = g.import_texture("shadow_map", {}, desc(0), false);
  add(g, "shadow", {}, {shadow});
  const int32_t lights = g.import_buffer("lights.buffer", {}, 4096, false);
  const int32_t clusters = g.import_buffer("lights.clusters", {}, 4096, false);
  add(g, "lights.cluster", {}, {lights, clusters});

  Frame3DFeatures features;
  features.probes = features.probe_capture = on ? 1 : 0;
  ProbeGraphPasses probe_steps;
  const int32_t probes = declare_probe_passes(g, m.render3d, features, probe_steps);
  const int32_t ssfx = declare_ssfx_graph(frame, on, m.occlusion, m.occlusion.switches, 2, [] {});
  const int32_t fog = declare_volumetric_fog_graph(frame, on, m.fog, true, shadow, lights, clusters);
  const int32_t ssr = declare_ssr_graph(frame, on, m.reflection);
  const int32_t depth = g.import_texture("depth", {}, desc(1), true);
  std::vector<int32_t> reads = {shadow, lights, clusters};
  for (int32_t h : {ssfx, fog, ssr, probes}) {
    if (h >= 0) reads.push_back(h);
  }
  const std::vector<int32_t> writes = {scene, depth};
  add(g, "scene3d", reads, writes);
  if (on) {
    WaterGraphInputs in;
    in.scene_reads = reads;
    in.scene_writes = writes;
    in.scene_color = scene;
    in.depth = depth;
    in.draw_counter = [] { return uint64_t{0}; };
    in.ran = [](const char*, uint64_t) {};
    declare_water_graph(frame, m.water, std::move(in));
  }
  const RGHistoryHandles taa = g.declare_history("taa.color", desc(1));
  add(g, "taa.resolve", {scene, taa.previous}, {taa.current});
  add(g, "taa.copy", {taa.current}, {scene});
  declare_ssr_capture_graph(frame, m.reflection, scene, {}, [] { return true; });
  add(g, "dof", {scene, depth}, {scene});
  add(g, "scene", {scene}, {scene});
  add(g, "output_transform", {scene}, {swapchain});
  benchmark::DoNotOptimize(g.compile());
}

void BM_FrameGraphBuild(benchmark::State& state) {
  const bool on = state.range(0) != 0;
  RenderGraph graph;
  FeatureGraphHandles handles;
  Modules modules;
  for (auto _ : state) {
    build_frame(graph, handles, modules, on);
    benchmark::DoNotOptimize(graph.pass_count());
  }
  state.SetLabel(on ? "every feature on" : "every feature off");
  state.counters["passes"] = static_cast<double>(graph.pass_count());
}
BENCHMARK(BM_FrameGraphBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Both graphs in turn, each timed on its own: microseconds per frame and
// the difference as a share of a 60 Hz frame.
void BM_FrameGraphBuildInterleaved(benchmark::State& state) {
  RenderGraph graph;
  FeatureGraphHandles handles;
  Modules modules;
  double us[2] = {0, 0};
  int64_t frames = 0;
  for (auto _ : state) {
    for (int on = 0; on < 2; ++on) {
      const auto t0 = std::chrono::steady_clock::now();
      build_frame(graph, handles, modules, on != 0);
      us[on] += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    }
    ++frames;
  }
  const double n = frames > 0 ? static_cast<double>(frames) : 1.0;
  state.counters["all_off_us"] = us[0] / n;
  state.counters["all_on_us"] = us[1] / n;
  state.counters["extra_pct_of_60hz_frame"] = (us[1] - us[0]) / n / (1e6 / 60.0) * 100.0;
}
BENCHMARK(BM_FrameGraphBuildInterleaved)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace game
