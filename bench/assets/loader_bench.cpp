// Decoding and uploading 256 generated PNG images (with mip chains) through
// the asset loader on a headless GPU: one decode worker against the default
// worker count. The main thread only pumps (finalizes); it never decodes.
// Budgets are lifted so the figure is throughput, not frame pacing.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_image.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assets/asset_loader.h"
#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "assets/job_pool.h"
#include "assets/texture.h"
#include "assets/typed_requests.h"
#include "gpu/device.h"

namespace {

// Measures how many images per second the asset loader turns from PNG files into GPU textures. The
// first benchmark to run creates a shared Project, which writes the images, opens a device and
// prepares one request per image. Each iteration then gives a fresh loader all the requests and
// pumps it until every handle is done and the device is idle. The two registered cases differ just
// in worker count.
constexpr int kImages = 256;
constexpr int kSide = 128;

std::string encode_png(int seed) {
  std::vector<uint8_t> px(static_cast<size_t>(kSide) * kSide * 4);
  // The noise depends on the seed alone, so each image differs from the others but is identical in
  // every run. The unsigned arithmetic wraps by design.
  uint32_t s = static_cast<uint32_t>(seed) * 2654435761u + 1;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      s = s * 1103515245u + 12345u;
      uint8_t* p = &px[(static_cast<size_t>(y) * kSide + x) * 4];
      // Gradients with some noise: compresses like real art, not like zeros.
      p[0] = static_cast<uint8_t>(x * 2 + (s >> 28));
      // Noise from the high bits adds 0 to 15. The cast wraps at 256: y = 127 with noise 15 gives
      // 269, stored as 13.
      p[1] = static_cast<uint8_t>(y * 2 + ((s >> 24) & 15));
      p[2] = static_cast<uint8_t>((x + y + seed) & 255);
      p[3] = 255;
    }
  // The surface uses the memory of px without copying it, so px must outlive it. On a
  // little-endian machine this format means bytes in R, G, B, A order.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(px.data(), kSide, kSide, 32, kSide * 4, SDL_PIXELFORMAT_ABGR8888);
  // A memory stream cannot grow, so the buffer is generous: twice the 65536 raw bytes plus 65536,
  // which makes 196608.
  std::vector<char> buffer(px.size() * 2 + 65536);
  SDL_RWops* out = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
  // The 0 keeps the stream open after saving, because its position is read next as the size of the
  // PNG.
  IMG_SavePNG_RW(surface, out, 0);
  const Sint64 size = SDL_RWtell(out);
  SDL_RWclose(out);
  SDL_FreeSurface(surface);
  return std::string(buffer.data(), static_cast<size_t>(size));
}

// The generated project, written once per process.
struct Project {
  std::filesystem::path root;
  // Null when no device could be created; the benchmark checks this before using it.
  std::unique_ptr<game::gpu::Device> device;
  std::shared_ptr<const game::AssetReadSnapshot> snapshot;
  std::vector<game::TextureRequest> requests;

  Project() {
    root = std::filesystem::temp_directory_path() / ("tavric_loader_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "images");
    for (int i = 0; i < kImages; ++i) {
      const std::string rel = "images/img" + std::to_string(i) + ".png";
      std::ofstream(root / rel, std::ios::binary) << encode_png(i);
      game::TextureRequest r;
      r.key = rel + "#mip";
      r.path = rel;
      r.resolved_path = rel;
      r.content = game::TextureContent::Color;
      r.mips = true;
      r.version = 1;
      requests.push_back(r);
    }
    // The temp directory becomes the asset root, against which the relative paths in the requests
    // are meant. The snapshot is taken after that and shared by all requests.
    game::AssetResolver::instance().set_roots({}, {}, {root.string() + "/"});
    snapshot = game::current_asset_snapshot();
    game::gpu::DeviceDesc desc;
    // Nothing is drawn, so a tiny target will do.
    desc.headless_width = 16;
    desc.headless_height = 16;
    std::string error;
    device = game::gpu::Device::create(desc, &error);
    if (!device) std::fprintf(stderr, "no GPU device: %s\n", error.c_str());
  }
  ~Project() {
    // The error_code overload reports a failed removal through ec instead of throwing, which a
    // destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

Project& project() {
  // Built on first use and shared by both cases; destroyed at process exit, which deletes the
  // images.
  static Project p;
  return p;
}

void BM_DecodeAndUpload256(benchmark::State& state, int32_t workers) {
  Project& p = project();
  if (!p.device) {
    state.SkipWithError("no GPU device");
    return;
  }
  // A negative count stands for the loader's default, so the counter below shows the number really
  // used.
  if (workers < 0) workers = game::default_worker_count();
  for (auto _ : state) {
    game::LoaderSettings settings;
    settings.workers = workers;
    settings.upload_budget_ms = 1e9;  // measure throughput, not frame pacing
    settings.upload_budget_mb = 1e9;
    // A new loader per iteration, so textures loaded in the previous round cannot answer the
    // requests.
    game::AssetLoader loader(settings);
    std::vector<uint64_t> handles;
    handles.reserve(p.requests.size());
    for (const game::TextureRequest& r : p.requests)
      handles.push_back(loader.request(game::make_texture_spec(r, p.snapshot, p.device.get()), 0));
    // Declared after the loader it points to, and therefore destroyed before it.
    game::AssetHandleList list(&loader, std::move(handles));
    // A frame loop that does not spin: the main thread only finalizes.
    loader.pump();
    while (!list.all_done()) {
      // The short sleep leaves the core to the decode workers between pumps; spinning would
      // compete with them.
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      loader.pump();
    }
    // Uploads still in flight on the GPU belong to the measured time.
    p.device->wait_for_idle();
    benchmark::DoNotOptimize(loader.resident_bytes());
  }
  state.counters["workers"] = workers;
  // The rate counter multiplies by the iterations and divides by the time: 10 iterations in 2 s
  // give 256 * 10 / 2 = 1280 images per second.
  state.counters["images_per_s"] =
      benchmark::Counter(static_cast<double>(kImages), benchmark::Counter::kIsIterationInvariantRate);
}

// Real time is needed here because the decoding happens on other threads, which the main thread's
// CPU time would miss.
BENCHMARK_CAPTURE(BM_DecodeAndUpload256, one_worker, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_DecodeAndUpload256, default_workers, -1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
