// One cloud-shadow re-bake: 65,536 coverage samples of the procedural layer
// (five octaves) over parallel_for, encoded, written into the atlas block
// with its smaller levels and uploaded as six regions on a headless device;
// in the same run the same re-bake with parallel_for held to one thread
// (compare the two as a ratio). Also the CPU cost of gathering 100 fog
// volumes (culling, sorting, 32 entries written).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/math/mat4.h"
#include "gpu/device.h"
#include "renderer/render3d/effects/decals_3d.h"
#include "renderer/render3d/effects/fog_volumes_3d.h"
#include "renderer/render3d/parallel_for.h"

namespace {

using namespace game;

struct Rig {
  std::unique_ptr<gpu::Device> device;
  Decals3D decals;
  CloudLayerSettings settings;
  CloudLayer3D layer;
  bool ready = false;

  Rig() {
    gpu::DeviceDesc desc;
    desc.headless_width = 64;
    desc.headless_height = 64;
    std::string error;
    device = gpu::Device::create(desc, &error);
    if (!device) return;
    decals.configure(device.get());
    settings.declared = true;
    settings.cast_shadows = true;
    layer.active = 1;
    layer.coverage_share = 0.5f;
    layer.view_radius = 6360.002;
    layer.layer_radius = 6363.0;
    layer.radius_term = (layer.layer_radius - layer.view_radius) * (layer.layer_radius + layer.view_radius);
    ready = decals.build_atlas(true);
  }
  ~Rig() {
    decals.release();
    if (device) device->wait_for_idle();
  }
  // A frame step at x km: every call moves past a quarter of the map.
  void frame(double x_km) {
    layer.offset_x = static_cast<float>(x_km);
    DecalFrameInputs in;
    in.has_view = true;
    in.camera.origin = {x_km * 1000.0, 2.0, 0.0};
    in.render_origin = in.camera.origin;
    in.sun_direction = Vec3d{0.3, 0.8, 0.2}.normalized();
    in.has_sun = true;
    in.cloud_settings = &settings;
    in.cloud_layer = &layer;
    EnvironmentBlock3D block;
    decals.update_cloud_shadow(in, block);
  }
};

void BM_CloudShadowRebake(benchmark::State& state) {
  static Rig rig;
  if (!rig.ready) {
    state.SkipWithError("no Vulkan device for the block upload");
    return;
  }
  set_parallel_for_hardware_threads(static_cast<uint32_t>(state.range(0)));
  const uint64_t bakes = rig.decals.cloud_bakes();
  double x = 0.0;
  for (auto _ : state) {
    x += 10.0;
    rig.frame(x);
  }
  set_parallel_for_hardware_threads(0);
  state.counters["bakes"] = static_cast<double>(rig.decals.cloud_bakes() - bakes);
  state.counters["samples/s"] =
      benchmark::Counter(65536.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CloudShadowRebake)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The coverage samples alone, without the encode, the levels and the upload.
void BM_CloudCoverageSamples(benchmark::State& state) {
  CloudLayer3D layer;
  layer.active = 1;
  layer.coverage_share = 0.5f;
  layer.view_radius = 6360.002;
  layer.layer_radius = 6363.0;
  CloudShadowBake bake;
  bake.valid = true;
  bake.size = 6.0f;
  set_parallel_for_hardware_threads(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) {
    bake.center_x += 10.0f;
    const std::vector<float> grid = bake_cloud_coverage(layer, nullptr, bake, kCloudShadowResolution);
    benchmark::DoNotOptimize(grid.data());
  }
  set_parallel_for_hardware_threads(0);
}
BENCHMARK(BM_CloudCoverageSamples)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FogVolumeGather100(benchmark::State& state) {
  std::vector<FogVolumeRecord3D> volumes(100);
  for (int i = 0; i < 100; ++i) {
    volumes[static_cast<size_t>(i)].transform.origin = {(i % 10 - 5) * 3.0, 0.0, -5.0 - (i / 10) * 4.0};
    volumes[static_cast<size_t>(i)].shape = static_cast<FogVolumeShape>(i % 4);
  }
  std::array<Plane, 6> planes;
  Mat4d::get_frustum_planes(Mat4d::perspective(70.0, 16.0 / 9.0, 0.1, 500.0), Transform3D{}, planes);
  VolumetricFogUniforms block;
  for (auto _ : state) {
    const FogVolumeGather3D g = gather_fog_volumes(volumes, {}, planes, 64.0f, {}, nullptr, block);
    benchmark::DoNotOptimize(g.injected);
    benchmark::DoNotOptimize(block.f.data());
  }
}
BENCHMARK(BM_FogVolumeGather100)->Unit(benchmark::kMicrosecond);

}  // namespace
