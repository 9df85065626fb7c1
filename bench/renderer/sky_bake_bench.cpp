// The sky's CPU bakes on one thread and on eight: a procedural restart
// (bake, mips, SH9) and a 4096 x 2048 panorama's decode, mips and SH9.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "renderer/render3d/parallel_for.h"
#include "renderer/render3d/sky/sky3d.h"
#include "renderer/render3d/sky/sky_image.h"
#include "renderer/render3d/sky/sky_panorama.h"

namespace {

using namespace game;

// A run-length .hdr whose texels vary along the row (a dump per channel) so
// the decoder does real work.
std::string panorama_file(int32_t width, int32_t height) {
  // The blank line ends the header, and "-Y h +X w" means rows run top to bottom and texels left
  // to right.
  std::string out = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
                    std::to_string(width) + "\n";
  // The 200 spare bytes a row cover the markers: at width 4096 a row needs 4 opening bytes and 32
  // count bytes for each of 4 channels, 132 in all.
  out.reserve(out.size() + static_cast<size_t>(width) * height * 4 + static_cast<size_t>(height) * 200);
  for (int32_t y = 0; y < height; ++y) {
    // A run-length row opens with 2, 2 and its width, high byte first: 4096 gives 0x10, 0x00.
    out += '\x02';
    out += '\x02';
    out += static_cast<char>(width >> 8);
    out += static_cast<char>(width & 0xFF);
    // The row holds all its red bytes, then green, blue and the shared exponent.
    for (int k = 0; k < 4; ++k) {
      for (int32_t x = 0; x < width;) {
        // A count byte up to 128 announces that many literal bytes; a larger one would mean a
        // repeated run, so dumps stop at 128.
        const int32_t n = std::min(128, width - x);
        out += static_cast<char>(n);
        for (int32_t i = 0; i < n; ++i) {
          // Mantissas stay within 64 to 253, and the exponent climbs from 128 in the top row to
          // 134 at the bottom.
          const int v = k == 3 ? 128 + (y * 7 / height) : 64 + ((x + i) * 13 + y) % 190;
          out += static_cast<char>(v);
        }
        x += n;
      }
    }
  }
  return out;
}

void BM_ProceduralRestart(benchmark::State& state) {
  set_parallel_for_hardware_threads(static_cast<uint32_t>(state.range(0)));
  Sky3D sky;
  sky.init({});
  EnvironmentSettings env;
  env.sky.type = SkyType::Procedural;
  FrameLightSet3D lights;
  lights.directional_count = 1;
  lights.directional.direction = {0.3, 0.8, 0.2};
  for (auto _ : state) benchmark::DoNotOptimize(sky.restart_sky_source(env, lights, Basis{}));
  set_parallel_for_hardware_threads(0);
  state.counters["hardware_threads"] = std::thread::hardware_concurrency();
}
// Wall time is the measure, since the calling thread's CPU time would leave out work done on other
// threads.
BENCHMARK(BM_ProceduralRestart)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanoramaDecodeMipsSh9(benchmark::State& state) {
  set_parallel_for_hardware_threads(static_cast<uint32_t>(state.range(0)));
  // Built once, outside the timed loop, and shared by the runs at both thread counts.
  static const std::string file = panorama_file(4096, 2048);
  for (auto _ : state) {
    RgbFloatImage image;
    std::string message;
    if (!decode_hdr_panorama(reinterpret_cast<const uint8_t*>(file.data()), file.size(), image, message)) {
      state.SkipWithError(message.c_str());
      break;
    }
    // The mip build takes the image over, which is why each iteration decodes into a new one.
    const std::vector<RgbFloatImage> levels = build_panorama_mips(std::move(image));
    benchmark::DoNotOptimize(project_sh9(*pick_sh_level(levels)));
  }
  set_parallel_for_hardware_threads(0);
}
BENCHMARK(BM_PanoramaDecodeMipsSh9)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanoramaDecodeOnly(benchmark::State& state) {
  set_parallel_for_hardware_threads(static_cast<uint32_t>(state.range(0)));
  static const std::string file = panorama_file(4096, 2048);
  for (auto _ : state) {
    RgbFloatImage image;
    std::string message;
    benchmark::DoNotOptimize(
        decode_hdr_panorama(reinterpret_cast<const uint8_t*>(file.data()), file.size(), image, message));
  }
  set_parallel_for_hardware_threads(0);
}
BENCHMARK(BM_PanoramaDecodeOnly)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
