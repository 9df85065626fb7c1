// The cloud map decode: its coverage grid and mip chain by size, coverage
// as red x alpha, and every failure with its message and an empty map.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "renderer/render3d/sky/cloud_map.h"
#include "renderer/render3d/sky/cloud_test_images.h"

namespace game {
namespace {

using Levels = std::vector<std::array<int32_t, 2>>;

bool decode(const std::string& bytes, CloudMap& map, std::string& message) {
  return decode_cloud_map(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), map, message);
}

TEST(CloudMap, GridAndLevelsBySize) {
  struct Case {
    int w, h;
    int grid_w, grid_h;
    size_t levels;
    std::array<int32_t, 2> last;
  };
  const Case cases[] = {
      {2, 2, 2, 2, 2, {1, 1}},
      {8192, 2048, 1024, 256, 14, {1, 1}},
      {1500, 10, 750, 5, 11, {1, 1}},  // block factor 2
      {5, 3, 5, 3, 3, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    CloudMap map;
    std::string message;
    ASSERT_TRUE(decode(cloud_test::png_of(cloud_test::uniform_rgba(c.w, c.h, 255, 255, 255, 255), c.w, c.h), map,
                       message))
        << message;
    EXPECT_EQ(map.width, c.w);
    EXPECT_EQ(map.height, c.h);
    EXPECT_EQ(map.grid_width, c.grid_w);
    EXPECT_EQ(map.grid_height, c.grid_h);
    EXPECT_EQ(map.grid.size(), static_cast<size_t>(c.grid_w) * c.grid_h);
    ASSERT_EQ(map.levels.size(), c.levels);
    EXPECT_EQ(map.levels.front(), (std::array<int32_t, 2>{c.w, c.h}));
    EXPECT_EQ(map.levels.back(), c.last);
    size_t bytes = 0;
    for (const auto& l : map.levels) bytes += static_cast<size_t>(l[0]) * l[1] * 4;
    EXPECT_EQ(map.pixels.size(), bytes);
  }
}

TEST(CloudMap, MipsAreRoundedMeansAndDropTheOddEdge) {
  // 5 x 3: level 1 is 2 x 1 from columns 0-1 and 2-3 of rows 0-1; the fifth
  // column and the third row do not count.
  std::vector<uint8_t> px = cloud_test::uniform_rgba(5, 3, 0, 0, 0, 255);
  const auto set = [&](int x, int y, uint8_t r) { px[(static_cast<size_t>(y) * 5 + x) * 4] = r; };
  set(0, 0, 10);
  set(1, 0, 11);
  set(0, 1, 10);
  set(1, 1, 10);  // mean 10.25 -> 10
  set(2, 0, 1);
  set(3, 1, 2);  // mean 0.75 -> 1
  for (int y = 0; y < 3; ++y) set(4, y, 255);
  for (int x = 0; x < 5; ++x) set(x, 2, 255);
  CloudMap map;
  std::string message;
  ASSERT_TRUE(decode(cloud_test::png_of(px, 5, 3), map, message)) << message;
  ASSERT_EQ(map.levels, (Levels{{5, 3}, {2, 1}, {1, 1}}));
  const uint8_t* level1 = map.pixels.data() + 5 * 3 * 4;
  EXPECT_EQ(level1[0], 10);
  EXPECT_EQ(level1[4], 1);
  EXPECT_EQ(level1[3], 255);
  const uint8_t* level2 = level1 + 2 * 4;
  EXPECT_EQ(level2[0], 6);  // the rounded mean of 10 and 1
}

TEST(CloudMap, CoverageIsRedTimesAlpha) {
  struct Case {
    uint8_t r, g, b, a;
    float coverage;
  };
  const Case cases[] = {
      {255, 255, 255, 0, 0.0f},         // transparent white
      {128, 128, 128, 255, 0.50196f},   // grey
      {255, 0, 0, 255, 1.0f},           // only red counts
      {0, 255, 255, 255, 0.0f},
      {255, 255, 255, 128, 0.50196f},  // white with alpha
  };
  for (const Case& c : cases) {
    CloudMap map;
    std::string message;
    ASSERT_TRUE(decode(cloud_test::png_of(cloud_test::uniform_rgba(4, 2, c.r, c.g, c.b, c.a), 4, 2), map, message));
    for (float v : map.grid) EXPECT_NEAR(v, c.coverage, 1e-4f) << int(c.r) << "," << int(c.a);
  }
}

TEST(CloudMap, GridAveragesBlocksOfAWideMap) {
  // 2048 wide: blocks of 2 x 2; a left half of red 255 and a right half of 0.
  const int w = 2048, h = 4;
  std::vector<uint8_t> px = cloud_test::uniform_rgba(w, h, 0, 0, 0, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w / 2; ++x) px[(static_cast<size_t>(y) * w + x) * 4] = 255;
  // One block that straddles nothing but holds one dark pixel: mean 0.75.
  px[0] = 0;
  CloudMap map;
  std::string message;
  ASSERT_TRUE(decode(cloud_test::png_of(px, w, h), map, message));
  ASSERT_EQ(map.grid_width, 1024);
  ASSERT_EQ(map.grid_height, 2);
  EXPECT_NEAR(map.grid[0], 0.75f, 1e-6f);
  EXPECT_NEAR(map.grid[1], 1.0f, 1e-6f);
  EXPECT_NEAR(map.grid[511], 1.0f, 1e-6f);
  EXPECT_NEAR(map.grid[512], 0.0f, 1e-6f);
}

TEST(CloudMap, FailuresLeaveAnEmptyMapAndSayWhy) {
  const std::string good = cloud_test::png_of(cloud_test::uniform_rgba(8, 4, 9, 9, 9, 255), 8, 4);
  std::string cut = cloud_test::png_of(cloud_test::uniform_rgba(64, 16, 200, 10, 30, 255), 64, 16);
  cut.resize(cut.size() / 2);
  struct Case {
    std::string name, bytes, message;
  };
  const Case cases[] = {
      {"empty", "", "the file is empty"},
      {"jpeg named .png", cloud_test::jpeg_of(cloud_test::uniform_rgba(8, 4, 9, 9, 9, 255), 8, 4),
       "not a PNG file (a cloud map is a PNG: grey on black, or white with alpha)"},
      {"short", "\x89PNG", "not a PNG file (a cloud map is a PNG: grey on black, or white with alpha)"},
      {"cut pixels", cut, "the PNG could not be decoded ("},
      {"bad header", std::string("\x89PNG\r\n\x1a\n") + "garbage!", "the PNG could not be decoded ("},
      {"too narrow", cloud_test::png_of(cloud_test::uniform_rgba(1, 100, 9, 9, 9, 255), 1, 100),
       "the map is 1 x 100: it must be 2 to 8192 wide and at least 2 rows"},
      {"one row", cloud_test::png_of(cloud_test::uniform_rgba(16, 1, 9, 9, 9, 255), 16, 1),
       "the map is 16 x 1: it must be 2 to 8192 wide and at least 2 rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloudMap map;
    std::string message;
    ASSERT_TRUE(decode(good, map, message));  // a full map, to see it emptied
    EXPECT_FALSE(decode(c.bytes, map, message));
    EXPECT_EQ(message.compare(0, c.message.size(), c.message), 0) << message;
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(map.pixels.empty());
    EXPECT_TRUE(map.grid.empty());
    EXPECT_TRUE(map.levels.empty());
  }
  CloudMap map;
  std::string message;
  EXPECT_FALSE(decode_cloud_map(nullptr, 100, map, message));
  EXPECT_EQ(message, "the file is empty");
}

TEST(CloudMap, AHugeImageIsRefusedFromItsHeaderBeforeDecoding) {
  // The header promises 8193 x 30000 (about 1 GB of pixels) and carries
  // none: the size rule must answer before stb_image tries to allocate.
  const std::string huge = [] {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    const auto be32 = [](std::string& out, uint32_t v) {
      for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xff));
    };
    be32(ihdr, 8193);
    be32(ihdr, 30000);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    // stb_image reads the IHDR without checking its CRC.
    be32(png, static_cast<uint32_t>(ihdr.size()));
    png += "IHDR" + ihdr;
    be32(png, 0);
    return png;
  }();
  CloudMap map;
  std::string message;
  EXPECT_FALSE(decode(huge, map, message));
  EXPECT_EQ(message, "the map is 8193 x 30000: it must be 2 to 8192 wide and at least 2 rows");
  EXPECT_TRUE(map.empty());
}

}  // namespace
}  // namespace game
