// The atmosphere sky's bakes as a frame pays for them. Run with
// --benchmark_filter and compare the /1 and /8 thread counts.
#include <benchmark/benchmark.h>

#include <cmath>

#include "renderer/render3d/parallel_for.h"
#include "renderer/render3d/sky/sky_atmosphere.h"

namespace {

using namespace game;

// Times the chain of sky bakes at three depths. A model change runs everything: the model,
// transmittance, multiscattering, sky view, panorama, mips and SH9. A sun move keeps the first
// three and repeats the rest, and the serial tail repeats only the mips and SH9. Each table is an
// input of a later one, so the order of the calls is fixed.
constexpr float kAltitude = 0.002f;

// The sky view at the sun's height onwards: what a moving sun costs.
void bake_from_sky_view(const AtmosphereModel& model, const RgbFloatImage& transmittance,
                        const RgbFloatImage& multiscattering, const Rgb3d& sun) {
  const RgbFloatImage view =
      bake_sky_view_lut(model, transmittance, multiscattering, kAltitude, static_cast<float>(sun[1]));
  const std::array<float, 3> horizon = sky_view_horizon(kAltitude, model.bottom_radius, model.top_radius);
  RgbFloatImage panorama = sky_view_to_equirect(view, horizon, sun, {3.14, 3.14, 3.14}, kAtmospherePanoramaWidth);
  // The panorama is moved into the mip chain and must not be read afterwards.
  const std::vector<RgbFloatImage> levels = build_panorama_mips(std::move(panorama));
  benchmark::DoNotOptimize(project_sh9(*pick_sh_level(levels)));
}

void ModelChange(benchmark::State& state) {
  set_parallel_for_hardware_threads(static_cast<uint32_t>(state.range(0)));
  AtmosphereSettings settings;
  float mie = settings.mie_scattering;
  const Rgb3d sun{0.0, std::sin(0.5), std::cos(0.5)};
  for (auto _ : state) {
    // The tiny step accumulates in mie, so each iteration bakes a model whose settings differ from
    // the last.
    settings.mie_scattering = (mie += 1e-7f);
    const AtmosphereModel model = build_atmosphere_model(settings, nullptr);
    const RgbFloatImage transmittance = bake_transmittance_lut(model);
    const RgbFloatImage multiscattering = bake_multiscattering_lut(model, transmittance);
    bake_from_sky_view(model, transmittance, multiscattering, sun);
  }
  // The thread count outlives this function, so it is put back to 0 for the benchmarks that
  // follow.
  set_parallel_for_hardware_threads(0);
}
// Wall time, because the library's CPU time by default covers only the calling thread and would
// leave out the workers.
BENCHMARK(ModelChange)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void SunMove(benchmark::State& state) {
  set_parallel_for_hardware_threads(static_cast<uint32_t>(state.range(0)));
  // These tables do not depend on the sun, so they are baked once, outside the timed loop.
  const AtmosphereModel model = build_atmosphere_model(AtmosphereSettings{}, nullptr);
  const RgbFloatImage transmittance = bake_transmittance_lut(model);
  const RgbFloatImage multiscattering = bake_multiscattering_lut(model, transmittance);
  double angle = 0.5;
  for (auto _ : state) {
    // The sine and cosine keep the sun a unit vector at every angle.
    angle += 0.001;
    bake_from_sky_view(model, transmittance, multiscattering, {0.0, std::sin(angle), std::cos(angle)});
  }
  set_parallel_for_hardware_threads(0);
}
BENCHMARK(SunMove)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The part of both that runs on the calling thread: the panorama's mips and SH9.
void SerialTail(benchmark::State& state) {
  RgbFloatImage panorama;
  panorama.width = kAtmospherePanoramaWidth;
  panorama.height = kAtmospherePanoramaWidth / 2;
  panorama.texels.assign(static_cast<size_t>(panorama.width * panorama.height * 3), 0.25f);
  for (auto _ : state) {
    // Passed without a move, so the same panorama serves the next iteration.
    const std::vector<RgbFloatImage> levels = build_panorama_mips(panorama);
    benchmark::DoNotOptimize(project_sh9(*pick_sh_level(levels)));
  }
}
BENCHMARK(SerialTail)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
