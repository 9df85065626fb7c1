// The fog's parts as pipeline features: a frame with depth fog, height fog,
// aerial perspective or volumetric fog alone (and all of them) draws with
// pipelines that carry only its parts, and they draw what the shaders with
// every part switched at run time draw. Each case's fog visibly changes
// the frame, so a part dropped where the frame has it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "box_mesh_3d.h"
#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

constexpr uint32_t kSize = 64;

// Holds one device for a test, while each render() call builds and shuts down its own renderer on
// it. The environment variable that picks the shader variant belongs to the whole process, so
// TearDown removes it, also after a failed assertion, and later tests do not inherit it.
class FogPartsPixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  void TearDown() override { ::unsetenv("TAVRIC_DEBUG_SHADER_FEATURES"); }

  // A floor and boxes near and far, lit by a low sun; the last of a few
  // frames, after each draw's own pipeline is in.
  std::vector<uint8_t> render(bool all, const EnvironmentSettings& env, size_t* feature_sets) {
    if (all) ::setenv("TAVRIC_DEBUG_SHADER_FEATURES", "all", 1);
    else ::unsetenv("TAVRIC_DEBUG_SHADER_FEATURES");
    RenderingConfig config;
    config.render_3d.shading_model = ShadingModel::Pbr;
    // With the square target this gives a small grid of 32 x 32 x 32 froxels.
    config.render_3d.volumetric_fog.volume_size = 32;
    config.render_3d.volumetric_fog.volume_depth = 32;
    SDLGpuRenderer renderer;
    EXPECT_TRUE(testkit::start_renderer(renderer, *device, kSize, kSize, config, false));
    std::vector<MeshVertex3D> v;
    std::vector<uint32_t> idx;
    // Four boxes in one mesh: a floor reaching 300 units away, and boxes starting about 5, 50 and
    // 240 units from the camera. The spread gives every kind of distance fog something near and
    // something far to act on, all within the far plane of 500.
    testkit3d::add_box(v, idx, {-40.0, -1.2, -300.0}, {40.0, -1.0, 0.0});
    testkit3d::add_box(v, idx, {-1.5, -1.0, -6.0}, {-0.5, 1.0, -5.0});
    testkit3d::add_box(v, idx, {2.0, -1.0, -60.0}, {14.0, 12.0, -50.0});
    testkit3d::add_box(v, idx, {-60.0, -1.0, -260.0}, {-10.0, 40.0, -240.0});
    const int boxes = renderer.create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(),
                                              static_cast<uint32_t>(idx.size()));
    const RenderView3D camera(Transform3D::looking_at({0, 0.5, 0}, {0, 0.3, -1}, {0, 1, 0}),
                              Mat4d::perspective(70.0, 1.0, 0.1, 500.0), false, 0.1f, 500.0f);
    FrameLightSet3D lights;
    build_frame_lights({}, camera, lights);
    lights.directional_count = 1;
    lights.directional.direction = Vec3d{0.3, 0.4, 1.0}.normalized();
    // The basis looks along the opposite of the direction, so the two have to be changed together.
    lights.directional.basis = Transform3D::looking_at({}, -lights.directional.direction, {0, 1, 0}).basis;
    lights.directional.color = {1.0f, 0.95f, 0.9f, 1.0f};
    lights.directional.energy = 2.0f;
    DrawParams3D params;
    params.albedo_color = {0.7f, 0.6f, 0.5f, 1.0f};
    for (int frame = 0; frame < 4; ++frame) {
      // The times are fixed and not read from a clock, so both shader variants draw the same
      // sequence of frames.
      renderer.set_frame_time(2.0 + frame / 60.0, 1.0 / 60.0);
      renderer.begin_frame([](Vec2) { return Transform2D{}; });
      renderer.select_canvas_layer(0);
      renderer.draw_scene_3d(camera, env, lights);
      renderer.draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(boxes), params, UvTransform3D{}, 0);
      renderer.end_frame();
      // Waiting after each frame lets pipelines requested in it be ready for the next, so the last
      // frame, which is read back, does not depend on how fast they were built.
      renderer.wait_pipeline_jobs();
    }
    *feature_sets = renderer.render3d().feature_pipeline_count();
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    gpu::TextureFormat format{};
    EXPECT_TRUE(renderer.read_back_last_frame(pixels, w, h, format));
    renderer.shutdown();
    return pixels;
  }

  std::unique_ptr<gpu::Device> device;
};

// The largest step between two images over the colour bytes; every fourth byte, the alpha, is
// skipped. Pixels (10, 20, 30, 255) and (10, 25, 30, 0) differ by 5. It stops at the shorter image
// and gives 0 for an empty one, so callers check the sizes first.
int largest_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (i % 4 != 3) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  }
  return worst;
}

TEST_F(FogPartsPixelsTest, EachFogPartAloneDrawsWhatTheFullShadersDraw) {
  EnvironmentSettings plain;
  plain.ambient_color = {0.6f, 0.7f, 0.9f, 1.0f};
  plain.ambient_energy = 0.4f;
  plain.background_color_set = true;
  plain.background_color = {0.05f, 0.05f, 0.1f, 1.0f};
  struct Case {
    const char* what;
    std::function<void(EnvironmentSettings&)> set;
  };
  const Case cases[] = {
      {"depth fog", [](EnvironmentSettings& e) {
         e.fog.enabled = true;
         e.fog.mode = 0;
         // The near box, 5 units away, lies just past the start of this range, and the farthest
         // one, at 240, well beyond its end.
         e.fog.depth_begin = 2.0f;
         e.fog.depth_end = 120.0f;
         e.fog.color = {0.9f, 0.6f, 0.3f, 1.0f};
       }},
      {"exponential and height fog", [](EnvironmentSettings& e) {
         e.fog.enabled = true;
         e.fog.mode = 1;
         e.fog.density = 0.01f;
         e.fog.height = 2.0f;
         e.fog.height_density = 0.4f;
         e.fog.color = {0.3f, 0.9f, 0.5f, 1.0f};
       }},
      {"aerial perspective of the atmosphere", [](EnvironmentSettings& e) {
         e.sky.type = SkyType::Atmosphere;
         e.sky.atmosphere.aerial_perspective_distance_scale = 40.0f;
       }},
      {"volumetric fog", [](EnvironmentSettings& e) {
         e.volumetric_fog.enabled = true;
         e.volumetric_fog.density = 0.04f;
         e.volumetric_fog.emission = {0.0f, 0.6f, 1.0f, 1.0f};
         e.volumetric_fog.emission_energy = 1.5f;
       }},
      {"all of them", [](EnvironmentSettings& e) {
         e.fog.enabled = true;
         e.fog.mode = 1;
         e.fog.density = 0.01f;
         e.fog.color = {0.9f, 0.6f, 0.3f, 1.0f};
         e.sky.type = SkyType::Atmosphere;
         e.sky.atmosphere.aerial_perspective_distance_scale = 40.0f;
         e.volumetric_fog.enabled = true;
         e.volumetric_fog.density = 0.02f;
       }},
  };
  size_t sets = 0;
  const std::vector<uint8_t> unfogged = render(false, plain, &sets);
  // 64 x 64 pixels of four bytes are 16384 bytes. An empty read-back stops the test here.
  ASSERT_EQ(unfogged.size(), static_cast<size_t>(kSize) * kSize * 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy of the plain settings, so nothing from one case's fog reaches the next.
    EnvironmentSettings env = plain;
    c.set(env);
    size_t full_sets = 0, own_sets = 0;
    const std::vector<uint8_t> full = render(true, env, &full_sets);
    const std::vector<uint8_t> own = render(false, env, &own_sets);
    ASSERT_EQ(full.size(), unfogged.size());
    ASSERT_EQ(own.size(), unfogged.size());
    // Zero feature pipelines with the variable set and more than zero without it show that the two
    // images came from different shaders; otherwise their agreement would prove nothing.
    EXPECT_EQ(full_sets, 0u);
    EXPECT_GT(own_sets, 0u) << "the draws took their feature shaders";
    // Both bounds are needed. If the fog were missing from both images they would still agree, so
    // the full one must first differ clearly from the frame without fog. Between the variants one
    // step of 255 is allowed for rounding.
    EXPECT_GT(largest_difference(full, unfogged), 12) << "the fog shows";
    EXPECT_LE(largest_difference(own, full), 1);
  }
}

}  // namespace
}  // namespace game
