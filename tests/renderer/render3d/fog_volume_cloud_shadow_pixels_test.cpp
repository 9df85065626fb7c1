// Fog volumes and cloud shadows drawn on the headless device and read back.
// A box fog volume of negative density clears an emissive environment fog
// inside it: the cube behind reads back as without fog while the fog
// outside the box stays. Cloud shadows darken a sunlit ground plane where
// the baked block says the clouds are, and the pattern moves with the wind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "box_mesh_3d.h"
#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/render3d/effects/cloud_shadow_3d.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

constexpr uint32_t kSize = 96;

double linear(int v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

struct Frame {
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
  // The mean linear r, g, b of a 3 x 3 patch.
  std::array<double, 3> patch(int x, int y) const {
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    std::array<double, 3> s{};
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const uint8_t* p = &pixels[(static_cast<size_t>(y + dy) * w + static_cast<size_t>(x + dx)) * 4];
        for (int c = 0; c < 3; ++c) s[static_cast<size_t>(c)] += linear(p[bgra ? 2 - c : c]) / 9.0;
      }
    }
    return s;
  }
};

class FogVolumeCloudShadowPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    RenderingConfig config;
    config.render_3d.shading_model = ShadingModel::Lambert;
    config.render_3d.volumetric_fog.use_filter = false;
    config.render_3d.volumetric_fog.volume_size = 48;
    config.render_3d.volumetric_fog.volume_depth = 48;
    renderer = std::make_unique<SDLGpuRenderer>();
    const Vec2 size{static_cast<float>(kSize), static_cast<float>(kSize)};
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", size, config));
    RendererStretch s;
    s.aspect = 4;
    renderer->set_stretch(s);
    renderer->set_clear_color(Color{0, 0, 0, 1});
    renderer->request_frame_readback(true);
  }
  void TearDown() override {
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }
  int mesh(const std::vector<std::pair<Vec3d, Vec3d>>& boxes) {
    std::vector<MeshVertex3D> v;
    std::vector<uint32_t> idx;
    for (const auto& [lo, hi] : boxes) testkit3d::add_box(v, idx, lo, hi);
    return renderer->create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(),
                                    static_cast<uint32_t>(idx.size()));
  }
  // Several frames (pipelines of the first may still be building, the fog's
  // temporal blend settles); the last one read back.
  Frame draw(const RenderView3D& camera, const EnvironmentSettings& env, const FrameLightSet3D& lights, int mesh_id,
             const std::vector<FogVolumeRecord3D>& volumes, double time = 0.0) {
    Frame f;
    int drawn = 0;
    for (int attempt = 0; attempt < 30 && drawn < 4; ++attempt) {
      renderer->set_frame_time(time, 1.0 / 60.0);
      renderer->begin_frame([](Vec2) { return Transform2D{}; });
      if (!renderer->frame_active()) continue;
      ++drawn;
      renderer->select_canvas_layer(0);
      renderer->draw_scene_3d(camera, env, lights);
      for (const FogVolumeRecord3D& v : volumes) renderer->submit_fog_volume(v);
      DrawParams3D grey;
      grey.albedo_color = {0.7f, 0.7f, 0.7f, 1.0f};
      renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(mesh_id), grey, UvTransform3D{}, 0);
      renderer->end_frame();
    }
    EXPECT_TRUE(renderer->read_back_last_frame(f.pixels, f.w, f.h, f.format));
    return f;
  }
  static std::pair<int, int> pixel_of(const RenderView3D& view, const Vec3d& p) {
    const Vec3d q = view.camera.affine_inverse().xform(p);
    const Vec4d c = view.projection * Vec4d{q.x, q.y, q.z, 1.0};
    return {static_cast<int>((c.x / c.w * 0.5 + 0.5) * kSize), static_cast<int>((0.5 - c.y / c.w * 0.5) * kSize)};
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
};

TEST_F(FogVolumeCloudShadowPixels, ANegativeBoxClearsTheFogInsideIt) {
  const RenderView3D camera(Transform3D::looking_at({0, 0, 0}, {0, 0, -1}, {0, 1, 0}),
                            Mat4d::perspective(60.0, 1.0, 0.1, 100.0), false, 0.1f, 100.0f);
  // Two cubes 20 m ahead: right of centre behind the box, left of it beside the box.
  const int cube = mesh({{{2.0, -4.0, -24.0}, {10.0, 4.0, -20.0}}, {{-10.0, -4.0, -24.0}, {-3.0, 4.0, -20.0}}});
  EnvironmentSettings env;
  env.ambient_color = {1, 1, 1, 1};
  env.ambient_energy = 0.6f;
  env.background_color_set = true;
  env.background_color = {0, 0, 0, 1};
  FrameLightSet3D lights;
  build_frame_lights({}, camera, lights);
  EnvironmentSettings fogged = env;
  fogged.volumetric_fog.enabled = true;
  fogged.volumetric_fog.density = 0.03f;
  fogged.volumetric_fog.albedo = {0, 0, 0, 1};
  fogged.volumetric_fog.emission = {0.0f, 0.6f, 1.0f, 1.0f};
  fogged.volumetric_fog.emission_energy = 1.5f;
  // Each frame's own fog, not a blend with the frames before.
  fogged.volumetric_fog.temporal_reprojection_enabled = false;
  // x 0.5 to 12, z 0.5 to -30: the whole way to the cube but the first metres.
  FogVolumeRecord3D clear;
  clear.shape = kFogVolumeBox;
  clear.transform.origin = {6.25, 0.0, -14.75};
  clear.size = {11.5, 16.0, 31.0};
  clear.density = -5.0f;
  clear.edge_fade = 0.02f;

  const Frame off = draw(camera, env, lights, cube, {});
  const Frame on = draw(camera, fogged, lights, cube, {});
  const Frame cleared = draw(camera, fogged, lights, cube, {clear});
  const auto [cx, cy] = pixel_of(camera, {6.0, 0.0, -20.0});
  const auto [bx, by] = pixel_of(camera, {-6.0, 0.0, -20.0});  // the cube beside the box
  const std::array<double, 3> cube_off = off.patch(cx, cy), cube_on = on.patch(cx, cy),
                              cube_clear = cleared.patch(cx, cy);
  ASSERT_GT(cube_off[0], 0.1) << "the cube is lit";
  const double fog_gain = cube_on[1] + cube_on[2] - cube_off[1] - cube_off[2];
  ASSERT_GT(fog_gain, 0.2) << "the fog's light is over the cube";
  const double left = cube_clear[1] + cube_clear[2] - cube_off[1] - cube_off[2];
  EXPECT_LT(left, 0.15 * fog_gain) << "inside the box the fog is gone";
  EXPECT_NEAR(cube_clear[0], cube_off[0], 0.1 * cube_off[0] + 0.01);
  // Outside the box the fog stays.
  const std::array<double, 3> side_off = off.patch(bx, by), side_on = on.patch(bx, by),
                              side_clear = cleared.patch(bx, by);
  const double side_gain = side_on[1] + side_on[2] - side_off[1] - side_off[2];
  ASSERT_GT(side_gain, 0.2) << "the fog lies over the other cube";
  EXPECT_NEAR(side_clear[1] + side_clear[2] - side_off[1] - side_off[2], side_gain, 0.1 * side_gain);
}

// The light factor the shaders take from the block at a ground point:
// bilinear over the linear coverage of the CPU copy of the atlas.
double cloud_factor(const Render3D& r3d, const Vec3d& point) {
  const EnvironmentBlock3D& b = r3d.frame_environment().block;
  const auto w = [&b](uint32_t k) { return static_cast<double>(b.at(kCloudShadowOffset3D + 4 * k)); };
  const Vec3d p = point - r3d.frame_environment().origin;
  const double u = w(0) * p.x + w(1) * p.y + w(3), v = w(6) * p.z + w(5) * p.y + w(7);
  const DecalAtlasLevel& l0 = r3d.decals().atlas_levels().at(0);
  double coverage = w(19);
  if (u >= 0 && u <= 1 && v >= 0 && v <= 1) {
    const double x = (w(8) + u * w(10)) * l0.width - 0.5, y = (w(9) + v * w(11)) * l0.height - 0.5;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    const auto at = [&l0](int tx, int ty) { return linear(l0.texels[(static_cast<size_t>(ty) * l0.width + tx) * 4]); };
    coverage = (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
               (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
  }
  const double t = std::exp(-coverage * w(12) * w(13));
  return 1.0 + (t - 1.0) * std::clamp(w(14), 0.0, 1.0);  // black tint
}

TEST_F(FogVolumeCloudShadowPixels, CloudShadowsDarkenTheGroundWhereTheBlockSaysAndMoveWithTheWind) {
  const RenderView3D camera(Transform3D::looking_at({0, 30, 0}, {0, 0, 0}, {0, 0, -1}),
                            Mat4d::perspective(90.0, 1.0, 0.5, 200.0), false, 0.5f, 200.0f);
  const int ground = mesh({{{-200.0, -1.0, -200.0}, {200.0, 0.0, 200.0}}});
  EnvironmentSettings env;
  env.ambient_color = {1, 1, 1, 1};
  env.ambient_energy = 0.1f;
  env.sky.type = SkyType::Atmosphere;
  CloudLayerSettings& c = env.sky.atmosphere.cloud_layer;
  c.declared = true;
  c.coverage = 0.5f;
  c.frequency = 25.0f;  // features of some tens of metres
  c.shadow_size = 400.0f;
  c.wind_speed = 20.0f;
  env.wind.strength = 1.0f;
  env.wind.direction_x = 1.0f;
  env.wind.direction_z = 0.0f;
  FrameLightSet3D lights;
  build_frame_lights({}, camera, lights);
  lights.directional_count = 1;
  lights.directional.direction = Vec3d{0.3, 0.8, 0.2}.normalized();
  lights.directional.energy = 1.0f;
  lights.directional.color = {1, 1, 1, 1};
  EnvironmentSettings shaded = env;
  shaded.sky.atmosphere.cloud_layer.cast_shadows = true;

  const Render3D& r3d = renderer->render3d();
  std::vector<std::vector<double>> expected_by_time;
  for (const double time : {0.0, 2.0}) {
    SCOPED_TRACE(time);
    const Frame plain = draw(camera, env, lights, ground, {}, time);
    const Frame dark = draw(camera, shaded, lights, ground, {}, time);
    ASSERT_TRUE(r3d.decals().cloud_shadow_active());
    ASSERT_TRUE(r3d.decals().has_cloud_block());
    std::vector<double> expected, measured;
    for (int j = 8; j < static_cast<int>(kSize) - 8; j += 6) {
      for (int i = 8; i < static_cast<int>(kSize) - 8; i += 6) {
        // The ground point under pixel (i, j): the camera looks straight down from 30 m.
        const double x = ((i + 0.5) / kSize * 2.0 - 1.0) * 30.0, z = ((j + 0.5) / kSize * 2.0 - 1.0) * 30.0;
        expected.push_back(1.0 - cloud_factor(r3d, {x, 0.0, z}));
        measured.push_back(plain.patch(i, j)[1] - dark.patch(i, j)[1]);
      }
    }
    // The darkening follows the block: a strong correlation, shade and light both present.
    const size_t n = expected.size();
    double me = 0, mm = 0;
    for (size_t k = 0; k < n; ++k) {
      me += expected[k] / n;
      mm += measured[k] / n;
    }
    double cov = 0, ve = 0, vm = 0;
    for (size_t k = 0; k < n; ++k) {
      cov += (expected[k] - me) * (measured[k] - mm);
      ve += (expected[k] - me) * (expected[k] - me);
      vm += (measured[k] - mm) * (measured[k] - mm);
    }
    ASSERT_GT(ve, 1e-3) << "the block holds both shade and light over the view";
    EXPECT_GT(cov / std::sqrt(ve * vm), 0.85);
    EXPECT_GT(*std::max_element(measured.begin(), measured.end()), 0.05) << "somewhere the ground is darker";
    expected_by_time.push_back(expected);
  }
  // Two seconds of a 20 m/s wind move the pattern by 40 m.
  double moved = 0;
  for (size_t k = 0; k < expected_by_time[0].size(); ++k) moved += std::fabs(expected_by_time[0][k] - expected_by_time[1][k]);
  EXPECT_GT(moved / expected_by_time[0].size(), 0.05);
}

}  // namespace
}  // namespace game
