// 2D sprite throughput: 1,000, 10,000 and 50,000 moving 16x16 sprites from
// one texture in an 800x600 window (under X when DISPLAY is set, else the
// headless image), recorded through the renderer interface and presented.
// Reports milliseconds per frame (wall time, GPU included: every frame
// waits for the previous one to finish) and draw calls per frame.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "assets/texture.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

struct Sprite {
  float x, y, vx, vy;
};

struct Scene {
  SDL_Window* window = nullptr;
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::unique_ptr<Texture> texture;
  bool windowed = false;

  bool open() {
    gpu::DeviceDesc desc;
    desc.headless_width = 800;
    desc.headless_height = 600;
    if (std::getenv("DISPLAY") != nullptr && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
      window = SDL_CreateWindow("tavric sprites", 0, 0, 800, 600, SDL_WINDOW_VULKAN);
      desc.sdl_window = window;
    }
    device = gpu::Device::create(desc);
    if (!device) return false;
    if (window != nullptr) {
      windowed = device->claim_window(window);
      // Measure rendering, not the display's refresh.
      if (windowed) device->set_swapchain_parameters(gpu::SwapchainComposition::SDR, gpu::PresentMode::Immediate);
    }
    renderer = std::make_unique<SDLGpuRenderer>();
    if (!renderer->initialize(device.get(), windowed ? window : nullptr, TAVRIC_ENGINE_SHADERS, Vec2{800, 600},
                              RenderingConfig{})) {
      return false;
    }
    // A 16x16 checker texture.
    texture = std::make_unique<Texture>();
    gpu::TextureCreateInfo info;
    info.format = gpu::TextureFormat::R8G8B8A8_UNORM_SRGB;
    info.width = info.height = 16;
    texture->device = device.get();
    texture->texture = device->create_texture(info);
    texture->width = texture->height = 16;
    std::vector<uint8_t> texels(16 * 16 * 4);
    for (int i = 0; i < 256; ++i) {
      const bool on = ((i % 16) / 4 + (i / 16) / 4) % 2 == 0;
      texels[i * 4 + 0] = on ? 255 : 40;
      texels[i * 4 + 1] = on ? 200 : 40;
      texels[i * 4 + 2] = 80;
      texels[i * 4 + 3] = 255;
    }
    gpu::TransferBuffer tb = device->create_transfer_buffer({gpu::TransferBufferUsage::Upload, 1024});
    std::memcpy(device->map_transfer_buffer(tb, false), texels.data(), texels.size());
    device->unmap_transfer_buffer(tb);
    gpu::CommandBuffer* cb = device->acquire_command_buffer();
    gpu::CopyPass* cp = gpu::begin_copy_pass(cb);
    gpu::TextureRegion region;
    region.texture = texture->texture;
    region.w = region.h = 16;
    gpu::upload_to_texture(cp, {tb, 0, 0, 0}, region, false);
    gpu::end_copy_pass(cp);
    device->submit(cb);
    device->release_transfer_buffer(tb);
    return true;
  }
  ~Scene() {
    texture.reset();
    if (renderer) renderer->shutdown();
    renderer.reset();
    if (device) device->release_window();
    device.reset();
    if (window != nullptr) SDL_DestroyWindow(window);
  }
};

void BM_MovingSprites(benchmark::State& state) {
  Scene scene;
  if (!scene.open()) {
    state.SkipWithError("no GPU device or renderer");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  std::vector<Sprite> sprites(n);
  uint32_t seed = 12345;
  auto rnd = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (Sprite& s : sprites) s = {rnd() * 784, rnd() * 584, rnd() * 4 - 2, rnd() * 4 - 2};
  const Rect2 uv{0, 0, 1, 1};
  // TAVRIC_BENCH_SPRITE_SIZE shrinks the sprites to separate the per-sprite
  // fill cost from the fixed cost of a frame.
  const char* size_env = std::getenv("TAVRIC_BENCH_SPRITE_SIZE");
  const float size = size_env != nullptr ? static_cast<float>(std::atof(size_env)) : 16.0f;
  const Rect2 dest{0, 0, size, size};
  const Color white{1, 1, 1, 1};
  uint64_t frames = 0, draw_calls = 0;
  for (auto _ : state) {
    if (scene.window != nullptr) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) {
      }
    }
    scene.renderer->begin_frame([](Vec2) { return Transform2D{}; });
    scene.renderer->select_canvas_layer(0);
    Transform2D t;
    for (Sprite& s : sprites) {
      s.x += s.vx;
      s.y += s.vy;
      if (s.x < 0 || s.x > 784) s.vx = -s.vx;
      if (s.y < 0 || s.y > 584) s.vy = -s.vy;
      t.origin = {s.x, s.y};
      scene.renderer->draw_sprite(t, *scene.texture, uv, dest, white, nullptr, false, 0);
    }
    scene.renderer->end_frame();
    // Wall time per frame includes the GPU's share.
    scene.renderer->wait_for_gpu_idle();
    ++frames;
    draw_calls += scene.renderer->frame_stats().draw_calls;
  }
  state.counters["ms_per_frame"] =
      benchmark::Counter(static_cast<double>(frames) * 1e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["draw_calls_per_frame"] = frames ? static_cast<double>(draw_calls) / frames : 0.0;
  state.counters["batched_sprites"] = static_cast<double>(scene.renderer->frame_stats().batched_sprite_commands);
  state.counters["windowed"] = scene.windowed ? 1 : 0;
}
BENCHMARK(BM_MovingSprites)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace game
