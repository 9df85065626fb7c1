// 200 skinned meshes of 64 joints each (a column of 64 boxes, one joint a
// box), every frame posed anew and drawn on the headless device (lavapipe
// in CI). Counters: the CPU time of the 200 submissions with their palette
// copies, the whole frame's time, and the submissions' share of it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gpu/device.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/meshes/joint_palette_3d.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"

namespace {

using Clock = std::chrono::steady_clock;
// Uploads one skinned column and draws it 200 times a frame, each copy with its own joint
// matrices. Every iteration is one frame: all palettes are rewritten on the CPU, then submitted,
// then the frame is ended. Timestamps between these stages separate the submissions from the whole
// frame. The palette buffers are allocated once and reused, so the loop measures posing and
// drawing and not allocation.
constexpr int kMeshes = 200;
constexpr int kJoints = 64;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// 64 boxes 0.2 wide and 0.1 high stacked along y, box j on joint j.
int make_column(game::SDLGpuRenderer& r) {
  std::vector<game::MeshVertex3D> v;
  std::vector<game::SkinInfluence3D> skin;
  std::vector<uint32_t> idx;
  for (int j = 0; j < kJoints; ++j) {
    // Eight vertices a box, so box j starts at 8 * j; the whole column has 512 vertices and 2304
    // indices.
    const uint32_t base = static_cast<uint32_t>(v.size());
    for (int k = 0; k < 8; ++k) {
      game::MeshVertex3D m;
      // The bits of k pick the corner: bit 0 the x side, bit 1 bottom or top, bit 2 the z side. k
      // = 6 is the left, upper corner at z = 0.1. The face table below relies on this numbering.
      m.position[0] = (k & 1) ? 0.1f : -0.1f;
      m.position[1] = 0.1f * (j + ((k & 2) ? 1 : 0));
      m.position[2] = (k & 4) ? 0.1f : -0.1f;
      v.push_back(m);
      game::SkinInfluence3D s;
      // Each vertex follows a single joint at full weight, so a box moves rigidly. The cast holds
      // because j stays below 64.
      s.joints[0] = static_cast<uint8_t>(j);
      s.weights[0] = 1.0f;
      skin.push_back(s);
    }
    const uint32_t faces[36] = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    for (uint32_t f : faces) idx.push_back(base + f);
  }
  return r.create_skinned_mesh_3d(v.data(), skin.data(), static_cast<uint32_t>(v.size()), idx.data(),
                                  static_cast<int>(idx.size()));
}

// A sway of every joint about z, its phase by mesh and frame.
void pose(std::vector<float>& palette, int mesh, int frame) {
  for (int j = 0; j < kJoints; ++j) {
    // The angle stays within 0.2 radians either way. Joints are posed independently, not chained,
    // so the sway does not add up along the column.
    const float a = 0.2f * std::sin(0.05f * frame + 0.3f * mesh + 0.1f * j);
    const float c = std::cos(a), s = std::sin(a);
    // The bottom of box j, the point its joint turns about.
    const float pivot = 0.1f * j;
    float* m = palette.data() + 12 * j;
    // Rotation about z around (0, pivot, 0), rows of a 3 x 4 matrix.
    m[0] = c, m[1] = -s, m[2] = 0, m[3] = s * pivot;
    // The last column keeps the pivot fixed: for the point (0, pivot, 0) x becomes -s * pivot + s
    // * pivot = 0, and y becomes c * pivot + pivot - c * pivot = pivot.
    m[4] = s, m[5] = c, m[6] = 0, m[7] = pivot - c * pivot;
    m[8] = 0, m[9] = 0, m[10] = 1, m[11] = 0;
  }
}

void BM_Tavric_200SkinnedMeshes64Joints(benchmark::State& state) {
  game::gpu::DeviceDesc desc;
  desc.headless_width = 800;
  desc.headless_height = 600;
  std::string error;
  std::unique_ptr<game::gpu::Device> device = game::gpu::Device::create(desc, &error);
  if (!device) {
    state.SkipWithError(("no Vulkan device: " + error).c_str());
    return;
  }
  double submit = 0.0, frame = 0.0;
  int64_t frames = 0;
  {
    game::SDLGpuRenderer renderer;
    if (!renderer.initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", game::Vec2{800, 600}, {})) {
      state.SkipWithError("the renderer did not start");
      return;
    }
    game::RendererStretch stretch;
    stretch.aspect = 4;
    renderer.set_stretch(stretch);
    const int mesh = make_column(renderer);
    // One buffer of 768 floats a mesh, declared outside the loop so that the pointers given to the
    // draws stay valid through end_frame.
    std::vector<std::vector<float>> palettes(kMeshes, std::vector<float>(kJoints * 12));
    const game::RenderView3D camera(game::Transform3D::looking_at({0, 4, 30}, {0, 3, 0}, {0, 1, 0}),
                                    game::Mat4d::perspective(60.0, 800.0 / 600.0, 0.1, 200.0), false, 0.1f, 200.0f);
    game::FrameLightSet3D lights;
    lights.directional_count = 1;
    lights.directional.direction = game::Vec3d{0.3, 1.0, 0.2}.normalized();
    int n = 0;
    for (auto _ : state) {
      const auto t0 = Clock::now();
      renderer.begin_frame([](game::Vec2) { return game::Transform2D{}; });
      renderer.select_canvas_layer(0);
      renderer.draw_scene_3d(camera, game::EnvironmentSettings{}, lights);
      // Posing comes before t1, so it counts in the frame time but not in the submission time.
      for (int i = 0; i < kMeshes; ++i) pose(palettes[static_cast<size_t>(i)], i, n);
      const auto t1 = Clock::now();
      for (int i = 0; i < kMeshes; ++i) {
        game::Transform3D at;
        // Ten rows of 20: mesh 0 stands at x = -14.25, z = 0 and mesh 199 at x = 14.25, z = -18.
        at.origin = {(i % 20 - 9.5) * 1.5, 0.0, -(i / 20) * 2.0};
        game::JointPalette3D p;
        p.matrices = palettes[static_cast<size_t>(i)].data();
        p.joint_count = kJoints;
        // One box serves every pose, with room around the 6.4 high column for its sway.
        const double bounds[6] = {-2.0, -0.5, -0.5, 4.0, 7.5, 1.0};
        for (int k = 0; k < 6; ++k) p.bounds[k] = bounds[k];
        // The last argument differs for each mesh and is never 0: mesh 0 passes 256, mesh 199
        // passes 51200.
        renderer.draw_skinned_mesh_3d(at, static_cast<uint32_t>(mesh), game::DrawParams3D{}, game::UvTransform3D{},
                                      p, (static_cast<uint64_t>(i) + 1) << 8);
      }
      const auto t2 = Clock::now();
      renderer.end_frame();
      const auto t3 = Clock::now();
      // The test sees n before the increment, so frames 0 to 4 are left out and 55 of the 60
      // iterations count. n is also the frame number that drives the pose.
      if (n++ >= 5) {  // the first frames build their pipelines
        submit += ms(t1, t2);
        frame += ms(t0, t3);
        ++frames;
      }
    }
    renderer.shutdown();
  }
  // A run too short to pass the skipped frames reports no counters instead of dividing by zero.
  if (frames > 0) {
    state.counters["submit_ms"] = submit / static_cast<double>(frames);
    state.counters["frame_ms"] = frame / static_cast<double>(frames);
    state.counters["submit_share"] = frame > 0.0 ? submit / frame : 0.0;
  }
}
BENCHMARK(BM_Tavric_200SkinnedMeshes64Joints)->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace
