// A 512 x 512 tile map (256 chunks of 32 x 32 cells, 16-pixel tiles): the
// chunk build that runs at ready, and the main-thread time of draw_2d in a
// frame whose camera scrolls across the map (the 800 x 600 headless view
// holds a handful of chunks; the rest are culled).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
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

constexpr int kCells = 512;

TileMapData make_map() {
  TileMapData d;
  d.size = {kCells, kCells};
  d.tileset.texture = "tiles";
  d.tileset.columns = 4;
  d.cells.resize(static_cast<size_t>(kCells) * kCells);
  for (int y = 0; y < kCells; ++y) {
    for (int x = 0; x < kCells; ++x) d.cells[static_cast<size_t>(y * kCells + x)] = (x * 7 + y * 13) % 8;
  }
  return d;
}

void BM_TileMapBuildChunks(benchmark::State& state) {
  const TileMapData data = make_map();
  std::vector<TileChunk> chunks;
  for (auto _ : state) {
    build_tile_chunks(data, 64.0f, 32.0f, chunks);
    benchmark::DoNotOptimize(chunks.data());
  }
  state.counters["chunks"] = static_cast<double>(chunks.size());
}
BENCHMARK(BM_TileMapBuildChunks)->Unit(benchmark::kMillisecond);

struct Headless {
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::unique_ptr<Texture> texture;

  bool open() {
    gpu::DeviceDesc desc;
    desc.headless_width = 800;
    desc.headless_height = 600;
    device = gpu::Device::create(desc);
    if (!device) return false;
    renderer = std::make_unique<SDLGpuRenderer>();
    if (!renderer->initialize(device.get(), nullptr, TAVRIC_ENGINE_SHADERS, Vec2{800, 600}, RenderingConfig{})) {
      return false;
    }
    texture = std::make_unique<Texture>();
    gpu::TextureCreateInfo info;
    info.format = gpu::TextureFormat::R8G8B8A8_UNORM_SRGB;
    info.width = 64;
    info.height = 32;
    texture->device = device.get();
    texture->texture = device->create_texture(info);
    texture->width = 64;
    texture->height = 32;
    std::vector<uint8_t> texels(64 * 32 * 4, 255);
    gpu::TransferBuffer tb =
        device->create_transfer_buffer({gpu::TransferBufferUsage::Upload, static_cast<uint32_t>(texels.size())});
    std::memcpy(device->map_transfer_buffer(tb, false), texels.data(), texels.size());
    device->unmap_transfer_buffer(tb);
    gpu::CommandBuffer* cb = device->acquire_command_buffer();
    gpu::CopyPass* cp = gpu::begin_copy_pass(cb);
    gpu::TextureRegion region;
    region.texture = texture->texture;
    region.w = 64;
    region.h = 32;
    gpu::upload_to_texture(cp, {tb, 0, 0, 0}, region, false);
    gpu::end_copy_pass(cp);
    device->submit(cb);
    device->release_transfer_buffer(tb);
    return true;
  }
  ~Headless() {
    texture.reset();
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }
};

// Manual time: only the node's draw_2d is timed; the frame around it (and
// the GPU) is not.
void BM_TileMapScrollingDraw2D(benchmark::State& state) {
  Headless h;
  if (!h.open()) {
    state.SkipWithError("no GPU device or renderer");
    return;
  }
  TileMap map("Ground");
  map.data = make_map();
  map.texture = h.texture.get();
  map.ready();
  // The first draw uploads all 256 chunks; that is the upload's cost, not a
  // scrolling frame's.
  h.renderer->begin_frame([](Vec2) { return Transform2D{}; });
  h.renderer->select_canvas_layer(0);
  map.draw_2d(*h.renderer);
  h.renderer->end_frame();
  Vec2 scroll{0, 0};
  uint64_t drawn = 0, frames = 0;
  for (auto _ : state) {
    scroll.x += 3.0f;
    scroll.y += 2.0f;
    if (scroll.x > kCells * 16 - 800) scroll.x = 0;
    if (scroll.y > kCells * 16 - 600) scroll.y = 0;
    const Vec2 s = scroll;
    h.renderer->begin_frame([s](Vec2) {
      Transform2D t;
      t.origin = {-s.x, -s.y};
      return t;
    });
    h.renderer->select_canvas_layer(0);
    const auto start = std::chrono::steady_clock::now();
    map.draw_2d(*h.renderer);
    const auto end = std::chrono::steady_clock::now();
    h.renderer->end_frame();
    drawn += h.renderer->frame_stats().tile_chunk_commands;
    ++frames;
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["chunks_drawn"] = frames ? static_cast<double>(drawn) / static_cast<double>(frames) : 0.0;
}
// Each iteration renders a whole frame on the GPU; a fixed count keeps the
// run short (the timed part is a few microseconds).
BENCHMARK(BM_TileMapScrollingDraw2D)->UseManualTime()->Iterations(400)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace game
