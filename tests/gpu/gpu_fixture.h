/*
 * Gives each test its own device, skips the test when none can be created, and offers helpers that
 * make shaders, textures, buffers and pipelines on it. The creating helpers check with non-fatal
 * expectations, so a failed creation marks the test failed but still returns the null handle. A
 * drawing test calls make_quad first, because draw_rect binds the quad's buffers, then builds a
 * pipeline with rect_pipeline and records draw_rect inside a render pass. After submission,
 * read_back, pixel and near turn the target into a comparison. Teardown waits for the GPU before
 * it drops the device.
 */
#pragma once
// Shared set-up of the GPU tests: a headless device on whatever Vulkan is
// there (lavapipe on CI), shader loading, uploads and pixel read-back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gpu/commands.h"
#include "gpu/device.h"

namespace gputest {

using namespace game::gpu;

// A file that cannot be opened yields an empty vector and no error, so a missing file shows only
// in what the caller does with zero bytes.
inline std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::string read_text(const std::string& path) {
  auto b = read_file(path);
  return std::string(b.begin(), b.end());
}

struct Rgba {
  uint8_t r, g, b, a;
};

class GpuTest : public ::testing::Test {
 protected:
  // SetUp calls this before the device exists, so an override may build on the base description
  // but must not touch device.
  virtual DeviceDesc desc() const {
    DeviceDesc d;
    d.headless_width = 64;
    d.headless_height = 64;
    // Every test runs under the validation layer when it is installed, and
    // fails on any error it reports.
    d.debug_mode = true;
    return d;
  }

  void SetUp() override {
    std::string error;
    device = Device::create(desc(), &error);
    // The skip returns from this function only: a derived SetUp that calls it has to test device
    // itself before going on. TearDown still runs after a skip, hence its null check.
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }

  void TearDown() override {
    if (device) {
      EXPECT_TRUE(device->wait_for_idle());
      EXPECT_EQ(device->validation_errors(), 0u) << "the validation layer reported errors (see the log)";
    }
    device.reset();
  }

  Shader shader(const std::string& name, ShaderStage stage, uint32_t samplers, uint32_t uniforms,
                const char* dir = TAVRIC_GPU_TEST_SHADERS) {
    // Nothing is put between directory and name, so dir has to end in a separator.
    auto code = read_file(std::string(dir) + name + ".spv");
    ShaderCreateInfo info;
    // The info only points into code, which must stay alive until create_shader returns.
    info.code = code.data();
    info.code_size = code.size();
    info.stage = stage;
    info.num_samplers = samplers;
    info.num_uniform_buffers = uniforms;
    Shader s = device->create_shader(info);
    EXPECT_TRUE(s) << name << ": " << device->error();
    return s;
  }

  Texture target(uint32_t w = 64, uint32_t h = 64, TextureFormat f = TextureFormat::R8G8B8A8_UNORM,
                 SampleCount samples = SampleCount::x1) {
    TextureCreateInfo info;
    info.format = f;
    // A multisampled target leaves out Sampler usage because create_texture refuses multisampled
    // textures that can be sampled.
    info.usage = TextureUsage::ColorTarget | (samples == SampleCount::x1 ? TextureUsage::Sampler : 0);
    info.width = w;
    info.height = h;
    info.sample_count = samples;
    Texture t = device->create_texture(info);
    EXPECT_TRUE(t) << device->error();
    return t;
  }

  // A device-local buffer filled through a transfer buffer and waited for.
  Buffer buffer_with(BufferUsageFlags usage, const void* data, uint32_t size) {
    Buffer b = device->create_buffer({usage, size, "test"});
    TransferBuffer tb = device->create_transfer_buffer({TransferBufferUsage::Upload, size});
    std::memcpy(device->map_transfer_buffer(tb, false), data, size);
    device->unmap_transfer_buffer(tb);
    CommandBuffer* cb = device->acquire_command_buffer();
    CopyPass* cp = begin_copy_pass(cb);
    upload_to_buffer(cp, {tb, 0}, {b, 0, size}, false);
    end_copy_pass(cp);
    device->submit(cb);
    // Releasing straight after the submission is fine: destruction is put off until the submitted
    // work has finished with the buffer.
    device->release_transfer_buffer(tb);
    return b;
  }

  // The unit quad (0,0),(1,0),(0,1),(1,1) and its 16-bit indices.
  void make_quad() {
    const float corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
    // Both triangles wind the same way and share the edge between corners 1 and 2.
    const uint16_t indices[] = {0, 1, 2, 1, 3, 2};
    quad_vb = buffer_with(BufferUsage::Vertex, corners, sizeof corners);
    quad_ib = buffer_with(BufferUsage::Index, indices, sizeof indices);
  }

  // A pipeline of rect.vert with a fragment shader, one colour target.
  GraphicsPipeline rect_pipeline(Shader fs, TextureFormat format, ColorTargetBlendState blend = {},
                                 SampleCount samples = SampleCount::x1, bool depth = false,
                                 CompareOp compare = CompareOp::Less) {
    Shader vs = shader("rect.vert", ShaderStage::Vertex, 0, 1);
    // One vertex is two floats, hence the stride of 8 bytes.
    VertexBufferDescription vb{0, 8, VertexInputRate::Vertex, 0};
    VertexAttribute attr{0, 0, VertexElementFormat::Float2, 0};
    ColorTargetDescription ct{format, blend};
    GraphicsPipelineCreateInfo info;
    info.vertex_shader = vs;
    info.fragment_shader = fs;
    // The info keeps pointers to vb, attr and ct, so these locals must outlive the create call
    // below.
    info.vertex_input_state = {&vb, 1, &attr, 1};
    info.multisample_state.sample_count = samples;
    info.target_info.color_target_descriptions = &ct;
    info.target_info.num_color_targets = 1;
    // With the default Less, a second rectangle at the same depth as the first is rejected.
    if (depth) {
      info.target_info.has_depth_stencil_target = true;
      info.target_info.depth_stencil_format = TextureFormat::D32_FLOAT;
      info.depth_stencil_state.enable_depth_test = true;
      info.depth_stencil_state.enable_depth_write = true;
      info.depth_stencil_state.compare_op = compare;
    }
    GraphicsPipeline p = device->create_graphics_pipeline(info);
    EXPECT_TRUE(p) << device->error();
    // A pipeline works on without its shaders, so the vertex shader can go now. The fragment
    // shader stays the caller's to release or reuse.
    device->release_shader(vs);
    return p;
  }

  // Draws the unit quad over a clip rectangle at a depth with pushed
  // fragment uniforms (slot 0).
  void draw_rect(RenderPass* pass, CommandBuffer* cb, float x, float y, float w, float h, float depth,
                 const void* frag_uniforms, uint32_t frag_size) {
    // Rectangle -1, -1, 2, 2 covers clip space from -1 to 1 on both axes; the last three floats
    // are padding.
    float rect[8] = {x, y, w, h, depth, 0, 0, 0};
    push_vertex_uniform_data(cb, 0, rect, sizeof rect);
    if (frag_size) push_fragment_uniform_data(cb, 0, frag_uniforms, frag_size);
    BufferBinding vb{quad_vb, 0};
    bind_vertex_buffers(pass, 0, &vb, 1);
    bind_index_buffer(pass, {quad_ib, 0}, IndexElementSize::Bits16);
    draw_indexed_primitives(pass, 6, 1, 0, 0, 0);
  }

  // Reads a whole mip/layer of a 4-byte-per-texel texture (waits).
  std::vector<uint8_t> read_back(Texture t, uint32_t w, uint32_t h, uint32_t mip = 0, uint32_t layer = 0,
                                 uint32_t texel_bytes = 4) {
    // The sizes are those of the chosen mip level, not of level 0: mip 1 of an 8 x 8 texture is
    // read with 4 x 4, which makes 64 bytes.
    uint32_t size = w * h * texel_bytes;
    TransferBuffer tb = device->create_transfer_buffer({TransferBufferUsage::Download, size});
    CommandBuffer* cb = device->acquire_command_buffer();
    CopyPass* cp = begin_copy_pass(cb);
    TextureRegion region;
    region.texture = t;
    region.mip_level = mip;
    region.layer = layer;
    region.w = w;
    region.h = h;
    download_from_texture(cp, region, {tb, 0, 0, 0});
    end_copy_pass(cp);
    Fence f = device->submit_and_acquire_fence(cb);
    // The GPU writes the transfer buffer, so mapping it before this fence signals could copy stale
    // bytes.
    EXPECT_TRUE(device->wait_for_fences(true, &f, 1));
    device->release_fence(f);
    std::vector<uint8_t> out(size);
    std::memcpy(out.data(), device->map_transfer_buffer(tb, false), size);
    device->unmap_transfer_buffer(tb);
    device->release_transfer_buffer(tb);
    return out;
  }

  // Expects tightly packed 4-byte texels, with w the row length: texel (2, 1) at w = 64 starts at
  // byte 264. Channels come in memory order, so a BGRA texture puts blue into r.
  static Rgba pixel(const std::vector<uint8_t>& px, uint32_t w, uint32_t x, uint32_t y) {
    const uint8_t* p = &px[(y * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }

  std::unique_ptr<Device> device;
  Buffer quad_vb, quad_ib;
};

// Each channel may differ by up to and including the tolerance: 130 matches 128 by default, 131
// does not. The difference is taken in int, so it cannot wrap.
inline ::testing::AssertionResult near(Rgba got, Rgba want, int tolerance = 2) {
  auto d = [](int a, int b) { return a > b ? a - b : b - a; };
  if (d(got.r, want.r) <= tolerance && d(got.g, want.g) <= tolerance && d(got.b, want.b) <= tolerance &&
      d(got.a, want.a) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << int(got.r) << ", " << int(got.g) << ", " << int(got.b)
                                       << ", " << int(got.a) << "), want (" << int(want.r) << ", "
                                       << int(want.g) << ", " << int(want.b) << ", " << int(want.a) << ")";
}

}  // namespace gputest
