// The volumetric fog at 1280x720 on the headless device, in one run: a
// floor with 48 cubes, a shadowed sun and 8 lamps, with the default grid
// (64 x 64 slices, filtered), fog off and on. Process CPU milliseconds per
// frame (lavapipe's rasteriser and compute threads included), wall
// milliseconds as a counter, and the CPU cost of the fog's frame
// preparation alone. Target: the fog adds at most 0.5x the frame without it.
// The GPU layer has no timestamp queries, so there are no per-pass times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "post_bench_common.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

constexpr uint32_t kW = 1280, kH = 720;
// Indexed by fog off (0) and on (1). It outlives a single run, so the run with fog can be compared
// with the plain one before it.
double g_frame_ms[2] = {0, 0};

// Builds a box centred on the origin with full edge lengths sx, sy and sz. Each face has its own
// four vertices, 24 in all with 36 indices, so normals stay flat at the edges.
int box_mesh(SDLGpuRenderer& renderer, double sx, double sy, double sz) {
  std::vector<MeshVertex3D> v;
  std::vector<uint32_t> idx;
  // Each row is a face's outward normal followed by its two in-plane axes, whose cross product is
  // that normal. With the corner order below, the triangles wind clockwise seen from outside; a
  // new row must keep this.
  const double axes[6][9] = {{0, 0, 1, 1, 0, 0, 0, 1, 0},  {0, 0, -1, -1, 0, 0, 0, 1, 0}, {1, 0, 0, 0, 0, -1, 0, 1, 0},
                             {-1, 0, 0, 0, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 0, 0, 0, -1},  {0, -1, 0, 1, 0, 0, 0, 0, 1}};
  const double corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  const double scale[3] = {sx, sy, sz};
  for (const auto& a : axes) {
    const uint32_t base = static_cast<uint32_t>(v.size());
    for (const auto& c : corners) {
      MeshVertex3D m{};
      for (int k = 0; k < 3; ++k) {
        // For the 40 x 0.2 x 40 floor, the upward face's corner (-1, -1) becomes (-20, 0.1, 20).
        m.position[k] = static_cast<float>(0.5 * scale[k] * (a[k] + a[3 + k] * c[0] + a[6 + k] * c[1]));
        m.normal[k] = static_cast<float>(a[k]);
      }
      for (uint8_t& k : m.color) k = 255;
      v.push_back(m);
    }
    for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(base + k);
  }
  return renderer.create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(), static_cast<int>(idx.size()));
}

// The mesh numbers come from the renderer passed to make_scene and are to be used with that
// renderer.
struct Scene {
  int cube = 0, floor = 0;
  std::vector<LightRecord3D> lamps;
};

RenderView3D camera() {
  return RenderView3D(Transform3D::looking_at({0, 6, 16}, {0, 1, -6}), Mat4d::perspective(60.0, 16.0 / 9.0, 0.1, 200.0),
                      false, 0.1f, 200.0f);
}

// Density and anisotropy are set in both cases, so the two runs differ in the enabled flag alone.
EnvironmentSettings environment(bool fog) {
  EnvironmentSettings env;
  env.ambient_color = {0.2f, 0.2f, 0.25f, 1};
  env.volumetric_fog.enabled = fog;
  env.volumetric_fog.density = 0.03f;
  env.volumetric_fog.anisotropy = 0.6f;
  return env;
}

// Waiting for the GPU at the end keeps each frame's rendering inside its own measurement, instead
// of letting it run on into the next.
void frame(SDLGpuRenderer& renderer, const Scene& s, bool fog) {
  renderer.begin_frame([](Vec2) { return Transform2D{}; });
  renderer.select_canvas_layer(0);
  FrameLightSet3D lights;
  build_frame_lights(s.lamps, camera(), lights);
  // The sun is not among the lamp records; it is written straight into the set after they are
  // built.
  lights.directional_count = 1;
  lights.directional.direction = Vec3d{0.3, 0.8, -0.5}.normalized();
  // `direction` points up towards the sun, so the basis looks along its negative, the way the
  // light travels.
  lights.directional.basis = Transform3D::looking_at({}, -lights.directional.direction, {0, 1, 0}).basis;
  lights.directional.shadow = 1;
  renderer.draw_scene_3d(camera(), environment(fog), lights);
  DrawParams3D p;
  p.albedo_color = {0.8f, 0.8f, 0.8f, 1};
  renderer.draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(s.floor), p, UvTransform3D{}, 1);
  for (int i = 0; i < 48; ++i) {
    Transform3D t;
    // Eight columns and six rows, 3 apart; the integer division picks the row. Cube 47 lands at
    // (10.5, 0.5, -15).
    t.origin = {(i % 8 - 3.5) * 3.0, 0.5, -(i / 8) * 3.0};
    // Gives each cube a distinct last argument, from 512 to 12544, clear of the floor's 1.
    renderer.draw_mesh_3d(t, static_cast<uint32_t>(s.cube), p, UvTransform3D{}, static_cast<uint64_t>(i + 2) << 8);
  }
  renderer.end_frame();
  renderer.wait_for_gpu_idle();
}

Scene make_scene(SDLGpuRenderer& renderer) {
  Scene s;
  s.cube = box_mesh(renderer, 1, 1, 1);
  s.floor = box_mesh(renderer, 40, 0.2, 40);
  for (int i = 0; i < 8; ++i) {
    LightRecord3D l;
    // Two rows of four: lamp 5 stands at (-2.5, 2.5, -8).
    l.position = {(i % 4 - 1.5) * 5.0, 2.5, -(i / 4) * 8.0};
    l.range = 6.0f;
    l.energy = 2.0f;
    l.color = {1.0f, 0.7f + 0.05f * static_cast<float>(i), 0.5f, 1.0f};
    s.lamps.push_back(l);
  }
  return s;
}

void BM_FogFrame(benchmark::State& state) {
  std::unique_ptr<gpu::Device> device = post_bench::headless_device(state, kW, kH);
  if (!device) return;
  const bool fog = state.range(0) != 0;
  SDLGpuRenderer renderer;
  if (!renderer.initialize(device.get(), nullptr, post_bench::shader_dir(), Vec2{kW, kH}, RenderingConfig{})) {
    state.SkipWithError("renderer did not start");
    return;
  }
  const Scene s = make_scene(renderer);
  // Warm-up frames, drawn before either clock is read so that first-use costs stay out of the
  // averages.
  for (int i = 0; i < 10; ++i) frame(renderer, s, fog);
  uint64_t frames = 0;
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = post_bench::process_cpu_ms();
  for (auto _ : state) {
    frame(renderer, s, fog);
    ++frames;
  }
  const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // CPU time sums over all threads of the process, so it can exceed the wall time per frame.
  const double ms = frames ? (post_bench::process_cpu_ms() - cpu_start) / static_cast<double>(frames) : 0.0;
  g_frame_ms[fog ? 1 : 0] = ms;
  state.counters["cpu_ms_per_frame"] = ms;
  state.counters["wall_ms_per_frame"] = frames ? wall / static_cast<double>(frames) : 0.0;
  // With 20 ms plain and 28 ms with fog this gives 0.4. If the plain case was not run first, the
  // counter is left out.
  if (fog && g_frame_ms[0] > 0) state.counters["added_over_plain"] = (ms - g_frame_ms[0]) / g_frame_ms[0];  // <= 0.5
  const std::string stats = renderer.inspect_render_stats();
  // Without this check, fog that never became active would pass as nearly free. The match is on
  // exact text, so a change in the key order or spacing of the stats also fails the run.
  if (fog && stats.find("\"volumetric_fog\":{\"enabled\":true,\"active\":true") == std::string::npos) {
    state.SkipWithError("the fog did not run");
  }
  renderer.shutdown();
}
BENCHMARK(BM_FogFrame)->ArgName("fog")->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// The fog's frame preparation (grid, view, the 5056-byte block) on its own.
void BM_PrepareVolumetricFog(benchmark::State& state) {
  std::unique_ptr<gpu::Device> device = post_bench::headless_device(state, kW, kH);
  if (!device) return;
  SDLGpuRenderer renderer;
  if (!renderer.initialize(device.get(), nullptr, post_bench::shader_dir(), Vec2{kW, kH}, RenderingConfig{})) {
    state.SkipWithError("renderer did not start");
    return;
  }
  const Scene s = make_scene(renderer);
  // Whole frames with fog come first, so the timed calls do not include its first-time setup.
  for (int i = 0; i < 3; ++i) frame(renderer, s, true);
  // A frame left open after its scene began: the fog's volumes are kept.
  renderer.begin_frame([](Vec2) { return Transform2D{}; });
  renderer.select_canvas_layer(0);
  FrameLightSet3D lights;
  build_frame_lights(s.lamps, camera(), lights);
  // No meshes are drawn and the sun from frame() is not added, as only the preparation call is
  // timed.
  renderer.draw_scene_3d(camera(), environment(true), lights);
  Render3D& r = renderer.render3d();
  int64_t prepared = 0;
  for (auto _ : state) prepared += r.prepare_volumetric_fog() ? 1 : 0;
  // A value of 1 means every call returned true; anything lower means some timed calls did not
  // prepare the fog.
  state.counters["prepared"] = static_cast<double>(prepared) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  // Closes the frame left open around the timed loop, before the wait and the shutdown.
  renderer.end_frame();
  renderer.wait_for_gpu_idle();
  renderer.shutdown();
}
BENCHMARK(BM_PrepareVolumetricFog)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace game
