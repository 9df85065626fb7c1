// 500,000 instances of a 200-triangle patch in 16 large chunks, three
// quarters of them outside a fixed camera's view, in an 800 x 600 window
// (run it under Xvfb): frame time with the GPU culling of instances on and
// off in one run, their ratio, and the culling's CPU time.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_window.h"
#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/draw_record_3d.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/multimesh/multimesh_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/sdl_gpu_renderer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCount = 500000;
constexpr int kWarmup = 10;
constexpr double kSpacing = 0.5;
int measured_frames() {
  const char* v = std::getenv("TAVRIC_MULTIMESH_BENCH_FRAMES");
  // Unset, non-numeric, zero and negative values all end up as the default of 60 frames.
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 60;
}

// The 200-triangle patch, lying in the XZ plane, facing up.
int patch_mesh(game::SDLGpuRenderer& r) {
  std::vector<game::MeshVertex3D> v;
  std::vector<uint32_t> idx;
  // Eleven points per side, 0.04 apart, run from -0.2 to 0.2. That makes 121 vertices and 10 x 10
  // quads of two triangles. The 0.2 half-width returns in the chunk bounds below, so the two must
  // change together.
  for (int z = 0; z <= 10; ++z) {
    for (int x = 0; x <= 10; ++x) {
      game::MeshVertex3D m;
      m.position[0] = static_cast<float>(-0.2 + 0.04 * x);
      m.position[2] = static_cast<float>(-0.2 + 0.04 * z);
      m.normal[1] = 1.0f;
      for (int k = 0; k < 4; ++k) m.color[k] = 255;
      v.push_back(m);
    }
  }
  for (uint32_t z = 0; z < 10; ++z) {
    for (uint32_t x = 0; x < 10; ++x) {
      // a and b are neighbours in one row, c and d the points below them in the next. For z = 1, x
      // = 2 they are 13, 14, 24 and 25, giving triangles (13, 24, 25) and (13, 25, 14),
      // counter-clockwise seen from above.
      const uint32_t a = z * 11 + x, b = a + 1, c = a + 11, d = c + 1;
      for (uint32_t k : {a, c, d, a, d, b}) idx.push_back(k);
    }
  }
  return r.create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(), static_cast<int>(idx.size()));
}

void BM_MultiMeshCull(benchmark::State& state) {
  // The smallest square grid that holds every instance: the root of 500,000 is about 707.1, so
  // side is 708 and half is 177. The last row is only partly filled.
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(kCount))));
  const double half = side * kSpacing / 2.0;
  const int frames = measured_frames();
  SDL_Window* window = nullptr;
  std::unique_ptr<game::gpu::Device> device;
  if (!bench::open_bench_window(state, "tavric multimesh cull bench", window, device)) return;
  bench::present_immediately(*device);
  double culled_ms = 0, whole_ms = 0, cull_cpu = 0, kept = 0;
  {
    game::SDLGpuRenderer renderer;
    if (!renderer.initialize(device.get(), window, TAVRIC_BINARY_DIR "/shaders/", game::Vec2{800, 600}, {})) {
      state.SkipWithError("the renderer did not start");
      return;
    }
    const int mesh = patch_mesh(renderer);
    // 4 x 4 chunks, each a range of the set.
    const double cell = 2.0 * half / 4.0;
    std::map<std::pair<int, int>, std::vector<game::Vec3d>> cells;
    for (int i = 0; i < kCount; ++i) {
      const game::Vec3d p{(i % side) * kSpacing - half, 0.0, (i / side) * kSpacing - half};
      // A cell is 88.5 wide. The farthest column lies 353.5 from the edge, which gives index 3;
      // the min keeps a position on the far edge itself from opening a fifth column or row.
      cells[{std::min(3, static_cast<int>((p.x + half) / cell)), std::min(3, static_cast<int>((p.z + half) / cell))}]
          .push_back(p);
    }
    std::vector<game::MultiMeshInstanceData3D> data;
    std::vector<game::MultiMeshDrawArgs3D> chunks;
    for (const auto& [key, members] : cells) {
      game::MultiMeshDrawArgs3D a;
      // Taken before the members are appended, so each chunk covers one unbroken range of data and
      // the ranges never overlap.
      a.first = static_cast<uint32_t>(data.size());
      a.count = static_cast<uint32_t>(members.size());
      // The box starts at the first member, so it grows around real positions only. members can't
      // be empty, as a cell comes into being with its first point.
      a.origins = game::AABB{members[0], {}};
      for (const game::Vec3d& p : members) {
        game::MultiMeshInstanceData3D d;
        d.rows[0][3] = static_cast<float>(p.x);
        d.rows[2][3] = static_cast<float>(p.z);
        data.push_back(d);
        a.origins.expand_to(p);
      }
      // The origins' box ignores the size of the patch, so the bounds move out by 0.2 on each side
      // in X and Z. Height needs nothing, because the patch is flat and the instances aren't
      // rotated.
      a.bounds = game::AABB{a.origins.position - game::Vec3d{0.2, 0.0, 0.2}, a.origins.size + game::Vec3d{0.4, 0.0, 0.4}};
      chunks.push_back(a);
    }
    const int set = renderer.create_multimesh_3d(data.data(), static_cast<int>(data.size()));
    if (set == 0) {
      state.SkipWithError("the instance set did not upload");
      return;
    }
    // The id exists only after the upload, which needs the complete data, so the chunks receive it
    // in a second pass.
    for (auto& a : chunks) a.multimesh_id = set;
    game::EnvironmentSettings env;
    game::FrameLightSet3D lights;
    lights.directional_count = 1;
    lights.directional.direction = game::Vec3d{0.0, -0.866, -0.5};
    lights.directional.light_cull_mask = 0xFFFFFu;
    game::DrawParams3D params;
    params.albedo_color = {0.5f, 0.8f, 0.3f, 1.0f};
    params.cull = 2;
    // Straight above the centre: the view holds about a quarter of the field.
    const game::RenderView3D view(game::Transform3D::looking_at({0.0, 92.0, 0.0}, {0.0, 0.0, -1.0}),
                                  game::Mat4d::perspective(80.0, 800.0 / 600.0, 0.05, 500.0), false, 0.05f, 500.0f);
    const auto one_frame = [&] {
      SDL_PumpEvents();
      renderer.begin_frame([](game::Vec2) { return game::Transform2D{}; });
      renderer.select_canvas_layer(0);
      renderer.draw_scene_3d(view, env, lights);
      for (const auto& a : chunks) {
        renderer.draw_multimesh_3d(game::Transform3D{}, static_cast<uint32_t>(mesh), params, game::UvTransform3D{}, a,
                                   1 << 8);
      }
      renderer.end_frame();
    };
    // Each pass switches the culling first and then warms up, so frames drawn just after the
    // switch are not timed.
    const auto measure = [&](bool cull, double* cpu) {
      renderer.set_multimesh_gpu_cull(cull);
      for (int f = 0; f < kWarmup; ++f) one_frame();
      double cpu_ms = 0;
      const Clock::time_point t0 = Clock::now();
      for (int f = 0; f < frames; ++f) {
        one_frame();
        if (cpu != nullptr) {
          const nlohmann::json stats = nlohmann::json::parse(renderer.inspect_render_stats(), nullptr, false);
          if (stats.is_object() && stats.contains("scene3d")) {
            cpu_ms += stats["scene3d"]["multimesh"]["gpu_cull"].value("cpu_ms", 0.0);
          }
        }
      }
      if (cpu != nullptr) *cpu = cpu_ms / frames;
      return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / frames;
    };
    for (auto _ : state) {
      culled_ms = measure(true, &cull_cpu);
      std::string report, error;
      // The check runs between the two passes, while culling is still on. If it fails,
      // camera_instances stays 0.
      if (renderer.verify_multimesh_cull(report, error)) {
        const nlohmann::json j = nlohmann::json::parse(report, nullptr, false);
        if (j.is_object()) kept = j["camera"].value("gpu", 0.0);
      }
      whole_ms = measure(false, nullptr);
    }
    renderer.shutdown();
  }
  state.counters["culled_ms"] = culled_ms;
  state.counters["whole_ms"] = whole_ms;
  // Below 1 means culling pays off: 4 ms against 10 ms gives 0.4.
  state.counters["culled_over_whole"] = whole_ms > 0 ? culled_ms / whole_ms : 0.0;
  state.counters["cull_cpu_ms"] = cull_cpu;
  state.counters["camera_instances"] = kept;
  state.counters["instances"] = kCount;
  // The renderer has been shut down and destroyed by now, so the device can go, and the window
  // last.
  device.reset();
  SDL_DestroyWindow(window);
  game::platform::set_log_quiet(false);
}
BENCHMARK(BM_MultiMeshCull)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
