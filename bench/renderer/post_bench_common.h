// What the post-processing benchmarks (bloom, screen effects, depth of
// field) share: the shader folder, process CPU time, the headless device
// and the 2D frame bloom and the screen effects are measured on.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game::post_bench {

// TAVRIC_BENCH_SHADERS points a run at another shader build, so two
// builds of the shaders can be measured side by side.
inline const char* shader_dir() {
  const char* dir = std::getenv("TAVRIC_BENCH_SHADERS");
  return dir != nullptr && *dir != '\0' ? dir : TAVRIC_ENGINE_SHADERS;
}

// CPU time of the whole process (the rasteriser threads included): on a
// shared machine it follows the work done far more closely than wall time.
inline double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// The run is skipped with a message when there is no Vulkan device.
inline std::unique_ptr<gpu::Device> headless_device(benchmark::State& state, uint32_t width, uint32_t height) {
  gpu::DeviceDesc desc;
  desc.headless_width = width;
  desc.headless_height = height;
  std::unique_ptr<gpu::Device> device = gpu::Device::create(desc);
  if (!device) state.SkipWithError("no Vulkan device");
  return device;
}

// A 1280x720 backdrop and a grid of bright quads, drawn and waited for.
inline void draw_bright_grid_frame(SDLGpuRenderer& renderer) {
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
}

}  // namespace game::post_bench
