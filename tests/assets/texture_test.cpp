/*
 * Pushes decoded images through upload, dynamic update, array creation, inline SVG and finalising,
 * then reads the texels back from a real device and compares bytes. Inputs come mostly from
 * decoded(), which wraps mip levels in a DecodedTexture, and results come back through the
 * fixture's read(). The first test needs no device: it turns on a switch that lives outside any
 * texture, so it has to turn it off again before other tests run. The refusal cases check the
 * state left behind as well as the return value.
 */
#include "assets/texture.h"

#include <gtest/gtest.h>

#include "assets/decode_jobs.h"
#include "assets/image_decode.h"
#include "gpu_readback.h"
#include "image_fixtures.h"
#include "core/log_once.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// Each test gets its own device, because gtest builds a fresh fixture per test. Without a device
// the skip in SetUp keeps the test body from running, so the bodies use device without checking
// it.
class TextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = testkit::make_test_device(error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  // Halves the size per mip and holds it at 1, as a mip level is never narrower than one texel:
  // for a 6 x 3 texture mip 1 is 3 x 1, and mip 2 is 1 x 1 because 3 >> 2 is 0.
  std::vector<uint8_t> read(const Texture& t, uint32_t mip = 0, uint32_t layer = 0) {
    return testkit::read_level(*device, t.texture, std::max(1, t.width >> mip), std::max(1, t.height >> mip), mip,
                               layer);
  }
  // Outlives the textures a test makes: they are locals of the test body and are gone before the
  // fixture's members are destroyed.
  std::unique_ptr<gpu::Device> device;
};

// Takes the image size from level 0, so an empty list gives a 0 x 0 image. The size has to be read
// before the levels are moved out of the parameter.
DecodedTexture decoded(std::vector<MipLevel> levels, TextureContent content = TextureContent::Color) {
  DecodedTexture d;
  d.content = content;
  d.width = levels.empty() ? 0 : levels[0].width;
  d.height = levels.empty() ? 0 : levels[0].height;
  d.levels = std::move(levels);
  return d;
}

// Tool runs without a device: the texture keeps its size and counts as
// loaded; without the switch a missing device stays a failure.
TEST(TextureWithoutGpu, KeepsTheSizeOnlyWhileSwitchedOn) {
  const auto px = testkit::pattern_rgba(6, 3);
  const DecodedTexture one = decoded({MipLevel{6, 3, px}});
  const DecodedTexture chain = decoded(generate_mip_chain(px.data(), 6, 3), TextureContent::Data);
  auto plain = make_shared_texture();
  EXPECT_FALSE(plain->upload(nullptr, one, "test"));
  EXPECT_FALSE(plain->loaded());

  // The switch is shared by all textures, not held by one. It goes back off below, and the last
  // check shows that a null device is a failure again.
  set_textures_without_gpu(true);
  for (const DecodedTexture* d : {&one, &chain}) {
    auto t = make_shared_texture();
    ASSERT_TRUE(t->upload(nullptr, *d, "test"));
    EXPECT_TRUE(t->loaded());
    EXPECT_FALSE(t->has_gpu_texture());
    EXPECT_EQ(t->width, 6);
    EXPECT_EQ(t->height, 3);
    EXPECT_EQ(t->levels, d->levels.size());
    EXPECT_EQ(t->content, d->content);
    t->release();
    EXPECT_FALSE(t->loaded());
  }
  // A level whose bytes do not match its size is still refused.
  auto bad = make_shared_texture();
  // A 6 x 3 RGBA level needs 6 * 3 * 4 = 72 bytes and gets 7, so the size check has to run even
  // when there is no GPU copy to make.
  EXPECT_FALSE(bad->upload(nullptr, decoded({MipLevel{6, 3, std::vector<uint8_t>(7)}}), "test"));
  set_textures_without_gpu(false);
  EXPECT_FALSE(make_shared_texture()->upload(nullptr, one, "test"));
}

TEST_F(TextureTest, UploadsOneLevelOrAWholeChain) {
  const auto px = testkit::pattern_rgba(6, 3);
  struct Case {
    TextureContent content;
    std::vector<MipLevel> levels;
    gpu::TextureFormat format;
  };
  // The content kind picks the format: plain colour gets the sRGB one, while premultiplied colour
  // and data stay UNORM. The number of levels plays no part in it, as the two Color rows show.
  const std::vector<Case> cases = {
      {TextureContent::Color, {MipLevel{6, 3, px}}, gpu::TextureFormat::R8G8B8A8_UNORM_SRGB},
      {TextureContent::PremultipliedColor, {MipLevel{6, 3, px}}, gpu::TextureFormat::R8G8B8A8_UNORM},
      {TextureContent::Data, generate_mip_chain(px.data(), 6, 3), gpu::TextureFormat::R8G8B8A8_UNORM},
      {TextureContent::Color, generate_mip_chain_srgb(px.data(), 6, 3), gpu::TextureFormat::R8G8B8A8_UNORM_SRGB},
  };
  for (const Case& c : cases) {
    auto t = make_shared_texture();
    ASSERT_TRUE(t->upload(device.get(), decoded(c.levels, c.content), "test"));
    EXPECT_EQ(t->width, 6);
    EXPECT_EQ(t->height, 3);
    EXPECT_EQ(t->levels, c.levels.size());
    EXPECT_EQ(t->layers, 1u);
    EXPECT_EQ(t->content, c.content);
    EXPECT_EQ(device->texture_format(t->texture), c.format);
    uint64_t bytes = 0;
    for (size_t i = 0; i < c.levels.size(); ++i) {
      // The upload must not convert anything: each level comes back byte for byte, also under the
      // sRGB format, which only changes how the texels are interpreted.
      EXPECT_EQ(read(*t, static_cast<uint32_t>(i)), c.levels[i].pixels) << "level " << i;
      bytes += c.levels[i].pixels.size();
    }
    EXPECT_EQ(t->bytes, bytes);
    EXPECT_EQ(texture_resident_size(t.get()), bytes);
  }
  EXPECT_EQ(texture_resident_size(nullptr), 0u);
}

TEST_F(TextureTest, TwoLevelsCountBothInBytes) {
  auto t = make_shared_texture();
  // 2 * 1 * 4 = 8 bytes plus 1 * 1 * 4 = 4 bytes make the 12 expected below. The null name is
  // accepted.
  ASSERT_TRUE(t->upload(device.get(),
                        decoded({MipLevel{2, 1, std::vector<uint8_t>(8, 1)}, MipLevel{1, 1, std::vector<uint8_t>(4, 2)}}),
                        nullptr));
  EXPECT_EQ(t->levels, 2u);
  EXPECT_EQ(t->bytes, 12u);
}

TEST_F(TextureTest, ARefusedMipChainFallsBackToOneLevelAfterOneWarning) {
  // Three levels for a 2 x 2 image: more than the device allows.
  reset_log_once();
  testkit::LogCapture log;
  const auto px = testkit::pattern_rgba(2, 2);
  const std::vector<MipLevel> chain = {MipLevel{2, 2, px}, MipLevel{1, 1, {1, 2, 3, 4}}, MipLevel{1, 1, {5, 6, 7, 8}}};
  // The second round must fall back in the same way but stay quiet. The log-once state is reset at
  // the top so that a warning already given earlier in the process cannot swallow the first one.
  for (int i = 0; i < 2; ++i) {
    auto t = make_shared_texture();
    ASSERT_TRUE(t->upload(device.get(), decoded(chain), "too many levels"));
    EXPECT_EQ(t->levels, 1u);
    // Only level 0 survives the fallback: 2 * 2 * 4 = 16 bytes, with nothing counted for the
    // dropped levels.
    EXPECT_EQ(t->bytes, 16u);
    EXPECT_EQ(read(*t), px);
  }
  EXPECT_EQ(log.count("render3d.texture.mips_unavailable"), 1);
  for (const std::string& m : log.messages()) {
    if (m.find("render3d.texture.mips_unavailable") == std::string::npos) continue;
    EXPECT_NE(m.find("\"levels\":3"), std::string::npos) << m;
    EXPECT_NE(m.find("aliasing at distance"), std::string::npos) << m;
  }
}

TEST_F(TextureTest, NothingToUploadLeavesItEmpty) {
  testkit::LogCapture log;
  auto t = make_shared_texture();
  t->set_source("keep");
  ASSERT_TRUE(t->upload(device.get(), decoded({MipLevel{2, 2, testkit::pattern_rgba(2, 2)}}), "x"));
  // A failed upload does not keep the old image: the 2 x 2 texture from the line before is gone
  // and the width is 0, yet the source name stays. With a null name the log line says (memory).
  EXPECT_FALSE(t->upload(device.get(), decoded({}), nullptr));
  EXPECT_TRUE(log.contains("[texture] (memory): nothing decoded to upload"));
  EXPECT_FALSE(t->has_gpu_texture());
  EXPECT_EQ(t->width, 0);
  EXPECT_EQ(t->source, "keep");
  // A KTX2 payload is refused without a line.
  log.clear();
  DecodedTexture ktx;
  ktx.ktx2_payload = true;
  EXPECT_FALSE(t->upload(device.get(), ktx, "k"));
  EXPECT_TRUE(log.messages().empty());
  // A level whose bytes do not match its size is refused before any copy.
  EXPECT_FALSE(t->upload(device.get(), decoded({MipLevel{4, 4, std::vector<uint8_t>(10)}}), "short"));
  EXPECT_FALSE(t->has_gpu_texture());
  // Released twice: still empty, one level and one layer.
  t->release();
  t->release();
  EXPECT_EQ(t->levels, 1u);
  EXPECT_EQ(t->layers, 1u);
  EXPECT_EQ(t->bytes, 0u);
}

// The pitch is the number of bytes from one row to the next, so 12 is the tight pitch for three
// 4-byte texels and the smallest one accepted.
TEST_F(TextureTest, DynamicTexturesTakeWholeImagesRowByRow) {
  auto t = make_shared_texture();
  ASSERT_TRUE(t->create_dynamic(device.get(), 3, 2));
  EXPECT_EQ(device->texture_format(t->texture), gpu::TextureFormat::B8G8R8A8_UNORM_SRGB);
  EXPECT_TRUE(t->transfer);
  const auto frame = testkit::pattern_rgba(3, 2, 7);
  ASSERT_TRUE(t->update_pixels(frame.data(), 12));
  EXPECT_EQ(read(*t), frame);
  // A padded pitch is copied row by row.
  std::vector<uint8_t> padded(2 * 20, 0xee);
  const auto next = testkit::pattern_rgba(3, 2, 8);
  // Row y starts at byte y * 20 and holds 12 image bytes followed by 8 bytes of 0xee. If the
  // padding were copied as well, the second row would be wrong in the read-back.
  for (int y = 0; y < 2; ++y) std::copy_n(next.begin() + y * 12, 12, padded.begin() + y * 20);
  ASSERT_TRUE(t->update_pixels(padded.data(), 20));
  EXPECT_EQ(read(*t), next);
  // A short pitch is refused and the previous image stays.
  EXPECT_FALSE(t->update_pixels(frame.data(), 11));
  // The refused call offered the older frame, so even a partial copy would show up here as a
  // difference from next.
  EXPECT_EQ(read(*t), next);
  // A zero width fails, and the texture held until then is released too, as with a failed upload.
  EXPECT_FALSE(t->create_dynamic(device.get(), 0, 4));
  EXPECT_FALSE(t->has_gpu_texture());
}

TEST_F(TextureTest, ArrayTextures) {
  const auto a = testkit::pattern_rgba(4, 4, 1), b = testkit::pattern_rgba(4, 4, 2);
  std::vector<std::vector<MipLevel>> layers = {generate_mip_chain(a.data(), 4, 4), generate_mip_chain(b.data(), 4, 4)};
  Texture t;
  ASSERT_TRUE(create_array_rgba8(t, device.get(), 4, 4, layers, TextureContent::Data)) << texture_array_error();
  EXPECT_EQ(t.layers, 2u);
  EXPECT_EQ(t.levels, 3u);
  // Two layers of 4 x 4, 2 x 2 and 1 x 1 at four bytes a texel: 2 * (64 + 16 + 4) = 168.
  EXPECT_EQ(t.bytes, 2u * (64 + 16 + 4));
  for (uint32_t layer = 0; layer < 2; ++layer)
    for (uint32_t mip = 0; mip < 3; ++mip) EXPECT_EQ(read(t, mip, layer), layers[layer][mip].pixels);

  struct Case {
    const char* name;
    int32_t w, h;
    std::vector<std::vector<MipLevel>> layers;
    std::string error;
  };
  auto chain = generate_mip_chain(a.data(), 4, 4);
  auto short_level = chain;
  short_level[1].pixels.resize(3);
  // Each row breaks one rule. The level count in the messages is 3 because the first layer has
  // three levels; in the last row level 1 should hold 2 * 2 * 4 = 16 bytes but was cut to 3.
  const std::vector<Case> cases = {
      {"no layers", 4, 4, {}, "create_array_rgba8: empty array (4 x 4, 0 layers)"},
      {"level counts differ", 4, 4, {chain, {chain[0]}}, "create_array_rgba8: every layer must be 4 x 4 with 3 levels"},
      {"wrong size", 2, 2, {chain}, "create_array_rgba8: every layer must be 2 x 2 with 3 levels"},
      {"short level", 4, 4, {short_level}, "create_array_rgba8: a level's pixels are not w x h x 4 bytes"},
  };
  // The good texture t is still alive, so its memory is in both counts and any difference after
  // the loop would come from the refused calls.
  const gpu::Device::Stats before = device->stats();
  for (const Case& c : cases) {
    Texture bad;
    EXPECT_FALSE(create_array_rgba8(bad, device.get(), c.w, c.h, c.layers, TextureContent::Color)) << c.name;
    EXPECT_EQ(texture_array_error(), c.error) << c.name;
    EXPECT_FALSE(bad.has_gpu_texture());
  }
  EXPECT_EQ(device->stats().memory_blocks, before.memory_blocks);
}

TEST_F(TextureTest, InlineSvg) {
  auto t = make_shared_texture();
  // The scale multiplies the SVG's own size: 8 x 4 at 2.0 gives 16 x 8 pixels.
  ASSERT_TRUE(t->load_inline_svg(device.get(), testkit::two_colour_svg(8, 4).c_str(), 2.0f));
  EXPECT_EQ(t->width, 16);
  EXPECT_EQ(t->height, 8);
  EXPECT_EQ(t->content, TextureContent::Color);
  const auto px = read(*t);
  EXPECT_EQ(px[0], 255);
  // Row 4, column 15, channel 2: the blue byte of the rightmost texel just below the middle. The
  // check before it looks at the red byte of the top left texel.
  EXPECT_EQ(px[(4 * 16 + 15) * 4 + 2], 255);
  testkit::LogCapture log;
  EXPECT_FALSE(t->load_inline_svg(device.get(), testkit::two_colour_svg(8, 4).c_str(), 0.0f));
  EXPECT_TRUE(log.contains("[texture] inline SVG: the SVG rasterises to zero pixels at this scale"));
  EXPECT_FALSE(t->load_inline_svg(device.get(), nullptr, 1.0f));
}

TEST_F(TextureTest, FinalizeNamesTheSourceOrReportsTheUpload) {
  TextureRequest request{"a.png#mip", "a.png", "a.png", "", TextureContent::Color, true, 1};
  AssetError error;
  auto t = finalize_texture(request, device.get(), decoded({MipLevel{1, 1, {1, 2, 3, 4}}}), error);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->source, "a.png#mip");
  testkit::LogCapture log;
  // A null device makes the upload fail only while the without-GPU switch is off. The result is
  // then null and the reason is in error.
  EXPECT_FALSE(finalize_texture(request, nullptr, decoded({MipLevel{1, 1, {1, 2, 3, 4}}}), error));
  EXPECT_EQ(error.code, "texture.upload.failed");
  EXPECT_EQ(error.message, "'a.png' could not be put on the GPU");
  EXPECT_TRUE(log.contains("[texture] "));
}

}  // namespace
}  // namespace game
