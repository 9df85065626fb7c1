/*
 * Decodes small images made on the spot and compares the pixels, mip levels, height samples and
 * failure texts with what was put in. The first tests call the decoders on bytes in memory. The
 * DecodeJobsTest ones go through a snapshot of one temporary folder, where a job reads a path,
 * picks the decoder and turns a failure into an AssetError, so a file has to be written before the
 * job that reads it. The size limits for decoding live outside the test objects, and the test that
 * changes them puts them back at its end.
 */
#include "assets/image_decode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "assets/asset_loader.h"
#include "assets/asset_read.h"
#include "assets/decode_jobs.h"
#include "assets/test_pack_writer.h"
#include "image_fixtures.h"
#include "testkit/gltf_writer.h"
#include "testkit/temp_dir.h"

namespace game {
namespace {

using testkit::encode_image;
using testkit::ImageFormat;

// Takes the length from the string, so zero bytes inside an encoded image are kept.
std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// PNG is lossless, so the pixels have to come back exactly, alpha included.
TEST(ImageDecode, PngRoundTripsExactly) {
  const auto px = testkit::pattern_rgba(7, 5);
  const auto png = bytes_of(encode_image(px, 7, 5));
  ASSERT_FALSE(png.empty());
  int32_t w = 0, h = 0;
  std::vector<uint8_t> out;
  std::string reason;
  ASSERT_TRUE(decode_image_rgba8(png.data(), png.size(), w, h, out, reason)) << reason;
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 5);
  EXPECT_EQ(out, px);
}

TEST(ImageDecode, JpegDecodesCloseToItsSource) {
  const auto px = testkit::gradient_rgba(16, 8);
  const auto jpg = bytes_of(encode_image(px, 16, 8, ImageFormat::Jpeg));
  ASSERT_FALSE(jpg.empty());
  int32_t w = 0, h = 0;
  std::vector<uint8_t> out;
  std::string reason;
  ASSERT_TRUE(decode_image_rgba8(jpg.data(), jpg.size(), w, h, out, reason)) << reason;
  ASSERT_EQ(out.size(), px.size());
  // JPEG loses detail, so each byte may be off by 24. It stores no alpha either, so the source has
  // to be near opaque for the alpha bytes to pass. The size is asserted before, as the loop
  // indexes out by the length of px.
  for (size_t i = 0; i < px.size(); ++i) EXPECT_NEAR(out[i], px[i], 24) << i;
}

TEST(ImageDecode, BytesThatAreNoImageGiveTheReason) {
  const std::string junk = "this is not an image at all";
  // Starting values that are not empty show that a failure clears the outputs.
  int32_t w = 1, h = 1;
  std::vector<uint8_t> out{1};
  std::string reason;
  EXPECT_FALSE(decode_image_rgba8(reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), w, h, out, reason));
  // rfind at position 0 matches only a prefix; SDL_image's own text follows and is not pinned.
  EXPECT_EQ(reason.rfind("not an image SDL_image reads (PNG / JPEG): ", 0), 0u) << reason;
  EXPECT_EQ(w, 0);
  EXPECT_TRUE(out.empty());
}

TEST(ImageDecode, MipsFollowTheContent) {
  const auto px = testkit::pattern_rgba(8, 4);
  const auto png = bytes_of(encode_image(px, 8, 4));
  const auto one = bytes_of(encode_image(testkit::pattern_rgba(1, 1), 1, 1));
  const auto row_px = testkit::pattern_rgba(8, 1);
  const auto row = bytes_of(encode_image(row_px, 8, 1));  // one side of 1 still gets a chain
  struct Case {
    const char* name;
    const std::vector<uint8_t>* bytes;
    TextureContent content;
    bool mips;
    std::vector<MipLevel> want;
  };
  // Colour expects the sRGB chain and data the plain one, for the same PNG. Premultiplied pixels
  // keep a single level even when mips are asked for. The rows point at the byte vectors above,
  // which outlive the loop.
  const std::vector<Case> cases = {
      {"colour", &png, TextureContent::Color, true, generate_mip_chain_srgb(px.data(), 8, 4)},
      {"data", &png, TextureContent::Data, true, generate_mip_chain(px.data(), 8, 4)},
      {"premultiplied never gets mips", &png, TextureContent::PremultipliedColor, true, {MipLevel{8, 4, px}}},
      {"no mips asked", &png, TextureContent::Color, false, {MipLevel{8, 4, px}}},
      {"1 x 1", &one, TextureContent::Color, true, {MipLevel{1, 1, testkit::pattern_rgba(1, 1)}}},
      {"8 x 1", &row, TextureContent::Data, true, generate_mip_chain(row_px.data(), 8, 1)},
  };
  for (const Case& c : cases) {
    DecodedTexture out;
    std::string reason;
    ASSERT_TRUE(decode_image_bytes(c.bytes->data(), c.bytes->size(), c.content, c.mips, out, reason)) << reason;
    EXPECT_EQ(out.content, c.content) << c.name;
    ASSERT_EQ(out.levels.size(), c.want.size()) << c.name;
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(out.levels[i].width, c.want[i].width) << c.name;
      EXPECT_EQ(out.levels[i].pixels, c.want[i].pixels) << c.name << " level " << i;
    }
    // The size counts pixel bytes over all levels; a lone 8 x 4 level is 8 * 4 * 4 = 128.
    EXPECT_EQ(decoded_texture_size(out), [&] {
      uint64_t n = 0;
      for (const MipLevel& l : c.want) n += l.pixels.size();
      return n;
    }()) << c.name;
  }
}

TEST(ImageDecode, SvgRasterisesAtTheScaledSize) {
  struct Case {
    float scale;
    int32_t w, h;
  };
  // At 0.3 the 8 x 4 drawing measures 2.4 x 1.2 and becomes 2 x 1 pixels.
  for (const Case& c : {Case{1.0f, 8, 4}, Case{2.5f, 20, 10}, Case{0.3f, 2, 1}}) {
    DecodedTexture out;
    std::string reason;
    ASSERT_TRUE(rasterize_svg(testkit::two_colour_svg(8, 4), c.scale, out, reason)) << reason;
    EXPECT_EQ(out.width, c.w) << c.scale;
    EXPECT_EQ(out.height, c.h) << c.scale;
    ASSERT_EQ(out.levels.size(), 1u);
    EXPECT_EQ(out.content, TextureContent::Color);
    // The samples sit one pixel in from either side of the middle row. In the 2 x 1 raster those
    // places would swap, pixel 1 for left and pixel 0 for right, so its colours are not sampled.
    if (c.w >= 8) {
      const uint8_t* left = &out.levels[0].pixels[(c.h / 2 * c.w + 1) * 4];
      const uint8_t* right = &out.levels[0].pixels[(c.h / 2 * c.w + c.w - 2) * 4];
      EXPECT_EQ((std::array<uint8_t, 4>{left[0], left[1], left[2], left[3]}), (std::array<uint8_t, 4>{255, 0, 0, 255}));
      EXPECT_EQ((std::array<uint8_t, 4>{right[0], right[1], right[2], right[3]}),
                (std::array<uint8_t, 4>{0, 0, 255, 255}));
    }
  }
}

TEST(ImageDecode, SvgFailures) {
  DecodedTexture out;
  std::string reason;
  // 0.01 of 8 x 4 is 0.08 x 0.04, which leaves no pixel.
  EXPECT_FALSE(rasterize_svg(testkit::two_colour_svg(8, 4), 0.01f, out, reason));
  EXPECT_EQ(reason, "the SVG rasterises to zero pixels at this scale");
  EXPECT_FALSE(rasterize_svg("not svg at all", 1.0f, out, reason));
  EXPECT_FALSE(reason.empty());
}

TEST(ImageDecode, Ktx2IsRefused) {
  DecodedTexture out;
  // The leftover width shows that the refusal resets the record, yet still fills in the content
  // and marks it as a KTX2 payload.
  out.width = 3;
  std::string reason;
  const uint8_t bytes[4] = {0xab, 'K', 'T', 'X'};
  EXPECT_FALSE(refuse_ktx2(bytes, 4, TextureContent::Data, out, reason));
  EXPECT_EQ(reason, "libktx is not compiled in");
  EXPECT_TRUE(out.ktx2_payload);
  EXPECT_EQ(out.content, TextureContent::Data);
  EXPECT_EQ(out.width, 0);
}

TEST(HeightmapDecode, SixteenBitGreyAndGreyAlpha) {
  // PNG stores 16-bit samples with the high byte first; with the bytes swapped, 1 would read as
  // 256 and the comparison would fail.
  const std::vector<uint16_t> grey = {0, 1, 65535, 32768, 4660, 65534};
  HeightmapImage out;
  std::string reason;
  auto png = bytes_of(testkit::encode_png16(grey, 3, 2));
  ASSERT_TRUE(decode_heightmap_png(png.data(), png.size(), out, reason)) << reason;
  EXPECT_EQ(out.width, 3);
  EXPECT_EQ(out.height, 2);
  EXPECT_EQ(out.bit_depth, 16);
  EXPECT_EQ(out.channels, 1);
  EXPECT_EQ(out.samples, grey);
  EXPECT_TRUE(out.alpha.empty());
  EXPECT_FLOAT_EQ(out.normalized[2], 1.0f);
  EXPECT_FLOAT_EQ(out.normalized[3], 32768.0f / 65535.0f);

  // Grey and alpha alternate in the file: 100, 200, 300, 400 is two pixels, split into samples
  // 100, 300 and alpha 200, 400. out is reused, so the alpha has to appear where it was empty.
  const std::vector<uint16_t> grey_alpha = {100, 200, 300, 400};
  png = bytes_of(testkit::encode_png16(grey_alpha, 2, 1, 2));
  ASSERT_TRUE(decode_heightmap_png(png.data(), png.size(), out, reason)) << reason;
  EXPECT_EQ(out.channels, 2);
  EXPECT_EQ(out.samples, (std::vector<uint16_t>{100, 300}));
  EXPECT_EQ(out.alpha, (std::vector<uint16_t>{200, 400}));
}

TEST(HeightmapDecode, EightBitFilesAreWidened) {
  std::vector<uint8_t> px = {10, 10, 10, 255, 200, 200, 200, 128};
  const auto png = bytes_of(encode_image(px, 2, 1));
  HeightmapImage out;
  std::string reason;
  ASSERT_TRUE(decode_heightmap_png(png.data(), png.size(), out, reason)) << reason;
  EXPECT_EQ(out.bit_depth, 8);
  EXPECT_EQ(out.channels, 4);
  // Multiplying by 257 copies the byte into both halves, so 255 becomes exactly 65535 and 10
  // becomes 2570.
  EXPECT_EQ(out.samples, (std::vector<uint16_t>{10 * 257, 200 * 257}));
  EXPECT_EQ(out.alpha, (std::vector<uint16_t>{255 * 257, 128 * 257}));
}

// The stored channel count and bit depth survive the decode to 16-bit grey;
// colour reads as its luminance and alpha is kept only when the file has it.
TEST(HeightmapDecode, GreyAndColourFilesOfEightBits) {
  HeightmapImage out;
  std::string reason;
  auto png = bytes_of(testkit::encode_png_samples({0, 255, 128}, 3, 1, 1, 8));
  ASSERT_TRUE(decode_heightmap_png(png.data(), png.size(), out, reason)) << reason;
  EXPECT_EQ(out.bit_depth, 8);
  EXPECT_EQ(out.channels, 1);
  EXPECT_EQ(out.samples, (std::vector<uint16_t>{0, 65535, 128 * 257}));
  EXPECT_FLOAT_EQ(out.normalized[1], 1.0f);
  EXPECT_TRUE(out.alpha.empty());

  // Pure grey pixels keep their value through the luminance; a pure red one
  // reads darker than white and brighter than black.
  png = bytes_of(testkit::encode_png_samples({90, 90, 90, 255, 0, 0}, 2, 1, 3, 8));
  ASSERT_TRUE(decode_heightmap_png(png.data(), png.size(), out, reason)) << reason;
  EXPECT_EQ(out.channels, 3);
  EXPECT_TRUE(out.alpha.empty());
  ASSERT_EQ(out.samples.size(), 2u);
  // The tolerance is one 8-bit step, 257, for rounding in the luminance.
  EXPECT_NEAR(out.samples[0], 90 * 257, 257);
  EXPECT_GT(out.samples[1], 0);
  EXPECT_LT(out.samples[1], 65535);
}

TEST(HeightmapDecode, Reasons) {
  const auto jpg = bytes_of(encode_image(testkit::gradient_rgba(4, 4), 4, 4, ImageFormat::Jpeg));
  std::string cut = testkit::encode_png16({1, 2, 3, 4}, 2, 2);
  // The signature takes 8 bytes and the IHDR chunk 25, so the next chunk starts at byte 33.
  // Cutting at 40 leaves 7 bytes of it, one short of the 8 that hold length and type, hence the
  // "byte 33" in the reason.
  cut.resize(40);  // the header survives, the data does not
  const auto cut_bytes = bytes_of(cut);
  // The first four letters after the signature are read as a chunk length, far more than the file
  // holds.
  const auto garbled = bytes_of(std::string("\x89PNG\r\n\x1a\n") + "garbled chunks follow");
  const auto png_head = bytes_of(testkit::encode_png16({1}, 1, 1));  // its first 7 bytes: a signature cut short
  // Whole chunks with good checksums that the library still refuses: a bit
  // depth of 3 in the header, then a sound header over data that is no zlib
  // stream.
  const auto png_of = [](char bit_depth, const std::string& idat) {
    std::string png = "\x89PNG\r\n\x1a\n", ihdr;
    testkit::detail::put_be32(ihdr, 1);
    testkit::detail::put_be32(ihdr, 1);
    ihdr += std::string{bit_depth, 0, 0, 0, 0};
    testkit::detail::chunk(png, "IHDR", ihdr);
    testkit::detail::chunk(png, "IDAT", idat);
    testkit::detail::chunk(png, "IEND", "");
    return bytes_of(png);
  };
  // The explicit length is needed because the data contains zero bytes, where a plain C string
  // would end.
  const auto odd_depth = png_of(3, std::string("\x78\x01\x01\x03\x00\xfc\xff\x00\x00\x01", 10));
  const auto not_zlib = png_of(16, "this is no deflate stream");
  struct Case {
    const uint8_t* bytes;
    size_t size;
    std::string reason_prefix;
  };
  const std::vector<Case> cases = {
      {nullptr, 0, "empty file"},
      {jpg.data(), 5, "not a PNG file (heightmaps are 16-bit (or 8-bit) greyscale PNGs)"},
      {png_head.data(), 7, "not a PNG file (heightmaps are 16-bit (or 8-bit) greyscale PNGs)"},
      {jpg.data(), jpg.size(), "not a PNG file (heightmaps are 16-bit (or 8-bit) greyscale PNGs)"},
      // The chunk walk names where the file stops making sense.
      {garbled.data(), garbled.size(), "the file ends inside its "},
      {cut_bytes.data(), cut_bytes.size(), "the file ends inside a chunk header at byte 33 (truncated?)"},
      {odd_depth.data(), odd_depth.size(), "not a PNG stb_image can read ("},
      {not_zlib.data(), not_zlib.size(), "PNG decode failed ("},
  };
  for (const Case& c : cases) {
    HeightmapImage out;
    std::string reason;
    EXPECT_FALSE(decode_heightmap_png(c.bytes, c.size, out, reason));
    EXPECT_EQ(reason.rfind(c.reason_prefix, 0), 0u) << reason;
    // A prefix ending in '(' has to be followed by at least one character of library text and the
    // closing bracket, hence the size above prefix + 1.
    if (c.reason_prefix.back() == '(') {
      // The library's own reason follows.
      EXPECT_GT(reason.size(), c.reason_prefix.size() + 1) << reason;
      EXPECT_EQ(reason.back(), ')') << reason;
    }
    EXPECT_EQ(out.width, 0);
    EXPECT_TRUE(out.samples.empty());
  }
}

// Decode jobs over a snapshot of one loose folder.
class DecodeJobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::canonical(dir_.path()).string() + "/";
    snapshot_.loose_roots = {root_};
  }
  // The path is appended as it stands, so root_ has to end in a slash.
  void write(const std::string& rel, const std::string& bytes) { testkit::write_bytes(root_ + rel, bytes); }

  testkit::TempDir dir_;
  std::string root_;
  AssetReadSnapshot snapshot_;
};

TEST_F(DecodeJobsTest, TextureBranchesByExtension) {
  const auto px = testkit::pattern_rgba(4, 4);
  write("a.png", encode_image(px, 4, 4));
  write("art/icon.SVG", testkit::two_colour_svg(8, 4));
  write("b.ktx2", "\xabKTX 20\xbb");
  write("junk.png", "not a png");
  struct Case {
    const char* name;
    TextureRequest request;
    const char* code;  // empty: success
    std::string message;
    size_t levels;
  };
  // The KTX2 with a fallback decodes a.png instead and yields one level although mips are asked
  // for, where the same PNG requested directly gives three: 4, 2 and 1 pixels a side. The SVG,
  // also asked with mips, has one level too, and its upper-case extension is recognised.
  const std::vector<Case> cases = {
      {"png with mips", {"a.png#mip", "a.png", "a.png", "", TextureContent::Color, true, 1}, "", "", 3},
      {"upper-case svg as data", {"art/icon.SVG#data#mip", "art/icon.SVG", "art/icon.SVG", "", TextureContent::Data,
                                  true, 1}, "", "", 1},
      {"ktx2 with a fallback", {"a.png#mip", "a.png", "b.ktx2", "a.png", TextureContent::Color, true, 1}, "", "", 1},
      {"ktx2 alone", {"b", "b.ktx2", "b.ktx2", "", TextureContent::Color, false, 1}, "texture.decode.failed",
       "'b.ktx2': libktx is not compiled in", 0},
      {"missing", {"c.png", "c.png", "c.png", "", TextureContent::Color, false, 1}, "texture.file.missing",
       "'c.png' could not be read", 0},
      {"not an image", {"junk.png", "junk.png", "junk.png", "", TextureContent::Color, false, 1},
       "texture.decode.failed", "'junk.png': not an image SDL_image reads (PNG / JPEG): ", 0},
  };
  for (const Case& c : cases) {
    AssetError error;
    auto out = decode_texture(c.request, snapshot_, error);
    if (c.code[0] == 0) {
      ASSERT_TRUE(out) << c.name << ": " << error.message;
      EXPECT_EQ(out->levels.size(), c.levels) << c.name;
      EXPECT_FALSE(out->ktx2_payload) << c.name;
    } else {
      EXPECT_FALSE(out) << c.name;
      EXPECT_EQ(error.code, c.code) << c.name;
      // Only the start is compared, because the last row's message goes on with the library's
      // text.
      EXPECT_EQ(error.message.rfind(c.message, 0), 0u) << c.name << ": " << error.message;
    }
  }
  AssetError error;
  auto svg = decode_texture({"k", "art/icon.SVG", "art/icon.SVG", "", TextureContent::Data, true, 1}, snapshot_, error);
  ASSERT_TRUE(svg);
  // The request asked for data; a rasterised SVG is colour all the same.
  EXPECT_EQ(svg->content, TextureContent::Color);
}

// A PNG that is only a header: what a file that lies about its size costs
// to read before it fails.
std::string png_header_only(uint32_t w, uint32_t h, char colour = 6, char depth = 8) {
  std::string ihdr;
  testkit::detail::put_be32(ihdr, w);
  testkit::detail::put_be32(ihdr, h);
  ihdr += std::string{depth, colour, 0, 0, 0};
  std::string png = "\x89PNG\r\n\x1a\n";
  testkit::detail::chunk(png, "IHDR", ihdr);
  testkit::detail::chunk(png, "IDAT", std::string("\x78\x01\x01\x00\x00\xff\xff", 7));
  testkit::detail::chunk(png, "IEND", "");
  return png;
}

TEST_F(DecodeJobsTest, ImageHeadersPastTheLimitsAreRefusedBeforeDecoding) {
  // The limits outlast this test, so they are saved and set back in the last line. The checks
  // between are all EXPECT, as a failing ASSERT would return before that.
  const ImageDecodeLimits saved = image_decode_limits();
  {
    // The live loader's memory budget is the byte limit.
    LoaderSettings settings;
    settings.workers = 0;
    settings.memory_budget_mb = 1;
    AssetLoader loader(settings);
    EXPECT_EQ(image_decode_limits().max_bytes, 1ull << 20);
  }
  // Destroying the loader has to bring back the limit it replaced.
  EXPECT_EQ(image_decode_limits().max_bytes, saved.max_bytes);
  set_image_decode_limits({16384, 1ull << 20});
  {
    // A loader that goes before a newer one (the scene loader's default one,
    // replaced by the project's) leaves the newer one's budget in force.
    LoaderSettings settings;
    settings.workers = 0;
    settings.memory_budget_mb = 1;
    // Held by pointer so that it can go before project does; two locals would be destroyed in the
    // opposite order.
    auto first = std::make_unique<AssetLoader>(settings);
    settings.memory_budget_mb = 16;
    AssetLoader project(settings);
    first.reset();
    EXPECT_EQ(image_decode_limits().max_bytes, 16ull << 20);
    // 4 MiB lies between the first loader's 1 MiB and the project's 16. The file still fails for
    // want of pixels, but a message naming the budget would mean that a smaller limit was back.
    write("big.png", png_header_only(1024, 1024));  // 4 MiB decoded
    AssetError error;
    EXPECT_FALSE(decode_texture({"big.png", "big.png", "big.png", "", TextureContent::Color, false, 1}, snapshot_, error));
    EXPECT_EQ(error.message.find("memory budget"), std::string::npos) << error.message;
  }
  EXPECT_EQ(image_decode_limits().max_bytes, 1ull << 20) << "the limit from before any loader";
  set_image_decode_limits({16384, 8ull << 20});  // 8 MiB
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  // At 4 bytes a pixel 2048 x 2048 needs 16 MiB, over the 8 allowed. 20000 x 2 needs only 160000
  // bytes, so the side limit alone refuses it. 32768 x 32768 breaks both limits, and the side is
  // reported.
  const std::vector<Case> cases = {
      {"32768 square", png_header_only(32768, 32768),
       "'big.png': the header says 32768 x 32768 pixels, larger than the texture limit of 16384 pixels a side; not "
       "decoded"},
      {"one long side", png_header_only(20000, 2),
       "'big.png': the header says 20000 x 2 pixels, larger than the texture limit of 16384 pixels a side; not "
       "decoded"},
      {"over the budget", png_header_only(2048, 2048),
       "'big.png': the header says 2048 x 2048 pixels (16 MiB decoded), more than the loader's memory budget of 8 "
       "MiB; not decoded"},
  };
  for (const Case& c : cases) {
    write("big.png", c.bytes);
    AssetError error;
    EXPECT_FALSE(decode_texture({"big.png", "big.png", "big.png", "", TextureContent::Color, true, 1}, snapshot_, error))
        << c.name;
    EXPECT_EQ(error.code, "texture.decode.failed") << c.name;
    EXPECT_EQ(error.message, c.message) << c.name;
    // Height maps read the same header first.
    HeightmapImage map;
    std::string reason;
    // Colour type 0 and depth 16 make this a grey height map header, so the size is the only thing
    // to refuse before the data.
    const auto bytes = bytes_of(png_header_only(20000, 2, 0, 16));
    EXPECT_FALSE(decode_heightmap_png(bytes.data(), bytes.size(), map, reason));
    EXPECT_NE(reason.find("20000 x 2 pixels, larger than the texture limit"), std::string::npos) << reason;
  }
  // Within the limits the header check passes the file on to the decoder.
  write("ok.png", encode_image(testkit::pattern_rgba(4, 4), 4, 4));
  AssetError error;
  EXPECT_TRUE(decode_texture({"ok.png", "ok.png", "ok.png", "", TextureContent::Color, false, 1}, snapshot_, error))
      << error.message;
  set_image_decode_limits(saved);
}

// Both height jobs read one file but keep different parts: the height map keeps the 16-bit
// samples, the density map the normalized floats, and the other list comes back empty.
TEST_F(DecodeJobsTest, PixelsHeightmapsAndDensityMaps) {
  const auto px = testkit::pattern_rgba(3, 2);
  write("p.png", encode_image(px, 3, 2));
  write("h.png", testkit::encode_png16({1, 2, 3, 4}, 2, 2));
  AssetError error;
  auto pixels = decode_pixels("p.png", snapshot_, error);
  ASSERT_TRUE(pixels);
  EXPECT_EQ(pixels->pixels, px);
  auto height = decode_heightmap("h.png", snapshot_, error);
  ASSERT_TRUE(height);
  EXPECT_EQ(height->samples, (std::vector<uint16_t>{1, 2, 3, 4}));
  EXPECT_TRUE(height->normalized.empty());
  auto density = decode_density_map("h.png", snapshot_, error);
  ASSERT_TRUE(density);
  EXPECT_EQ(density->normalized.size(), 4u);
  EXPECT_TRUE(density->samples.empty());

  write("junk.png", "nope");
  struct Case {
    const char* name;
    // The jobs return different result types; !! reduces each to whether there was a result.
    std::function<bool(AssetError&)> run;
    const char* code;
    const char* message_prefix;
  };
  // The "mesh missing" row depends on m.gltf not being written until after the loop.
  const std::vector<Case> cases = {
      {"pixels missing", [&](AssetError& e) { return !!decode_pixels("none.png", snapshot_, e); },
       "pixels.file.missing", "could not be read"},
      {"pixels not an image", [&](AssetError& e) { return !!decode_pixels("junk.png", snapshot_, e); },
       "pixels.decode.failed", "not an image SDL_image reads (PNG / JPEG): "},
      {"heightmap missing", [&](AssetError& e) { return !!decode_heightmap("none.png", snapshot_, e); },
       "heightmap.file.missing", "could not be read"},
      {"density missing", [&](AssetError& e) { return !!decode_density_map("none.png", snapshot_, e); },
       "heightmap.file.missing", "could not be read"},
      {"density not a PNG", [&](AssetError& e) { return !!decode_density_map("junk.png", snapshot_, e); },
       "heightmap.decode.failed", "not a PNG file"},
      {"mesh missing", [&](AssetError& e) { return !!decode_gltf_mesh("m.gltf", false, snapshot_, e); },
       "mesh.file.missing", "'m.gltf' could not be read"},
  };
  for (const Case& c : cases) {
    AssetError e;
    EXPECT_FALSE(c.run(e)) << c.name;
    EXPECT_EQ(e.code, c.code) << c.name;
    EXPECT_EQ(e.message.rfind(c.message_prefix, 0), 0u) << c.name << ": " << e.message;
  }
  // An empty object is valid JSON but no glTF document, so the file is found and the parse fails.
  write("m.gltf", "{}");
  AssetError e;
  EXPECT_FALSE(decode_gltf_mesh("m.gltf", true, snapshot_, e));
  EXPECT_EQ(e.code, "gltf.parse.failed");
}

TEST_F(DecodeJobsTest, MeshImagesDecodeOncePerKeyAndFailuresStayWithTheImage) {
  testkit::GltfWriter w;
  const std::vector<uint8_t> rgba(4 * 4 * 4, 200);
  const std::string png = encode_image(rgba, 4, 4);
  write("models/ok.png", png);
  // The image indices follow the order of adding: 0 is good, 1 has no file, 2 holds three bytes
  // that are no image.
  const int ok = w.add_texture(w.add_image_uri("ok.png"));
  const int missing = w.add_texture(w.add_image_uri("gone.png"));
  const int broken = w.add_texture(w.add_image_bytes({1, 2, 3}, ""));
  // The first material uses the missing and the broken image, and the second uses both again, so
  // one decode per key shows as one error each.
  const int m0 = w.add_material({{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", ok}}},
                                                           {"metallicRoughnessTexture", {{"index", broken}}}}},
                                 {"normalTexture", {{"index", missing}}}});
  const int m1 = w.add_material({{"normalTexture", {{"index", missing}}}, {"occlusionTexture", {{"index", broken}}}});
  const std::vector<float> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0}, uv = {0, 0, 1, 0, 0, 1};
  w.add_root(w.add_node({{"mesh", w.add_mesh({w.triangles(tri, {}, uv, {}, m0), w.triangles(tri, {}, uv, {}, m1)})}}));
  // Written once the mesh is added, since the writer's buffer has to hold the triangles by then.
  write("models/m.bin", std::string(w.bin().begin(), w.bin().end()));
  write("models/m.gltf", w.gltf_text("m.bin"));
  // Without pbr the broken image is not decoded, as it is used only as metallic-roughness and
  // occlusion texture, so its error appears just with pbr on. The mesh itself loads both times.
  for (const bool pbr : {false, true}) {
    AssetError e;
    const auto decoded = decode_gltf_mesh("models/m.gltf", pbr, snapshot_, e);
    ASSERT_TRUE(decoded) << e.message;
    // The files that were read are listed; the missing image and the embedded one are not.
    EXPECT_EQ(decoded->dependency_paths,
              (std::vector<std::string>{"models/m.gltf", "models/m.bin", "models/ok.png"}));
    ASSERT_EQ(decoded->images.size(), 3u);  // ok, gone, broken in first-use order
    EXPECT_TRUE(decoded->images[2].bytes.empty());  // embedded bytes freed once decoded
    const std::map<GltfImageKey, std::string> errors = decoded->image_errors;
    std::map<GltfImageKey, std::string> expected = {
        {{true, TextureContent::Data, 1}, "image 'models/gone.png' could not be loaded"}};
    if (pbr) expected[{true, TextureContent::Data, 2}] = "embedded image 'images[2]' (unknown type) could not be decoded";
    EXPECT_EQ(errors, expected) << pbr;
    ASSERT_EQ(decoded->decoded_images.size(), 1u);
    EXPECT_EQ(decoded->decoded_images.begin()->first.index, 0);
    EXPECT_GT(decoded->decoded_images.begin()->second->levels.size(), 1u);  // with mips
  }
}

}  // namespace
}  // namespace game
