// Misuse is refused at the layer's edge with a message naming the call and
// the fault; the device stays usable afterwards.
#include <functional>

#include "gpu_fixture.h"
#include "testkit/log_capture.h"

namespace gputest {
namespace {

// The fixture is used unchanged, so its teardown check counts here too: a refused call must not
// leave a validation error behind.
class MisuseTest : public GpuTest {};

// Each table entry makes one faulty call on a command buffer of its own. The loop then checks that
// the fault was recorded and logged, and that the same command buffer can still be submitted.
TEST_F(MisuseTest, RefusedCallsSayWhy) {
  testkit::LogCapture log;
  make_quad();
  Texture colour = target(8, 8);
  TextureCreateInfo si;
  si.usage = TextureUsage::Sampler;
  si.width = si.height = 8;
  Texture sampled_only = device->create_texture(si);
  Texture released = target(8, 8);
  // The variable keeps its now stale handle, which the "released target" case passes in.
  device->release_texture(released);
  // Sixteen bytes hold four RGBA8 texels, few enough for a 4 x 4 upload to overrun.
  TransferBuffer small_upload = device->create_transfer_buffer({TransferBufferUsage::Upload, 16});
  TransferBuffer download = device->create_transfer_buffer({TransferBufferUsage::Download, 1024});
  Shader fs = shader("solid.frag", ShaderStage::Fragment, 0, 1);
  // Built for BGRA while colour is RGBA, so binding it in a pass on colour is a format mismatch.
  GraphicsPipeline bgra = rect_pipeline(fs, TextureFormat::B8G8R8A8_UNORM);

  // The message is searched for as a substring, so it may be just the start of the full text. The
  // lambdas capture this test's locals by reference and must not outlive it.
  struct Case {
    const char* name;
    std::function<void(CommandBuffer*)> run;
    const char* message;
  };
  // A valid target shared by the cases whose fault lies elsewhere, so that opening the pass is not
  // what fails.
  ColorTargetInfo good;
  good.texture = colour;
  good.load_op = LoadOp::Clear;
  const Case cases[] = {
      {"target without COLOR_TARGET usage",
       [&](CommandBuffer* cb) {
         ColorTargetInfo ct;
         ct.texture = sampled_only;
         EXPECT_EQ(begin_render_pass(cb, &ct, 1, nullptr), nullptr);
       },
       "begin_render_pass: colour target 0 lacks COLOR_TARGET usage"},
      {"released target",
       [&](CommandBuffer* cb) {
         ColorTargetInfo ct;
         ct.texture = released;
         EXPECT_EQ(begin_render_pass(cb, &ct, 1, nullptr), nullptr);
       },
       "begin_render_pass: colour target 0 is null or released"},
      {"nested pass",
       [&](CommandBuffer* cb) {
         RenderPass* p = begin_render_pass(cb, &good, 1, nullptr);
         EXPECT_EQ(begin_copy_pass(cb), nullptr);
         // The outer pass survived the refused inner one and has to be ended before the loop
         // submits the command buffer.
         end_render_pass(p);
       },
       "begin_copy_pass: another pass is still open"},
      {"draw without a pipeline",
       [&](CommandBuffer* cb) {
         RenderPass* p = begin_render_pass(cb, &good, 1, nullptr);
         draw_primitives(p, 3, 1, 0, 0);
         end_render_pass(p);
       },
       "draw_primitives: no graphics pipeline is bound"},
      {"pipeline for another target format",
       [&](CommandBuffer* cb) {
         RenderPass* p = begin_render_pass(cb, &good, 1, nullptr);
         bind_graphics_pipeline(p, bgra);
         end_render_pass(p);
       },
       "bind_graphics_pipeline: the pipeline's target formats differ"},
      {"call on an ended pass",
       [&](CommandBuffer* cb) {
         RenderPass* p = begin_render_pass(cb, &good, 1, nullptr);
         end_render_pass(p);
         // The pointer is used after its pass has ended on purpose: the layer must recognise the
         // ended pass and refuse the call.
         set_viewport(p, {0, 0, 8, 8, 0, 1});
       },
       "set_viewport: the render pass has ended"},
      {"sampling a texture without SAMPLER usage",
       [&](CommandBuffer* cb) {
         TextureCreateInfo ti;
         ti.usage = TextureUsage::ColorTarget;
         Texture nosample = device->create_texture(ti);
         RenderPass* p = begin_render_pass(cb, &good, 1, nullptr);
         // The sampler is a valid one, which leaves the texture's missing usage as the only fault
         // in the binding.
         TextureSamplerBinding b{nosample, device->create_sampler({})};
         bind_fragment_samplers(p, 0, &b, 1);
         end_render_pass(p);
       },
       "bind_fragment_samplers: the texture of binding 0 is null, released or lacks SAMPLER usage"},
      {"upload region outside the texture",
       [&](CommandBuffer* cb) {
         CopyPass* cp = begin_copy_pass(cb);
         TextureRegion r;
         r.texture = colour;
         // Columns 6 to 9 are asked for, but the texture ends at column 7. The 64 bytes would
         // overrun the small buffer as well, yet the region is the fault expected in the message.
         r.x = 6;
         r.w = r.h = 4;
         upload_to_texture(cp, {small_upload, 0, 0, 0}, r, false);
         end_copy_pass(cp);
       },
       "upload_to_texture: region (6, 0, 0) + 4 x 4 x 1 outside mip 0 of 8 x 8 x 1"},
      {"upload larger than the transfer buffer",
       [&](CommandBuffer* cb) {
         CopyPass* cp = begin_copy_pass(cb);
         TextureRegion r;
         r.texture = colour;
         // The region fits the texture this time, but 4 x 4 texels of 4 bytes need 64 bytes and
         // the buffer has 16.
         r.w = r.h = 4;
         upload_to_texture(cp, {small_upload, 0, 0, 0}, r, false);
         end_copy_pass(cp);
       },
       "upload_to_texture: 64 bytes at offset 0 run past the 16-byte transfer buffer"},
      {"upload from a download buffer",
       [&](CommandBuffer* cb) {
         CopyPass* cp = begin_copy_pass(cb);
         TextureRegion r;
         r.texture = colour;
         // One texel needs 4 of the buffer's 1024 bytes, so size is no issue and only the buffer's
         // direction is wrong.
         r.w = r.h = 1;
         upload_to_texture(cp, {download, 0, 0, 0}, r, false);
         end_copy_pass(cp);
       },
       "upload_to_texture: needs an UPLOAD transfer buffer"},
      {"missing mip level",
       [&](CommandBuffer* cb) {
         CopyPass* cp = begin_copy_pass(cb);
         TextureRegion r;
         r.texture = colour;
         // The texture has a single level, number 0, so 1 is the first level that does not exist.
         r.mip_level = 1;
         r.w = r.h = 1;
         download_from_texture(cp, r, {download, 0, 0, 0});
         end_copy_pass(cp);
       },
       "download_from_texture: mip level 1 of a texture with 1"},
      {"uniform slot out of range",
       [&](CommandBuffer* cb) {
         float v[4] = {};
         // Slots run from 0 to 3, which makes 4 the first one out of range.
         push_fragment_uniform_data(cb, 4, v, sizeof v);
       },
       "push_fragment_uniform_data: slot 4 (there are 4)"},
      {"oversized uniform block",
       [&](CommandBuffer* cb) {
         // One byte over the limit. The expected message spells out 16385, so it has to change
         // together with kMaxUniformBlockSize.
         std::vector<char> v(kMaxUniformBlockSize + 1);
         push_vertex_uniform_data(cb, 0, v.data(), uint32_t(v.size()));
       },
       "push_vertex_uniform_data: a block of 16385 bytes"},
      {"vertex buffer missing",
       [&](CommandBuffer* cb) {
         Shader fs2 = shader("solid.frag", ShaderStage::Fragment, 0, 1);
         // This pipeline matches the target's format, unlike bgra, so the bind succeeds and the
         // draw gets as far as the vertex buffer check.
         GraphicsPipeline p = rect_pipeline(fs2, TextureFormat::R8G8B8A8_UNORM);
         RenderPass* pass = begin_render_pass(cb, &good, 1, nullptr);
         bind_graphics_pipeline(pass, p);
         draw_primitives(pass, 6, 1, 0, 0);
         end_render_pass(pass);
       },
       "draw_primitives: the pipeline reads vertex buffer slot 0, which is not bound"},
      {"index buffer missing",
       [&](CommandBuffer* cb) {
         Shader fs2 = shader("solid.frag", ShaderStage::Fragment, 0, 1);
         GraphicsPipeline p = rect_pipeline(fs2, TextureFormat::R8G8B8A8_UNORM);
         RenderPass* pass = begin_render_pass(cb, &good, 1, nullptr);
         bind_graphics_pipeline(pass, p);
         BufferBinding vb{quad_vb, 0};
         // With the vertex buffer bound, the index buffer is the only thing the draw lacks.
         bind_vertex_buffers(pass, 0, &vb, 1);
         draw_indexed_primitives(pass, 6, 1, 0, 0, 0);
         end_render_pass(pass);
       },
       "draw_indexed_primitives: no index buffer is bound"},
  };
  for (const Case& c : cases) {
    // Without this, a message left by an earlier case could be mistaken for this one's.
    device->clear_error();
    CommandBuffer* cb = device->acquire_command_buffer();
    ASSERT_NE(cb, nullptr);
    c.run(cb);
    EXPECT_NE(device->error().find(c.message), std::string::npos) << c.name << ": " << device->error();
    // The log is not emptied between cases; the check still tells them apart because no two cases
    // expect the same message.
    EXPECT_TRUE(log.contains(std::string("[gpu] ") + c.message)) << c.name;
    // A refused call must not spoil the command buffer it was made on.
    EXPECT_TRUE(device->submit(cb)) << c.name;
  }
  // Still working afterwards.
  device->clear_error();
  // A plain cleared pass after all the refusals has to go through without recording any error.
  CommandBuffer* cb = device->acquire_command_buffer();
  end_render_pass(begin_render_pass(cb, &good, 1, nullptr));
  EXPECT_TRUE(device->submit(cb));
  EXPECT_TRUE(device->error().empty()) << device->error();
}

// Creation faults need no command buffer: each description goes straight to the device, which must
// return a null handle and name the reason.
TEST_F(MisuseTest, CreationRefusesImpossibleObjects) {
  struct Case {
    const char* name;
    TextureCreateInfo info;
    const char* message;
  };
  auto tex = [](TextureType type, TextureFormat f, TextureUsageFlags u, uint32_t w, uint32_t h, uint32_t layers,
                uint32_t levels, SampleCount s = SampleCount::x1) {
    TextureCreateInfo i;
    i.type = type;
    i.format = f;
    i.usage = u;
    i.width = w;
    i.height = h;
    i.layer_count_or_depth = layers;
    i.num_levels = levels;
    i.sample_count = s;
    // The label appears in the refusal, which is why expected messages read "create_texture (t)".
    i.label = "t";
    return i;
  };
  // Each entry breaks one rule. For the level count, 8 x 8 halves through 4 x 4 and 2 x 2 to 1 x
  // 1, which is four levels, so five are refused.
  const Case cases[] = {
      {"zero size", tex(TextureType::Tex2D, TextureFormat::R8G8B8A8_UNORM, TextureUsage::Sampler, 0, 4, 1, 1),
       "create_texture (t): width, height, layers (or depth) and levels must all be at least 1"},
      {"too many levels", tex(TextureType::Tex2D, TextureFormat::R8G8B8A8_UNORM, TextureUsage::Sampler, 8, 8, 1, 5),
       "create_texture (t): 5 levels, but a 8 x 8 texture has at most 4"},
      {"cube with 4 layers", tex(TextureType::Cube, TextureFormat::R8G8B8A8_UNORM, TextureUsage::Sampler, 8, 8, 4, 1),
       "a cube texture needs 6 layers"},
      {"depth format as colour target",
       tex(TextureType::Tex2D, TextureFormat::D32_FLOAT, TextureUsage::ColorTarget, 8, 8, 1, 1),
       "create_texture (t): d32_float is not supported for this texture type and usage"},
      {"sampled multisample texture",
       tex(TextureType::Tex2D, TextureFormat::R8G8B8A8_UNORM, TextureUsage::Sampler | TextureUsage::ColorTarget, 8,
           8, 1, 1, SampleCount::x4),
       "a multisampled texture must be a 2D colour or depth target with one level, not sampled"},
      {"invalid format", tex(TextureType::Tex2D, TextureFormat::Invalid, TextureUsage::Sampler, 8, 8, 1, 1),
       "create_texture (t): invalid texture format 0"},
  };
  for (const Case& c : cases) {
    device->clear_error();
    EXPECT_FALSE(device->create_texture(c.info)) << c.name;
    EXPECT_NE(device->error().find(c.message), std::string::npos) << c.name << ": " << device->error();
  }
  ShaderCreateInfo bad;
  // These bytes do not begin with the SPIR-V magic number. The size is a whole number of 32-bit
  // words, so the contents are what is wrong.
  const uint8_t junk[32] = {1, 2, 3};
  bad.code = junk;
  bad.code_size = sizeof junk;
  EXPECT_FALSE(device->create_shader(bad));
  EXPECT_EQ(device->error(), "create_shader: the code is not a SPIR-V module");
  // A buffer of zero bytes is refused; only the null result is checked here, not the message.
  EXPECT_FALSE(device->create_buffer({BufferUsage::Vertex, 0, nullptr}));
  EXPECT_FALSE(device->map_transfer_buffer(TransferBuffer{}, false));
  EXPECT_EQ(device->error(), "map_transfer_buffer: the transfer buffer is null or released");
  // Releasing null or stale handles is harmless.
  device->release_texture({});
  // A handle made up by hand, not one returned by a create call in this test; releasing it must do
  // nothing.
  device->release_buffer({7, 3});
}

}  // namespace
}  // namespace gputest
