// Texture uploads addressed by mip level and array layer, and transfer
// buffers that cycle instead of waiting for the GPU.
#include <cmath>

#include "gpu_fixture.h"

namespace gputest {
namespace {

// Uploads known colours through transfer buffers and checks what the textures then hold, either by
// drawing with them or by copying them back. The upload tests share one path: map a transfer
// buffer, write pixels, unmap it, record the copy in a copy pass, submit, then compare pixels.
// make_array and level_colour form a pair, since the tests that use the array compute the expected
// colour with the function that filled it. The cycling tests also watch the device's
// transfer_cycles counter, and the format test only asks questions and copies nothing.
class TextureTest : public GpuTest {
 protected:
  // Red carries the layer (40, 100, 160), while green and blue carry the level, so all twelve
  // pairs differ by at least 40 in some channel. Layer 2, level 3 gives {160, 180, 80}. The sums
  // have to stay within a byte: a sixth level would need green 280, which wraps to 24.
  static Rgba level_colour(uint32_t layer, uint32_t mip) {
    return {uint8_t(40 + 60 * layer), uint8_t(30 + 50 * mip), uint8_t(200 - 40 * mip), 255};
  }

  // An 8x8 array of 3 layers and 4 levels, each level of each layer one
  // colour, uploaded from one transfer buffer in one copy pass.
  Texture make_array() {
    TextureCreateInfo info;
    info.type = TextureType::Tex2DArray;
    info.format = TextureFormat::R8G8B8A8_UNORM;
    info.usage = TextureUsage::Sampler;
    info.width = info.height = 8;
    info.layer_count_or_depth = 3;
    // Four levels are the full chain of an 8x8 image: 8, 4, 2 and 1 pixels wide.
    info.num_levels = 4;
    Texture t = device->create_texture(info);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so cannot be
    // used in a function that returns a Texture.
    EXPECT_TRUE(t) << device->error();
    // Pixels of the four levels (85) times 3 layers times 4 bytes, 1020 in all. The loop below
    // advances offset to exactly this sum, so a change to the size, layers or levels has to be
    // made here too.
    uint32_t total = 3 * (64 + 16 + 4 + 1) * 4;
    TransferBuffer tb = device->create_transfer_buffer({TransferBufferUsage::Upload, total});
    auto* bytes = static_cast<uint8_t*>(device->map_transfer_buffer(tb, false));
    CommandBuffer* cb = device->acquire_command_buffer();
    CopyPass* cp = begin_copy_pass(cb);
    uint32_t offset = 0;
    for (uint32_t layer = 0; layer < 3; ++layer) {
      for (uint32_t mip = 0; mip < 4; ++mip) {
        uint32_t size = 8 >> mip;
        Rgba c = level_colour(layer, mip);
        // Copies the colour as four raw bytes, which relies on Rgba being laid out in the
        // texture's r, g, b, a order.
        for (uint32_t i = 0; i < size * size; ++i) std::memcpy(bytes + offset + i * 4, &c, 4);
        TextureRegion r;
        r.texture = t;
        r.mip_level = mip;
        r.layer = layer;
        r.w = r.h = size;
        // The source rows are as long as the region is wide, so each level is packed without gaps.
        // Layer 1, level 0 starts at byte 340, after the 256 + 64 + 16 + 4 bytes of layer 0.
        upload_to_texture(cp, {tb, offset, size, size}, r, false);
        offset += size * size * 4;
      }
    }
    // The copies are only recorded so far and read the buffer once submitted, so it is enough that
    // all pixels are written and the buffer is unmapped before submit.
    device->unmap_transfer_buffer(tb);
    end_copy_pass(cp);
    EXPECT_TRUE(device->submit(cb)) << device->error();
    device->release_transfer_buffer(tb);  // kept until the copy has run
    return t;
  }
};

// Checks through the sampler that no level or layer was overwritten by another one's upload. A
// wrong offset, level or layer shows as a wrong colour in one cell, and the message names that
// cell.
TEST_F(TextureTest, EveryMipAndLayerHoldsItsOwnUpload) {
  make_quad();
  Texture array = make_array();
  Shader fs = shader("sample_array.frag", ShaderStage::Fragment, 1, 1);
  GraphicsPipeline p = rect_pipeline(fs, TextureFormat::R8G8B8A8_UNORM);
  ASSERT_TRUE(p);
  SamplerCreateInfo si;
  // The clamp has to be 3 or higher. A lower one would pin the small levels to a larger one, and
  // their cells would show that level's colour.
  si.max_lod = 16;
  Sampler s = device->create_sampler(si);
  ASSERT_TRUE(s);
  // Sample each (layer, level) into its own 4x4 cell of a 16x12 target.
  Texture t = target(16, 12);
  CommandBuffer* cb = device->acquire_command_buffer();
  ColorTargetInfo cti;
  cti.texture = t;
  cti.load_op = LoadOp::Clear;
  RenderPass* pass = begin_render_pass(cb, &cti, 1, nullptr);
  bind_graphics_pipeline(pass, p);
  TextureSamplerBinding tsb{array, s};
  bind_fragment_samplers(pass, 0, &tsb, 1);
  for (uint32_t layer = 0; layer < 3; ++layer) {
    for (uint32_t mip = 0; mip < 4; ++mip) {
      // The layer and level travel with the draw as 16 bytes of uniform data, so one pipeline and
      // one binding serve all twelve draws.
      float pick[4] = {float(layer), float(mip), 0, 0};
      // Cell (mip, layer): x from mip, y from layer (clip +y is up).
      float x = -1 + 0.5f * mip, y = 1 - (2.0f / 3.0f) * (layer + 1);
      // The rectangle grows right and up from (x, y). Clip space is 2 wide and 2 high, so 0.5 by
      // 2/3 covers 4x4 pixels of the 16x12 target. Layer 0 has y = 1/3 and fills the top third;
      // layer 2 has y = -1 and fills the bottom one.
      draw_rect(pass, cb, x, y, 0.5f, 2.0f / 3.0f, 0, pick, sizeof pick);
    }
  }
  end_render_pass(pass);
  ASSERT_TRUE(device->submit(cb)) << device->error();
  auto px = read_back(t, 16, 12);
  // Reads a pixel two in from the cell's left and top edges, so a neighbouring cell cannot bleed
  // in. Layer 2, level 3 is read at (14, 10). Rows are counted from the top, which matches layer 0
  // being drawn there.
  for (uint32_t layer = 0; layer < 3; ++layer)
    for (uint32_t mip = 0; mip < 4; ++mip)
      EXPECT_TRUE(near(pixel(px, 16, mip * 4 + 2, layer * 4 + 2), level_colour(layer, mip)))
          << "layer " << layer << " mip " << mip;
}

// Reads each level of each layer straight from the array with no shader or sampler between, so the
// comparison allows no tolerance.
TEST_F(TextureTest, DownloadAddressesMipAndLayer) {
  Texture array = make_array();
  for (uint32_t layer = 0; layer < 3; ++layer) {
    for (uint32_t mip = 0; mip < 4; ++mip) {
      uint32_t size = 8 >> mip;
      auto px = read_back(array, size, size, mip, layer);
      // The last pixel of the level is the one a copy with too small an extent would miss. For
      // level 3 it is also the first, at (0, 0).
      EXPECT_TRUE(near(pixel(px, size, size - 1, size - 1), level_colour(layer, mip), 0))
          << "layer " << layer << " mip " << mip;
    }
  }
}

TEST_F(TextureTest, SubRegionUploadWithRowPitch) {
  TextureCreateInfo info;
  info.format = TextureFormat::R8G8B8A8_UNORM;
  info.usage = TextureUsage::Sampler;
  info.width = info.height = 8;
  Texture t = device->create_texture(info);
  // A 2x2 block from a buffer whose rows are 5 pixels long, placed at (3, 4).
  std::vector<uint8_t> src(5 * 2 * 4, 0);
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 2; ++col) {
      // The step from row to row is 5 pixels although only 2 are used, so row 1, column 1 starts
      // at byte (5 + 1) * 4 = 24. The three unused pixels of each row stay zero.
      uint8_t* p = &src[(row * 5 + col) * 4];
      // Gives the four pixels distinct red values: 100 and 101 in the first row, 110 and 111 in
      // the second.
      p[0] = uint8_t(100 + row * 10 + col);
      p[3] = 255;
    }
  TransferBuffer tb = device->create_transfer_buffer({TransferBufferUsage::Upload, uint32_t(src.size())});
  std::memcpy(device->map_transfer_buffer(tb, false), src.data(), src.size());
  device->unmap_transfer_buffer(tb);
  CommandBuffer* cb = device->acquire_command_buffer();
  CopyPass* cp = begin_copy_pass(cb);
  TextureRegion r;
  r.texture = t;
  r.x = 3;
  r.y = 4;
  r.w = r.h = 2;
  // The 5 is the length of a source row in pixels, the 2 the number of rows. If the region's width
  // of 2 were used as row length, the second row would be read from the zero pixels and (3, 5)
  // would not be 110.
  upload_to_texture(cp, {tb, 0, 5, 2}, r, false);
  end_copy_pass(cp);
  ASSERT_TRUE(device->submit(cb)) << device->error();
  auto px = read_back(t, 8, 8);
  // Block pixel (col, row) lands at (3 + col, 4 + row), so these four checks cover both the
  // placement and the row length.
  EXPECT_EQ(pixel(px, 8, 3, 4).r, 100);
  EXPECT_EQ(pixel(px, 8, 4, 4).r, 101);
  EXPECT_EQ(pixel(px, 8, 3, 5).r, 110);
  EXPECT_EQ(pixel(px, 8, 4, 5).r, 111);
}

// The second map with cycling happens while the first upload has not run
// (it is still being recorded), so writing into the same memory would
// change what the first upload copies. Cycling gives fresh memory instead.
TEST_F(TextureTest, CycledTransferBufferKeepsTheUploadInFlight) {
  TextureCreateInfo info;
  info.format = TextureFormat::R8G8B8A8_UNORM;
  info.usage = TextureUsage::Sampler;
  info.width = info.height = 4;
  Texture a = device->create_texture(info);
  Texture b = device->create_texture(info);
  // Exactly 16 pixels of 4 bytes, so a copy of the whole 4x4 image has to read its rows packed.
  TransferBuffer tb = device->create_transfer_buffer({TransferBufferUsage::Upload, 64});
  // Refills the one buffer with a single colour. The handle in tb stays the same across a cycle;
  // only the memory behind it changes, so copies recorded earlier keep the memory they were
  // recorded with.
  auto fill = [&](bool cycle, Rgba c) {
    auto* p = static_cast<uint8_t*>(device->map_transfer_buffer(tb, cycle));
    EXPECT_NE(p, nullptr) << device->error();
    for (int i = 0; i < 16; ++i) std::memcpy(p + i * 4, &c, 4);
    device->unmap_transfer_buffer(tb);
  };
  TextureRegion r;
  r.w = r.h = 4;
  CommandBuffer* cb = device->acquire_command_buffer();
  CopyPass* cp = begin_copy_pass(cb);
  fill(true, {255, 0, 0, 255});
  r.texture = a;
  upload_to_texture(cp, {tb, 0, 0, 0}, r, false);
  // Read after the first fill, so the check counts only what the second fill does.
  uint64_t before = device->stats().transfer_cycles;
  // The copy into a is recorded and still needs the red pixels, so this map has to switch memory,
  // and the counter goes up by exactly one.
  fill(true, {0, 255, 0, 255});
  EXPECT_EQ(device->stats().transfer_cycles, before + 1);
  r.texture = b;
  upload_to_texture(cp, {tb, 0, 0, 0}, r, false);
  end_copy_pass(cp);
  ASSERT_TRUE(device->submit(cb)) << device->error();
  // With shared memory both textures would come out green, because neither copy runs before
  // submit. Red in a shows that the first copy kept its own pixels.
  EXPECT_TRUE(near(pixel(read_back(a, 4, 4), 4, 1, 1), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(near(pixel(read_back(b, 4, 4), 4, 1, 1), {0, 255, 0, 255}, 0));
}

// A per-frame update loop: each frame maps with cycling and submits at
// once, never waiting. Every frame's texture gets its own contents.
TEST_F(TextureTest, CyclingAcrossSubmissionsNeverMixesFrames) {
  TextureCreateInfo info;
  info.format = TextureFormat::R8G8B8A8_UNORM;
  info.usage = TextureUsage::Sampler;
  info.width = info.height = 32;
  TransferBuffer tb = device->create_transfer_buffer({TransferBufferUsage::Upload, 32 * 32 * 4});
  std::vector<Texture> frames;
  for (int f = 0; f < 8; ++f) {
    Texture t = device->create_texture(info);
    auto* p = static_cast<uint8_t*>(device->map_transfer_buffer(tb, true));
    ASSERT_NE(p, nullptr);
    // Fills all four channels of every pixel with the frame's value. The largest, 7 * 30 = 210,
    // still fits in a byte.
    std::memset(p, f * 30, 32 * 32 * 4);
    device->unmap_transfer_buffer(tb);
    CommandBuffer* cb = device->acquire_command_buffer();
    CopyPass* cp = begin_copy_pass(cb);
    TextureRegion r;
    r.texture = t;
    r.w = r.h = 32;
    upload_to_texture(cp, {tb, 0, 0, 0}, r, true);
    end_copy_pass(cp);
    ASSERT_TRUE(device->submit(cb));
    frames.push_back(t);
  }
  // Reading waits until all eight frames are submitted. A read inside the loop would have to wait
  // for the GPU, and the buffer would be idle at each map. The last pixel is checked, so a copy
  // cut short shows too.
  for (int f = 0; f < 8; ++f) EXPECT_EQ(pixel(read_back(frames[f], 32, 32), 32, 31, 31).g, f * 30);
}

// Both maps ask for cycling, but no command uses the buffer in between, so there is nothing to
// protect and the same memory comes back. Taking new memory on every such request would make the
// pointers differ and raise the counter.
TEST_F(TextureTest, MapWithoutCyclingAnIdleBufferKeepsItsMemory) {
  TransferBuffer tb = device->create_transfer_buffer({TransferBufferUsage::Upload, 16});
  void* first = device->map_transfer_buffer(tb, true);
  device->unmap_transfer_buffer(tb);
  void* second = device->map_transfer_buffer(tb, true);
  device->unmap_transfer_buffer(tb);
  EXPECT_EQ(first, second);
  // Compares with zero and not with an earlier reading, so nothing on this device may have cycled
  // before this point.
  EXPECT_EQ(device->stats().transfer_cycles, 0u);
}

TEST_F(TextureTest, FormatSupportQueries) {
  struct Case {
    TextureFormat format;
    TextureType type;
    TextureUsageFlags usage;
    bool expected;
  };
  // Usage flags joined with | are asked for together. The refused rows are a depth format as
  // colour target, a colour format as depth target, and the Invalid format.
  const Case cases[] = {
      {TextureFormat::R8G8B8A8_UNORM, TextureType::Tex2D, TextureUsage::Sampler | TextureUsage::ColorTarget, true},
      {TextureFormat::R8G8B8A8_UNORM_SRGB, TextureType::Tex2D, TextureUsage::Sampler | TextureUsage::ColorTarget, true},
      {TextureFormat::B8G8R8A8_UNORM_SRGB, TextureType::Tex2D, TextureUsage::Sampler, true},
      {TextureFormat::R16G16B16A16_FLOAT, TextureType::Tex2D, TextureUsage::Sampler | TextureUsage::ColorTarget, true},
      {TextureFormat::R32_FLOAT, TextureType::Tex2D, TextureUsage::ComputeStorageWrite, true},
      {TextureFormat::D32_FLOAT, TextureType::Tex2D, TextureUsage::DepthStencilTarget | TextureUsage::Sampler, true},
      {TextureFormat::D32_FLOAT, TextureType::Tex2D, TextureUsage::ColorTarget, false},
      {TextureFormat::R8G8B8A8_UNORM, TextureType::Tex2D, TextureUsage::DepthStencilTarget, false},
      {TextureFormat::R8G8B8A8_UNORM, TextureType::Cube, TextureUsage::Sampler, true},
      {TextureFormat::R16G16B16A16_FLOAT, TextureType::Tex3D, TextureUsage::Sampler, true},
      {TextureFormat::Invalid, TextureType::Tex2D, TextureUsage::Sampler, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(device->texture_supports_format(c.format, c.type, c.usage), c.expected)
        << "format " << static_cast<int>(c.format);
  EXPECT_TRUE(device->texture_supports_sample_count(TextureFormat::R8G8B8A8_UNORM, SampleCount::x1));
  // Pins the backend the other tests run on: Vulkan, fed with SPIR-V shaders. Another backend
  // would need other expectations here.
  EXPECT_STREQ(device->driver_name(), "vulkan");
  EXPECT_EQ(device->shader_formats(), ShaderFormat::SPIRV);
}

TEST_F(TextureTest, CubeAndVolumeTexturesTakeUploads) {
  struct Case {
    TextureType type;
    uint32_t layers_or_depth;
  };
  // One field has two meanings: for the cube it counts the 6 faces, for the volume the 4 slices in
  // depth.
  for (const Case& c : {Case{TextureType::Cube, 6}, Case{TextureType::Tex3D, 4}}) {
    TextureCreateInfo info;
    info.type = c.type;
    info.format = TextureFormat::R8G8B8A8_UNORM;
    info.usage = TextureUsage::Sampler;
    info.width = info.height = 4;
    info.layer_count_or_depth = c.layers_or_depth;
    Texture t = device->create_texture(info);
    ASSERT_TRUE(t) << device->error();
    // Room for six 4x4 images of 64 bytes, which is what the cube needs. The volume uses only the
    // first four.
    TransferBuffer tb = device->create_transfer_buffer({TransferBufferUsage::Upload, 4 * 4 * 4 * 6});
    auto* p = static_cast<uint8_t*>(device->map_transfer_buffer(tb, false));
    // Red is the number of the 4x4 image the pixel belongs to: pixels 0 to 15 get 0, and pixel 95,
    // the last, gets 5.
    for (int i = 0; i < 4 * 4 * 6; ++i) p[i * 4] = uint8_t(i / 16), p[i * 4 + 3] = 255;
    device->unmap_transfer_buffer(tb);
    CommandBuffer* cb = device->acquire_command_buffer();
    CopyPass* cp = begin_copy_pass(cb);
    TextureRegion r;
    r.texture = t;
    r.w = r.h = 4;
    // A volume is one image with depth, so a single region covers all its slices. Cube faces are
    // separate layers, and each needs its own copy from its own offset.
    if (c.type == TextureType::Tex3D) {
      r.d = 4;
      upload_to_texture(cp, {tb, 0, 4, 4}, r, false);
    } else {
      for (uint32_t face = 0; face < 6; ++face) {
        r.layer = face;
        upload_to_texture(cp, {tb, face * 64, 4, 4}, r, false);
      }
    }
    end_copy_pass(cp);
    ASSERT_TRUE(device->submit(cb)) << device->error();
    // Read back the last face, or the last slice of the volume.
    TransferBuffer dl = device->create_transfer_buffer({TransferBufferUsage::Download, 64});
    cb = device->acquire_command_buffer();
    cp = begin_copy_pass(cb);
    TextureRegion s;
    s.texture = t;
    s.w = s.h = 4;
    // The slice of a volume is chosen by z, the face of a cube by layer.
    if (c.type == TextureType::Tex3D) s.z = 3; else s.layer = 5;
    download_from_texture(cp, s, {dl, 0, 0, 0});
    end_copy_pass(cp);
    // Submitting does not wait for the copy. Without the fence, the map below could read the
    // memory before the GPU has written it.
    Fence f = device->submit_and_acquire_fence(cb);
    ASSERT_TRUE(device->wait_for_fences(true, &f, 1));
    device->release_fence(f);
    auto* back = static_cast<uint8_t*>(device->map_transfer_buffer(dl, false));
    // The red byte of the first pixel is the image number written above: slice 3 or face 5.
    // Anything else means the wrong slice or face was uploaded or read.
    EXPECT_EQ(back[0], c.type == TextureType::Tex3D ? 3 : 5);
    device->unmap_transfer_buffer(dl);
    device->release_transfer_buffer(dl);
    device->release_transfer_buffer(tb);
  }
}

}  // namespace
}  // namespace gputest

namespace gputest {
namespace {

// An 8-bit sRGB colour target sampled with `encoded_bytes` reads what it
// stores, byte for byte; without it (or for a texture that is no colour
// target) the same bytes read decoded.
TEST_F(TextureTest, EncodedBytesReadAnSrgbTargetAsItsStoredBytes) {
  make_quad();
  // Covers both ends and both parts of the sRGB curve: 10 / 255 is about 0.039 and falls in the
  // linear part below 0.04045, while 54 lies on the power part.
  const uint8_t levels[8] = {0, 1, 10, 54, 128, 188, 254, 255};
  // decode(v) re-encoded to UNORM bytes without the curve, for the decoded reads.
  auto decoded = [](uint8_t v) {
    // The standard sRGB decoding, scaled back to a byte. 128 becomes 55, 188 becomes 128 and 10
    // becomes 1, far enough apart from the stored values to tell the two kinds of read from each
    // other.
    const double e = v / 255.0;
    const double l = e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
    return static_cast<int>(std::lround(l * 255.0));
  };
  Shader fs = shader("fetch.frag", ShaderStage::Fragment, 1, 0);
  // The output format is plain UNORM, so the value the shader writes is stored without a curve,
  // and one pipeline serves all four cases.
  GraphicsPipeline p = rect_pipeline(fs, TextureFormat::R8G8B8A8_UNORM);
  ASSERT_TRUE(p);
  Sampler s = device->create_sampler(SamplerCreateInfo{});
  ASSERT_TRUE(s);
  struct Case {
    TextureFormat format;
    TextureUsageFlags usage;
    bool encoded;
    bool raw;  // expect the stored bytes
  };
  // The first two rows ask for stored bytes on a colour target and get them. The third does not
  // ask, and the fourth asks on a texture without ColorTarget usage, so both of those expect
  // decoded values.
  const Case cases[] = {
      {TextureFormat::R8G8B8A8_UNORM_SRGB, TextureUsage::Sampler | TextureUsage::ColorTarget, true, true},
      {TextureFormat::B8G8R8A8_UNORM_SRGB, TextureUsage::Sampler | TextureUsage::ColorTarget, true, true},
      {TextureFormat::R8G8B8A8_UNORM_SRGB, TextureUsage::Sampler | TextureUsage::ColorTarget, false, false},
      {TextureFormat::R8G8B8A8_UNORM_SRGB, TextureUsage::Sampler, true, false},
  };
  for (const Case& c : cases) {
    TextureCreateInfo info;
    info.format = c.format;
    info.usage = c.usage;
    info.width = 8;
    info.height = 1;
    Texture src = device->create_texture(info);
    ASSERT_TRUE(src) << device->error();
    TransferBuffer tb = device->create_transfer_buffer({TransferBufferUsage::Upload, 32});
    auto* bytes = static_cast<uint8_t*>(device->map_transfer_buffer(tb, false));
    for (int i = 0; i < 8; ++i) {
      // Grey, so the channel order of the format does not matter; alpha opaque.
      bytes[i * 4 + 0] = bytes[i * 4 + 1] = bytes[i * 4 + 2] = levels[i];
      bytes[i * 4 + 3] = 255;
    }
    device->unmap_transfer_buffer(tb);
    Texture dst = target(8, 1);
    CommandBuffer* cb = device->acquire_command_buffer();
    CopyPass* cp = begin_copy_pass(cb);
    TextureRegion r;
    r.texture = src;
    r.w = 8;
    r.h = 1;
    upload_to_texture(cp, {tb, 0, 8, 1}, r, false);
    // The copy pass has to end before the render pass begins. Both are in one command buffer, in
    // order, so the draw samples the uploaded pixels.
    end_copy_pass(cp);
    ColorTargetInfo cti;
    cti.texture = dst;
    cti.load_op = LoadOp::Clear;
    RenderPass* pass = begin_render_pass(cb, &cti, 1, nullptr);
    bind_graphics_pipeline(pass, p);
    TextureSamplerBinding tsb{src, s};
    tsb.encoded_bytes = c.encoded;
    bind_fragment_samplers(pass, 0, &tsb, 1);
    // Covers the whole 8x1 target, so target pixel i shows source pixel i.
    draw_rect(pass, cb, -1, -1, 2, 2, 0, nullptr, 0);
    end_render_pass(pass);
    ASSERT_TRUE(device->submit(cb)) << device->error();
    device->release_transfer_buffer(tb);
    auto px = read_back(dst, 8, 1);
    for (int i = 0; i < 8; ++i) {
      const uint8_t want = c.raw ? levels[i] : static_cast<uint8_t>(decoded(levels[i]));
      // Stored bytes must match exactly. Decoded values may be off by one, since the GPU's
      // decoding and rounding need not agree with the double arithmetic above.
      EXPECT_TRUE(near(pixel(px, 8, i, 0), {want, want, want, 255}, c.raw ? 0 : 1))
          << "format " << static_cast<int>(c.format) << " encoded " << c.encoded << " level " << int(levels[i]);
    }
    device->release_texture(dst);
    device->release_texture(src);
  }
}

}  // namespace
}  // namespace gputest
