// 512 decals in view: CPU time a frame for gathering them (fade, culling,
// sort), building their 192-byte records and copying them into an upload
// buffer; in the same run the 3D renderer's gathering of 512 omni lights
// placed on the same spots with the same reach, packed for the light
// buffer. Compare the two times as a ratio on the same machine.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/math/mat4.h"
#include "renderer/render3d/effects/decal_gather_3d.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/lighting/light_clusters_3d.h"
#include "renderer/render3d/render_view_3d.h"

namespace {

using namespace game;

constexpr int kCount = 512;

RenderView3D camera() {
  return RenderView3D(Transform3D::looking_at({0, 20, 30}, {}, {0, 1, 0}), Mat4d::perspective(70.0, 16.0 / 9.0, 0.1, 500.0),
                      false, 0.1f, 500.0f);
}

Vec3d spot(int i) { return {(i % 32 - 16) * 1.5, 0.0, (i / 32 - 8) * 1.5}; }

void BM_Decals512(benchmark::State& state) {
  auto image = std::make_shared<DecalImage3D>();
  image->path = "res://mark.png";
  image->width = image->height = 4;
  std::vector<DecalRecord3D> decals(kCount);
  for (int i = 0; i < kCount; ++i) {
    decals[i].transform.origin = spot(i);
    decals[i].size = {1.0, 1.0, 1.0};
    decals[i].images[kDecalAlbedo] = image;
    decals[i].distance_fade_enabled = true;
    decals[i].distance_fade_begin = 100.0f;
  }
  const RenderView3D view = camera();
  std::array<Plane, 6> planes;
  Mat4d::get_frustum_planes(view.projection, view.camera, planes);
  const Transform3D inverse = view.camera.affine_inverse();
  const std::array<std::array<float, 4>, 4> rects{{{0, 0, 0.5f, 0.5f}, {}, {}, {}}};
  std::vector<GpuDecal3D> records;
  std::vector<uint8_t> upload(kDecalBufferBytes3D);
  EnvironmentBlock3D block;
  for (auto _ : state) {
    const DecalGather3D g = gather_decals(decals, view.camera.origin, planes, kDecalsMaxPerView3D);
    records.clear();
    for (const DecalCandidate3D& c : g.candidates) {
      records.push_back(make_gpu_decal(decals[c.index], rects, c.fade, {}, inverse, view.camera.origin));
    }
    write_decal_section(records, block);
    std::memcpy(upload.data(), records.data(), records.size() * kGpuDecalBytes3D);
    benchmark::DoNotOptimize(upload.data());
  }
  state.counters["in_view"] = static_cast<double>(records.size());
}
BENCHMARK(BM_Decals512)->Unit(benchmark::kMicrosecond);

void BM_OmniLights512(benchmark::State& state) {
  std::vector<LightRecord3D> lights(kCount);
  for (int i = 0; i < kCount; ++i) {
    lights[i].position = spot(i);
    lights[i].range = 0.87f;  // the unit box's half diagonal
  }
  const RenderView3D view = camera();
  std::vector<GpuLight3D> packed;
  std::vector<uint8_t> upload(kCount * kGpuLightBytes3D);
  for (auto _ : state) {
    FrameLightSet3D set;
    build_frame_lights(lights, view, set);
    pack_gpu_lights(set.visible, set.visible.size(), {}, {-1, -1, -1, -1, -1, -1, -1, -1}, view.camera.origin, packed);
    std::memcpy(upload.data(), packed.data(), packed.size() * kGpuLightBytes3D);
    benchmark::DoNotOptimize(upload.data());
  }
  state.counters["in_view"] = static_cast<double>(packed.size());
}
BENCHMARK(BM_OmniLights512)->Unit(benchmark::kMicrosecond);

}  // namespace
