// The cloud layer's bakes as a frame pays for them. Run with
// --benchmark_filter and compare the /1 and /8 thread counts.
#include <benchmark/benchmark.h>

#include <cmath>

#include "renderer/render3d/sky/cloud_layer.h"
#include "renderer/render3d/sky/cloud_noise.h"
#include "renderer/render3d/parallel_for.h"
#include "renderer/render3d/sky/sky_atmosphere.h"

namespace {

using namespace game;

// Times two cloud bakes over one shared atmosphere: the cloud table for a changing altitude, and
// the compositing of a drifting layer into a panorama. The atmosphere's members initialize in
// declaration order and each reads those above it, so they must not be reordered. Both benchmarks
// reach it through a function that builds it at the first call and keeps it, unchanged, for the
// rest of the process.
struct Air {
  AtmosphereModel model = build_atmosphere_model(AtmosphereSettings{}, nullptr);
  RgbFloatImage transmittance = bake_transmittance_lut(model);
  RgbFloatImage multiscattering = bake_multiscattering_lut(model, transmittance);
};
const Air& air() {
  static const Air a;
  return a;
}

// A new layer altitude: the table is baked again.
void CloudTable(benchmark::State& state) {
  set_parallel_for_hardware_threads(static_cast<uint32_t>(state.range(0)));
  float altitude = 3.0f;
  for (auto _ : state) {
    // A step of 0.0001 is large enough to change a float near 3, so every pass has a new geometry.
    altitude += 1e-4f;
    const CloudLayerGeometry g = cloud_layer_geometry(air().model, 0.002f, altitude);
    benchmark::DoNotOptimize(bake_cloud_lut(air().model, air().transmittance, air().multiscattering, g));
  }
  set_parallel_for_hardware_threads(0);
}
BENCHMARK(CloudTable)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// A drifted procedural layer (half cover, eight shadow steps) composited
// into the atmosphere's panorama.
void PanoramaComposite(benchmark::State& state) {
  set_parallel_for_hardware_threads(static_cast<uint32_t>(state.range(0)));
  (void)cloud_noise_table();
  CloudLayerSettings s;
  s.declared = true;
  const CloudLayerGeometry g = cloud_layer_geometry(air().model, 0.002f, s.altitude);
  // The altitude is fixed here, so one table serves every drift and its bake stays out of the
  // timing.
  const RgbFloatImage table = bake_cloud_lut(air().model, air().transmittance, air().multiscattering, g);
  RgbFloatImage sky;
  sky.width = kAtmospherePanoramaWidth;
  sky.height = kAtmospherePanoramaWidth / 2;
  sky.texels.assign(static_cast<size_t>(sky.width * sky.height * 3), 0.25f);
  const Rgb3d sun{0.0, std::sin(0.5), std::cos(0.5)};
  double drift = 0.0;
  for (auto _ : state) {
    // Moves the layer before each build, so no two iterations composite the same one.
    drift += 2.0;
    const CloudLayer3D layer = build_cloud_layer(s, g, {}, {drift, 0.0}, nullptr);
    // Compositing writes into its target, so each pass starts from a fresh copy; otherwise clouds
    // would pile up on clouds. The copy is part of the measured time.
    RgbFloatImage panorama = sky;
    composite_clouds_equirect(panorama, layer, table, nullptr, sun, {3.14, 3.14, 3.14});
    benchmark::DoNotOptimize(panorama.texels.data());
  }
  set_parallel_for_hardware_threads(0);
}
BENCHMARK(PanoramaComposite)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
