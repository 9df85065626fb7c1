// The probe bake's per-frame bookkeeping with one ProbeGI volume and 16
// reflection probes: the change signature and the frame plan, against the
// floor of any per-frame work on them, copying the 17 records into a vector.
// Target: the bookkeeping at most ten times that copy (Release).
#include <benchmark/benchmark.h>

#include <vector>

#include "renderer/render3d/probes/probes_3d.h"

namespace game {
namespace {

struct Scene {
  ProbeGIRecord3D volume{};
  std::vector<ReflectionProbeRecord3D> reflections;
  Scene() {
    for (int i = 0; i < 16; ++i) {
      ReflectionProbeRecord3D r;
      r.transform.origin = {i * 4.0, 1.0, -2.0};
      r.size = {4.0, 3.0, 4.0};
      reflections.push_back(r);
    }
  }
};

void BM_CopyRecords(benchmark::State& state) {
  const Scene scene;
  std::vector<ProbeGIRecord3D> volumes;
  std::vector<ReflectionProbeRecord3D> reflections;
  for (auto _ : state) {
    volumes.clear();
    reflections.clear();
    volumes.push_back(scene.volume);
    for (const auto& r : scene.reflections) reflections.push_back(r);
    benchmark::DoNotOptimize(volumes.data());
    benchmark::DoNotOptimize(reflections.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyRecords);

// A bake that waits (no camera frame has armed it): every frame finds the
// records unchanged.
void BM_SignatureAndPlan(benchmark::State& state) {
  const Scene scene;
  Probes3D probes;
  probes.submit_probe_gi(scene.volume);
  for (const auto& r : scene.reflections) probes.submit_reflection_probe(r);
  probes.check_signature();
  for (auto _ : state) {
    benchmark::DoNotOptimize(probes.check_signature());
    benchmark::DoNotOptimize(probes.plan_frame(100).probe_count);
  }
}
BENCHMARK(BM_SignatureAndPlan);

// The frame after a probe moved: the records are hashed again (and the bake
// would restart). Alternates between two positions.
void BM_SignatureOfChangedRecords(benchmark::State& state) {
  Scene scene;
  Probes3D probes;
  double x = 0.0;
  for (auto _ : state) {
    x = x == 0.0 ? 1.0 : 0.0;
    scene.volume.transform.origin.x = x;
    probes.begin_frame();
    probes.submit_probe_gi(scene.volume);
    for (const auto& r : scene.reflections) probes.submit_reflection_probe(r);
    benchmark::DoNotOptimize(probes.check_signature());
    benchmark::DoNotOptimize(probes.plan_frame(100).probe_count);
  }
}
BENCHMARK(BM_SignatureOfChangedRecords);

}  // namespace
}  // namespace game
