// The probe sample tool against the picture on the headless device: a
// closed lambert room with one red wall and a ceiling window the sun shines
// through is baked, then the report's light for the normal +y at floor
// points out of the sun matches the read-back colour of the white floor
// there, so the lit shader and its CPU mirror agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../box_mesh_3d.h"
#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/probes/probe_sample_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/renderer_records.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

constexpr uint32_t kSize = 64;

double srgb_to_linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

class ProbeSamplePixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    RenderingConfig config;
    config.render_3d.shading_model = ShadingModel::Lambert;
    renderer = std::make_unique<SDLGpuRenderer>();
    const Vec2 size{static_cast<float>(kSize), static_cast<float>(kSize)};
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", size, config));
    RendererStretch s;
    s.aspect = 4;
    renderer->set_stretch(s);
    renderer->set_clear_color(Color{0, 0, 0, 1});
    renderer->request_frame_readback(true);
    // The room: x and z in [-4, 4], y in [0, 4], walls of boxes half a metre
    // thick; the ceiling leaves a window at x in [-2, 0], z in [-1, 1].
    white = mesh({{{-4.5, -0.5, -4.5}, {4.5, 0, 4.5}},
                  {{4, 0, -4.5}, {4.5, 4, 4.5}},
                  {{-4, 0, -4.5}, {4, 4, -4}},
                  {{-4, 0, 4}, {4, 4, 4.5}},
                  {{-4.5, 4, -4.5}, {-2, 4.5, 4.5}},
                  {{0, 4, -4.5}, {4.5, 4.5, 4.5}},
                  {{-2, 4, -4.5}, {0, 4.5, -1}},
                  {{-2, 4, 1}, {0, 4.5, 4.5}}});
    red = mesh({{{-4.5, 0, -4.5}, {-4, 4, 4.5}}});
  }
  void TearDown() override {
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }
  uint32_t mesh(const std::vector<std::pair<Vec3d, Vec3d>>& boxes) {
    std::vector<MeshVertex3D> v;
    std::vector<uint32_t> idx;
    for (const auto& [lo, hi] : boxes) testkit3d::add_box(v, idx, lo, hi);
    return static_cast<uint32_t>(
        renderer->create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(), static_cast<int>(idx.size())));
  }
  // One frame looking straight down at the floor point (x, 0, z) from 3 m.
  void frame(double x, double z, bool probes, float ambient) {
    FrameLightSet3D lights;
    lights.directional_count = 1;
    const Vec3d toward = Vec3d{1.0, 1.3, 0.0}.normalized();
    lights.directional.direction = toward;
    lights.directional.basis = Basis::looking_at(-toward, {0, 0, 1});
    lights.directional.energy = 40.0f;
    lights.directional.shadow = 1;
    EnvironmentSettings env;
    env.ambient_color = {ambient, ambient, ambient, 1};
    env.ambient_energy = 1.0f;
    env.background_color_set = true;
    env.background_color = {0, 0, 0, 1};
    const RenderView3D camera(Transform3D::looking_at({x, 3.0, z}, {x, 0.0, z}, {0, 0, -1}),
                              Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false, 0.05f, 100.0f);
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    renderer->draw_scene_3d(camera, env, lights);
    if (probes) {
      ProbeGIRecord3D gi;
      gi.transform.origin = {0, 2, 0};
      gi.size = {7, 3, 7};
      gi.spacing = 1.75f;
      gi.bounces = 1;
      renderer->submit_probe_gi(gi);
    }
    renderer->draw_mesh_3d(Transform3D{}, white, DrawParams3D{}, UvTransform3D{}, 0);
    DrawParams3D r;
    r.albedo_color = {0.9f, 0.05f, 0.05f, 1.0f};
    renderer->draw_mesh_3d(Transform3D{}, red, r, UvTransform3D{}, 0);
    renderer->end_frame();
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  // The linear colour of the four middle pixels (the point under the camera).
  Vec3d centre() const {
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    Vec3d m;
    for (uint32_t y = h / 2 - 1; y <= h / 2; ++y) {
      for (uint32_t x = w / 2 - 1; x <= w / 2; ++x) {
        const uint8_t* p = &pixels[(y * w + x) * 4];
        m += Vec3d{srgb_to_linear((bgra ? p[2] : p[0]) / 255.0), srgb_to_linear(p[1] / 255.0),
                   srgb_to_linear((bgra ? p[0] : p[2]) / 255.0)} *
             0.25;
      }
    }
    return m;
  }
  Vec3d sampled_up(double x, double z, ProbeSampleReport& report) {
    ProbeSampleRequest request;
    request.points = {{x, 0.0, z}};
    request.has_normal = true;
    request.normal = {0, 1, 0};
    EXPECT_TRUE(renderer->sample_probes(request, report)) << report.code << ": " << report.message;
    if (report.points.size() != 1) return {};
    return report.points[0].result;
  }
  static void expect_matches(const Vec3d& pixel, const Vec3d& sampled, const std::string& what) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(pixel[c], sampled[c], 0.002 + 0.04 * sampled[c])
          << what << " channel " << c << ": pixel (" << pixel.x << ", " << pixel.y << ", " << pixel.z << "), sampled ("
          << sampled.x << ", " << sampled.y << ", " << sampled.z << ")";
    }
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  uint32_t white = 0, red = 0;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
};

TEST_F(ProbeSamplePixelsTest, TheFloorOutOfTheSunShowsTheSampledLight) {
  // Without probes the sample is the ambient light, and the floor shows it:
  // the read-back's encoding is the one the comparison assumes.
  frame(2.0, 2.5, false, 0.35f);
  ProbeSampleReport report;
  const Vec3d ambient = sampled_up(2.0, 2.5, report);
  EXPECT_EQ(report.points.at(0).source, "environment");
  EXPECT_GT(ambient.x, 0.05);
  expect_matches(centre(), ambient, "ambient only");

  // Baked (and one frame past publication, which reads the probes).
  bool ready = false;
  for (int i = 0; i < 40 && !ready; ++i) {
    frame(-2.0, 2.5, true, 0.0f);
    ready = renderer->probe_bake_status().state == "ready";
    ASSERT_NE(renderer->probe_bake_status().state, "failed") << renderer->probe_bake_status().error;
  }
  ASSERT_TRUE(ready);
  struct Spot {
    double x, z;
  };
  // Beside the red wall, in the middle of the room, toward the far corner:
  // all out of the sun's patch on the floor (x in [-5, -3], z in [-1, 1]).
  for (const Spot& s : {Spot{-2.0, 2.5}, Spot{1.0, -2.5}, Spot{2.5, 2.5}}) {
    SCOPED_TRACE("at x " + std::to_string(s.x) + ", z " + std::to_string(s.z));
    frame(s.x, s.z, true, 0.0f);
    const Vec3d sampled = sampled_up(s.x, s.z, report);
    ASSERT_EQ(report.code, "");
    EXPECT_TRUE(report.gi_volume);
    EXPECT_GT(report.bytes_read_back, 0u);
    EXPECT_EQ(report.points.at(0).source, "blend") << "the floor lies below the lowest probe plane";
    EXPECT_GT(sampled.x, 0.05) << "the bounced sun reaches the floor";
    expect_matches(centre(), sampled, "probes");
  }

  // The probe-lit floor and walls through the shaders built for their
  // features read as through the full shaders.
  std::vector<uint8_t> feature_pixels;
  for (const bool full : {false, true}) {
    renderer->render3d().set_full_shader_features(full);
    for (int i = 0; i < 3; ++i) {
      frame(1.0, -2.5, true, 0.0f);
      renderer->wait_pipeline_jobs();
    }
    if (!full) {
      EXPECT_GT(renderer->render3d().feature_pipeline_count(), 0u);
      feature_pixels = pixels;
    }
  }
  ASSERT_EQ(pixels.size(), feature_pixels.size());
  int worst = 0;
  for (size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::abs(pixels[i] - feature_pixels[i]));
  EXPECT_LE(worst, 2) << "largest channel difference to the full shaders";
}

}  // namespace
}  // namespace game
