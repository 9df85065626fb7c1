// The cost of the screen effects at 1280x720 on the headless device: a 2D
// frame without effects, with one extra full-screen passthrough pass (a
// postprocess Material of "quad_passthrough.frag") as the yardstick, with a
// vignette alone, and with all five effects and a 16^3 LUT strip. Targets:
// (all five - plain) <= 1.5 x (passthrough - plain); (vignette - plain) <=
// 1.1 x (passthrough - plain). Milliseconds per frame, GPU included.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "assets/texture.h"
#include "gpu/device.h"
#include "post_bench_common.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

using post_bench::draw_bright_grid_frame;
using post_bench::headless_device;
using post_bench::process_cpu_ms;
using post_bench::shader_dir;

// TAVRIC_BENCH_FRAMES fixes the number of frames a run draws, so two runs
// of different lengths under an instruction counter (valgrind) give the
// instructions of one frame by difference, whatever the machine's load.
void fixed_frames(benchmark::internal::Benchmark* b) {
  const char* n = std::getenv("TAVRIC_BENCH_FRAMES");
  if (n != nullptr && std::atoi(n) > 0) b->Iterations(std::atoi(n));
}

enum Variant : int64_t { kPlain = 0, kPassthrough = 1, kVignette = 2, kAllFive = 3 };

std::vector<uint8_t> identity_strip(int n) {
  std::vector<uint8_t> t(static_cast<size_t>(n) * n * n * 4);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n * n; ++x) {
      uint8_t* p = &t[(static_cast<size_t>(y) * n * n + x) * 4];
      p[0] = static_cast<uint8_t>(std::lround(255.0 * (x % n) / (n - 1)));
      p[1] = static_cast<uint8_t>(std::lround(255.0 * y / (n - 1)));
      p[2] = static_cast<uint8_t>(std::lround(255.0 * (x / n) / (n - 1)));
      p[3] = 255;
    }
  }
  return t;
}

void BM_ScreenPostFrame(benchmark::State& state) {
  std::unique_ptr<gpu::Device> device = headless_device(state, 1280, 720);
  if (!device) return;
  SDLGpuRenderer renderer;
  if (!renderer.initialize(device.get(), nullptr, shader_dir(), Vec2{1280, 720}, RenderingConfig{})) {
    state.SkipWithError("renderer did not start");
    return;
  }
  const Variant v = static_cast<Variant>(state.range(0));
  PostSettings post;
  Texture lut;
  if (v == kVignette || v == kAllFive) post.vignette_enabled = true;
  if (v == kAllFive) {
    post.chromatic_aberration_enabled = true;
    post.color_adjust_enabled = true;
    post.color_adjust_saturation = 0.8f;
    post.lut_enabled = true;
    post.grain_enabled = true;
    const std::vector<uint8_t> strip = identity_strip(16);
    upload_texture_static(lut, device.get(), 256, 16, strip.data(), TextureContent::Data);
    renderer.set_screen_material(&lut, nullptr);
  }
  renderer.set_post_settings(post);
  Material passthrough;
  passthrough.shader = "quad_passthrough.frag";
  passthrough.params = {1, 1, 1, 1};
  if (v == kPassthrough) renderer.set_postprocess_material(&passthrough);
  uint64_t frames = 0, passes = 0;
  const double cpu_start = process_cpu_ms();
  for (auto _ : state) {
    renderer.set_frame_index(frames);
    draw_bright_grid_frame(renderer);
    ++frames;
    passes += renderer.frame_stats().passes.size();
  }
  state.counters["ms_per_frame"] =
      benchmark::Counter(static_cast<double>(frames) * 1e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["cpu_ms_per_frame"] = frames ? (process_cpu_ms() - cpu_start) / static_cast<double>(frames) : 0.0;
  state.counters["passes_per_frame"] = frames ? static_cast<double>(passes) / frames : 0.0;
  renderer.set_screen_material(nullptr, nullptr);
  renderer.shutdown();
  lut.release();
}
BENCHMARK(BM_ScreenPostFrame)
    ->ArgName("variant_plain0_passthrough1_vignette2_all3")
    ->Arg(kPlain)
    ->Arg(kPassthrough)
    ->Arg(kVignette)
    ->Arg(kAllFive)
    ->Unit(benchmark::kMillisecond)
    ->Apply(fixed_frames)
    ->UseRealTime();

}  // namespace
}  // namespace game
