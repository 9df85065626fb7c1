// The 3D renderer's per-frame CPU cost on the headless device: a scene start
// (frame lights built from 8 and from 256 omni lights, then begin_scene with
// its environment block), 10,000 small mesh uploads, and 10,000 draw_mesh
// submissions a frame with half of them culled (target: at most a quarter of
// the cube frame's CPU time). Target: the scene
// start with 8 lights under 2% of a 60 Hz frame (0.333 ms). The counters
// give the engine's CPU milliseconds per iteration (process CPU time, so the
// driver's worker threads count too).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "gpu/device.h"
#include "post_bench_common.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

using post_bench::headless_device;
using post_bench::process_cpu_ms;
using post_bench::shader_dir;

std::unique_ptr<SDLGpuRenderer> start_renderer(benchmark::State& state, std::unique_ptr<gpu::Device>& device) {
  device = headless_device(state, 320, 180);
  if (!device) return nullptr;
  auto renderer = std::make_unique<SDLGpuRenderer>();
  if (!renderer->initialize(device.get(), nullptr, shader_dir(), {320, 180}, RenderingConfig{})) {
    state.SkipWithError("the renderer did not start");
    return nullptr;
  }
  return renderer;
}

RenderView3D bench_camera() {
  Transform3D t;
  t.origin = {0.0, 2.0, 10.0};
  return RenderView3D(t, Mat4d::perspective(70.0, 16.0 / 9.0, 0.05, 200.0), false, 0.05f, 200.0f);
}

void BM_BeginScene(benchmark::State& state) {
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer = start_renderer(state, device);
  if (!renderer) return;
  Render3D& r3d = renderer->render3d();
  std::vector<LightRecord3D> lights(static_cast<size_t>(state.range(0)));
  for (size_t i = 0; i < lights.size(); ++i) {
    lights[i].position = {static_cast<double>(i % 16) - 8.0, 1.0, -static_cast<double>(i / 16)};
    lights[i].range = 4.0f;
    lights[i].kind = i % 3 == 0 ? 1 : 0;
  }
  const RenderView3D camera = bench_camera();
  EnvironmentSettings env;
  env.fog.enabled = true;
  FrameLightSet3D set;
  r3d.begin_frame();
  if (!r3d.begin_scene(camera, env, set, {0, 0, 320, 180}, 0.0)) {
    state.SkipWithError("no 3D scene on this device");
    return;
  }
  const double cpu0 = process_cpu_ms();
  double time = 0.0;
  for (auto _ : state) {
    r3d.begin_frame();
    build_frame_lights(lights, camera, set);
    benchmark::DoNotOptimize(r3d.begin_scene(camera, env, set, {0, 0, 320, 180}, time));
    time += 1.0 / 60.0;
  }
  state.counters["cpu_ms"] = (process_cpu_ms() - cpu0) / static_cast<double>(state.iterations());
  state.counters["frame_budget_pct"] = state.counters["cpu_ms"] / (1000.0 / 60.0) * 100.0;
}
BENCHMARK(BM_BeginScene)->Arg(8)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_SmallMeshUploads(benchmark::State& state) {
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer = start_renderer(state, device);
  if (!renderer) return;
  MeshVertex3D v[24];
  for (int i = 0; i < 24; ++i) v[i].position[0] = static_cast<float>(i);
  uint32_t idx[36];
  for (int i = 0; i < 36; ++i) idx[i] = static_cast<uint32_t>(i % 24);
  std::vector<int> ids;
  ids.reserve(10000);
  const double cpu0 = process_cpu_ms();
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) ids.push_back(renderer->create_mesh_3d(v, 24, idx, 36));
    state.PauseTiming();
    device->wait_for_idle();
    for (int id : ids) renderer->destroy_mesh_3d(id);
    ids.clear();
    state.ResumeTiming();
  }
  state.counters["cpu_ms"] = (process_cpu_ms() - cpu0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SmallMeshUploads)->Unit(benchmark::kMillisecond)->Iterations(2);

// One frame's submissions: 10,000 boxes in a grid, every other one behind
// the camera; some sway and scroll their UVs, textures alternate among four.
void BM_DrawMeshSubmissions(benchmark::State& state) {
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer = start_renderer(state, device);
  if (!renderer) return;
  Render3D& r3d = renderer->render3d();
  MeshVertex3D v[8];
  for (int k = 0; k < 8; ++k) {
    v[k].position[0] = (k & 1) ? 0.5f : -0.5f;
    v[k].position[1] = (k & 2) ? 0.5f : -0.5f;
    v[k].position[2] = (k & 4) ? 0.5f : -0.5f;
  }
  const uint32_t idx[6] = {0, 1, 2, 4, 5, 6};
  const int mesh = renderer->create_mesh_3d(v, 8, idx, 6);
  if (mesh == 0) {
    state.SkipWithError("no mesh store on this device");
    return;
  }
  Transform3D eye;
  const RenderView3D camera(eye, Mat4d::perspective(70.0, 16.0 / 9.0, 0.05, 500.0), false, 0.05f, 500.0f);
  EnvironmentSettings env;
  env.wind.strength = 1.0f;
  FrameLightSet3D lights;
  std::vector<Transform3D> transforms(10000);
  std::vector<DrawParams3D> params(4);
  for (size_t i = 0; i < params.size(); ++i) {
    params[i].albedo_texture = reinterpret_cast<const Texture*>((i + 1) * 64);
  }
  params[1].sway.amplitude = 0.1f;
  params[2].uv_scroll[0] = 0.25f;
  params[3].alpha_class = 2;
  for (size_t i = 0; i < transforms.size(); ++i) {
    const double x = static_cast<double>(i % 50) - 25.0, y = static_cast<double>((i / 50) % 20) - 10.0;
    transforms[i].origin = {x * 0.5, y * 0.5, i % 2 == 0 ? -60.0 : 60.0};
  }
  double time = 0.0;
  const double cpu0 = process_cpu_ms();
  for (auto _ : state) {
    r3d.begin_frame();
    if (!r3d.begin_scene(camera, env, lights, {0, 0, 320, 180}, time)) {
      state.SkipWithError("no 3D scene on this device");
      return;
    }
    for (size_t i = 0; i < transforms.size(); ++i) {
      r3d.draw_mesh(transforms[i], static_cast<uint32_t>(mesh), params[i / 2 % 4], UvTransform3D{}, i + 1);
    }
    benchmark::DoNotOptimize(r3d.draws().data());
    time += 1.0 / 60.0;
  }
  state.counters["cpu_ms"] = (process_cpu_ms() - cpu0) / static_cast<double>(state.iterations());
  state.counters["culled"] = static_cast<double>(r3d.counters().culled);
  state.counters["meshes"] = static_cast<double>(r3d.counters().meshes);
}
BENCHMARK(BM_DrawMeshSubmissions)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace game
