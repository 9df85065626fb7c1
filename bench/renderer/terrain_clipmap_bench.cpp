// The terrain clipmap's per-draw CPU cost: placing a frame's pieces and
// filling their 135 records, against copying the same records with memcpy
// (the floor of the work). Target: at most 20 times the copy, with no
// allocation in steady frames (the lists are reused). Also the upload of a
// terrain of 16 regions of 256 cells on the headless device.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "post_bench_common.h"
#include "renderer/render3d/render3d.h"
#include "renderer/render3d/terrain/terrain_clipmap_3d.h"
#include "renderer/render3d/terrain/terrain_gpu_3d.h"

namespace game {
namespace {

TerrainGpu3D bench_terrain() {
  TerrainGpu3D t;
  t.region_size = 256;
  t.map_width = 4;
  t.map_height = 4;
  t.far_level = 5;
  return t;
}

void BM_ClipmapPiecesAndRecords(benchmark::State& state) {
  const TerrainGpu3D terrain = bench_terrain();
  std::vector<TerrainPiece3D> pieces;
  std::vector<TerrainPieceUniform3D> records;
  pieces.reserve(135);
  records.reserve(135);
  double cx = 100.25;
  for (auto _ : state) {
    cx += 0.37;  // a walking camera: trims change sides as it goes
    build_clipmap_pieces(48, 7, cx, -50.5, pieces);
    records.clear();
    const int64_t cell_x = terrain_cell_floor(cx), cell_z = terrain_cell_floor(-50.5);
    for (const TerrainPiece3D& p : pieces) {
      records.push_back(fill_piece_uniform(terrain, p, cell_x, cell_z, cx, -50.5, 48, 7, 1.0f));
    }
    benchmark::DoNotOptimize(records.data());
  }
  state.counters["pieces"] = static_cast<double>(pieces.size());
}
BENCHMARK(BM_ClipmapPiecesAndRecords);

void BM_CopyOf135Records(benchmark::State& state) {
  std::vector<TerrainPieceUniform3D> source(135), target(135);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), 135 * sizeof(TerrainPieceUniform3D));
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyOf135Records);

void BM_UploadSixteenRegions(benchmark::State& state) {
  std::unique_ptr<gpu::Device> device = post_bench::headless_device(state, 64, 64);
  if (!device) return;
  Render3D r3d;
  Render3DSetup setup;
  setup.device = device.get();
  setup.scene_format = gpu::TextureFormat::R16G16B16A16_FLOAT;
  r3d.setup(std::move(setup));
  std::vector<float> heights(257 * 257, 1.0f);
  TerrainUploadDesc3D desc;
  desc.region_size = 256;
  for (int i = 0; i < 16; ++i) desc.regions.push_back({i % 4, i / 4, heights.data(), nullptr});
  for (auto _ : state) {
    const int handle = r3d.create_terrain(desc);
    if (handle == 0) {
      state.SkipWithError("the terrain did not upload");
      break;
    }
    r3d.destroy_terrain(handle);
  }
  device->wait_for_idle();
  r3d.teardown();
}
BENCHMARK(BM_UploadSixteenRegions)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace game
