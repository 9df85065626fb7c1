// Drawing through the layer on a headless device, checked by reading the
// target's pixels back.
#include <cmath>

#include "gpu_fixture.h"

namespace gputest {
namespace {

// Adds nothing to the fixture; it gives the tests without parameters their suite name.
class DrawTest : public GpuTest {};

TEST_F(DrawTest, ClearWritesEveryPixelAndReadsBack) {
  Texture t = target();
  CommandBuffer* cb = device->acquire_command_buffer();
  ColorTargetInfo ct;
  ct.texture = t;
  ct.load_op = LoadOp::Clear;
  ct.clear_color = {0.25f, 0.5f, 0.75f, 1.0f};
  RenderPass* pass = begin_render_pass(cb, &ct, 1, nullptr);
  ASSERT_NE(pass, nullptr) << device->error();
  end_render_pass(pass);
  ASSERT_TRUE(device->submit(cb));
  auto px = read_back(t, 64, 64);
  for (uint32_t y : {0u, 31u, 63u})
    for (uint32_t x : {0u, 40u, 63u}) EXPECT_TRUE(near(pixel(px, 64, x, y), {64, 128, 191, 255}));
}

// Without a window the acquire always gives the offscreen image, so a
// headless run draws every frame instead of counting missing images.
TEST_F(DrawTest, HeadlessAcquireAlwaysGivesAnImage) {
  // These four checks fix what a device without a window reports: a BGRA format and SDR as a
  // supported composition, with the extended linear one refused.
  EXPECT_FALSE(device->has_window());
  EXPECT_EQ(device->swapchain_texture_format(), TextureFormat::B8G8R8A8_UNORM);
  EXPECT_TRUE(device->window_supports_swapchain_composition(SwapchainComposition::SDR));
  EXPECT_FALSE(device->window_supports_swapchain_composition(SwapchainComposition::HDRExtendedLinear));
  Texture last{};
  // Six acquires in a row, each submitted without waiting for it here, have to yield an image. A
  // null one would fail at once with its frame number.
  for (int frame = 0; frame < 6; ++frame) {
    CommandBuffer* cb = device->acquire_command_buffer();
    Texture image{};
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(device->wait_and_acquire_swapchain_texture(cb, &image, &w, &h)) << device->error();
    ASSERT_TRUE(image) << "frame " << frame;
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 64u);
    ColorTargetInfo ct;
    ct.texture = image;
    ct.load_op = LoadOp::Clear;
    // Blue climbs by a fifth per frame, from 0 to 5 / 5 = 1, so full blue in the read-back proves
    // that the image holds the last frame and not an earlier one.
    ct.clear_color = {1.0f, 0.0f, float(frame) / 5.0f, 1.0f};
    end_render_pass(begin_render_pass(cb, &ct, 1, nullptr));
    ASSERT_TRUE(device->submit(cb));
    last = image;
  }
  auto px = read_back(last, 64, 64);
  EXPECT_TRUE(near(pixel(px, 64, 10, 10), {255, 0, 255, 255}));  // B, G, R, A order
  // The new size has to show in the very next acquire. w and h start at 0, so the expected 32 and
  // 16 can only come from the call.
  device->set_headless_size(32, 16);
  CommandBuffer* cb = device->acquire_command_buffer();
  Texture image{};
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(device->wait_and_acquire_swapchain_texture(cb, &image, &w, &h));
  EXPECT_TRUE(image);
  EXPECT_EQ(w, 32u);
  EXPECT_EQ(h, 16u);
  // Submitting with an acquired image but no pass on it must succeed too.
  EXPECT_TRUE(device->submit(cb));
}

// Two floats of position and four of colour, 24 bytes in all. The vertex attributes in the tests
// below name the offsets 0 and 8 by hand, so a change of layout here has to be made there as well.
struct Vertex {
  float x, y;
  float r, g, b, a;
};

// The parameter is the width of an index; the same triangle is drawn once with 16-bit and once
// with 32-bit indices.
class TriangleTest : public GpuTest, public ::testing::WithParamInterface<IndexElementSize> {};

TEST_P(TriangleTest, VertexAndIndexBufferDrawATriangle) {
  Shader vs = shader("color.vert", ShaderStage::Vertex, 0, 0);
  Shader fs = shader("color.frag", ShaderStage::Fragment, 0, 0);
  VertexBufferDescription vb{0, sizeof(Vertex), VertexInputRate::Vertex, 0};
  // An attribute lists shader location, buffer slot, format and byte offset. The colour starts at
  // 8, behind the two position floats.
  VertexAttribute attrs[] = {{0, 0, VertexElementFormat::Float2, 0},
                             {1, 0, VertexElementFormat::Float4, 8}};
  ColorTargetDescription ct{TextureFormat::R8G8B8A8_UNORM, {}};
  GraphicsPipelineCreateInfo info;
  info.vertex_shader = vs;
  info.fragment_shader = fs;
  info.vertex_input_state = {&vb, 1, attrs, 2};
  info.target_info = {&ct, 1, TextureFormat::Invalid, false};
  GraphicsPipeline p = device->create_graphics_pipeline(info);
  ASSERT_TRUE(p) << device->error();
  // A green triangle over the upper half; the fourth vertex is never indexed.
  const Vertex verts[] = {{-1, 0, 1, 0, 0, 1}, {-1, 1, 0, 1, 0, 1}, {1, 1, 0, 1, 0, 1}, {-1, -1, 0, 1, 0, 1}};
  // Vertex 0, the red one, is named by no index. A draw that ignored the index buffer would take
  // vertices 0 to 2 and leave pixel (4, 56) black, so that pixel tells the two apart.
  Buffer vbuf = buffer_with(BufferUsage::Vertex, verts, sizeof verts);
  Buffer ibuf;
  // The element type has to match the size given to bind_index_buffer. Read as 16-bit on a
  // little-endian machine, the 32-bit list 1, 2, 3 would begin 1, 0, 2.
  if (GetParam() == IndexElementSize::Bits16) {
    const uint16_t idx[] = {1, 2, 3};
    ibuf = buffer_with(BufferUsage::Index, idx, sizeof idx);
  } else {
    const uint32_t idx[] = {1, 2, 3};
    ibuf = buffer_with(BufferUsage::Index, idx, sizeof idx);
  }
  Texture t = target();
  CommandBuffer* cb = device->acquire_command_buffer();
  ColorTargetInfo cti;
  cti.texture = t;
  cti.load_op = LoadOp::Clear;
  cti.clear_color = {0, 0, 0, 1};
  RenderPass* pass = begin_render_pass(cb, &cti, 1, nullptr);
  bind_graphics_pipeline(pass, p);
  BufferBinding vbb{vbuf, 0};
  bind_vertex_buffers(pass, 0, &vbb, 1);
  bind_index_buffer(pass, {ibuf, 0}, GetParam());
  draw_indexed_primitives(pass, 3, 1, 0, 0, 0);
  end_render_pass(pass);
  ASSERT_TRUE(device->submit(cb)) << device->error();
  auto px = read_back(t, 64, 64);
  // Indices 1, 2, 3: top-left, top-right, bottom-left: the upper-left half.
  EXPECT_TRUE(near(pixel(px, 64, 4, 4), {0, 255, 0, 255}));
  // The long edge runs from top right to bottom left, where x + y is about 64. Pixel (4, 56) adds
  // up to 60 and is just inside; (60, 60) is far outside and keeps the clear colour.
  EXPECT_TRUE(near(pixel(px, 64, 4, 56), {0, 255, 0, 255}));
  EXPECT_TRUE(near(pixel(px, 64, 60, 60), {0, 0, 0, 255}));
  // The error text must still be empty, so a draw that gives the right pixels but records an error
  // on the way fails as well.
  EXPECT_TRUE(device->error().empty()) << device->error();
}

// Same pipeline as the direct draw, but counts and offsets come from GPU memory. The data is laid
// out so that ignoring either offset gives a different picture.
TEST_F(DrawTest, IndirectDrawReadsItsArgumentsFromABuffer) {
  Shader vs = shader("color.vert", ShaderStage::Vertex, 0, 0);
  Shader fs = shader("color.frag", ShaderStage::Fragment, 0, 0);
  VertexBufferDescription vb{0, sizeof(Vertex), VertexInputRate::Vertex, 0};
  VertexAttribute attrs[] = {{0, 0, VertexElementFormat::Float2, 0}, {1, 0, VertexElementFormat::Float4, 8}};
  ColorTargetDescription ct{TextureFormat::R8G8B8A8_UNORM, {}};
  GraphicsPipelineCreateInfo info;
  info.vertex_shader = vs;
  info.fragment_shader = fs;
  info.vertex_input_state = {&vb, 1, attrs, 2};
  info.target_info = {&ct, 1, TextureFormat::Invalid, false};
  GraphicsPipeline p = device->create_graphics_pipeline(info);
  ASSERT_TRUE(p) << device->error();
  // Two triangles in the buffer; the first command reaches the second
  // (blue, lower right) only through its first index and vertex offset, the
  // second draws nothing.
  const Vertex verts[] = {{-1, 1, 1, 0, 0, 1}, {1, 1, 1, 0, 0, 1}, {-1, -1, 1, 0, 0, 1},
                          {1, 1, 0, 0, 1, 1},  {1, -1, 0, 0, 1, 1}, {-1, -1, 0, 0, 1, 1}};
  Buffer vbuf = buffer_with(BufferUsage::Vertex, verts, sizeof verts);
  // The first three indices all name one vertex, so a draw that dropped the first index would
  // produce a triangle without area and leave the target black.
  const uint16_t idx[] = {2, 2, 2, 0, 1, 2};
  Buffer ibuf = buffer_with(BufferUsage::Index, idx, sizeof idx);
  // The first command takes 3 indices from position 3, which are 0, 1, 2, and adds 3 to each,
  // giving vertices 3, 4, 5. Without the vertex offset it would draw the red triangle at the upper
  // left. The second has an index count of 0.
  const IndexedIndirectDrawCommand cmds[] = {{3, 1, 3, 3, 0}, {0, 1, 0, 0, 0}};
  // The buffer needs the Indirect usage, since the draw reads its arguments from it.
  Buffer args = buffer_with(BufferUsage::Indirect, cmds, sizeof cmds);
  Texture t = target();
  CommandBuffer* cb = device->acquire_command_buffer();
  ColorTargetInfo cti;
  cti.texture = t;
  cti.load_op = LoadOp::Clear;
  cti.clear_color = {0, 0, 0, 1};
  RenderPass* pass = begin_render_pass(cb, &cti, 1, nullptr);
  bind_graphics_pipeline(pass, p);
  BufferBinding vbb{vbuf, 0};
  bind_vertex_buffers(pass, 0, &vbb, 1);
  bind_index_buffer(pass, {ibuf, 0}, IndexElementSize::Bits16);
  // Starts at byte 0 and runs two commands, so the empty one is also executed and must leave the
  // picture alone.
  draw_indexed_primitives_indirect(pass, args, 0, 2);
  end_render_pass(pass);
  ASSERT_TRUE(device->submit(cb)) << device->error();
  auto px = read_back(t, 64, 64);
  EXPECT_TRUE(near(pixel(px, 64, 60, 60), {0, 0, 255, 255}));
  // Black here shows that the red triangle was not drawn.
  EXPECT_TRUE(near(pixel(px, 64, 4, 4), {0, 0, 0, 255}));
}

INSTANTIATE_TEST_SUITE_P(IndexSizes, TriangleTest,
                         ::testing::Values(IndexElementSize::Bits16, IndexElementSize::Bits32));

TEST_F(DrawTest, InstancedQuadsReadAPerInstanceBuffer) {
  // Must come before the draw: it fills quad_vb and quad_ib, which are bound below.
  make_quad();
  Shader vs = shader("instanced.vert", ShaderStage::Vertex, 0, 1);
  Shader fs = shader("color.frag", ShaderStage::Fragment, 0, 0);
  // Slot 0 moves on by 8 bytes per vertex, slot 1 by 24 bytes per instance. All six corners of a
  // quad thus share one offset and colour.
  VertexBufferDescription vbs[] = {{0, 8, VertexInputRate::Vertex, 0}, {1, 24, VertexInputRate::Instance, 0}};
  VertexAttribute attrs[] = {{0, 0, VertexElementFormat::Float2, 0},
                             {1, 1, VertexElementFormat::Float2, 0},
                             {2, 1, VertexElementFormat::Float4, 8}};
  ColorTargetDescription ct{TextureFormat::R8G8B8A8_UNORM, {}};
  GraphicsPipelineCreateInfo info;
  info.vertex_shader = vs;
  info.fragment_shader = fs;
  info.vertex_input_state = {vbs, 2, attrs, 3};
  info.target_info = {&ct, 1, TextureFormat::Invalid, false};
  GraphicsPipeline p = device->create_graphics_pipeline(info);
  ASSERT_TRUE(p) << device->error();
  // Four quads, one per quadrant (offsets are clip-space bottom-left corners).
  const float instances[] = {-1, 0, 1, 0, 0, 1,   0, 0, 0, 1, 0, 1,
                             -1, -1, 0, 0, 1, 1,  0, -1, 1, 1, 1, 1};
  Buffer ib = buffer_with(BufferUsage::Vertex, instances, sizeof instances);
  Texture t = target();
  CommandBuffer* cb = device->acquire_command_buffer();
  ColorTargetInfo cti;
  cti.texture = t;
  // The clear colour is left at its default, since the four quads cover the whole target and no
  // check looks at the background.
  cti.load_op = LoadOp::Clear;
  RenderPass* pass = begin_render_pass(cb, &cti, 1, nullptr);
  bind_graphics_pipeline(pass, p);
  // Clip space is 2 wide and 2 high, so a quad of size 1 by 1 fills a quadrant. The first instance
  // starts at (-1, 0) and spans x from -1 to 0 and y from 0 to 1, the top left. The array is
  // padded to four floats.
  const float size[4] = {1, 1, 0, 0};
  push_vertex_uniform_data(cb, 0, size, sizeof size);
  BufferBinding vbb[] = {{quad_vb, 0}, {ib, 0}};
  bind_vertex_buffers(pass, 0, vbb, 2);
  bind_index_buffer(pass, {quad_ib, 0}, IndexElementSize::Bits16);
  // Six indices for two triangles, repeated for four instances. The pixels checked are the
  // quadrant centres, so a wrong step rate shows up as a wrong or missing colour.
  draw_indexed_primitives(pass, 6, 4, 0, 0, 0);
  end_render_pass(pass);
  ASSERT_TRUE(device->submit(cb)) << device->error();
  auto px = read_back(t, 64, 64);
  EXPECT_TRUE(near(pixel(px, 64, 16, 16), {255, 0, 0, 255}));   // top left
  EXPECT_TRUE(near(pixel(px, 64, 48, 16), {0, 255, 0, 255}));   // top right
  EXPECT_TRUE(near(pixel(px, 64, 16, 48), {0, 0, 255, 255}));   // bottom left
  EXPECT_TRUE(near(pixel(px, 64, 48, 48), {255, 255, 255, 255}));  // bottom right
}

// The blend states the renderer uses: straight alpha (normal, add,
// multiply, screen) and premultiplied alpha, drawn over a known colour.
struct BlendCase {
  // Becomes part of the gtest test name, so it must be unique in the list and made of letters,
  // digits and underscores.
  const char* name;
  // The case list below fills these by position: source then destination factor for colour, then
  // the same pair for alpha.
  BlendFactor src_color, dst_color, src_alpha, dst_alpha;
};

// One run per blend state; the expected colour is computed on the CPU, so a new mode needs just a
// line in the list below.
class BlendTest : public GpuTest, public ::testing::WithParamInterface<BlendCase> {};

// CPU model of a blend factor. s and d are RGBA in 0 to 1 and channel is 0 to 3. With channel 3
// the colour factors yield alpha, as s[3] or d[3] is then what they index.
float factor(BlendFactor f, const float* s, const float* d, int channel) {
  float sa = s[3];
  switch (f) {
    case BlendFactor::Zero: return 0;
    case BlendFactor::One: return 1;
    case BlendFactor::SrcColor: return s[channel];
    case BlendFactor::OneMinusSrcColor: return 1 - s[channel];
    case BlendFactor::DstColor: return d[channel];
    case BlendFactor::OneMinusDstColor: return 1 - d[channel];
    case BlendFactor::SrcAlpha: return sa;
    case BlendFactor::OneMinusSrcAlpha: return 1 - sa;
    case BlendFactor::DstAlpha: return d[3];
    case BlendFactor::OneMinusDstAlpha: return 1 - d[3];
    // Factors without a branch count as 0. None of the listed cases gets here, but a new case
    // using another factor needs its own branch first, or the expected colour will be wrong.
    default: return 0;
  }
}

TEST_P(BlendTest, BlendMatchesTheFormula) {
  const BlendCase& c = GetParam();
  make_quad();
  Shader fs = shader("solid.frag", ShaderStage::Fragment, 0, 1);
  // The blend operation is left at its default, and the formula below adds the two terms. A case
  // with another operation would need both to change.
  ColorTargetBlendState blend;
  blend.enable_blend = true;
  blend.src_color_blendfactor = c.src_color;
  blend.dst_color_blendfactor = c.dst_color;
  blend.src_alpha_blendfactor = c.src_alpha;
  blend.dst_alpha_blendfactor = c.dst_alpha;
  GraphicsPipeline p = rect_pipeline(fs, TextureFormat::R8G8B8A8_UNORM, blend);
  ASSERT_TRUE(p);
  const float dst[4] = {0.2f, 0.4f, 0.6f, 0.8f};
  const float src[4] = {0.8f, 0.5f, 0.2f, 0.6f};
  Texture t = target();
  CommandBuffer* cb = device->acquire_command_buffer();
  ColorTargetInfo cti;
  cti.texture = t;
  cti.load_op = LoadOp::Clear;
  // The known destination is put down by the clear, so no second draw is needed to set it up.
  cti.clear_color = {dst[0], dst[1], dst[2], dst[3]};
  RenderPass* pass = begin_render_pass(cb, &cti, 1, nullptr);
  bind_graphics_pipeline(pass, p);
  // From (-1, -1) with size 2 by 2 the rectangle covers the whole target, so any pixel would do
  // for the check.
  draw_rect(pass, cb, -1, -1, 2, 2, 0, src, sizeof src);
  end_render_pass(pass);
  ASSERT_TRUE(device->submit(cb)) << device->error();
  auto px = read_back(t, 64, 64);
  // The destination as stored (8-bit) is what the blend reads.
  float d8[4];
  // With the present values the rounding changes nothing, as 0.2, 0.4, 0.6 and 0.8 are 51, 102,
  // 153 and 204 out of 255. It matters once a destination is picked that has no exact 8-bit form.
  for (int i = 0; i < 4; ++i) d8[i] = std::round(dst[i] * 255) / 255;
  uint8_t want[4];
  for (int i = 0; i < 4; ++i) {
    // Colour and alpha use separate factor pairs. For "normal", red is 0.8 * 0.6 + 0.2 * 0.4 =
    // 0.56, stored as 143, and alpha is 0.6 * 1 + 0.8 * 0.4 = 0.92, stored as 235.
    float v = i < 3 ? src[i] * factor(c.src_color, src, d8, i) + d8[i] * factor(c.dst_color, src, d8, i)
                    : src[3] * factor(c.src_alpha, src, d8, 3) + d8[3] * factor(c.dst_alpha, src, d8, 3);
    // A UNORM target clamps to 0 to 1, so the model does too; otherwise a sum above 1 could wrap
    // around in the cast to uint8_t. Red in "premultiplied_add" is 0.8 + 0.2, right at that limit.
    want[i] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
  }
  // The tolerance of 3 leaves room for the GPU's own rounding of the factors and the result.
  EXPECT_TRUE(near(pixel(px, 64, 32, 32), {want[0], want[1], want[2], want[3]}, 3)) << c.name;
}

using F = BlendFactor;
// The alpha pairs differ on purpose: both "add" modes use Zero and One and so keep the
// destination's alpha at 0.8, while "dst_alpha" uses One and Zero and replaces it with the
// source's 0.6.
INSTANTIATE_TEST_SUITE_P(
    RendererModes, BlendTest,
    ::testing::Values(BlendCase{"normal", F::SrcAlpha, F::OneMinusSrcAlpha, F::One, F::OneMinusSrcAlpha},
                      BlendCase{"add", F::SrcAlpha, F::One, F::Zero, F::One},
                      BlendCase{"multiply", F::DstColor, F::OneMinusSrcAlpha, F::One, F::OneMinusSrcAlpha},
                      BlendCase{"screen", F::One, F::OneMinusSrcColor, F::One, F::OneMinusSrcAlpha},
                      BlendCase{"premultiplied_normal", F::One, F::OneMinusSrcAlpha, F::One, F::OneMinusSrcAlpha},
                      BlendCase{"premultiplied_add", F::One, F::One, F::Zero, F::One},
                      BlendCase{"dst_alpha", F::DstAlpha, F::OneMinusDstAlpha, F::One, F::Zero}),
    [](const auto& info) { return std::string(info.param.name); });

// Smaller depth is nearer. All rectangles go into one pass, so they are tested in the order they
// are recorded, and both orders of near and far are tried.
TEST_F(DrawTest, DepthTestKeepsTheNearerSurface) {
  make_quad();
  Shader fs = shader("solid.frag", ShaderStage::Fragment, 0, 1);
  GraphicsPipeline p = rect_pipeline(fs, TextureFormat::R8G8B8A8_UNORM, {}, SampleCount::x1, true);
  ASSERT_TRUE(p);
  TextureCreateInfo di;
  di.format = TextureFormat::D32_FLOAT;
  di.usage = TextureUsage::DepthStencilTarget;
  di.width = di.height = 64;
  Texture depth = device->create_texture(di);
  ASSERT_TRUE(depth) << device->error();
  Texture t = target();
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
  CommandBuffer* cb = device->acquire_command_buffer();
  ColorTargetInfo cti;
  cti.texture = t;
  cti.load_op = LoadOp::Clear;
  DepthStencilTargetInfo dti;
  dti.texture = depth;
  dti.load_op = LoadOp::Clear;
  // 1 is the far end of the range, so the first rectangle in each half has nothing in front of it.
  dti.clear_depth = 1;
  RenderPass* pass = begin_render_pass(cb, &cti, 1, &dti);
  ASSERT_NE(pass, nullptr) << device->error();
  bind_graphics_pipeline(pass, p);
  // Left half: near red first, then far green (hidden). Right half: far
  // green first, then near red (drawn over).
  draw_rect(pass, cb, -1, -1, 1, 2, 0.2f, red, sizeof red);
  // Without a depth test this later draw would paint over the red, because it covers the same
  // half.
  draw_rect(pass, cb, -1, -1, 1, 2, 0.8f, green, sizeof green);
  draw_rect(pass, cb, 0, -1, 1, 2, 0.8f, green, sizeof green);
  // The opposite case: 0.2 has to win against the stored 0.8, which a test that rejected all later
  // draws would fail.
  draw_rect(pass, cb, 0, -1, 1, 2, 0.2f, red, sizeof red);
  // A far green quad over everything is hidden everywhere.
  draw_rect(pass, cb, -1, -1, 2, 2, 0.9f, green, sizeof green);
  end_render_pass(pass);
  ASSERT_TRUE(device->submit(cb)) << device->error();
  auto px = read_back(t, 64, 64);
  EXPECT_TRUE(near(pixel(px, 64, 16, 32), {255, 0, 0, 255}));
  EXPECT_TRUE(near(pixel(px, 64, 48, 32), {255, 0, 0, 255}));
}

// Renders into a four-sample texture and reads back the single-sample one it resolves into. Partly
// covered pixels along the edge are the proof that the samples were averaged.
TEST_F(DrawTest, MultisampledTargetResolvesToOneSample) {
  if (!device->texture_supports_sample_count(TextureFormat::R8G8B8A8_UNORM, SampleCount::x4))
    GTEST_SKIP() << "no 4x MSAA";
  Shader vs = shader("color.vert", ShaderStage::Vertex, 0, 0);
  Shader fs = shader("color.frag", ShaderStage::Fragment, 0, 0);
  VertexBufferDescription vb{0, sizeof(Vertex), VertexInputRate::Vertex, 0};
  VertexAttribute attrs[] = {{0, 0, VertexElementFormat::Float2, 0}, {1, 0, VertexElementFormat::Float4, 8}};
  ColorTargetDescription ct{TextureFormat::R8G8B8A8_UNORM, {}};
  GraphicsPipelineCreateInfo info;
  info.vertex_shader = vs;
  info.fragment_shader = fs;
  info.vertex_input_state = {&vb, 1, attrs, 2};
  // Has to equal the sample count of the msaa texture below, as a pipeline and its target must
  // agree on it.
  info.multisample_state.sample_count = SampleCount::x4;
  info.target_info = {&ct, 1, TextureFormat::Invalid, false};
  GraphicsPipeline p = device->create_graphics_pipeline(info);
  ASSERT_TRUE(p) << device->error();
  // A white triangle whose long edge is the target's diagonal.
  const Vertex verts[] = {{-1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {-1, -1, 1, 1, 1, 1}};
  Buffer vbuf = buffer_with(BufferUsage::Vertex, verts, sizeof verts);
  Texture msaa = target(16, 16, TextureFormat::R8G8B8A8_UNORM, SampleCount::x4);
  Texture resolved = target(16, 16);
  CommandBuffer* cb = device->acquire_command_buffer();
  ColorTargetInfo cti;
  cti.texture = msaa;
  cti.load_op = LoadOp::Clear;
  cti.clear_color = {0, 0, 0, 1};
  // The resolve takes place when the pass ends and writes to resolve_texture, which is why that
  // texture is read back and not msaa.
  cti.store_op = StoreOp::Resolve;
  cti.resolve_texture = resolved;
  RenderPass* pass = begin_render_pass(cb, &cti, 1, nullptr);
  ASSERT_NE(pass, nullptr) << device->error();
  bind_graphics_pipeline(pass, p);
  BufferBinding vbb{vbuf, 0};
  bind_vertex_buffers(pass, 0, &vbb, 1);
  draw_primitives(pass, 3, 1, 0, 0);
  end_render_pass(pass);
  ASSERT_TRUE(device->submit(cb)) << device->error();
  auto px = read_back(resolved, 16, 16);
  // One point well inside the triangle and one well outside make sure that the resolve keeps fully
  // covered and empty pixels as they were.
  EXPECT_TRUE(near(pixel(px, 16, 2, 2), {255, 255, 255, 255}));
  EXPECT_TRUE(near(pixel(px, 16, 14, 14), {0, 0, 0, 255}));
  // Pixels the diagonal cuts are partly covered: neither black nor white.
  int partial = 0;
  for (uint32_t i = 0; i < 16; ++i) {
    // Walks the edge from top right (15, 0) to bottom left (0, 15). With four samples, one to
    // three covered ones give about 64, 128 or 191, all between 20 and 235, while 0 or 4 give
    // black or white. Asking for more than 8 of the 16 leaves room for differing sample positions.
    uint8_t v = pixel(px, 16, 15 - i, i).r;
    if (v > 20 && v < 235) ++partial;
  }
  EXPECT_GT(partial, 8);
}

// Uniform blocks of several KB in two slots, over more pushes than one
// ring chunk holds.
TEST_F(DrawTest, LargeUniformPushesInTwoSlots) {
  make_quad();
  Shader fs = shader("solid_big.frag", ShaderStage::Fragment, 0, 2);
  GraphicsPipeline p = rect_pipeline(fs, TextureFormat::R8G8B8A8_UNORM);
  ASSERT_TRUE(p);
  Texture t = target();
  CommandBuffer* cb = device->acquire_command_buffer();
  ColorTargetInfo cti;
  cti.texture = t;
  cti.load_op = LoadOp::Clear;
  RenderPass* pass = begin_render_pass(cb, &cti, 1, nullptr);
  bind_graphics_pipeline(pass, p);
  // 448 vectors of four floats are 7168 bytes. All but the last stay zero, so the expected colours
  // come out only if the block arrives right to its end.
  std::vector<float> big(448 * 4, 0.0f);
  const float tint[4] = {1, 0.5f, 1, 1};
  push_fragment_uniform_data(cb, 1, tint, sizeof tint);  // pushed once, kept across chunks
  for (int i = 0; i < 300; ++i) {
    // The last draw is the one that stays visible in each quadrant.
    float shade = float(i % 10) / 9.0f;
    big[447 * 4 + 0] = shade;
    big[447 * 4 + 1] = 1.0f;
    big[447 * 4 + 2] = 1.0f - shade;
    big[447 * 4 + 3] = 1.0f;
    // The same vector is rewritten for each draw. The left half checks that draw 298 kept its own
    // block even though draw 299 pushed another before the submit.
    push_fragment_uniform_data(cb, 0, big.data(), uint32_t(big.size() * sizeof(float)));
    // Even draws cover the left half and odd ones the right: x is -1 or 0, y is -1, and the size
    // is 1 by 2.
    float rect[8] = {i % 2 ? 0.0f : -1.0f, -1, 1, 2, 0, 0, 0, 0};
    push_vertex_uniform_data(cb, 0, rect, sizeof rect);
    BufferBinding vb{quad_vb, 0};
    bind_vertex_buffers(pass, 0, &vb, 1);
    bind_index_buffer(pass, {quad_ib, 0}, IndexElementSize::Bits16);
    draw_indexed_primitives(pass, 6, 1, 0, 0, 0);
  }
  end_render_pass(pass);
  ASSERT_TRUE(device->submit(cb)) << device->error();
  // 300 pushes of 7168 bytes come to 2150400, just above the 2097152 asked for. With fewer
  // iterations or a smaller block this check would fail.
  EXPECT_GT(device->stats().uniform_bytes, 2u * 1024 * 1024);
  auto px = read_back(t, 64, 64);
  // Draw 298 (left, shade 8/9) and 299 (right, shade 1).
  EXPECT_TRUE(near(pixel(px, 64, 16, 32), {227, 128, 28, 255}));
  // The expected colour is the last vector times the tint. On the left 8 / 9 gives red 227 and the
  // remaining 1 / 9 gives blue 28; green is 1 * 0.5, or 128, in both halves. That green also shows
  // that the tint in slot 1 still holds after 300 pushes to slot 0.
  EXPECT_TRUE(near(pixel(px, 64, 48, 32), {255, 128, 0, 255}));
}

}  // namespace
}  // namespace gputest
