#include "renderer/render3d/sky/sky_panorama.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cmath>
#include <limits>

#include "renderer/render3d/sky/sky_test_files.h"

namespace game {
namespace {

using skytest::hdr_file;
using skytest::rgbe;

bool decode(const std::string& file, RgbFloatImage& image, std::string& message) {
  return decode_hdr_panorama(reinterpret_cast<const uint8_t*>(file.data()), file.size(), image, message);
}

TEST(DecodeHdrPanorama, FlatAndRunLengthFilesDecode) {
  // 128 x 2^(136 - 136) = 128 in each channel: 0.5 with exponent 129.
  for (const int32_t w : {2, 4, 16, 64}) {
    RgbFloatImage image;
    std::string message;
    ASSERT_TRUE(decode(hdr_file(w, w / 2, rgbe(128, 64, 32, 129)), image, message)) << w << ": " << message;
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, w / 2);
    ASSERT_EQ(image.texels.size(), static_cast<size_t>(w * (w / 2) * 3));
    EXPECT_FLOAT_EQ(image.texels[0], 1.0f);
    EXPECT_FLOAT_EQ(image.texels[1], 0.5f);
    EXPECT_FLOAT_EQ(image.texels.back(), 0.25f);
  }
  RgbFloatImage image;
  std::string message;
  EXPECT_TRUE(decode(hdr_file(2, 1, rgbe(1, 1, 1, 128), "#?RGBE"), image, message)) << message;
}

TEST(DecodeHdrPanorama, BandsDecodeLikeTheWholeFile) {
  // 200 x 100 in bands of rows (the last one partial), texels varying along
  // every row; the result must equal one decode of the whole file.
  std::string file = hdr_file(200, 100, rgbe(1, 1, 1, 128));
  const HdrStreamLayout layout =
      walk_hdr_pixel_stream(reinterpret_cast<const uint8_t*>(file.data()), file.size(), 200, 100);
  ASSERT_TRUE(layout.run_length);
  ASSERT_EQ(layout.row_offsets.size(), 101u);
  for (size_t j = 0; j < 100; ++j) {
    // Each channel is two dumps (128 and 72 bytes): give every byte its own value.
    size_t at = layout.row_offsets[j] + 4;
    for (int k = 0; k < 4; ++k) {
      for (int run = 0; run < 2; ++run) {
        const int n = static_cast<unsigned char>(file[at]);
        for (int i = 1; i <= n; ++i) {
          const int v = k == 3 ? 120 + static_cast<int>(j % 20) : (i * 7 + static_cast<int>(j) + k) % 251 + 1;
          file[at + static_cast<size_t>(i)] = static_cast<char>(v);
        }
        at += static_cast<size_t>(n) + 1;
      }
    }
  }
  RgbFloatImage image;
  std::string message;
  ASSERT_TRUE(decode(file, image, message)) << message;
  int w = 0, h = 0, channels = 0;
  float* whole = stbi_loadf_from_memory(reinterpret_cast<const stbi_uc*>(file.data()), static_cast<int>(file.size()),
                                        &w, &h, &channels, 3);
  ASSERT_NE(whole, nullptr);
  ASSERT_EQ(image.texels.size(), static_cast<size_t>(w * h * 3));
  size_t differ = 0;
  for (size_t i = 0; i < image.texels.size(); ++i) differ += image.texels[i] != clamp_panorama_value(whole[i]) ? 1 : 0;
  stbi_image_free(whole);
  EXPECT_EQ(differ, 0u);
  EXPECT_NE(image.texels[0], image.texels[3]);
}

TEST(DecodeHdrPanorama, BrightTexelsAreLimitedToTheLargestHalf) {
  // 255 x 2^12 = 1044480 decodes above 65504.
  RgbFloatImage image;
  std::string message;
  ASSERT_TRUE(decode(hdr_file(4, 2, rgbe(255, 255, 255, 148)), image, message)) << message;
  for (const float v : image.texels) EXPECT_EQ(v, 65504.0f);
}

TEST(DecodeHdrPanorama, TexelLimits) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float in, out;
  } cases[] = {{1e6f, 65504.0f}, {65504.0f, 65504.0f}, {-1.0f, 0.0f}, {nan, 0.0f},
               {std::numeric_limits<float>::infinity(), 65504.0f}, {0.25f, 0.25f}};
  for (const auto& c : cases) EXPECT_EQ(clamp_panorama_value(c.in), c.out) << c.in;
}

TEST(DecodeHdrPanorama, RefusedFilesSayWhy) {
  const std::string rle = hdr_file(16, 8, rgbe(10, 20, 30, 130));
  const std::string header_only = rle.substr(0, rle.find("+X 16\n") + 6);
  const struct {
    const char* name;
    std::string file;
    std::string message;
  } cases[] = {
      {"empty", "", "the file is empty"},
      {"png", "\x89PNG\r\n\x1a\n0000", "not a Radiance .hdr file"},
      {"not 2:1", hdr_file(6, 4, rgbe(1, 1, 1, 128)), "twice as wide as it is tall (got 6 x 4)"},
      // The size is refused from the header: no pixel of the 8192-wide image exists.
      {"too large", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 4096 +X 8192\n",
       "the image is 8192 x 4096, above the 4096 x 2048 limit"},
      {"cut off run-length", rle.substr(0, rle.size() - 40), "the .hdr pixels could not be decoded (the pixel data is cut off"},
      {"no pixels", header_only, "the .hdr pixels could not be decoded ("},
      {"cut off flat", hdr_file(4, 2, rgbe(1, 1, 1, 128)).substr(0, 60), "the .hdr pixels could not be decoded (the pixel data is cut off"},
  };
  for (const auto& c : cases) {
    RgbFloatImage image;
    std::string message;
    EXPECT_FALSE(decode(c.file, image, message)) << c.name;
    EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    EXPECT_TRUE(image.texels.empty()) << c.name;
  }
}

TEST(HdrPixelStream, RunLengthFaultsAreCaught) {
  std::string file = hdr_file(16, 2, rgbe(1, 1, 1, 128));
  const size_t data = file.find("+X 16\n") + 6;
  std::string empty_run = file;
  empty_run[data + 4] = 0;  // a zero count would never advance the row
  std::string long_run = file;
  long_run[data + 4] = static_cast<char>(128 + 40);  // a run past the row's end
  std::string wrong_length = file;
  wrong_length[data + 3] = 15;
  const auto check = [](const std::string& f) {
    return walk_hdr_pixel_stream(reinterpret_cast<const uint8_t*>(f.data()), f.size(), 16, 2).error;
  };
  EXPECT_EQ(check(file), "");
  // The decoder would spin on an empty run, and on the zero counts it reads
  // past a run-length stream cut inside a row: the walk refuses both.
  EXPECT_NE(check(empty_run).find("empty run"), std::string::npos) << check(empty_run);
  EXPECT_NE(check(file.substr(0, data + 10)).find("cut off in row 0"), std::string::npos);
  // A run past the row's end and a scanline of the wrong length the decoder
  // refuses itself: its reason is the one reported.
  EXPECT_EQ(check(long_run), "");
  EXPECT_EQ(check(wrong_length), "");
  // The same faults in a 2:1 panorama.
  std::string panorama = hdr_file(16, 8, rgbe(1, 1, 1, 128));
  const size_t pixels = panorama.find("+X 16\n") + 6;
  std::string panorama_long_run = panorama;
  panorama_long_run[pixels + 4] = static_cast<char>(128 + 40);
  std::string panorama_wrong_length = panorama;
  panorama_wrong_length[pixels + 3] = 15;
  for (const auto& [f, reason] : {std::pair{panorama_long_run, "(corrupt)"},
                                  std::pair{panorama_wrong_length, "(invalid decoded scanline length)"}}) {
    RgbFloatImage image;
    std::string message;
    EXPECT_FALSE(decode(f, image, message));
    EXPECT_EQ(message, std::string("the .hdr pixels could not be decoded ") + reason);
  }
}

}  // namespace
}  // namespace game
