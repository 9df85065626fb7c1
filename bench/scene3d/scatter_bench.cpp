// The million-cell scatter rule: the area [0, 0, 999, 999] at density 1
// expanded on this one thread (as on one loader worker), then its instances
// sorted into 16 m chunks; beside them, in the same iterations, as many
// scatter_random draws alone as the grid has candidates. The counters give
// each phase's time, the expansion over the draws ("expand_per_draws",
// target <= 4; "warm_per_draws" the same into memory already touched), the
// chunking over the expansion ("chunk_per_expand", target <= 1) and the
// candidates tried per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "scene3d/multimesh_chunks_3d.h"
#include "scene3d/scatter_expand_3d.h"
#include "scene3d/scatter_random.h"

namespace game {
namespace {

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_ScatterMillionCells(benchmark::State& state) {
  ScatterRule3D rule;
  rule.has_area = true;
  rule.area[2] = rule.area[3] = 999.0f;
  rule.seed = 17;
  const ScatterSampler3D no_ground;
  const AABB mesh_box{{-0.5, 0.0, -0.5}, {1.0, 1.0, 1.0}};
  double draws_ms = 0.0, expand_ms = 0.0, warm_ms = 0.0, chunk_ms = 0.0;
  uint64_t candidates = 0, placed = 0, chunk_count = 0;
  std::vector<MultiMeshInstanceData3D> instances;
  std::vector<MultiMeshChunk3D> chunks;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    float sum = 0.0f;
    for (uint64_t i = 0; i < 1000; ++i) {
      for (uint64_t j = 0; j < 1000; ++j) sum += scatter_random(17, 0, j, i, 0);
    }
    benchmark::DoNotOptimize(sum);
    draws_ms += ms_since(start);

    // Fresh memory for the expansion as for a node's first one.
    std::vector<MultiMeshInstanceData3D>().swap(instances);
    ScatterRuleStats3D stats;
    std::string error;
    start = std::chrono::steady_clock::now();
    expand_scatter_rule(rule, 0, no_ground, kMultiMeshInstanceCap, instances, stats, error);
    expand_ms += ms_since(start);
    candidates += stats.candidates;
    placed += stats.placed;

    // Again into the same, now resident, memory: the expansion's own work
    // without the page faults of a first touch.
    instances.clear();
    start = std::chrono::steady_clock::now();
    expand_scatter_rule(rule, 0, no_ground, kMultiMeshInstanceCap, instances, stats, error);
    warm_ms += ms_since(start);

    start = std::chrono::steady_clock::now();
    build_multimesh_chunks(instances, 16.0f, mesh_box, chunks);
    chunk_ms += ms_since(start);
    chunk_count = chunks.size();
    benchmark::DoNotOptimize(chunks.data());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["draws_ms"] = draws_ms / n;
  state.counters["expand_ms"] = expand_ms / n;
  state.counters["expand_warm_ms"] = warm_ms / n;
  state.counters["warm_per_draws"] = warm_ms / draws_ms;
  state.counters["chunk_ms"] = chunk_ms / n;
  state.counters["expand_per_draws"] = expand_ms / draws_ms;
  state.counters["chunk_per_expand"] = chunk_ms / expand_ms;
  state.counters["candidates_per_s"] = static_cast<double>(candidates) / (expand_ms / 1000.0);
  state.counters["placed"] = static_cast<double>(placed) / n;
  state.counters["chunks"] = static_cast<double>(chunk_count);
}
BENCHMARK(BM_ScatterMillionCells)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace game
