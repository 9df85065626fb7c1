// Host memory across frames of 3D mesh draws with the engine's own vertex
// shaders. Each draw pushes its own uniform blocks (and so rebinds them);
// some drivers specialise a shader on branch conditions that read only
// uniforms, and the software one on CI (lavapipe) kept one copy per draw
// until the pipeline went away: memory grew with draws times frames.
#include <malloc.h>

#include <deque>

#include "gpu_fixture.h"

namespace gputest {
namespace {

struct MeshVertex {
  float position[3];
  float normal[3];
  float uv[2];
  uint8_t color[4];
};
static_assert(sizeof(MeshVertex) == 36);

struct VertexShaderCase {
  const char* stem;
  uint32_t uniform_blocks;
};

void PrintTo(const VertexShaderCase& c, std::ostream* os) { *os << c.stem; }

class DrawMemoryTest : public GpuTest, public ::testing::WithParamInterface<VertexShaderCase> {};

size_t heap_in_use() { return mallinfo2().uordblks; }

TEST_P(DrawMemoryTest, HeapStaysFlatOverFramesOfPerDrawUniforms) {
  const VertexShaderCase& c = GetParam();
  const MeshVertex triangle[3] = {{{-0.5f, -0.5f, 0}, {0, 0, 1}, {0, 0}, {255, 255, 255, 255}},
                                  {{0.5f, -0.5f, 0}, {0, 0, 1}, {1, 0}, {255, 255, 255, 255}},
                                  {{0, 0.5f, 0}, {0, 0, 1}, {0, 1}, {255, 255, 255, 255}}};
  Buffer vb = buffer_with(BufferUsage::Vertex, triangle, sizeof triangle);
  Shader vs = shader(c.stem, ShaderStage::Vertex, 0, c.uniform_blocks, TAVRIC_ENGINE_SHADERS);
  Shader fs = shader("white.frag", ShaderStage::Fragment, 0, 0);
  ASSERT_TRUE(vs && fs);
  VertexBufferDescription vbd{0, sizeof(MeshVertex), VertexInputRate::Vertex, 0};
  const VertexAttribute attrs[4] = {{0, 0, VertexElementFormat::Float3, 0},
                                    {1, 0, VertexElementFormat::Float3, 12},
                                    {2, 0, VertexElementFormat::Float2, 24},
                                    {3, 0, VertexElementFormat::Ubyte4Norm, 32}};
  ColorTargetDescription ct{TextureFormat::R8G8B8A8_UNORM, {}};
  GraphicsPipelineCreateInfo info;
  info.vertex_shader = vs;
  info.fragment_shader = fs;
  info.vertex_input_state = {&vbd, 1, attrs, 4};
  info.target_info.color_target_descriptions = &ct;
  info.target_info.num_color_targets = 1;
  GraphicsPipeline p = device->create_graphics_pipeline(info);
  device->release_shader(vs);
  device->release_shader(fs);
  ASSERT_TRUE(p) << device->error();
  Texture t = target();

  // Identity matrices, no sway; only the translation moves from draw to draw.
  float block[64] = {};
  for (int i = 0; i < 4; ++i) block[i * 5] = 1.0f;
  constexpr int kDraws = 4;
  // Paced as the engine's frame loop paces them: two frames in flight. Unpaced,
  // a loaded machine lets hundreds of submissions queue up, and the driver
  // keeps the memory of that many command buffers: a high-water mark, not a leak.
  std::deque<Fence> in_flight;
  const auto frame = [&](int f) {
    CommandBuffer* cb = device->acquire_command_buffer();
    ColorTargetInfo cti;
    cti.texture = t;
    cti.load_op = LoadOp::Clear;
    RenderPass* pass = begin_render_pass(cb, &cti, 1, nullptr);
    bind_graphics_pipeline(pass, p);
    BufferBinding binding{vb, 0};
    bind_vertex_buffers(pass, 0, &binding, 1);
    for (int d = 0; d < kDraws; ++d) {
      block[12] = 0.01f * float((f + d) % 50);
      for (uint32_t s = 0; s < c.uniform_blocks; ++s) push_vertex_uniform_data(cb, s, block, sizeof block);
      draw_primitives(pass, 3, 1, 0, 0);
    }
    end_render_pass(pass);
    Fence done = device->submit_and_acquire_fence(cb);
    ASSERT_TRUE(done) << device->error();
    in_flight.push_back(done);
    if (in_flight.size() > 2) {
      ASSERT_TRUE(device->wait_for_fences(true, &in_flight.front(), 1)) << device->error();
      device->release_fence(in_flight.front());
      in_flight.pop_front();
    }
  };
  const auto settle = [&] {
    const bool idle = device->wait_for_idle();
    for (Fence done : in_flight) device->release_fence(done);
    in_flight.clear();
    return idle;
  };
  // The first frames warm up the driver's caches and our uniform ring.
  for (int f = 0; f < 100; ++f) frame(f);
  ASSERT_TRUE(settle());
  const size_t before = heap_in_use();
  for (int f = 100; f < 300; ++f) frame(f);
  ASSERT_TRUE(settle());
  const size_t after = heap_in_use();
  // 800 draws: a copy of the shader per draw is tens to hundreds of
  // megabytes; the driver's bounded pools of frames in flight stay a few.
  EXPECT_LT(after > before ? after - before : 0, size_t{16} << 20)
      << c.stem << ": the heap grew from " << before << " to " << after << " bytes";
  auto px = read_back(t, 64, 64);
  EXPECT_TRUE(near(pixel(px, 64, 33, 34), {255, 255, 255, 255}));
}

INSTANTIATE_TEST_SUITE_P(MeshVertexShaders, DrawMemoryTest,
                         ::testing::Values(VertexShaderCase{"mesh3d.vert", 2}, VertexShaderCase{"mesh3d_motion.vert", 3},
                                           VertexShaderCase{"shadow3d.vert", 1}),
                         [](const auto& info) {
                           std::string n = info.param.stem;
                           return n.substr(0, n.find('.'));
                         });

}  // namespace
}  // namespace gputest
