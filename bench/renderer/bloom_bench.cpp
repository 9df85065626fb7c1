// The cost of bloom at 1280x720 on the headless device: a 2D frame (a
// backdrop and a grid of bright quads) without bloom, the same frame with
// bloom at radius 64, and the frame with one extra full-screen passthrough
// pass (a postprocess Material of "quad_passthrough.frag") as the yardstick.
// Target: bloom costs at most three passthrough passes, that is
// (bloom - plain) <= 3 x (passthrough - plain). Milliseconds per frame, GPU
// included (every frame waits for the GPU).
//
// BM_BloomFrameInterleaved draws the three frames in turn, each with its own
// renderer on one device, and reports the cost in passthrough passes
// directly: on a shared, loaded machine the three then see the same load,
// which separate runs minutes apart do not.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "gpu/device.h"
#include "post_bench_common.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

using post_bench::draw_bright_grid_frame;
using post_bench::headless_device;
using post_bench::process_cpu_ms;
using post_bench::shader_dir;

double wall_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

enum Variant : int64_t { kPlain = 0, kBloom = 1, kPassthrough = 2 };

PostSettings variant_post(Variant v) {
  PostSettings post;
  if (v == kBloom) {
    post.bloom_enabled = true;
    post.bloom_radius = 64.0f;
    post.bloom_threshold = 0.8f;
  }
  return post;
}

// The benchmarks' 1280x720 device without a window; null (the run skipped)
// without Vulkan.
void BM_BloomFrame(benchmark::State& state) {
  std::unique_ptr<gpu::Device> device = headless_device(state, 1280, 720);
  if (!device) return;
  SDLGpuRenderer renderer;
  if (!renderer.initialize(device.get(), nullptr, shader_dir(), Vec2{1280, 720}, RenderingConfig{})) {
    state.SkipWithError("renderer did not start");
    return;
  }
  const Variant v = static_cast<Variant>(state.range(0));
  renderer.set_post_settings(variant_post(v));
  Material passthrough;
  passthrough.shader = "quad_passthrough.frag";
  passthrough.params = {1, 1, 1, 1};
  if (v == kPassthrough) renderer.set_postprocess_material(&passthrough);
  uint64_t frames = 0, passes = 0;
  const double cpu_start = process_cpu_ms();
  for (auto _ : state) {
    draw_bright_grid_frame(renderer);
    ++frames;
    passes += renderer.frame_stats().passes.size();
  }
  state.counters["ms_per_frame"] =
      benchmark::Counter(static_cast<double>(frames) * 1e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["cpu_ms_per_frame"] = frames ? (process_cpu_ms() - cpu_start) / static_cast<double>(frames) : 0.0;
  state.counters["passes_per_frame"] = frames ? static_cast<double>(passes) / frames : 0.0;
  state.counters["bloom_levels"] = renderer.bloom_plan().levels;
  renderer.shutdown();
}
BENCHMARK(BM_BloomFrame)
    ->ArgName("variant_plain0_bloom1_passthrough2")
    ->Arg(kPlain)
    ->Arg(kBloom)
    ->Arg(kPassthrough)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BloomFrameInterleaved(benchmark::State& state) {
  std::unique_ptr<gpu::Device> device = headless_device(state, 1280, 720);
  if (!device) return;
  SDLGpuRenderer renderers[3];
  Material passthrough;
  passthrough.shader = "quad_passthrough.frag";
  passthrough.params = {1, 1, 1, 1};
  for (int v = 0; v < 3; ++v) {
    if (!renderers[v].initialize(device.get(), nullptr, shader_dir(), Vec2{1280, 720}, RenderingConfig{})) {
      state.SkipWithError("renderer did not start");
      return;
    }
    renderers[v].set_post_settings(variant_post(static_cast<Variant>(v)));
    if (v == kPassthrough) renderers[v].set_postprocess_material(&passthrough);
    draw_bright_grid_frame(renderers[v]);  // pipelines and targets made outside the timing
  }
  double wall[3] = {0, 0, 0}, cpu[3] = {0, 0, 0};
  uint64_t rounds = 0;
  for (auto _ : state) {
    for (int v = 0; v < 3; ++v) {
      const double w0 = wall_ms(), c0 = process_cpu_ms();
      draw_bright_grid_frame(renderers[v]);
      wall[v] += wall_ms() - w0;
      cpu[v] += process_cpu_ms() - c0;
    }
    ++rounds;
  }
  const double n = rounds ? static_cast<double>(rounds) : 1.0;
  const char* const keys[3][2] = {
      {"plain_ms", "plain_cpu_ms"}, {"bloom_ms", "bloom_cpu_ms"}, {"passthrough_ms", "passthrough_cpu_ms"}};
  for (int v = 0; v < 3; ++v) {
    state.counters[keys[v][0]] = wall[v] / n;
    state.counters[keys[v][1]] = cpu[v] / n;
  }
  // The figures the target is about: bloom's cost in passthrough passes.
  auto cost = [](const double* t) { return t[2] > t[0] ? (t[1] - t[0]) / (t[2] - t[0]) : 0.0; };
  state.counters["bloom_in_passthroughs"] = cost(wall);
  state.counters["bloom_in_passthroughs_cpu"] = cost(cpu);
  for (SDLGpuRenderer& r : renderers) r.shutdown();
}
BENCHMARK(BM_BloomFrameInterleaved)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace game
