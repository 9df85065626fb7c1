// N moving 16x16 sprites from one texture in an 800x600 window, drawn through
// SDLGpuRenderer with vsync off. Same motion, frame counts and output line as
// love/main.lua, so run.sh can put the two side by side.
//
//   tavric_sprites_vs_love [sprites=10000] [frames=500] [warmup=60]
//
// Prints: tavric sprites=N frames=F seconds=S fps=X draw_calls=D passes=...
// TAVRIC_BENCH_WAIT_EACH_FRAME=1 waits for the GPU after every frame (the
// renderer benchmark's way); by default frames overlap as the renderer allows,
// as LÖVE's do. FILTER=nearest|linear picks the texture filter (default
// nearest), as in love/main.lua. SPRITE_RUNS=instanced draws the sprite runs
// as one unit quad and an instance a sprite instead of four vertices a
// sprite (to measure the one against the other).
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "assets/texture.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kSize = 16;

struct Sprite {
  float x, y, vx, vy;
};

struct Scene {
  SDL_Window* window = nullptr;
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::unique_ptr<Texture> texture;
  bool immediate = false;

  bool open() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
      return false;
    }
    window = SDL_CreateWindow("tavric sprites", 0, 0, kWidth, kHeight, SDL_WINDOW_VULKAN);
    if (window == nullptr) return false;
    gpu::DeviceDesc desc;
    desc.sdl_window = window;
    device = gpu::Device::create(desc);
    if (!device || !device->claim_window(window)) return false;
    // Measure rendering, not the display's refresh.
    for (gpu::PresentMode mode : {gpu::PresentMode::Immediate, gpu::PresentMode::Mailbox}) {
      if (device->window_supports_present_mode(mode) &&
          device->set_swapchain_parameters(gpu::SwapchainComposition::SDR, mode)) {
        immediate = true;
        break;
      }
    }
    renderer = std::make_unique<SDLGpuRenderer>();
    RenderingConfig config;
    const char* filter = std::getenv("FILTER");
    config.texture_filter = filter != nullptr && std::strcmp(filter, "linear") == 0 ? 1 : 2;
    if (!renderer->initialize(device.get(), window, TAVRIC_ENGINE_SHADERS, Vec2{kWidth, kHeight}, config)) {
      return false;
    }
    const char* runs = std::getenv("SPRITE_RUNS");
    renderer->set_sprite_runs_instanced(runs != nullptr && std::strcmp(runs, "instanced") == 0);
    // The same 16x16 checker as love/main.lua.
    texture = std::make_unique<Texture>();
    gpu::TextureCreateInfo info;
    info.format = gpu::TextureFormat::R8G8B8A8_UNORM_SRGB;
    info.width = info.height = kSize;
    texture->device = device.get();
    texture->texture = device->create_texture(info);
    texture->width = texture->height = kSize;
    std::vector<uint8_t> texels(kSize * kSize * 4);
    for (int i = 0; i < kSize * kSize; ++i) {
      const bool on = ((i % kSize) / 4 + (i / kSize) / 4) % 2 == 0;
      texels[i * 4 + 0] = on ? 255 : 40;
      texels[i * 4 + 1] = on ? 200 : 40;
      texels[i * 4 + 2] = 80;
      texels[i * 4 + 3] = 255;
    }
    gpu::TransferBuffer tb =
        device->create_transfer_buffer({gpu::TransferBufferUsage::Upload, static_cast<uint32_t>(texels.size())});
    std::memcpy(device->map_transfer_buffer(tb, false), texels.data(), texels.size());
    device->unmap_transfer_buffer(tb);
    gpu::CommandBuffer* cb = device->acquire_command_buffer();
    gpu::CopyPass* cp = gpu::begin_copy_pass(cb);
    gpu::TextureRegion region;
    region.texture = texture->texture;
    region.w = region.h = kSize;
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

int run(int n, int frames, int warmup) {
  Scene scene;
  if (!scene.open()) {
    std::fprintf(stderr, "tavric: no window, GPU device or renderer\n");
    return 1;
  }
  if (!scene.immediate) std::fprintf(stderr, "tavric: no immediate/mailbox present mode; vsync may cap fps\n");
  // Same generator and motion as love/main.lua: bounce inside the window.
  std::vector<Sprite> sprites(n);
  uint32_t seed = 12345;
  auto rnd = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (Sprite& s : sprites) s = {rnd() * 784, rnd() * 584, rnd() * 4 - 2, rnd() * 4 - 2};
  const bool wait_each = std::getenv("TAVRIC_BENCH_WAIT_EACH_FRAME") != nullptr;
  const Rect2 uv{0, 0, 1, 1};
  // SPRITE_SIZE (pixels, default 16) shrinks the drawn quads to split the
  // fill cost from the per-sprite cost.
  const char* size_env = std::getenv("SPRITE_SIZE");
  const float size = size_env != nullptr ? static_cast<float>(std::atof(size_env)) : kSize;
  const Rect2 dest{0, 0, size, size};
  const Color white{1, 1, 1, 1};
  uint64_t draw_calls = 0;
  std::string passes;
  auto frame = [&] {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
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
    if (wait_each) scene.renderer->wait_for_gpu_idle();
    draw_calls = scene.renderer->frame_stats().draw_calls;
    passes.clear();
    for (const std::string& p : scene.renderer->frame_stats().passes) passes += (passes.empty() ? "" : ",") + p;
  };
  for (int i = 0; i < warmup; ++i) frame();
  scene.renderer->wait_for_gpu_idle();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) frame();
  scene.renderer->wait_for_gpu_idle();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("tavric sprites=%d frames=%d seconds=%.3f fps=%.1f draw_calls=%llu passes=%s\n", n, frames,
              seconds, frames / seconds, static_cast<unsigned long long>(draw_calls), passes.c_str());
  return 0;
}

}  // namespace
}  // namespace game

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int frames = argc > 2 ? std::atoi(argv[2]) : 500;
  const int warmup = argc > 3 ? std::atoi(argv[3]) : 60;
  if (n <= 0 || frames <= 0 || warmup < 0) {
    std::fprintf(stderr, "usage: tavric_sprites_vs_love [sprites>0] [frames>0] [warmup>=0]\n");
    return 2;
  }
  return game::run(n, frames, warmup);
}
