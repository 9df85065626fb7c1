// The probe bake as a game meets it on the headless device: a closed room of
// about 100 draws (walls, a red one, a ceiling window and a field of boxes)
// with a ProbeGI of 1331 probes and two bounces. One iteration first times
// plain frames of the room without probes, then bakes to publication in the
// same run. Counters: plain and GI frame milliseconds (wall time between
// frame starts, the device's work included), their ratio (target: a GI
// frame at most 3 x a plain frame), frames and wall seconds of the bake.
// Record the machine load (/proc/loadavg) beside the result.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gpu/device.h"
#include "post_bench_common.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/renderer_records.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

using post_bench::headless_device;
using post_bench::shader_dir;

struct Room {
  std::vector<std::pair<int, DrawParams3D>> draws;

  void quad(SDLGpuRenderer& r, const Vec3d& o, const Vec3d& a, const Vec3d& b, const DrawParams3D& params) {
    std::vector<MeshVertex3D> v(4);
    const Vec3d corners[4] = {o, o + a, o + a + b, o + b};
    const Vec3d n = a.cross(b).normalized();
    for (int i = 0; i < 4; ++i) {
      for (int k = 0; k < 3; ++k) {
        v[i].position[k] = static_cast<float>(corners[i][k]);
        v[i].normal[k] = static_cast<float>(n[k]);
      }
      for (int k = 0; k < 4; ++k) v[i].color[k] = 255;
    }
    const uint32_t idx[6] = {0, 2, 1, 0, 3, 2};
    draws.push_back({r.create_mesh_3d(v.data(), 4, idx, 6), params});
  }

  void build(SDLGpuRenderer& r) {
    DrawParams3D white;
    DrawParams3D red;
    red.albedo_color = {0.9f, 0.05f, 0.05f, 1.0f};
    quad(r, {-10, 0, -10}, {0, 0, 20}, {20, 0, 0}, white);
    quad(r, {-10, 0, -10}, {0, 6, 0}, {0, 0, 20}, red);
    quad(r, {10, 0, -10}, {0, 0, 20}, {0, 6, 0}, white);
    quad(r, {-10, 0, -10}, {20, 0, 0}, {0, 6, 0}, white);
    quad(r, {-10, 0, 10}, {0, 6, 0}, {20, 0, 0}, white);
    quad(r, {-10, 6, -10}, {8, 0, 0}, {0, 0, 20}, white);
    quad(r, {0, 6, -10}, {10, 0, 0}, {0, 0, 20}, white);
    quad(r, {-2, 6, -10}, {2, 0, 0}, {0, 0, 8}, white);
    quad(r, {-2, 6, 2}, {2, 0, 0}, {0, 0, 8}, white);
    // 91 boxes' tops: small quads over the floor, to reach about 100 draws.
    for (int i = 0; i < 91; ++i) {
      const double x = -8.0 + (i % 13) * 1.3, z = -8.0 + (i / 13) * 2.2;
      quad(r, {x, 0.5, z}, {0, 0, 0.6}, {0.6, 0, 0}, white);
    }
  }

  void frame(SDLGpuRenderer& r, bool probes) {
    FrameLightSet3D lights;
    lights.directional_count = 1;
    const Vec3d toward = Vec3d{1.0, 1.3, 0.0}.normalized();
    lights.directional.direction = toward;
    lights.directional.basis = Basis::looking_at(-toward, {0, 0, 1});
    lights.directional.energy = 1.5f;
    lights.directional.shadow = 1;
    EnvironmentSettings env;
    env.ambient_energy = 0.0f;
    const RenderView3D camera(Transform3D::looking_at({6, 3, 6}, {-4, 1, -4}, {0, 1, 0}),
                              Mat4d::perspective(70.0, 16.0 / 9.0, 0.05, 100.0), false, 0.05f, 100.0f);
    r.begin_frame([](Vec2) { return Transform2D{}; });
    r.select_canvas_layer(0);
    r.draw_scene_3d(camera, env, lights);
    if (probes) {
      ProbeGIRecord3D gi;  // 20 m at 2 m: 11 x 11 x 11 probes, two bounces
      gi.transform.origin = {0, 3, 0};
      r.submit_probe_gi(gi);
    }
    for (const auto& [mesh, params] : draws) {
      r.draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(mesh), params, UvTransform3D{}, 0);
    }
    r.end_frame();
  }
};

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ProbeBakeOfARoom(benchmark::State& state) {
  std::unique_ptr<gpu::Device> device = headless_device(state, 320, 180);
  if (!device) return;
  RenderingConfig config;
  config.render_3d.shading_model = ShadingModel::Pbr;
  SDLGpuRenderer renderer;
  if (!renderer.initialize(device.get(), nullptr, shader_dir(), {320, 180}, config)) {
    state.SkipWithError("the renderer did not start");
    return;
  }
  Room room;
  room.build(renderer);
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) room.frame(renderer, false);  // pipelines and targets made
    const int plain_frames = 20;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < plain_frames; ++i) room.frame(renderer, false);
    device->wait_for_idle();
    const double plain_ms = ms_since(t0) / plain_frames;

    t0 = std::chrono::steady_clock::now();
    int frames = 0, gi_frames = 0;
    double gi_ms = 0.0;
    while (frames < 1000) {
      const bool gi = renderer.probe_bake_status().state == "baking";
      const auto f0 = std::chrono::steady_clock::now();
      room.frame(renderer, true);
      ++frames;
      if (gi) {
        ++gi_frames;
        gi_ms += ms_since(f0);
      }
      const std::string s = renderer.probe_bake_status().state;
      if (s == "ready" || s == "failed") break;
    }
    device->wait_for_idle();
    const double wall_s = ms_since(t0) / 1000.0;
    if (renderer.probe_bake_status().state != "ready") {
      state.SkipWithError(("the bake did not finish: " + renderer.probe_bake_status().error).c_str());
      break;
    }
    state.counters["plain_frame_ms"] = plain_ms;
    state.counters["gi_frame_ms"] = gi_frames > 0 ? gi_ms / gi_frames : 0.0;
    state.counters["gi_to_plain"] = gi_frames > 0 && plain_ms > 0.0 ? gi_ms / gi_frames / plain_ms : 0.0;
    state.counters["bake_frames"] = frames;
    state.counters["gi_frames"] = gi_frames;
    state.counters["bake_wall_s"] = wall_s;
    double load = 0.0;
    std::ifstream("/proc/loadavg") >> load;
    state.counters["load_1min"] = load;
  }
  renderer.shutdown();
}
BENCHMARK(BM_ProbeBakeOfARoom)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace game
