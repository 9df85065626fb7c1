// The water's CPU cost: building the chunk grid of a 200 m sea (once per
// settings change) and the per-draw uniforms and wave block (every frame,
// once per chunk draw).
#include <benchmark/benchmark.h>

#include "renderer/render3d/water/water_3d.h"

namespace {

game::WaterSurfaceState sea() {
  game::WaterSurfaceState s;
  s.settings.size = {200.0f, 200.0f};
  s.settings.wave_height = 1.0f;
  s.settings.wave_length = 8.0f;
  s.world_corner = {-100, 0, -100};
  s.world_edge_x = {200, 0, 0};
  s.world_edge_z = {0, 0, 200};
  return s;
}

// Every chunk of the sea's grid (1024 x 1024 cells at the default waves).
void BM_WaterSeaChunks(benchmark::State& state) {
  const game::WaterSurfaceState s = sea();
  const auto waves = game::build_water_waves(s.settings, {1, 0});
  const game::WaterGridLayout g = game::water_grid_layout(s.settings.size, 0.0f, waves);
  for (auto _ : state) {
    size_t vertices = 0;
    for (int z = 0; z < g.tiles_z; ++z) {
      for (int x = 0; x < g.tiles_x; ++x) {
        vertices += game::build_water_grid_chunk(s.settings.size, g.cells_x, g.cells_z, x, z).vertices.size();
      }
    }
    benchmark::DoNotOptimize(vertices);
  }
  state.counters["chunks"] = g.tiles_x * g.tiles_z;
}
BENCHMARK(BM_WaterSeaChunks)->Unit(benchmark::kMillisecond);

// One frame's uniforms of every chunk draw of the sea.
void BM_WaterSeaUniformsPerFrame(benchmark::State& state) {
  const game::WaterSurfaceState s = sea();
  const auto waves = game::build_water_waves(s.settings, {1, 0});
  const game::WaterGridLayout g = game::water_grid_layout(s.settings.size, 0.0f, waves);
  const int draws = g.tiles_x * g.tiles_z;
  float material[48] = {};
  game::WaterFrameInputs in;
  in.copy_made = true;
  in.copy_width = 1280;
  in.copy_height = 720;
  for (auto _ : state) {
    for (int i = 0; i < draws; ++i) {
      in.time = i * 0.001;
      benchmark::DoNotOptimize(game::build_water_uniforms(s, material, in, nullptr));
      benchmark::DoNotOptimize(game::pack_water_waves(game::build_water_waves(s.settings, in.wind)));
    }
  }
  state.counters["draws"] = draws;
}
BENCHMARK(BM_WaterSeaUniformsPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
