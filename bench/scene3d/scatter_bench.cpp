// The million-cell scatter rule: the area [0, 0, 999, 999] at density 1
// expanded on this one thread (as on one loader worker), then its instances
// sorted into 16 m chunks; beside them, in the same iterations, the
// scatter_random draws alone: as many as the expansion's algorithm defines
// (two jitter draws a candidate, eight variation draws a placed instance)
// and, for scale, one per candidate. Counters:
//   expand_per_draws      expansion / its defined draws (target <= 4)
//   warm_per_draws        the same into memory already touched (no page faults)
//   per_candidate_draws   expansion / one draw per candidate
//   chunk_per_expand      chunking / expansion (target <= 1)
//   candidates_per_s      grid cells tried per second of expansion
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "scene3d/meshes/multimesh_chunks_3d.h"
#include "scene3d/scatter/scatter_expand_3d.h"
#include "scene3d/scatter/scatter_random.h"

namespace game {
namespace {

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// `per_sample` draws (channels first, first + 1, ...) for each of `samples`
// grid samples in rows of 1000. The channel loop is outermost so that every
// draw hashes its sample anew, as a lone scatter_random call does.
double time_draws(uint64_t samples, uint32_t first, uint32_t per_sample) {
  const auto start = std::chrono::steady_clock::now();
  float sum = 0.0f;
  for (uint32_t c = first; c < first + per_sample; ++c) {
    for (uint64_t i = 0, n = 0; n < samples; ++i) {
      for (uint64_t j = 0; j < 1000 && n < samples; ++j, ++n) sum += scatter_random(17, 0, j, i, c);
    }
  }
  benchmark::DoNotOptimize(sum);
  return ms_since(start);
}

void BM_ScatterMillionCells(benchmark::State& state) {
  ScatterRule3D rule;
  rule.has_area = true;
  rule.area[2] = rule.area[3] = 999.0f;
  rule.seed = 17;
  const ScatterSampler3D no_ground;
  const AABB mesh_box{{-0.5, 0.0, -0.5}, {1.0, 1.0, 1.0}};
  double defined_ms = 0.0, per_candidate_ms = 0.0, expand_ms = 0.0, warm_ms = 0.0, chunk_ms = 0.0;
  uint64_t candidates = 0, placed = 0, chunk_count = 0;
  std::vector<MultiMeshInstanceData3D> instances;
  std::vector<MultiMeshChunk3D> chunks;
  for (auto _ : state) {
    // Fresh memory for the expansion, as for a node's first one.
    std::vector<MultiMeshInstanceData3D>().swap(instances);
    ScatterRuleStats3D stats;
    std::string error;
    auto start = std::chrono::steady_clock::now();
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

    defined_ms += time_draws(stats.candidates, 0, 2) + time_draws(stats.placed, 3, 8);
    per_candidate_ms += time_draws(stats.candidates, 0, 1);

    start = std::chrono::steady_clock::now();
    build_multimesh_chunks(instances, 16.0f, mesh_box, chunks);
    chunk_ms += ms_since(start);
    chunk_count = chunks.size();
    benchmark::DoNotOptimize(chunks.data());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["expand_ms"] = expand_ms / n;
  state.counters["expand_warm_ms"] = warm_ms / n;
  state.counters["chunk_ms"] = chunk_ms / n;
  state.counters["draws_defined_ms"] = defined_ms / n;
  state.counters["draws_1M_ms"] = per_candidate_ms / n;
  state.counters["expand_per_draws"] = expand_ms / defined_ms;
  state.counters["warm_per_draws"] = warm_ms / defined_ms;
  state.counters["per_candidate_draws"] = expand_ms / per_candidate_ms;
  state.counters["chunk_per_expand"] = chunk_ms / expand_ms;
  state.counters["candidates_per_s"] = static_cast<double>(candidates) / (expand_ms / 1000.0);
  state.counters["placed"] = static_cast<double>(placed) / n;
  state.counters["chunks"] = static_cast<double>(chunk_count);
}
BENCHMARK(BM_ScatterMillionCells)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace game
