// The sky's GPU side on the headless device: a GPU that cannot render into
// RGBA16F, a restart whose staging was never consumed, and which pipeline a
// new depth format rebuilds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gpu/commands.h"
#include "../render3d_fixture.h"
#include "renderer/render3d/sky/sky3d.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// Drives a `Sky3D` by hand, without the full renderer, and checks which GPU resources it builds,
// keeps or gives up. `frame()` runs the CPU step, where a changed sky restarts and stages its
// panorama. `run_gpu_frame()` then consumes that staging and draws the background. Some results
// show up one step later: image-based lighting is checked after the `frame()` that follows the GPU
// work. Each test calls `init()` itself, so it can first swap the shader setup or refuse a format.
constexpr gpu::TextureFormat kHalf = gpu::TextureFormat::R16G16B16A16_FLOAT;

class SkyGpuTest : public testkit3d::HeadlessRender3DTest {
 protected:
  void SetUp() override {
    // The base fixture may leave `device` null, so both this method and `TearDown` check it before
    // touching GPU objects.
    HeadlessRender3DTest::SetUp();
    if (!device) return;
    setup = testkit3d::headless_setup(device.get());
    r3d.setup(setup);
    ASSERT_TRUE(r3d.ensure_core_resources());
    MeshVertex3D v[4];
    const float corners[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
      v[i].position[0] = corners[i][0];
      v[i].position[1] = corners[i][1];
    }
    const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    quad = r3d.upload_mesh_buffers(v, 4, idx, 6, "sky test quad");
    ASSERT_TRUE(quad.vertex_buffer);
    gpu::TextureCreateInfo t;
    t.format = gpu::TextureFormat::R8G8B8A8_UNORM;
    fallback = device->create_texture(t);
    env.sky.type = SkyType::Procedural;
  }
  // The sky lets go of its own resources first, because it was handed the quad buffers and the
  // fallback texture that are released next. The base class comes last, since the releases here
  // still need the device.
  void TearDown() override {
    sky.release();
    if (device) {
      device->release_buffer(quad.vertex_buffer);
      device->release_buffer(quad.index_buffer);
      device->release_texture(fallback);
    }
    HeadlessRender3DTest::TearDown();
  }
  // An empty `supports` sets no format filter. The quad and the target formats follow `sky.init`,
  // and the formats must match the pass in `run_gpu_frame`: one RGBA16F colour target, the depth
  // format of `r3d`, one sample. A pipeline built for other formats could not be used in that
  // pass.
  void init(std::function<bool(gpu::TextureFormat, gpu::TextureUsageFlags)> supports = {}) {
    Sky3DInit i;
    i.device = device.get();
    i.fallback_texture = fallback;
    i.vertex_shader = setup.vertex_shader;
    i.fragment_shader = setup.fragment_shader;
    i.supports_format = std::move(supports);
    sky.init(std::move(i));
    sky.set_quad(quad.vertex_buffer, quad.index_buffer);
    sky.set_target_formats({kHalf, gpu::TextureFormat::Invalid, r3d.depth_format(), gpu::SampleCount::x1});
  }
  // View, lights and time are the same on every call, so just a change in `env` can make the sky
  // restart between two frames.
  void frame() {
    RenderView3D view(Transform3D{}, Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false, 0.05f, 100.0f);
    sky.update(env, FrameLightSet3D{}, view, 32.0f, 0.0);
  }
  // The "sky.prefilter" step and a background draw in one submitted frame.
  void run_gpu_frame() {
    gpu::CommandBuffer* cb = device->acquire_command_buffer();
    ASSERT_NE(cb, nullptr);
    // Uploading and prefiltering are recorded before the background pass begins, because copies
    // and other passes cannot be recorded inside an open render pass. With nothing pending the
    // step is skipped and the background draws from what is already there.
    if (sky.upload_pending()) {
      EXPECT_TRUE(sky.prepare_gpu(cb));
    }
    gpu::TextureCreateInfo c;
    c.format = kHalf;
    c.usage = gpu::TextureUsage::ColorTarget;
    c.width = c.height = 8;
    if (!color) color = device->create_texture(c);
    // Copying `c` keeps the depth target at the colour target's 8x8. The depth texture lives for
    // one call and is released after the submit, while `color` is created once and reused.
    gpu::TextureCreateInfo d = c;
    d.format = r3d.depth_format();
    d.usage = gpu::TextureUsage::DepthStencilTarget;
    const gpu::Texture depth = device->create_texture(d);
    gpu::ColorTargetInfo target;
    target.texture = color;
    target.load_op = gpu::LoadOp::Clear;
    gpu::DepthStencilTargetInfo depth_target;
    depth_target.texture = depth;
    depth_target.load_op = gpu::LoadOp::Clear;
    depth_target.clear_depth = 0.0f;
    gpu::RenderPass* pass = gpu::begin_render_pass(cb, &target, 1, &depth_target);
    ASSERT_NE(pass, nullptr);
    gpu::set_viewport(pass, {0, 0, 8, 8, 0, 1});
    sky.set_fog({r3d.volumetric_fog().stand_in_texture(), r3d.volumetric_fog().stand_in_sampler()}, false, 0.0f);
    sky.draw_background(pass, cb);
    gpu::end_render_pass(pass);
    // A failed ASSERT here leaves this helper but not the calling test, whose own expectations
    // still run.
    ASSERT_TRUE(device->submit(cb));
    device->release_texture(depth);
  }

  Render3DSetup setup;
  GpuMesh3D quad;
  gpu::Texture fallback{};
  Sky3D sky;
  EnvironmentSettings env;
};

TEST_F(SkyGpuTest, NoHalfFloatColourTargetKeepsTheBackgroundAndTheAmbient) {
  testkit::LogCapture log;
  // Refuses one combination, RGBA16F with the colour target bit; the same format for sampling
  // alone still passes. The filter changes what the sky is told, not the device, so
  // `run_gpu_frame` can still draw into its own RGBA16F target.
  init([](gpu::TextureFormat f, gpu::TextureUsageFlags usage) {
    return !(f == kHalf && (usage & gpu::TextureUsage::ColorTarget) != 0);
  });
  // Full blur is requested so that the missing atlas has a second effect to report besides the
  // lost image-based lighting.
  env.background_blurriness = 1.0f;
  frame();
  EXPECT_TRUE(sky.no_half_float_target());
  EXPECT_FALSE(sky.atlas_texture());
  EXPECT_EQ(sky.atlas_width(), 0);
  EXPECT_FALSE(sky.ibl_ready());
  // There is no atlas to prefilter into, yet the panorama is still staged, since the background is
  // drawn without the atlas.
  EXPECT_TRUE(sky.upload_pending());
  run_gpu_frame();
  EXPECT_TRUE(sky.background_drawn_this_frame());
  EXPECT_TRUE(sky.ambient_from_sky());
  EXPECT_FALSE(sky.ibl_active());
  EXPECT_FALSE(sky.background_blurred());
  EXPECT_EQ(sky.radiance_texture(), fallback);
  // A second restart (a new colour) says nothing new.
  env.sky.sky_top_color = {1, 0, 0, 1};
  frame();
  run_gpu_frame();
  // Two generations prove that the new colour did restart the sky, so the single log lines below
  // come from reporting once and not from a skipped restart.
  EXPECT_EQ(sky.generations(), 2u);
  EXPECT_EQ(log.count("\"code\":\"render3d.sky.ibl_unavailable\""), 1);
  EXPECT_EQ(log.count("\"code\":\"render3d.sky.background_blur_unavailable\""), 1);
  EXPECT_TRUE(log.contains("(no RGBA16F colour target)"));
  EXPECT_EQ(device->validation_errors(), 0u);
}

TEST_F(SkyGpuTest, PrefilteredAtlasTurnsOnImageBasedLightingAndBlur) {
  testkit::LogCapture log;
  init();
  env.background_blurriness = 1.0f;
  frame();
  ASSERT_TRUE(sky.atlas_texture());
  EXPECT_TRUE(sky.ibl_ready());
  run_gpu_frame();
  EXPECT_EQ(sky.prefilter_runs(), 1u);
  EXPECT_FALSE(sky.upload_pending());
  EXPECT_FALSE(sky.has_staging());
  // This second update follows the submitted prefilter run. `env` is unchanged, so it switches to
  // the finished atlas without staging again.
  frame();
  EXPECT_TRUE(sky.ibl_active());
  EXPECT_TRUE(sky.background_blurred());
  EXPECT_EQ(sky.radiance_texture(), sky.atlas_texture());
  EXPECT_EQ(sky.environment_block().at(0), 1.0f);
  EXPECT_EQ(sky.uniforms().at(256), 1.0f);
  EXPECT_EQ(log.count("\"code\":\"render3d.sky.ibl_unavailable\""), 0);
  // An unchanged key keeps the textures: no new staging.
  EXPECT_FALSE(sky.upload_pending());
  // `ambient_source` "color": no IBL even with the atlas; the fallback is bound.
  env.ambient_source = EnvironmentSourceMode::Color;
  frame();
  EXPECT_FALSE(sky.ibl_active());
  // The atlas still exists; just the binding changes. The first value of the environment block
  // follows `ibl_active()`: 1 above, 0 here.
  EXPECT_EQ(sky.radiance_texture(), fallback);
  EXPECT_EQ(sky.environment_block().at(0), 0.0f);
}

TEST_F(SkyGpuTest, RestartBeforeTheStagingWasConsumedStagesTheCloudItemsAgain) {
  init();
  frame();
  ASSERT_TRUE(sky.upload_pending());
  // `env` declares no cloud layer, so the test creates the cloud textures and their data itself.
  ASSERT_TRUE(sky.ensure_cloud_textures(false, 0, 0, 0));
  const std::vector<float> lookup(128 * 5 * 4, 0.5f);
  const std::vector<float> noise(512 * 512, 0.25f);
  SkyCloudUpload clouds;
  // `SkyCloudUpload` holds pointers, so `lookup` and `noise` must outlive both `stage_upload`
  // calls.
  clouds.lookup = &lookup;
  clouds.noise = &noise;
  // A 4x2 image with three floats per pixel needs 4 * 2 * 3 = 24 values.
  const std::vector<RgbFloatImage> levels = build_panorama_mips(RgbFloatImage{4, 2, std::vector<float>(24, 1.0f)});
  ASSERT_TRUE(sky.stage_upload(levels, nullptr, &clouds));
  EXPECT_EQ(sky.cloud_items_staged(), 2);
  EXPECT_TRUE(sky.cloud_lookup_uploaded());
  // Staged again before any "sky.prefilter" step: the first buffer goes,
  // its items count as never uploaded and come along again.
  const uint64_t released = device->stats().pending_destroys + device->stats().destroyed;
  // The first call already marked both items as uploaded. Had those marks survived the dropped
  // buffer, this call would stage 0 items instead of 2, and the textures would stay unfilled.
  ASSERT_TRUE(sky.stage_upload(levels, nullptr, &clouds));
  // The sum counts a released buffer whether its destruction is still pending or already done.
  EXPECT_GT(device->stats().pending_destroys + device->stats().destroyed, released);
  EXPECT_EQ(sky.cloud_items_staged(), 2);
  EXPECT_TRUE(sky.cloud_lookup_uploaded());
  EXPECT_TRUE(sky.cloud_noise_uploaded());
  // Released unconsumed: nothing of it counts as uploaded.
  sky.release_staging();
  EXPECT_FALSE(sky.cloud_lookup_uploaded());
  EXPECT_FALSE(sky.cloud_noise_uploaded());
  EXPECT_FALSE(sky.has_staging());
  EXPECT_FALSE(sky.upload_pending());
}

TEST_F(SkyGpuTest, NewDepthFormatRebuildsOnlyTheBackgroundPipeline) {
  init();
  frame();
  const gpu::GraphicsPipeline prefilter = sky.prefilter_pipeline();
  ASSERT_TRUE(prefilter);
  ASSERT_TRUE(sky.background_pipeline());
  EXPECT_EQ(sky.background_pipeline_builds(), 1u);
  // Picks a format that differs from the current one in either case: D16 becomes D32, anything
  // else becomes D16.
  const gpu::TextureFormat other =
      r3d.depth_format() == gpu::TextureFormat::D16_UNORM ? gpu::TextureFormat::D32_FLOAT : gpu::TextureFormat::D16_UNORM;
  sky.set_target_formats({kHalf, gpu::TextureFormat::Invalid, r3d.depth_format(), gpu::SampleCount::x1});
  ASSERT_TRUE(sky.background_pipeline());
  EXPECT_EQ(sky.background_pipeline_builds(), 1u);  // the same formats keep it
  sky.set_target_formats({kHalf, gpu::TextureFormat::Invalid, other, gpu::SampleCount::x1});
  ASSERT_TRUE(sky.background_pipeline());
  EXPECT_EQ(sky.background_pipeline_builds(), 2u);
  // The prefilter pipeline does not depend on the depth format, so its handle must survive the
  // rebuild.
  EXPECT_EQ(sky.prefilter_pipeline(), prefilter);
}

TEST_F(SkyGpuTest, MissingVertexShaderTurnsTheSkyOffOnce) {
  testkit::LogCapture log;
  const std::string missing = "sky3d.vert";
  // The setup is replaced before `init()`, which takes the shader loaders from it. `r3d` keeps the
  // complete setup from `SetUp`, so the quad and the depth format stay valid.
  setup = testkit3d::headless_setup(device.get(), &missing);
  init();
  frame();
  // The second frame meets the same failure; the count of 1 below shows that it is not logged
  // again.
  frame();
  EXPECT_TRUE(sky.resources_failed());
  EXPECT_FALSE(sky.background_drawn());
  EXPECT_FALSE(sky.ambient_from_sky());
  EXPECT_EQ(sky.generations(), 0u);
  EXPECT_EQ(log.count("render3d.sky.resources_unavailable"), 1);
  EXPECT_TRUE(log.contains("\"sky3d_vert\":false"));
  EXPECT_TRUE(log.contains("\"samplers\":true"));
}

}  // namespace
}  // namespace game
