// A 512 x 512 map of 16-pixel tiles from a four-column tile set (eight
// tiles), drawn by a TileMap node in an 800x600 window with vsync off while
// the camera scrolls 3 px right and 2 px down per frame. Same map, tiles,
// scroll and output line as love/main.lua.
//
//   tavric_tilemap_vs_love [frames=600] [warmup=60]
//
// Prints: tavric cells=N frames=F seconds=S fps=X chunks_per_frame=C build_ms=B
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "assets/texture.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"
#include "scene/nodes2d/tile_map.h"

namespace game {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kCells = 512;
// Tile side in pixels, for painting the texture and limiting the scroll. It is not passed to the
// TileMap, whose tile set keeps its default tile size, so the two have to agree.
constexpr int kTile = 16;

// The colour of tile t (0..7), as love/main.lua paints it.
void tile_colour(int t, int x, int y, uint8_t* p) {
  // Indexed by t without a check, so t must be 0 to 7.
  static const uint8_t kColours[8][3] = {{200, 60, 40},  {60, 160, 60}, {60, 90, 200},   {220, 200, 80},
                                         {150, 80, 160}, {80, 180, 190}, {230, 230, 230}, {120, 80, 40}};
  // The top row and left column are painted at half brightness, which makes tile borders visible:
  // tile 0 goes from (200, 60, 40) to (100, 30, 20).
  const bool edge = x == 0 || y == 0;
  for (int i = 0; i < 3; ++i) p[i] = edge ? static_cast<uint8_t>(kColours[t][i] / 2) : kColours[t][i];
  p[3] = 255;
}

struct Scene {
  SDL_Window* window = nullptr;
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::unique_ptr<Texture> texture;
  // True when either immediate or mailbox mode was set; run() only uses it to decide on the vsync
  // warning.
  bool immediate = false;

  bool open() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
      return false;
    }
    window = SDL_CreateWindow("tavric tilemap", 0, 0, kWidth, kHeight, SDL_WINDOW_VULKAN);
    if (window == nullptr) return false;
    gpu::DeviceDesc desc;
    desc.sdl_window = window;
    device = gpu::Device::create(desc);
    if (!device || !device->claim_window(window)) return false;
    for (gpu::PresentMode mode : {gpu::PresentMode::Immediate, gpu::PresentMode::Mailbox}) {
      if (device->window_supports_present_mode(mode) &&
          device->set_swapchain_parameters(gpu::SwapchainComposition::SDR, mode)) {
        immediate = true;
        break;
      }
    }
    renderer = std::make_unique<SDLGpuRenderer>();
    RenderingConfig config;
    config.texture_filter = 2;  // nearest, as the LÖVE side
    if (!renderer->initialize(device.get(), window, TAVRIC_ENGINE_SHADERS, Vec2{kWidth, kHeight}, config)) {
      return false;
    }
    // Four tiles across and two down, 64 x 32 pixels. The four must match tileset.columns in
    // run().
    constexpr int w = 4 * kTile, h = 2 * kTile;
    std::vector<uint8_t> texels(w * h * 4);
    for (int y = 0; y < h; ++y) {
      // Finds the tile and the position inside it from the pixel. Pixel (37, 20) is in tile (20 /
      // 16) * 4 + 37 / 16 = 6 at (5, 4), and its bytes start at (20 * 64 + 37) * 4 = 5268.
      for (int x = 0; x < w; ++x) tile_colour((y / kTile) * 4 + x / kTile, x % kTile, y % kTile, &texels[(y * w + x) * 4]);
    }
    texture = std::make_unique<Texture>();
    gpu::TextureCreateInfo info;
    info.format = gpu::TextureFormat::R8G8B8A8_UNORM_SRGB;
    info.width = w;
    info.height = h;
    texture->device = device.get();
    texture->texture = device->create_texture(info);
    texture->width = w;
    texture->height = h;
    gpu::TransferBuffer tb =
        device->create_transfer_buffer({gpu::TransferBufferUsage::Upload, static_cast<uint32_t>(texels.size())});
    // The texels reach the texture through a transfer buffer: filled and unmapped first, then read
    // by a recorded copy. The buffer is released only once that copy has been submitted.
    std::memcpy(device->map_transfer_buffer(tb, false), texels.data(), texels.size());
    device->unmap_transfer_buffer(tb);
    gpu::CommandBuffer* cb = device->acquire_command_buffer();
    gpu::CopyPass* cp = gpu::begin_copy_pass(cb);
    gpu::TextureRegion region;
    region.texture = texture->texture;
    region.w = w;
    region.h = h;
    gpu::upload_to_texture(cp, {tb, 0, 0, 0}, region, false);
    gpu::end_copy_pass(cp);
    device->submit(cb);
    device->release_transfer_buffer(tb);
    return true;
  }
  // The texture carries a raw device pointer and the renderer uses the device, so both go before
  // it; the window goes last.
  ~Scene() {
    texture.reset();
    if (renderer) renderer->shutdown();
    renderer.reset();
    if (device) device->release_window();
    device.reset();
    if (window != nullptr) SDL_DestroyWindow(window);
  }
};

int run(int frames, int warmup) {
  Scene scene;
  if (!scene.open()) {
    std::fprintf(stderr, "tavric: no window, GPU device or renderer\n");
    return 1;
  }
  if (!scene.immediate) std::fprintf(stderr, "tavric: no immediate/mailbox present mode; vsync may cap fps\n");
  // Declared after scene, so the map is destroyed first and its raw texture pointer never outlasts
  // the texture.
  auto map = std::make_unique<TileMap>("Map");
  map->texture = scene.texture.get();
  map->data.size = {kCells, kCells};
  map->data.tileset.texture = "tiles";
  map->data.tileset.columns = 4;
  map->data.cells.resize(static_cast<size_t>(kCells) * kCells);
  for (int y = 0; y < kCells; ++y) {
    // Gives tiles 0 to 7 in a repeating pattern. One step right adds 7 and one step down adds 13,
    // neither a multiple of 8, so cells that share a side always differ.
    for (int x = 0; x < kCells; ++x) map->data.cells[static_cast<size_t>(y * kCells + x)] = (x * 7 + y * 13) % 8;
  }
  const auto build_start = std::chrono::steady_clock::now();
  // The node is in no scene tree, so run() calls ready() itself, and exit_tree() at the end. Only
  // the chunk build is timed here; the upload comes with the first draw, which falls into the
  // measured frames if warmup is 0.
  map->ready();
  const double build_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - build_start).count();

  float sx = 0, sy = 0;
  uint64_t chunks = 0;
  auto frame = [&] {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    sx += 3;
    sy += 2;
    // Each axis returns to 0 on its own, x past 8192 - 800 = 7392 and y past 8192 - 600 = 7592.
    // The default 660 frames reach only (1980, 1320), so neither wraps.
    if (sx > kCells * kTile - kWidth) sx = 0;
    if (sy > kCells * kTile - kHeight) sy = 0;
    const float x = sx, y = sy;
    scene.renderer->begin_frame([x, y](Vec2) {
      Transform2D t;
      // Moving the camera right and down means shifting the world left and up, hence the minus
      // signs.
      t.origin = {-x, -y};
      return t;
    });
    scene.renderer->select_canvas_layer(0);
    map->draw_2d(*scene.renderer);
    scene.renderer->end_frame();
    chunks += scene.renderer->frame_stats().tile_chunk_commands;
  };
  for (int i = 0; i < warmup; ++i) frame();
  scene.renderer->wait_for_gpu_idle();
  // Drops the warm-up's chunks so that the average covers measured frames only. The scroll is not
  // reset: after 60 warm-up frames, measuring goes on from (180, 120).
  chunks = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) frame();
  scene.renderer->wait_for_gpu_idle();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("tavric cells=%d frames=%d seconds=%.3f fps=%.1f chunks_per_frame=%.1f build_ms=%.2f\n",
              kCells * kCells, frames, seconds, frames / seconds, static_cast<double>(chunks) / frames, build_ms);
  map->exit_tree();
  return 0;
}

}  // namespace
}  // namespace game

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
  const int warmup = argc > 2 ? std::atoi(argv[2]) : 60;
  if (frames <= 0 || warmup < 0) {
    std::fprintf(stderr, "usage: tavric_tilemap_vs_love [frames>0] [warmup>=0]\n");
    return 2;
  }
  return game::run(frames, warmup);
}
