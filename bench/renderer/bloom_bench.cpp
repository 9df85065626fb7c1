// The cost of bloom at 1280x720 on the headless device: a 2D frame (a
// backdrop and a grid of bright quads) without bloom, the same frame with
// bloom at radius 64, and the frame with one extra full-screen passthrough
// pass (a postprocess Material of "quad_passthrough.frag") as the yardstick.
// Target: bloom costs at most three passthrough passes, that is
// (bloom - plain) <= 3 x (passthrough - plain). Milliseconds per frame, GPU
// included (every frame waits for the GPU).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

// TAVRIC_BENCH_SHADERS points a run at another shader build, so two
// builds of the shaders can be measured side by side.
const char* shader_dir() {
  const char* dir = std::getenv("TAVRIC_BENCH_SHADERS");
  return dir != nullptr && *dir != '\0' ? dir : TAVRIC_ENGINE_SHADERS;
}

// CPU time of the whole process (the rasteriser threads included): on a
// shared machine it follows the work done far more closely than wall time.
double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

enum Variant : int64_t { kPlain = 0, kBloom = 1, kPassthrough = 2 };

void BM_BloomFrame(benchmark::State& state) {
  gpu::DeviceDesc desc;
  desc.headless_width = 1280;
  desc.headless_height = 720;
  std::unique_ptr<gpu::Device> device = gpu::Device::create(desc);
  if (!device) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  SDLGpuRenderer renderer;
  if (!renderer.initialize(device.get(), nullptr, shader_dir(), Vec2{1280, 720}, RenderingConfig{})) {
    state.SkipWithError("renderer did not start");
    return;
  }
  const Variant v = static_cast<Variant>(state.range(0));
  PostSettings post;
  if (v == kBloom) {
    post.bloom_enabled = true;
    post.bloom_radius = 64.0f;
    post.bloom_threshold = 0.8f;
  }
  renderer.set_post_settings(post);
  Material passthrough;
  passthrough.shader = "quad_passthrough.frag";
  passthrough.params = {1, 1, 1, 1};
  if (v == kPassthrough) renderer.set_postprocess_material(&passthrough);
  uint64_t frames = 0, passes = 0;
  const double cpu_start = process_cpu_ms();
  for (auto _ : state) {
    renderer.begin_frame([](Vec2) { return Transform2D{}; });
    renderer.select_canvas_layer(0);
    renderer.draw_quad(Transform2D{}, Rect2{0, 0, 1280, 720}, Color{0.05f, 0.05f, 0.1f, 1}, nullptr);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 10; ++x) {
        renderer.draw_quad(Transform2D{}, Rect2{60.0f + x * 120.0f, 60.0f + y * 110.0f, 24, 24},
                           Color{1, 0.9f, 0.4f, 1}, nullptr);
      }
    }
    renderer.end_frame();
    renderer.wait_for_gpu_idle();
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

}  // namespace
}  // namespace game
