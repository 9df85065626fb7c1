// The probe bake cache on the headless device.
// BM_ProbeKey: the bake-inputs key of a scene of 1,000 recorded draws over
// 50 one-megabyte texture files, with the file memo empty (every file read
// and hashed) and then full. Target: full at most 0.1 x empty.
// BM_ProbeCacheLoad: a 1331-probe volume baked to publication, exported,
// then loaded from its cache bytes, in the same run. Target: the load at
// most 0.02 x the bake's wall time.
// Record the machine load (/proc/loadavg) beside the results.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "assets/project_roots.h"
#include "assets/texture.h"
#include "gpu/device.h"
#include "post_bench_common.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/renderer_records.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using post_bench::headless_device;
using post_bench::shader_dir;

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double machine_load() {
  double load = 0.0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

int box_mesh(SDLGpuRenderer& r, double x, double z) {
  std::vector<MeshVertex3D> v(4);
  const double corners[4][2] = {{x, z}, {x + 0.5, z}, {x + 0.5, z + 0.5}, {x, z + 0.5}};
  for (int i = 0; i < 4; ++i) {
    v[i].position[0] = static_cast<float>(corners[i][0]);
    v[i].position[2] = static_cast<float>(corners[i][1]);
    v[i].normal[1] = 1.0f;
    for (int k = 0; k < 4; ++k) v[i].color[k] = 255;
  }
  const uint32_t idx[6] = {0, 2, 1, 0, 3, 2};
  return r.create_mesh_3d(v.data(), 4, idx, 6);
}

struct Scene {
  std::vector<int> meshes;
  std::vector<DrawParams3D> params;
  void frame(SDLGpuRenderer& r) {
    FrameLightSet3D lights;
    lights.directional_count = 1;
    lights.directional.direction = Vec3d{1.0, 1.3, 0.0}.normalized();
    lights.directional.energy = 1.5f;
    const RenderView3D camera(Transform3D::looking_at({6, 3, 6}, {-4, 1, -4}, {0, 1, 0}),
                              Mat4d::perspective(70.0, 16.0 / 9.0, 0.05, 100.0), false, 0.05f, 100.0f);
    r.begin_frame([](Vec2) { return Transform2D{}; });
    r.select_canvas_layer(0);
    r.draw_scene_3d(camera, EnvironmentSettings{}, lights);
    ProbeGIRecord3D gi;  // 20 m at 2 m: 11 x 11 x 11 probes
    gi.transform.origin = {0, 3, 0};
    gi.bounces = 1;
    r.submit_probe_gi(gi);
    for (size_t i = 0; i < meshes.size(); ++i) {
      r.draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(meshes[i]), params[i % params.size()], UvTransform3D{}, 0);
    }
    r.end_frame();
  }
};

struct Renderer3D {
  std::unique_ptr<gpu::Device> device;
  SDLGpuRenderer renderer;
  bool start(benchmark::State& state) {
    device = headless_device(state, 160, 90);
    if (!device) return false;
    if (!renderer.initialize(device.get(), nullptr, shader_dir(), {160, 90}, RenderingConfig{})) {
      state.SkipWithError("the renderer did not start");
      return false;
    }
    return true;
  }
  ~Renderer3D() {
    if (device) renderer.shutdown();
  }
};

void BM_ProbeKey(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("tavric_probe_key_bench_" + std::to_string(::getpid()));
  fs::create_directories(root / "textures");
  std::vector<std::unique_ptr<Texture>> textures;
  const std::string megabyte(1 << 20, 'x');
  for (int i = 0; i < 50; ++i) {
    const std::string name = "textures/t" + std::to_string(i) + ".png";
    std::ofstream(root / name, std::ios::binary) << megabyte << i;
    auto t = std::make_unique<Texture>();
    t->width = t->height = 512;
    t->source = name;
    textures.push_back(std::move(t));
  }
  set_project_roots({.project = root.string(), .base = ""});
  Renderer3D r3;
  if (r3.start(state)) {
    Scene scene;
    for (int i = 0; i < 1000; ++i) scene.meshes.push_back(box_mesh(r3.renderer, -9.0 + (i % 32) * 0.6, -9.0 + (i / 32) * 0.6));
    for (const auto& t : textures) {
      DrawParams3D p;
      p.albedo_texture = t.get();
      scene.params.push_back(p);
    }
    // Two frames: the second records the draws for the bake.
    scene.frame(r3.renderer);
    scene.frame(r3.renderer);
    Render3D& r3d = r3.renderer.render3d();
    for (auto _ : state) {
      r3d.prepare_capture_frame();
      r3d.probe_file_hashes().clear();
      auto t0 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(r3d.probe_bake_scene_key());
      const double empty_ms = ms_since(t0);
      t0 = std::chrono::steady_clock::now();
      const int repeats = 20;
      for (int i = 0; i < repeats; ++i) benchmark::DoNotOptimize(r3d.probe_bake_scene_key());
      const double full_ms = ms_since(t0) / repeats;
      state.counters["draws"] = static_cast<double>(r3d.probe_capture().draws.size());
      state.counters["key_empty_memo_ms"] = empty_ms;
      state.counters["key_full_memo_ms"] = full_ms;
      state.counters["full_to_empty"] = empty_ms > 0.0 ? full_ms / empty_ms : 0.0;
      state.counters["load_1min"] = machine_load();
    }
  }
  set_project_roots({.project = "", .base = ""});
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

void BM_ProbeCacheLoad(benchmark::State& state) {
  Renderer3D r3;
  if (!r3.start(state)) return;
  Scene scene;
  for (int i = 0; i < 100; ++i) scene.meshes.push_back(box_mesh(r3.renderer, -9.0 + (i % 10) * 1.8, -9.0 + (i / 10) * 1.8));
  scene.params.push_back(DrawParams3D{});
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    int frames = 0;
    while (frames < 2000 && r3.renderer.probe_bake_status().state != "ready") {
      scene.frame(r3.renderer);
      ++frames;
      if (r3.renderer.probe_bake_status().state == "failed") break;
    }
    r3.device->wait_for_idle();
    const double bake_ms = ms_since(t0);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!r3.renderer.take_probe_bake(bytes, error)) {
      state.SkipWithError(("no bake to export: " + error).c_str());
      break;
    }
    Probes3D& probes = r3.renderer.render3d().probes();
    const auto l0 = std::chrono::steady_clock::now();
    const bool loaded = probes.load_cache(bytes);
    r3.device->wait_for_idle();
    const double load_ms = ms_since(l0);
    if (!loaded) {
      state.SkipWithError(("the cache did not load: " + probes.cache_detail()).c_str());
      break;
    }
    state.counters["probes"] = probes.grid().total;
    state.counters["cache_bytes"] = static_cast<double>(bytes.size());
    state.counters["bake_ms"] = bake_ms;
    state.counters["bake_frames"] = frames;
    state.counters["load_ms"] = load_ms;
    state.counters["load_to_bake"] = bake_ms > 0.0 ? load_ms / bake_ms : 0.0;
    state.counters["load_1min"] = machine_load();
  }
}

BENCHMARK(BM_ProbeKey)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProbeCacheLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace game
