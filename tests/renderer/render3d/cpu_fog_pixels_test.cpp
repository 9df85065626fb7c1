// The volumetric fog as a CPU device draws it with its coarser froxel grid,
// against the same frame at the project's grid (the full effects): a far
// red cube still drowns in the fog's green-blue light, a near one keeps its
// colour, and an emissive fog volume floating in front of a far wall still
// glows where it is and not below it; every patch
// within a few levels of the full grid's picture.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "box_mesh_3d.h"
#include "effect_figures_3d.h"
#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

constexpr uint32_t kSize = 128;

double linear(int v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

struct Frame {
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
  std::string stats;
  // The mean r, g, b of a 5 x 5 patch, in linear light.
  std::array<double, 3> patch(int x, int y) const {
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    std::array<double, 3> s{};
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        const uint8_t* p = &pixels[(static_cast<size_t>(y + dy) * w + static_cast<size_t>(x + dx)) * 4];
        for (int c = 0; c < 3; ++c) s[static_cast<size_t>(c)] += linear(p[bgra ? 2 - c : c]) / 25.0;
      }
    }
    return s;
  }
};

RenderView3D camera() {
  return RenderView3D(Transform3D::looking_at({0, 0, 0}, {0, 0, -1}, {0, 1, 0}),
                      Mat4d::perspective(60.0, 1.0, 0.1, 100.0), false, 0.1f, 100.0f);
}

std::pair<int, int> pixel_of(const Vec3d& p) {
  const RenderView3D view = camera();
  const Vec3d q = view.camera.affine_inverse().xform(p);
  const Vec4d c = view.projection * Vec4d{q.x, q.y, q.z, 1.0};
  return {static_cast<int>((c.x / c.w * 0.5 + 0.5) * kSize), static_cast<int>((0.5 - c.y / c.w * 0.5) * kSize)};
}

class CpuFogPixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    if (!device->is_software()) GTEST_SKIP() << "a hardware GPU runs the project's grid only";
  }
  void TearDown() override { device.reset(); }

  // The scene drawn by a renderer set up with the full effects or, as an
  // engine run sets it up, with the CPU device's reductions; the project's
  // grid is the default 64 x 64.
  Frame draw(bool full, bool fog = true) {
    RenderingConfig config;
    config.render_3d.cpu_device_reductions = !full;
    auto renderer = std::make_unique<SDLGpuRenderer>();
    const Vec2 size{static_cast<float>(kSize), static_cast<float>(kSize)};
    Frame f;
    EXPECT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", size, config));
    RendererStretch s;
    s.aspect = 4;
    renderer->set_stretch(s);
    renderer->set_clear_color(Color{0, 0, 0, 1});
    renderer->request_frame_readback(true);
    std::vector<MeshVertex3D> v;
    std::vector<uint32_t> idx;
    // Near: 2 m ahead, left of centre; far: 20 m ahead, right of centre.
    testkit3d::add_box(v, idx, {-0.9, -0.4, -2.4}, {-0.1, 0.4, -2.0});
    testkit3d::add_box(v, idx, {2.0, -4.0, -24.0}, {10.0, 4.0, -20.0});
    // A wall behind everything: the fog shows on surfaces.
    testkit3d::add_box(v, idx, {-40.0, -40.0, -31.0}, {40.0, 40.0, -30.0});
    const int boxes =
        renderer->create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(), static_cast<uint32_t>(idx.size()));
    EnvironmentSettings env;
    env.ambient_color = {1, 1, 1, 1};
    env.ambient_energy = 0.2f;
    env.background_color_set = true;
    env.background_color = {0, 0, 0, 1};
    env.volumetric_fog.enabled = fog;
    env.volumetric_fog.density = 0.03f;
    env.volumetric_fog.albedo = {0, 0, 0, 1};
    env.volumetric_fog.emission = {0.0f, 0.6f, 1.0f, 1.0f};
    env.volumetric_fog.emission_energy = 1.5f;
    env.volumetric_fog.length = 40.0f;
    FrameLightSet3D lights;
    build_frame_lights({}, camera(), lights);
    lights.directional_count = 1;
    lights.directional.direction = Vec3d{0.2, 0.5, 1.0}.normalized();
    lights.directional.basis = Transform3D::looking_at({}, -lights.directional.direction, {0, 1, 0}).basis;
    lights.directional.energy = 1.0f;
    DrawParams3D red;
    red.albedo_color = {0.8f, 0.05f, 0.05f, 1.0f};
    // A warm glowing box of fog over the upper left, 6 m ahead, 2 m wide.
    FogVolumeRecord3D glow;
    glow.transform.origin = {-2.0, 2.0, -6.0};
    glow.size = {2.0, 2.0, 2.0};
    glow.density = 0.5f;
    glow.albedo = {0, 0, 0, 1};
    glow.emission = {1.0f, 0.5f, 0.1f, 1.0f};
    // Several frames: pipelines of the first may still be building, and
    // the temporal blend settles.
    int drawn = 0;
    for (int attempt = 0; attempt < 40 && drawn < 6; ++attempt) {
      renderer->begin_frame([](Vec2) { return Transform2D{}; });
      if (!renderer->frame_active()) continue;
      ++drawn;
      renderer->select_canvas_layer(0);
      renderer->draw_scene_3d(camera(), env, lights);
      renderer->submit_fog_volume(glow);
      renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(boxes), red, UvTransform3D{}, 0);
      renderer->end_frame();
    }
    EXPECT_TRUE(renderer->read_back_last_frame(f.pixels, f.w, f.h, f.format));
    f.stats = renderer->inspect_render_stats();
    renderer->shutdown();
    return f;
  }

  std::unique_ptr<gpu::Device> device;
};

TEST_F(CpuFogPixelsTest, TheCoarserGridStillFogsTheFarCubeAndShowsTheVolume) {
  const Frame full = draw(true);
  const Frame cpu = draw(false);
  ASSERT_EQ(cpu.pixels.size(), full.pixels.size());
  ASSERT_FALSE(cpu.pixels.empty());
  // The grids that ran: the project's 64 x 64 x 64, the CPU device's 32 x 32 x 32.
  EXPECT_NE(full.stats.find("\"grid\":[64,64,64]"), std::string::npos) << full.stats;
  EXPECT_NE(cpu.stats.find("\"grid\":[32,32,32]"), std::string::npos) << cpu.stats;
  EXPECT_NE(cpu.stats.find("\"volumetric_fog\":{\"enabled\":true,\"active\":true"), std::string::npos) << cpu.stats;
  EXPECT_NE(cpu.stats.find("\"injected\":1"), std::string::npos) << cpu.stats;

  const auto [nx, ny] = pixel_of({-0.5, 0.0, -2.0});
  const auto [fx, fy] = pixel_of({5.0, 0.0, -20.0});
  const auto [vx, vy] = pixel_of({-2.0, 2.0, -6.0});
  const auto [bx, by] = pixel_of({-2.0, -2.5, -6.0});  // background below the volume
  for (const Frame* f : {&full, &cpu}) {
    SCOPED_TRACE(f == &full ? "full grid" : "cpu grid");
    const auto near = f->patch(nx, ny), far = f->patch(fx, fy), vol = f->patch(vx, vy), below = f->patch(bx, by);
    // The far cube is mostly the fog's green-blue, the near one still red.
    EXPECT_GT(far[1] + far[2], 2.0 * far[0]) << far[0] << "," << far[1] << "," << far[2];
    EXPECT_GT(near[0], 2.0 * (near[1] + near[2])) << near[0] << "," << near[1] << "," << near[2];
    // The volume's warm glow over the wall where it floats, not below it.
    EXPECT_GT(vol[0] - below[0], 0.05) << vol[0] << " over the wall's " << below[0];
  }
  // The coarser grid's picture within a few levels of the full grid's.
  for (const auto& [x, y] : {std::pair{nx, ny}, std::pair{fx, fy}, std::pair{vx, vy}, std::pair{bx, by}}) {
    const auto a = full.patch(x, y), b = cpu.patch(x, y);
    for (size_t c = 0; c < 3; ++c) {
      EXPECT_NEAR(b[c], a[c], 0.05 + 0.15 * a[c]) << "patch " << x << "," << y << " channel " << c;
    }
  }
}

// Over every pixel the fog changes (the whole frame but the near cube's
// middle): the coarser grid keeps the fog's light and stays close to the
// full grid's picture.
TEST_F(CpuFogPixelsTest, TheCoarserGridAgainstTheFullOneOverEveryFoggedPixel) {
  const Frame off = draw(true, false);
  const Frame full = draw(true);
  const Frame cpu = draw(false);
  const testkit3d::EffectFigures f = testkit3d::effect_figures(off.pixels, full.pixels, cpu.pixels, 3);
  testkit3d::print_effect_figures("volumetric fog", f);
  EXPECT_GE(f.region, static_cast<int>(kSize * kSize / 2));
  EXPECT_GT(f.kept, 0.9);
  EXPECT_LT(f.kept, 1.1);
  EXPECT_LT(f.mean_difference, 3.0);
  EXPECT_LE(f.max_difference, 40);
}

}  // namespace
}  // namespace game
