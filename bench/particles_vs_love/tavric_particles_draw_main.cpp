// The drawing side against LÖVE: the effect of tavric_particles_main.cpp (with
// additive blending and an 8x8 white texture) simulated and drawn every frame
// in an 800x600 window through SDLGpuRenderer, vsync off. Same frame counts
// and output line as love_draw/main.lua, so run_draw.sh can put them side by
// side.
//
//   tavric_particles_draw_vs_love [particles=10000] [frames=300] [warmup=120]
//
// Prints: tavric particles=N frames=F fps=X draw_ms=D alive_mean=A draw_calls=C
// (draw_ms: CPU time of Particles2D::draw_2d per frame).
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/texture.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"
#include "particles/particles_2d.h"

namespace game {
namespace {

// Opens a window, uploads a small texture, parses a generated effect and times a simulate-and-draw
// loop. run() does the whole job: setup, a warm-up that simulates without drawing, 30 drawn but
// uncounted frames, the counted frames, and teardown in reverse order of creation. Its result
// becomes the exit code, while main answers bad arguments with 2.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// The rate is set so that about n particles are alive: lifetimes of 1 to 2 s average 1.5 s, so
// 10,000 / 1.5 = 6,667 births per second, times 1.5 s, gives 10,000 again. The cap is the same n.
std::string effect(int n) {
  return R"({"main": {"duration": 5, "start_lifetime": {"random": [1, 2]}, "start_speed": {"random": [50, 150]},
             "start_size": 8, "start_rotation_deg": {"random": [0, 360]}, "max_particles": )" +
         std::to_string(n) + R"(, "gravity": [0, 98], "seed": 1},
    "emission": {"rate_over_time": )" + std::to_string(n / 1.5) + R"(},
    "shape": {"type": "cone", "angle_deg": 45},
    "color_over_lifetime": {"color": {"gradient": [[0, [1, 0.8, 0.3, 1]], [1, [0.3, 0.3, 0.3, 0]]]}},
    "size_over_lifetime": {"size": {"curve": {"keys": [[0, 1, 0, 0], [1, 0.5, 0, 0]]}}},
    "rotation_over_lifetime": {"angular_velocity_deg": 90},
    "renderer": {"texture": "t.png", "blend": "additive"}})";
}

int run(int n, int frames, int warmup) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("tavric particles draw", 0, 0, kWidth, kHeight, SDL_WINDOW_VULKAN);
  if (window == nullptr) return 1;
  gpu::DeviceDesc desc;
  desc.sdl_window = window;
  std::unique_ptr<gpu::Device> device = gpu::Device::create(desc);
  if (!device || !device->claim_window(window)) return 1;
  // Measure rendering, not the display's refresh.
  bool immediate = false;
  // Immediate is tried before Mailbox, and a mode counts when the device both reports it and
  // accepts it. If neither works, the run goes on with a warning.
  for (gpu::PresentMode mode : {gpu::PresentMode::Immediate, gpu::PresentMode::Mailbox}) {
    if (device->window_supports_present_mode(mode) &&
        device->set_swapchain_parameters(gpu::SwapchainComposition::SDR, mode)) {
      immediate = true;
      break;
    }
  }
  if (!immediate) std::fprintf(stderr, "tavric: no immediate/mailbox present mode; vsync may cap fps\n");
  auto renderer = std::make_unique<SDLGpuRenderer>();
  if (!renderer->initialize(device.get(), window, TAVRIC_ENGINE_SHADERS, Vec2{kWidth, kHeight}, RenderingConfig{})) {
    return 1;
  }
  int status = 0;
  {
    // This block ends the lives of the texture and the node before the renderer and device are
    // torn down below.
    Texture texture;
    gpu::TextureCreateInfo info;
    info.format = gpu::TextureFormat::R8G8B8A8_UNORM_SRGB;
    info.width = info.height = 8;
    texture.device = device.get();
    texture.texture = device->create_texture(info);
    texture.width = texture.height = 8;
    std::vector<uint8_t> texels(8 * 8 * 4, 255);
    // The buffer is filled and unmapped before the copy is recorded, and released after the
    // command buffer has been submitted.
    gpu::TransferBuffer tb =
        device->create_transfer_buffer({gpu::TransferBufferUsage::Upload, static_cast<uint32_t>(texels.size())});
    std::memcpy(device->map_transfer_buffer(tb, false), texels.data(), texels.size());
    device->unmap_transfer_buffer(tb);
    gpu::CommandBuffer* cb = device->acquire_command_buffer();
    gpu::CopyPass* cp = gpu::begin_copy_pass(cb);
    gpu::TextureRegion region;
    region.texture = texture.texture;
    region.w = region.h = 8;
    gpu::upload_to_texture(cp, {tb, 0, 0, 0}, region, false);
    gpu::end_copy_pass(cp);
    device->submit(cb);
    device->release_transfer_buffer(tb);

    Particles2D node("Bench");
    ParticleDiags diags;
    if (!parse_particles_document(nlohmann::json::parse(effect(n)), node.resource, diags)) {
      std::fprintf(stderr, "effect refused: %s\n", diags.empty() ? "" : diags.front().message.c_str());
      // There is no early return here, so a refused effect still passes through the teardown at
      // the end.
      status = 1;
    } else {
      node.texture = &texture;
      node.set_position({400, 300});
      node.ready();
      constexpr float kDt = 1.0f / 60.0f;
      // The default 120 steps of 1/60 s simulate 2 s, the longest lifetime, so births and deaths
      // are near balance before anything is drawn.
      for (int i = 0; i < warmup; ++i) node.process(kDt);
      using Clock = std::chrono::steady_clock;
      double draw_seconds = 0.0, alive = 0.0;
      uint64_t draw_calls = 0;
      auto frame = [&] {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        node.process(kDt);
        renderer->begin_frame([](Vec2) { return Transform2D{}; });
        renderer->select_canvas_layer(0);
        // This clock covers draw_2d alone; simulation and end_frame count towards fps but not
        // draw_ms.
        const auto start = Clock::now();
        node.draw_2d(*renderer);
        draw_seconds += std::chrono::duration<double>(Clock::now() - start).count();
        renderer->end_frame();
        // Overwritten on every call, so the printed figure belongs to the last frame.
        draw_calls = renderer->frame_stats().draw_calls;
      };
      for (int i = 0; i < 30; ++i) frame();
      // Draining the GPU keeps work queued by the 30 uncounted frames out of the measured span.
      // draw_seconds is cleared because frame() has been adding to it.
      renderer->wait_for_gpu_idle();
      draw_seconds = 0.0;
      const auto start = Clock::now();
      for (int i = 0; i < frames; ++i) {
        frame();
        alive += node.alive_count;
      }
      // Waiting again before the clock is read charges the counted frames with their GPU work; 300
      // frames in 2.5 s then print as 120.0 fps.
      renderer->wait_for_gpu_idle();
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      std::printf("tavric particles=%d frames=%d fps=%.1f draw_ms=%.3f alive_mean=%.0f draw_calls=%llu\n", n, frames,
                  frames / seconds, draw_seconds * 1000.0 / frames, alive / frames,
                  static_cast<unsigned long long>(draw_calls));
    }
  }
  renderer->shutdown();
  renderer.reset();
  device->release_window();
  device.reset();
  SDL_DestroyWindow(window);
  return status;
}

}  // namespace
}  // namespace game

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int frames = argc > 2 ? std::atoi(argv[2]) : 300;
  const int warmup = argc > 3 ? std::atoi(argv[3]) : 120;
  // atoi gives 0 for text that is not a number, which is refused for particles and frames but
  // accepted as no warm-up.
  if (n <= 0 || frames <= 0 || warmup < 0) {
    std::fprintf(stderr, "usage: tavric_particles_draw_vs_love [particles>0] [frames>0] [warmup>=0]\n");
    return 2;
  }
  return game::run(n, frames, warmup);
}
