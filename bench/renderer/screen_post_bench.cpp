// The cost of the screen effects at 1280x720 on the headless device: a 2D
// frame without effects, with one extra full-screen passthrough pass (a
// postprocess Material of "quad_passthrough.frag") as the yardstick, with a
// vignette alone, and with all five effects and a 16^3 LUT strip. Targets:
// (all five - plain) <= 1.5 x (passthrough - plain); (vignette - plain) <=
// 1.1 x (passthrough - plain). Milliseconds per frame, GPU included.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "assets/texture.h"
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
