// CPU time of Particles2D::draw_2d on the real 2D renderer (headless device,
// software Vulkan here): one emitter at 10,000 and 50,000 live particles,
// without and with trails. Each iteration is one frame; only draw_2d is timed.
// Counters: draw calls of the 2D pass per frame and the frame's whole time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "assets/texture.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "particles/particles_2d.h"

namespace game {
namespace {

// Builds an effect that settles near n live particles. Lifetimes of 1 to 2 s average 1.5 s, so the
// rate is n / 1.5: for 10,000 about 6,667 births a second. The trails text carries its own
// trailing comma, so the JSON stays valid with or without it.
std::string drawn_effect(int n, bool trails) {
  return R"({"main": {"duration": 5, "start_lifetime": {"random": [1, 2]}, "start_speed": {"random": [50, 150]},
             "start_size": 8, "start_rotation_deg": {"random": [0, 360]}, "max_particles": )" +
         std::to_string(n) + R"(, "gravity": [0, 98], "seed": 1},
    "emission": {"rate_over_time": )" + std::to_string(n / 1.5) + R"(},
    "shape": {"type": "cone", "angle_deg": 45},
    "color_over_lifetime": {"color": {"gradient": [[0, [1, 0.8, 0.3, 1]], [1, [0.3, 0.3, 0.3, 0]]]}},
    "size_over_lifetime": {"size": {"curve": {"keys": [[0, 1, 0, 0], [1, 0.5, 0, 0]]}}},
    "rotation_over_lifetime": {"angular_velocity_deg": 90},)" +
         (trails ? R"("trails": {"lifetime": 0.2, "sections": 4},)" : "") + R"(
    "renderer": {"texture": "t.png", "blend": "additive"}})";
}

void BM_Particles2DDraw(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool trails = state.range(1) != 0;
  gpu::DeviceDesc desc;
  desc.headless_width = 800;
  desc.headless_height = 600;
  std::string error;
  std::unique_ptr<gpu::Device> device = gpu::Device::create(desc, &error);
  if (!device) {
    state.SkipWithError(("no Vulkan device: " + error).c_str());
    return;
  }
  SDLGpuRenderer renderer;
  if (!renderer.initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", Vec2{800, 600},
                           RenderingConfig{})) {
    state.SkipWithError("renderer refused");
    return;
  }
  {
    // The texture and the node live in this inner block, so both are gone before the renderer
    // shuts down and the device is destroyed.
    Texture texture;
    // No pixels are uploaded: the timed part is the CPU work of draw_2d, for which the texture
    // only has to exist.
    gpu::TextureCreateInfo info;
    info.format = gpu::TextureFormat::R8G8B8A8_UNORM_SRGB;
    info.width = 8;
    info.height = 8;
    texture.device = device.get();
    texture.texture = device->create_texture(info);
    texture.width = 8;
    texture.height = 8;

    Particles2D node("Bench");
    ParticleDiags diags;
    if (!parse_particles_document(nlohmann::json::parse(drawn_effect(n, trails)), node.resource, diags)) {
      state.SkipWithError("effect refused");
      return;
    }
    node.texture = &texture;
    node.set_position({400, 300});
    node.ready();
    // 120 steps are 2 s, the longest lifetime, so by now deaths balance births.
    for (int i = 0; i < 120; ++i) node.process(1.0f / 60.0f);

    double draw_calls = 0.0;
    double frame_ms = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
      // The loop hands over with the timer running, so it is stopped around everything but draw_2d
      // and must be running again at the end of the body.
      state.PauseTiming();
      const auto frame_start = std::chrono::steady_clock::now();
      renderer.begin_frame(nullptr);
      state.ResumeTiming();
      node.draw_2d(renderer);
      state.PauseTiming();
      renderer.end_frame();
      // A separate clock spans begin_frame to end_frame, including the part the benchmark's timer
      // leaves out.
      frame_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frame_start).count();
      draw_calls += static_cast<double>(renderer.frame_stats().draw_calls);
      ++frames;
      // Moves the particles on between frames, untimed, so each frame draws a new state.
      node.process(1.0f / 60.0f);
      state.ResumeTiming();
    }
    // The mean per frame, or zero if no frame ran.
    state.counters["draw_calls"] = frames ? draw_calls / static_cast<double>(frames) : 0.0;
    state.counters["frame_ms"] = frames ? frame_ms / static_cast<double>(frames) : 0.0;
    state.counters["alive"] = node.alive_count;
  }
  renderer.shutdown();
}
// Fixing 60 frames gives all four cases the same simulated second, so their counters average over
// equal spans.
BENCHMARK(BM_Particles2DDraw)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({50000, 0})
    ->Args({50000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

}  // namespace
}  // namespace game
