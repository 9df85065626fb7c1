// A default terrain (piece size 48, seven levels) over 1024 x 1024 cells of
// rolling ground, drawn through the renderer on the headless device at
// 1280 x 720, beside the same ground as one static mesh of 1025 x 1025
// vertices. "cpu_us" times only the draw submission of the frame
// (draw_terrain: pieces, records, culling; draw_mesh_3d: culling and the
// record); the iteration time is the whole frame, GPU included (the read-back
// waits for it). Target: the terrain's cpu_us at most 1.0 x the mesh's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/render3d/terrain/terrain_draw_3d.h"
#include "renderer/render3d/terrain/terrain_gpu_3d.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"

namespace {

using namespace game;

// The headless target size given to the device and the renderer, and the aspect ratio of camera().
constexpr uint32_t kWidth = 1280, kHeight = 720;
constexpr int kRegion = 256, kRegions = 4;  // 1024 x 1024 cells
// Vertices along one side, one more than the cells because both outer edges need a vertex: 256 * 4
// + 1 = 1025.
constexpr int kSide = kRegion * kRegions + 1;

// The product of a sine and a cosine stays within -1 to 1, so heights stay within -3 to 3, the
// bounds BM_TerrainDraw declares. Both benchmarks pass coordinates of the whole map, which gives
// them the same surface.
float ground(int x, int z) { return static_cast<float>(3.0 * std::sin(x * 0.05) * std::cos(z * 0.043)); }

struct Bench {
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::vector<uint8_t> pixels;

  bool start() {
    gpu::DeviceDesc desc;
    desc.headless_width = kWidth;
    desc.headless_height = kHeight;
    std::string error;
    device = gpu::Device::create(desc, &error);
    if (!device) return false;
    renderer = std::make_unique<SDLGpuRenderer>();
    RenderingConfig config;
    const Vec2 size{static_cast<float>(kWidth), static_cast<float>(kHeight)};
    if (!renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", size, config)) return false;
    renderer->set_stretch(RendererStretch{});
    renderer->request_frame_readback(true);
    return true;
  }
  // The renderer works on a raw pointer to the device, so it shuts down and goes first. After a
  // failed start() either pointer may be null, and the order still holds.
  ~Bench() {
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }
  // The eye stands near the middle of the map and looks slightly down, mostly towards -z. The far
  // distance of 4000 exceeds the map's diagonal of about 1448, so the far plane cuts no ground
  // away. Near and far are given twice, to the projection and to the view, and must be changed
  // together.
  static RenderView3D camera() {
    const Vec3d eye{512.3, 12.0, 512.7};
    return RenderView3D(Transform3D::looking_at(eye, eye + Vec3d{0.3, -0.25, -1.0}),
                        Mat4d::perspective(60.0, static_cast<double>(kWidth) / kHeight, 0.1, 4000.0), false, 0.1f,
                        4000.0f);
  }
  // One frame; returns the microseconds spent in `submit`.
  template <typename F>
  double frame(F&& submit) {
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    renderer->select_canvas_layer(0);
    FrameLightSet3D lights;
    lights.directional_count = 1;
    lights.directional.direction = Vec3d{0.3, 1.0, 0.2}.normalized();
    renderer->draw_scene_3d(camera(), EnvironmentSettings{}, lights);
    // The clock starts after the scene setup and stops before end_frame, so the result holds only
    // what submit does on this thread.
    const auto t0 = std::chrono::steady_clock::now();
    submit();
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    renderer->end_frame();
    uint32_t w = 0, h = 0;
    gpu::TextureFormat format{};
    renderer->read_back_last_frame(pixels, w, h, format);
    return us;
  }
};

void BM_TerrainDraw(benchmark::State& state) {
  Bench b;
  if (!b.start()) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  // Owns the height samples. desc.regions only points into these arrays, so they have to live
  // until upload_terrain has returned.
  std::vector<std::vector<float>> heights;
  TerrainUploadDesc3D desc;
  desc.region_size = kRegion;
  for (int rz = 0; rz < kRegions; ++rz) {
    for (int rx = 0; rx < kRegions; ++rx) {
      // Each region carries 257 x 257 samples, so neighbours repeat their shared edge: x = 256 of
      // region 0 and x = 0 of region 1 both sample ground(256, z), and the seam has no step.
      std::vector<float>& h = heights.emplace_back((kRegion + 1) * (kRegion + 1));
      for (int z = 0; z <= kRegion; ++z)
        for (int x = 0; x <= kRegion; ++x) h[z * (kRegion + 1) + x] = ground(rx * kRegion + x, rz * kRegion + z);
    }
  }
  // Turns the flat index back into region coordinates in the order the loops above filled heights:
  // i = 6 gives column 2, row 1, which was pushed at rz = 1, rx = 2.
  for (int i = 0; i < kRegions * kRegions; ++i) desc.regions.push_back({i % kRegions, i / kRegions, heights[i].data(), nullptr});
  desc.min_height = -3.0f;
  desc.max_height = 3.0f;
  desc.data_bounds = {0, 0, kSide - 1, kSide - 1};
  desc.extent = {0, 0, kSide - 1, kSide - 1};
  TerrainDraw3D draw = init_terrain_draw_params();
  draw.handle = b.renderer->upload_terrain(desc);
  if (draw.handle == 0) {
    state.SkipWithError("terrain upload failed");
    return;
  }
  for (int i = 0; i < 3; ++i) b.frame([&] { b.renderer->draw_terrain(draw); });  // pipelines built
  double cpu = 0.0;
  for (auto _ : state) cpu += b.frame([&] { b.renderer->draw_terrain(draw); });
  state.counters["cpu_us"] = cpu / static_cast<double>(state.iterations());
}
// Real time is used because an iteration mostly waits for the GPU, which the thread's CPU time
// would miss.
BENCHMARK(BM_TerrainDraw)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_StaticGroundMesh(benchmark::State& state) {
  Bench b;
  if (!b.start()) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  std::vector<MeshVertex3D> vertices(static_cast<size_t>(kSide) * kSide);
  for (int z = 0; z < kSide; ++z) {
    for (int x = 0; x < kSide; ++x) {
      MeshVertex3D& v = vertices[static_cast<size_t>(z) * kSide + x];
      v.position[0] = static_cast<float>(x);
      v.position[1] = ground(x, z);
      v.position[2] = static_cast<float>(z);
      v.normal[1] = 1.0f;
    }
  }
  std::vector<uint32_t> indices;
  indices.reserve(static_cast<size_t>(kSide - 1) * (kSide - 1) * 6);
  for (int z = 0; z + 1 < kSide; ++z) {
    for (int x = 0; x + 1 < kSide; ++x) {
      // The corners of one cell. At x = 0, z = 0 they are 0, 1, 1025 and 1026, giving triangles
      // (0, 1, 1025) and (1, 1026, 1025): they share the diagonal c1 to c2 and wind the same way.
      // Both loops stop one short of the last vertex, so c3 stays inside the grid.
      const uint32_t c0 = z * kSide + x, c1 = c0 + 1, c2 = c0 + kSide, c3 = c2 + 1;
      indices.insert(indices.end(), {c0, c1, c2, c1, c3, c2});
    }
  }
  const int mesh = b.renderer->create_mesh_3d(vertices.data(), static_cast<uint32_t>(vertices.size()),
                                              indices.data(), static_cast<int>(indices.size()));
  vertices = {};
  indices = {};
  if (mesh == 0) {
    state.SkipWithError("mesh upload failed");
    return;
  }
  const DrawParams3D params;
  const auto submit = [&] { b.renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(mesh), params, UvTransform3D{}, 0); };
  // The same three untimed frames as the terrain gets, so first-use costs stay out of cpu_us on
  // both sides.
  for (int i = 0; i < 3; ++i) b.frame(submit);
  double cpu = 0.0;
  for (auto _ : state) cpu += b.frame(submit);
  state.counters["cpu_us"] = cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StaticGroundMesh)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
