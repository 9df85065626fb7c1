// Releasing objects that a frame in flight still uses: the handles die at
// once, the GPU objects after the frame's fence, and the validation layer
// sees nothing wrong.
#include "gpu_fixture.h"
#include "testkit/log_capture.h"

namespace gputest {
namespace {

class ValidatedTest : public GpuTest {
 protected:
  DeviceDesc desc() const override {
    DeviceDesc d = GpuTest::desc();
    d.debug_mode = true;
    return d;
  }
  void SetUp() override {
    GpuTest::SetUp();
    if (!device) return;
    if (!device->validation_enabled()) GTEST_SKIP() << "VK_LAYER_KHRONOS_validation is not installed";
  }
};

TEST_F(ValidatedTest, ReleaseDuringAFrameDefersDestructionToItsFence) {
  testkit::LogCapture log;
  make_quad();
  Shader fs = shader("sample_array.frag", ShaderStage::Fragment, 1, 1);
  GraphicsPipeline p = rect_pipeline(fs, TextureFormat::R8G8B8A8_UNORM);
  ASSERT_TRUE(p);
  device->release_shader(fs);  // pipelines keep working without their shaders
  TextureCreateInfo ai;
  ai.type = TextureType::Tex2DArray;
  ai.usage = TextureUsage::Sampler;
  ai.width = ai.height = 4;
  ai.layer_count_or_depth = 2;
  Texture sampled = device->create_texture(ai);
  Sampler s = device->create_sampler({});
  Texture t = target(32, 32);
  ASSERT_TRUE(device->wait_for_idle());  // the set-up uploads' transfer buffers go now
  uint64_t destroyed_before = device->stats().destroyed;

  CommandBuffer* cb = device->acquire_command_buffer();
  Texture image{};
  uint32_t w, h;
  ASSERT_TRUE(device->wait_and_acquire_swapchain_texture(cb, &image, &w, &h));
  ColorTargetInfo cti;
  cti.texture = t;
  cti.load_op = LoadOp::Clear;
  RenderPass* pass = begin_render_pass(cb, &cti, 1, nullptr);
  bind_graphics_pipeline(pass, p);
  TextureSamplerBinding tsb{sampled, s};
  bind_fragment_samplers(pass, 0, &tsb, 1);
  const float pick[4] = {1, 0, 0, 0};
  draw_rect(pass, cb, -1, -1, 2, 2, 0, pick, sizeof pick);
  end_render_pass(pass);
  // Everything the frame uses is released before it is even submitted.
  device->release_graphics_pipeline(p);
  device->release_texture(sampled);
  device->release_sampler(s);
  device->release_buffer(quad_vb);
  device->release_buffer(quad_ib);
  device->release_texture(t);
  EXPECT_GE(device->stats().pending_destroys, 6u);
  EXPECT_EQ(device->stats().destroyed, destroyed_before);
  // Stale handles are refused, not followed.
  EXPECT_EQ(device->texture_format(t), TextureFormat::Invalid);
  Fence f = device->submit_and_acquire_fence(cb);
  ASSERT_TRUE(f) << device->error();
  ASSERT_TRUE(device->wait_for_fences(true, &f, 1));
  device->release_fence(f);
  EXPECT_EQ(device->stats().pending_destroys, 0u);
  EXPECT_GE(device->stats().destroyed, destroyed_before + 6);
  EXPECT_EQ(device->validation_errors(), 0u) << ::testing::PrintToString(log.messages());
}

// Released after binding but before the draw that reads them: the draw
// still sees them, the render pass still restores its target's layout.
TEST_F(ValidatedTest, ReleaseBetweenBindAndDrawIsSafe) {
  testkit::LogCapture log;
  make_quad();
  Shader fs = shader("sample_array.frag", ShaderStage::Fragment, 1, 1);
  GraphicsPipeline p = rect_pipeline(fs, TextureFormat::R8G8B8A8_UNORM);
  TextureCreateInfo ai;
  ai.type = TextureType::Tex2DArray;
  ai.usage = TextureUsage::Sampler;
  ai.width = ai.height = 4;
  ai.layer_count_or_depth = 1;
  Texture sampled = device->create_texture(ai);
  Sampler s = device->create_sampler({});
  Texture t = target(16, 16);
  CommandBuffer* cb = device->acquire_command_buffer();
  ColorTargetInfo cti;
  cti.texture = t;
  cti.load_op = LoadOp::Clear;
  RenderPass* pass = begin_render_pass(cb, &cti, 1, nullptr);
  bind_graphics_pipeline(pass, p);
  TextureSamplerBinding tsb{sampled, s};
  bind_fragment_samplers(pass, 0, &tsb, 1);
  device->release_texture(sampled);
  device->release_sampler(s);
  device->release_graphics_pipeline(p);
  device->release_texture(t);
  const float pick[4] = {0, 0, 0, 0};
  draw_rect(pass, cb, -1, -1, 2, 2, 0, pick, sizeof pick);
  end_render_pass(pass);
  ASSERT_TRUE(device->submit(cb)) << device->error();
  ASSERT_TRUE(device->wait_for_idle());
  EXPECT_EQ(device->stats().pending_destroys, 0u);
  EXPECT_EQ(device->validation_errors(), 0u) << ::testing::PrintToString(log.messages());
}

// Many frames that each make, use and release objects without ever waiting:
// nothing piles up beyond the frames in flight, and nothing is destroyed early.
TEST_F(ValidatedTest, FramesThatReleaseWhatTheyUseNeverWait) {
  testkit::LogCapture log;
  make_quad();
  Shader fs = shader("solid.frag", ShaderStage::Fragment, 0, 1);
  for (int frame = 0; frame < 20; ++frame) {
    GraphicsPipeline p = rect_pipeline(fs, TextureFormat::B8G8R8A8_UNORM);
    Texture scratch = target(16, 16);
    TransferBuffer tb = device->create_transfer_buffer({TransferBufferUsage::Upload, 16 * 16 * 4});
    std::memset(device->map_transfer_buffer(tb, true), frame, 16 * 16 * 4);
    device->unmap_transfer_buffer(tb);
    CommandBuffer* cb = device->acquire_command_buffer();
    CopyPass* cp = begin_copy_pass(cb);
    TextureRegion r;
    r.texture = scratch;
    r.w = r.h = 16;
    upload_to_texture(cp, {tb, 0, 0, 0}, r, false);
    end_copy_pass(cp);
    Texture image{};
    uint32_t w, h;
    ASSERT_TRUE(device->wait_and_acquire_swapchain_texture(cb, &image, &w, &h));
    ColorTargetInfo cti;
    cti.texture = image;
    cti.load_op = LoadOp::Clear;
    RenderPass* pass = begin_render_pass(cb, &cti, 1, nullptr);
    bind_graphics_pipeline(pass, p);
    const float c[4] = {1, 1, 1, 1};
    draw_rect(pass, cb, -0.5f, -0.5f, 1, 1, 0, c, sizeof c);
    end_render_pass(pass);
    ASSERT_TRUE(device->submit(cb));
    device->release_graphics_pipeline(p);
    device->release_texture(scratch);
    device->release_transfer_buffer(tb);
    EXPECT_LE(device->stats().pending_destroys, 3u * 3u) << "frame " << frame;
  }
  ASSERT_TRUE(device->wait_for_idle());
  EXPECT_EQ(device->stats().pending_destroys, 0u);
  EXPECT_EQ(device->validation_errors(), 0u) << ::testing::PrintToString(log.messages());
}

}  // namespace
}  // namespace gputest
