// The background shader specialised to the paths of the frame's sky: which
// paths a block takes, and the specialised pipeline drawing what the
// shader that takes every path from its block at run time draws, for
// procedural, blurred, atmosphere and cloud skies, with and without the
// fog volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/render3d/sky/sky_blocks.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

// Checks on the CPU how sky_background_paths packs a sky block and the fog flag into one word.
// Each case writes a few floats at byte offsets into a fresh block and compares the whole word, so
// a stray bit fails as surely as a missing one.
TEST(SkyBackgroundPaths, EachBlockValueSetsItsPath) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, float>> values;  // byte offset, value
    bool fog;
    // The low bits hold the mode, 1 to 3. Above it, 4 is blur, 8 blur over the sharp sky, 16 fog
    // and 32 the sun; cloud steps start at bit 8 and octaves at bit 13. Steps therefore have five
    // bits and must stay below 32 to keep out of the octaves. Atmosphere with 8 steps and 5
    // octaves gives 3 + 2048 + 40960 = 43011.
    uint32_t paths;
  };
  const Case cases[] = {
      {"no mode: every path at run time", {}, false, kSkyPathsAtRunTime},
      {"mode 4: every path at run time", {{112, 4.0f}}, true, kSkyPathsAtRunTime},
      {"panorama", {{112, 1.0f}}, false, 1u},
      {"procedural with a sun", {{112, 2.0f}, {236, 1.0f}}, false, 2u | 32u},
      {"atmosphere in the fog", {{112, 3.0f}}, true, 3u | 16u},
      {"blurred from the atlas", {{112, 2.0f}, {256, 1.0f}}, false, 2u | 4u},
      {"blurred over the sharp sky", {{112, 1.0f}, {256, 1.0f}, {264, 1.0f}}, false, 1u | 4u | 8u},
      {"clouds: 8 steps, 5 octaves", {{112, 3.0f}, {368, 1.0f}, {444, 8.0f}, {396, 5.0f}}, false,
       3u | (8u << 8) | (5u << 13)},
      {"clouds: 16 steps, 10 octaves", {{112, 3.0f}, {368, 1.0f}, {444, 16.0f}, {396, 10.0f}}, false,
       3u | (16u << 8) | (10u << 13)},
      {"clouds: no march", {{112, 3.0f}, {368, 1.0f}, {444, 0.0f}, {396, 1.0f}}, false, 3u | (1u << 13)},
      {"steps and octaves without a cloud section", {{112, 3.0f}, {444, 8.0f}, {396, 5.0f}}, false, 3u},
  };
  for (const Case& c : cases) {
    // A new block for each case, so no value carries over from the one before.
    SkyUniforms u;
    for (const auto& [at, v] : c.values) u.set(at, v);
    EXPECT_EQ(sky_background_paths(u, c.fog), c.paths) << c.what;
  }
}

constexpr uint32_t kSize = 64;

class SkyBackgroundPathsPixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }

  // The last of a few frames of the sky alone, up and toward the sun, with
  // the background specialised or not.
  std::vector<uint8_t> render(bool specialised, const EnvironmentSettings& env, const Vec3d& target,
                              uint64_t* builds) {
    // The variable has to be set before start_renderer and is removed right after it. It belongs
    // to the whole process, so leaving it set would make the next specialised render take every
    // path at run time too, and the test would compare the shader with itself.
    if (!specialised) ::setenv("TAVRIC_DEBUG_SHADER_FEATURES", "all", 1);
    RenderingConfig config;
    config.render_3d.shading_model = ShadingModel::Pbr;
    config.render_3d.cpu_device_reductions = false;  // the per-pixel sky, not its image
    config.render_3d.volumetric_fog.volume_size = 32;
    config.render_3d.volumetric_fog.volume_depth = 32;
    SDLGpuRenderer renderer;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns pixels.
    EXPECT_TRUE(testkit::start_renderer(renderer, *device, kSize, kSize, config, false));
    ::unsetenv("TAVRIC_DEBUG_SHADER_FEATURES");
    FrameLightSet3D lights;
    lights.directional_count = 1;
    // The same direction as the first view target in the test, so that view has the sun at its
    // centre.
    lights.directional.direction = Vec3d{0.5, 0.35, -0.8}.normalized();  // toward the sun
    lights.directional.color = {1.0f, 0.9f, 0.7f, 1.0f};
    lights.directional.energy = 2.0f;
    const RenderView3D camera(Transform3D::looking_at({}, target, {0, 1, 0}), Mat4d::perspective(80.0, 1.0, 0.05, 100.0),
                              false, 0.05f, 100.0f);
    for (int frame = 0; frame < 3; ++frame) {
      // Every frame of both renders gets the same time, so nothing that depends on time can differ
      // between the two images.
      renderer.set_frame_time(5.0, 1.0 / 60.0);
      renderer.begin_frame([](Vec2) { return Transform2D{}; });
      renderer.select_canvas_layer(0);
      renderer.draw_scene_3d(camera, env, lights);
      renderer.end_frame();
    }
    *builds = renderer.render3d().sky().background_pipeline_builds();
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    gpu::TextureFormat format{};
    EXPECT_TRUE(renderer.read_back_last_frame(pixels, w, h, format));
    renderer.shutdown();
    return pixels;
  }

  std::unique_ptr<gpu::Device> device;
};

TEST_F(SkyBackgroundPathsPixelsTest, TheSpecialisedBackgroundDrawsWhatTheRunTimeShaderDraws) {
  struct Case {
    const char* what;
    EnvironmentSettings env;
  };
  std::vector<Case> cases;
  EnvironmentSettings procedural;
  procedural.sky.type = SkyType::Procedural;
  procedural.sky.sky_top_color = {0.1f, 0.3f, 0.9f, 1.0f};
  procedural.sky.sky_horizon_color = {0.7f, 0.8f, 0.9f, 1.0f};
  procedural.sky.energy = 1.5f;
  cases.push_back({"procedural sky and sun", procedural});
  EnvironmentSettings blurred = procedural;
  blurred.background_blurriness = 0.4f;
  cases.push_back({"procedural sky blurred", blurred});
  EnvironmentSettings atmosphere;
  atmosphere.sky.type = SkyType::Atmosphere;
  cases.push_back({"atmosphere", atmosphere});
  EnvironmentSettings clouds = atmosphere;
  // A reference into clouds, so the fields below change that object. They must be set before few,
  // many and fogged are copied from it.
  CloudLayerSettings& c = clouds.sky.atmosphere.cloud_layer;
  c.declared = true;
  c.coverage = 0.5f;
  c.frequency = 1.0f;
  cases.push_back({"atmosphere with clouds (8 steps, 5 octaves)", clouds});
  EnvironmentSettings few = clouds;
  // Zero steps leaves the march out, yet the layer is still drawn with its two octaves.
  few.sky.atmosphere.cloud_layer.steps = 0;
  few.sky.atmosphere.cloud_layer.fractal_octaves = 2;
  cases.push_back({"clouds without a march, 2 octaves", few});
  EnvironmentSettings many = clouds;
  // Counts other than the 8 and 5 of the plain cloud case, so a specialisation that ignored the
  // settings would show up as different pixels.
  many.sky.atmosphere.cloud_layer.steps = 13;
  many.sky.atmosphere.cloud_layer.fractal_octaves = 9;
  cases.push_back({"clouds, 13 steps, 9 octaves", many});
  EnvironmentSettings fogged = clouds;
  fogged.volumetric_fog.enabled = true;
  fogged.volumetric_fog.density = 0.05f;
  fogged.volumetric_fog.emission = {0.0f, 0.6f, 1.0f, 1.0f};
  fogged.volumetric_fog.emission_energy = 1.5f;
  cases.push_back({"clouds behind the fog volume", fogged});

  for (const Case& k : cases) {
    // Seven skies, three directions and two renders each make 42 renderers, each started and shut
    // down inside render().
    for (const Vec3d& target : {Vec3d{0.5, 0.35, -0.8}, Vec3d{0.05, 1.0, 0.3}, Vec3d{-1.0, 0.15, 0.2}}) {
      const std::string at = std::string(k.what) + " toward " + std::to_string(target.x) + "," +
                             std::to_string(target.y) + "," + std::to_string(target.z);
      uint64_t run_time_builds = 0, specialised_builds = 0;
      const std::vector<uint8_t> run_time = render(false, k.env, target, &run_time_builds);
      const std::vector<uint8_t> specialised = render(true, k.env, target, &specialised_builds);
      // 64 x 64 pixels of 4 bytes, 16384 in all. The sizes must match before the loop below
      // indexes both images with one counter.
      ASSERT_EQ(run_time.size(), static_cast<size_t>(kSize) * kSize * 4) << at;
      ASSERT_EQ(specialised.size(), run_time.size()) << at;
      EXPECT_GE(run_time_builds, 1u) << at;
      EXPECT_GE(specialised_builds, 1u) << at;
      int worst = 0;
      double lit = 0.0;
      for (size_t i = 0; i < run_time.size(); ++i) {
        // Every fourth byte is alpha, which is left out of both the difference and the brightness.
        if (i % 4 == 3) continue;
        worst = std::max(worst, std::abs(int(run_time[i]) - int(specialised[i])));
        lit += run_time[i];
      }
      // Mean over the 12288 colour bytes. Without it two black frames would agree perfectly and
      // pass.
      EXPECT_GT(lit / (kSize * kSize * 3.0), 10.0) << at << ": the frame shows the sky";
      // One step of an 8-bit channel is allowed for rounding; the worst single byte counts, not an
      // average.
      EXPECT_LE(worst, 1) << at;
    }
  }
}

}  // namespace
}  // namespace game
