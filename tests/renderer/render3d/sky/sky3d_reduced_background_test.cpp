// The procedural sky drawn from its baked image (a CPU device's reduction)
// against the one worked out per pixel: the same frames within a small
// tolerance, the sun's glow included, and only the reduced renderer takes
// the image-only shader. A hardware GPU never reduces: the comparison is
// skipped there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/math/transform3d.h"
#include "../effect_figures_3d.h"
#include "gpu/device.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

constexpr uint32_t kSize = 64;

struct Frame {
  std::vector<uint8_t> pixels;
  bool from_source = false;
};

class SkyReducedBackgroundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    if (!device->is_software()) GTEST_SKIP() << "a hardware GPU keeps the full sky";
  }

  // A few frames of the sky alone seen along `target`; the last one read back.
  Frame render(bool reductions, const EnvironmentSettings& env, const FrameLightSet3D& lights, const Vec3d& target) {
    RenderingConfig config;
    config.render_3d.shading_model = ShadingModel::Pbr;
    config.render_3d.cpu_device_reductions = reductions;
    SDLGpuRenderer renderer;
    const Vec2 size{static_cast<float>(kSize), static_cast<float>(kSize)};
    Frame out;
    EXPECT_TRUE(renderer.initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", size, config));
    renderer.set_clear_color(Color{0, 0, 0, 1});
    renderer.request_frame_readback(true);
    const RenderView3D camera(Transform3D::looking_at({}, target, {0, 1, 0}), Mat4d::perspective(70.0, 1.0, 0.05, 100.0),
                              false, 0.05f, 100.0f);
    for (int frame = 0; frame < 3; ++frame) {
      renderer.begin_frame([](Vec2) { return Transform2D{}; });
      renderer.select_canvas_layer(0);
      renderer.draw_scene_3d(camera, env, lights);
      renderer.end_frame();
    }
    out.from_source = renderer.render3d().sky().background_from_source();
    uint32_t w = 0, h = 0;
    gpu::TextureFormat format{};
    EXPECT_TRUE(renderer.read_back_last_frame(out.pixels, w, h, format));
    EXPECT_EQ(w, kSize);
    EXPECT_EQ(h, kSize);
    renderer.shutdown();
    return out;
  }

  std::unique_ptr<gpu::Device> device;
};

TEST_F(SkyReducedBackgroundTest, BakedImageMatchesThePerPixelSky) {
  FrameLightSet3D lights;
  lights.directional_count = 1;
  lights.directional.direction = Vec3d{0.5, 0.25, -0.8}.normalized();  // toward the sun
  lights.directional.color = {1.0f, 0.9f, 0.7f, 1.0f};
  lights.directional.energy = 2.0f;
  EnvironmentSettings env;
  env.sky.type = SkyType::Procedural;
  env.sky.sky_top_color = {0.1f, 0.3f, 0.9f, 1.0f};
  env.sky.sky_horizon_color = {0.7f, 0.8f, 0.9f, 1.0f};
  env.sky.ground_bottom_color = {0.2f, 0.1f, 0.05f, 1.0f};
  env.sky.ground_horizon_color = {0.5f, 0.4f, 0.3f, 1.0f};
  env.sky.energy = 1.5f;
  env.sky.rotation = {0.0, 30.0, 0.0};
  // Toward the sun's glow, along the horizon, straight up.
  for (const Vec3d& target : {Vec3d{0.5, 0.2, -0.8}, Vec3d{-1.0, 0.05, 0.2}, Vec3d{0.01, 1.0, 0.0}}) {
    const Frame full = render(false, env, lights, target);
    const Frame reduced = render(true, env, lights, target);
    EXPECT_FALSE(full.from_source);
    EXPECT_TRUE(reduced.from_source);
    ASSERT_EQ(full.pixels.size(), reduced.pixels.size());
    ASSERT_FALSE(full.pixels.empty());
    // The image's texels soften the sky's hard step at the horizon: only a
    // row's worth of pixels may differ by more than a few levels there.
    double sum = 0.0, lit = 0.0;
    int far_off = 0, worst = 0;
    for (size_t p = 0; p + 3 < full.pixels.size(); p += 4) {
      int pixel_worst = 0;
      for (size_t k = p; k < p + 3; ++k) {
        const int d = std::abs(int(full.pixels[k]) - int(reduced.pixels[k]));
        sum += d;
        lit += full.pixels[k];
        pixel_worst = std::max(pixel_worst, d);
      }
      if (pixel_worst > 6) ++far_off;
      worst = std::max(worst, pixel_worst);
    }
    const double channels = static_cast<double>(full.pixels.size()) * 3.0 / 4.0;
    const std::string at = std::to_string(target.x) + "," + std::to_string(target.y) + "," + std::to_string(target.z);
    EXPECT_GT(lit / channels, 20.0) << "the frame shows the sky";
    EXPECT_LT(sum / channels, 1.5) << at;
    EXPECT_LE(far_off, static_cast<int>(kSize)) << at << " worst " << worst;
    EXPECT_LE(worst, 64) << at;
    // Against no sky at all (black): the share of the sky the image keeps.
    const testkit3d::EffectFigures f =
        testkit3d::effect_figures(std::vector<uint8_t>(full.pixels.size(), 0), full.pixels, reduced.pixels, 3);
    testkit3d::print_effect_figures(("procedural sky toward " + at).c_str(), f);
  }
}

TEST_F(SkyReducedBackgroundTest, OnlyAReducedRunWithoutBlurTakesTheImage) {
  EnvironmentSettings env;
  env.sky.type = SkyType::Procedural;
  EXPECT_FALSE(render(false, env, FrameLightSet3D{}, {0, 0, -1}).from_source);
  EXPECT_TRUE(render(true, env, FrameLightSet3D{}, {0, 0, -1}).from_source);
  // A blurred background still needs the full shader.
  env.background_blurriness = 0.5f;
  EXPECT_FALSE(render(true, env, FrameLightSet3D{}, {0, 0, -1}).from_source);
}

}  // namespace
}  // namespace game
