// Clustered lights at 800x600 on the headless device, in one run: 1,000
// cubes over a floor lit by 256 lamps on the clustered path against the
// same scene with 8 lamps on the forward path. Process CPU milliseconds per
// frame (lavapipe's rasteriser threads included) and the light choice's and
// cluster pass's "cpu_ms" per frame. Targets: the 256-lamp frame within
// twice the 8-lamp one; the cluster CPU under 2% of the 256-lamp frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "post_bench_common.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

// The 4:3 shape is repeated as the aspect ratio of the camera in frame(), so the two change
// together.
constexpr uint32_t kW = 800, kH = 600;
constexpr int kCubes = 1000;
// Filled by each case and kept between them, because the 256-lamp case divides by the 8-lamp
// result.
double g_frame_ms[2] = {0, 0};  // 8 forward, 256 clustered

// Builds a box with full side lengths sx, sy, sz around the origin. Faces share no corners, which
// gives each its own flat normal: 24 vertices and 36 indices. A row of axes holds the face's
// normal, then its two in-plane directions.
int box_mesh(SDLGpuRenderer& renderer, double sx, double sy, double sz) {
  std::vector<MeshVertex3D> v;
  std::vector<uint32_t> idx;
  const double axes[6][9] = {{0, 0, 1, 1, 0, 0, 0, 1, 0},  {0, 0, -1, -1, 0, 0, 0, 1, 0}, {1, 0, 0, 0, 0, -1, 0, 1, 0},
                             {-1, 0, 0, 0, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 0, 0, 0, -1},  {0, -1, 0, 1, 0, 0, 0, 0, 1}};
  const double corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  const double scale[3] = {sx, sy, sz};
  for (const auto& a : axes) {
    const uint32_t base = static_cast<uint32_t>(v.size());
    for (const auto& c : corners) {
      MeshVertex3D m{};
      for (int k = 0; k < 3; ++k) {
        // Half the size times normal plus in-plane offsets. For a 0.6 cube, the first face's first
        // corner is (-0.3, -0.3, 0.3).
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

// The mesh handles belong to the renderer that created them, so a Scene is filled anew for each
// case.
struct Scene {
  int cube = 0, floor = 0;
  std::vector<LightRecord3D> lamps;
};

// Draws one whole frame and waits for the GPU, so that the rasteriser's work falls inside the
// caller's CPU measurement. The lights are rebuilt for the camera each time, which makes their
// choice part of the cost.
void frame(SDLGpuRenderer& renderer, const Scene& s) {
  renderer.begin_frame([](Vec2) { return Transform2D{}; });
  renderer.select_canvas_layer(0);
  // Near 0.1 and far 200 appear in both the projection and the view and must agree.
  const RenderView3D camera(Transform3D::looking_at({0, 18, 22}, {0, 0, -4}), Mat4d::perspective(60.0, 4.0 / 3.0, 0.1, 200.0),
                            false, 0.1f, 200.0f);
  FrameLightSet3D lights;
  build_frame_lights(s.lamps, camera, lights);
  EnvironmentSettings env;
  env.ambient_color = {0.05f, 0.05f, 0.06f, 1};
  env.ambient_energy = 1.0f;
  renderer.draw_scene_3d(camera, env, lights);
  DrawParams3D p;
  p.albedo_color = {0.8f, 0.8f, 0.8f, 1};
  renderer.draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(s.floor), p, UvTransform3D{}, 1u << 8);
  for (int i = 0; i < kCubes; ++i) {
    Transform3D t;
    // 40 x 25 cubes one unit apart, x from -19.5 to 19.5 and z from -12 to 12, which the 44 x 30
    // floor extends beyond.
    t.origin = {(i % 40 - 19.5) * 1.0, 0.3, (i / 40 - 12.0) * 1.0};
    renderer.draw_mesh_3d(t, static_cast<uint32_t>(s.cube), p, UvTransform3D{}, static_cast<uint64_t>(i + 2) << 8);
  }
  renderer.end_frame();
  renderer.wait_for_gpu_idle();
}

// Reads the number behind the first key that follows the marker text, or gives -1 when either is
// absent. This is a plain text search, so key must include its quotes and colon for the number to
// come next.
double stat_number(const std::string& stats, const char* after, const char* key) {
  const size_t from = stats.find(after);
  const size_t at = from == std::string::npos ? std::string::npos : stats.find(key, from);
  return at == std::string::npos ? -1.0 : std::atof(stats.c_str() + at + std::char_traits<char>::length(key));
}

void BM_ClusteredLightsFrame(benchmark::State& state) {
  const bool many = state.range(0) == 1;
  // One device for both cases: a second one would hold its own driver memory on top.
  static std::unique_ptr<gpu::Device> device = post_bench::headless_device(state, kW, kH);
  // The static is set up once. If that gave no device, the second case arrives here without
  // another attempt and still needs its own skip message.
  if (!device) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  RenderingConfig config;
  config.render_3d.lights_mode = many ? LightsMode::Auto : LightsMode::Forward;
  SDLGpuRenderer renderer;
  if (!renderer.initialize(device.get(), nullptr, post_bench::shader_dir(), Vec2{kW, kH}, config)) {
    state.SkipWithError("renderer did not start");
    return;
  }
  Scene s;
  s.cube = box_mesh(renderer, 0.6, 0.6, 0.6);
  s.floor = box_mesh(renderer, 44.0, 0.1, 30.0);
  const int lamps = many ? 256 : 8;
  for (int i = 0; i < lamps; ++i) {
    LightRecord3D l;
    const int across = many ? 16 : 4;
    const double step = many ? 2.6 : 10.0;
    // Centres the lamps on x and shifts them 3 back. The 256 form 16 x 16 with x from -19.5 to
    // 19.5 and z from -16.65 to 10.65; the 8 form 4 x 2 with x from -15 to 15 and z at -6.5 and
    // 0.5.
    l.position = {(i % across - (across - 1) / 2.0) * step, 1.2, (i / across - (lamps / across - 1) / 2.0) * (step * 0.7) - 3.0};
    l.color = {0.6f + 0.4f * static_cast<float>(i % 3 == 0), 0.6f + 0.4f * static_cast<float>(i % 3 == 1), 0.8f, 1};
    l.energy = 1.5f;
    l.range = many ? 3.0f : 12.0f;
    s.lamps.push_back(l);
  }
  for (int i = 0; i < 3; ++i) frame(renderer, s);  // pipelines built
  uint64_t frames = 0;
  double cluster_ms = 0.0;
  // Taken after the warm-up frames, so building pipelines is not charged to the measured ones.
  const double cpu_start = post_bench::process_cpu_ms();
  for (auto _ : state) {
    frame(renderer, s);
    cluster_ms += stat_number(renderer.inspect_render_stats(), "\"cluster\":{", "\"cpu_ms\":");
    ++frames;
  }
  if (frames == 0) {
    renderer.shutdown();
    return;
  }
  const double ms = (post_bench::process_cpu_ms() - cpu_start) / static_cast<double>(frames);
  g_frame_ms[many ? 1 : 0] = ms;
  state.counters["cpu_ms_per_frame"] = ms;
  state.counters["cluster_cpu_ms"] = cluster_ms / static_cast<double>(frames);
  const std::string stats = renderer.inspect_render_stats();
  const bool clustered = stats.find("\"path\":\"clustered\"") != std::string::npos;
  // Checks both ways: 256 lamps must have taken the clustered path and 8 must not, or the
  // comparison would mean nothing.
  if (many != clustered) state.SkipWithError("the frame took the other light path");
  // The ratio needs the 8-lamp case to have run earlier in this process; with that case filtered
  // out, both counters are omitted.
  if (many && g_frame_ms[0] > 0.0) {
    state.counters["ratio_to_8_forward"] = ms / g_frame_ms[0];                         // target <= 2
    state.counters["cluster_share"] = cluster_ms / static_cast<double>(frames) / ms;  // target < 0.02
  }
  renderer.shutdown();
}
// Arg(0) comes first so that its frame time is ready for Arg(1).
BENCHMARK(BM_ClusteredLightsFrame)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace game
