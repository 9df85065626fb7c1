// The decal atlas on the CPU: where the skyline packing puts images of
// given sizes (and when it gives up), the six levels' sizes, the stored
// bytes of colour and data images, the repeated-edge gutter, and the
// alpha-weighted downsampling that keeps neighbouring images apart.
#include "renderer/render3d/effects/decal_atlas.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/mip_chain.h"
#include "renderer/render3d/effect_records_3d.h"

namespace game {
namespace {

using Rect = DecalAtlasRect;
using Texel = std::array<uint8_t, 4>;

std::shared_ptr<const DecalImage3D> solid_image(const std::string& path, int32_t w, int32_t h, Texel texel,
                                                bool data = false) {
  auto image = std::make_shared<DecalImage3D>();
  image->path = path;
  image->data = data;
  image->width = w;
  image->height = h;
  for (int32_t i = 0; i < w * h; ++i) image->pixels.insert(image->pixels.end(), texel.begin(), texel.end());
  return image;
}

Texel texel_at(const DecalAtlasLevel& level, int32_t x, int32_t y) {
  const size_t at = (static_cast<size_t>(y) * level.width + x) * 4;
  return {level.texels[at], level.texels[at + 1], level.texels[at + 2], level.texels[at + 3]};
}

std::vector<DecalAtlasSize> repeat(DecalAtlasSize size, int count) { return std::vector<DecalAtlasSize>(count, size); }

struct PackCase {
  const char* name;
  std::vector<DecalAtlasSize> items;
  bool ok;
  int32_t width, height;
  std::vector<Rect> rects;  // expected rects (all of them when ok)
};

TEST(DecalAtlasPacking, PlacesItemsOrRefuses) {
  const std::vector<PackCase> cases = {
      {"nothing to pack", {}, true, 32, 32, {}},
      {"the cloud block alone widens to 16 cells", {{256, 256}}, true, 512, 512, {{16, 16, 256, 256}}},
      {"one 4096 image fills the largest atlas", {{4096, 4096}}, true, 8192, 8192, {{16, 16, 4096, 4096}}},
      {"two 4096 images stack past 8192", repeat({4096, 4096}, 2), false, 8192, 16384, {}},
      {"ten 64 images two a row",
       repeat({64, 64}, 10),
       true,
       256,
       512,
       {{16, 16, 64, 64},
        {112, 16, 64, 64},
        {16, 112, 64, 64},
        {112, 112, 64, 64},
        {16, 208, 64, 64},
        {112, 208, 64, 64},
        {16, 304, 64, 64},
        {112, 304, 64, 64},
        {16, 400, 64, 64},
        {112, 400, 64, 64}}},
      {"four 512 images double the width to 64 cells",
       repeat({512, 512}, 4),
       true,
       2048,
       2048,
       {{16, 16, 512, 512}, {560, 16, 512, 512}, {1104, 16, 512, 512}, {16, 560, 512, 512}}},
      // 8 x 8 cells each: stacked they reach 16 rows, exactly twice the width of 8 cells, and still fit.
      {"two 193 images stack to twice the width",
       repeat({193, 193}, 2),
       true,
       256,
       512,
       {{16, 16, 193, 193}, {16, 272, 193, 193}}},
      {"a 32 image keeps the minimum height", {{32, 32}}, true, 256, 64, {{16, 16, 32, 32}}},
      {"an empty image takes one texel", {{0, 0}}, true, 256, 64, {{16, 16, 1, 1}}},
      // Taller items go first; ties keep input order; rects stay in input order.
      {"tallest first, rects in input order",
       {{32, 32}, {32, 100}, {100, 32}},
       true,
       256,
       256,
       {{80, 80, 32, 32}, {16, 16, 32, 100}, {80, 16, 100, 32}}},
      {"wider than the largest atlas", {{9000, 16}}, false, 0, 0, {}},
  };
  for (const PackCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DecalAtlasPacking p = pack_decal_atlas(c.items);
    EXPECT_EQ(p.ok, c.ok);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    if (c.ok) {
      EXPECT_EQ(p.rects, c.rects);
    } else {
      EXPECT_TRUE(p.rects.empty());
    }
  }
}

TEST(DecalAtlasPacking, UvRectIsTheRectOverTheAtlasSize) {
  DecalAtlasPacking p;
  p.ok = true;
  p.width = 256;
  p.height = 512;
  EXPECT_EQ(p.uv_rect({16, 128, 64, 256}), (std::array<float, 4>{0.0625f, 0.25f, 0.25f, 0.5f}));
  EXPECT_EQ(p.uv_rect({16, 16, 0, 64}), (std::array<float, 4>{0, 0, 0, 0}));
  p.height = 0;
  EXPECT_EQ(p.uv_rect({16, 16, 64, 64}), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST(DecalAtlasLevels, SixLevelsHalvingToAtLeastOne) {
  struct Case {
    const char* name;
    std::vector<DecalAtlasSize> items;
    std::vector<std::pair<int32_t, int32_t>> sizes;
  };
  const std::vector<Case> cases = {
      {"empty atlas", {}, {{32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}}},
      {"one 32 image", {{32, 32}}, {{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecalAtlasPacking p = pack_decal_atlas(c.items);
    std::vector<std::shared_ptr<const DecalImage3D>> none(c.items.size());
    const std::vector<DecalAtlasLevel> levels = build_atlas_levels(p, none);
    ASSERT_EQ(levels.size(), c.sizes.size());
    for (size_t i = 0; i < levels.size(); ++i) {
      EXPECT_EQ(levels[i].width, c.sizes[i].first) << "level " << i;
      EXPECT_EQ(levels[i].height, c.sizes[i].second) << "level " << i;
      EXPECT_EQ(levels[i].texels, std::vector<uint8_t>(static_cast<size_t>(levels[i].width) * levels[i].height * 4, 0))
          << "level " << i << " is not transparent black";
    }
  }
}

TEST(DecalAtlasLevels, DataImagesAreStoredAsSrgbWithOpaqueAlpha) {
  const Texel bytes{128, 128, 255, 0};
  const auto data = solid_image("n.png", 1, 1, bytes, true);
  const auto colour = solid_image("c.png", 1, 1, bytes, false);
  const std::vector<DecalAtlasSize> sizes{{1, 1}, {1, 1}};
  const DecalAtlasPacking p = pack_decal_atlas(sizes);
  const std::vector<std::shared_ptr<const DecalImage3D>> images{data, colour};
  const std::vector<DecalAtlasLevel> levels = build_atlas_levels(p, images);
  ASSERT_FALSE(levels.empty());
  const uint8_t* to_srgb = linear_to_srgb_table();
  EXPECT_EQ(to_srgb[128], 188);
  EXPECT_EQ(texel_at(levels[0], p.rects[0].x, p.rects[0].y), (Texel{188, 188, 255, 255}));
  EXPECT_EQ(texel_at(levels[0], p.rects[1].x, p.rects[1].y), bytes) << "a colour image is stored as it is";
}

TEST(DecalAtlasLevels, LinearToSrgbTableRoundTripsThroughTheDecoder) {
  const uint8_t* to_srgb = linear_to_srgb_table();
  const float* to_linear = srgb_to_linear_table();
  EXPECT_EQ(to_srgb[0], 0);
  EXPECT_EQ(to_srgb[1], 13);
  EXPECT_EQ(to_srgb[255], 255);
  for (int i = 0; i < 256; ++i) {
    // The stored byte decodes to the linear value within one sRGB step
    // (rounding happens on the encoded side).
    const int b = to_srgb[i];
    const float lo = b > 0 ? to_linear[b - 1] : 0.0f;
    const float hi = b < 255 ? to_linear[b + 1] : 1.0f;
    EXPECT_GE(i / 255.0f, lo) << i;
    EXPECT_LE(i / 255.0f, hi) << i;
  }
}

TEST(DecalAtlasLevels, GutterRepeatsTheEdgeTexels) {
  // A 2 x 2 image of four colours at (16, 16): its block is 64 x 64.
  auto image = std::make_shared<DecalImage3D>();
  image->path = "q.png";
  image->width = image->height = 2;
  image->pixels = {10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 40, 0, 0, 255};
  DecalAtlasLevel level;
  level.width = 256;
  level.height = 64;
  level.texels.assign(256 * 64 * 4, 0);
  level.copy_image({16, 16, 2, 2}, image->pixels.data(), 2, 2);
  struct Case {
    int32_t x, y;
    uint8_t red;
  };
  const Case cases[] = {
      {0, 0, 10},    {16, 16, 10}, {17, 16, 20}, {63, 0, 20},  {16, 17, 30},
      {0, 63, 30},   {63, 63, 40}, {17, 17, 40}, {40, 16, 20}, {64, 16, 0},  // past the block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "texel " << c.x << ", " << c.y);
    EXPECT_EQ(texel_at(level, c.x, c.y)[0], c.red);
  }
}

TEST(DecalAtlasLevels, CopyClipsTheBlockToTheLevel) {
  // An image placed past the level's edge writes only what lies inside.
  const auto image = solid_image("e.png", 4, 4, {9, 9, 9, 9});
  DecalAtlasLevel level;
  level.width = level.height = 32;
  level.texels.assign(32 * 32 * 4, 0);
  level.copy_image({24, 24, 4, 4}, image->pixels.data(), 4, 4);
  EXPECT_EQ(texel_at(level, 31, 31), (Texel{9, 9, 9, 9}));
  EXPECT_EQ(texel_at(level, 8, 8), (Texel{9, 9, 9, 9}));
  EXPECT_EQ(texel_at(level, 7, 7), (Texel{0, 0, 0, 0}));
}

TEST(DecalAtlasLevels, DownsampleWeighsColourByAlpha) {
  struct Case {
    const char* name;
    int32_t width, height;
    std::vector<Texel> texels;
    int32_t x, y;
    Texel expected;
  };
  const std::vector<Case> cases = {
      // Red and blue opaque, green and white clear: only red and blue count,
      // averaged in linear light (0.5 encodes to 188).
      {"two opaque and two clear",
       2,
       2,
       {{255, 0, 0, 255}, {0, 255, 0, 0}, {255, 255, 255, 0}, {0, 0, 255, 255}},
       0,
       0,
       {188, 0, 188, 128}},
      {"all clear keeps the plain mean", 2, 2, {{255, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 0, 0,
       {188, 0, 0, 0}},
      {"all transparent black", 2, 2, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 0, 0, {0, 0, 0, 0}},
      {"odd width clamps the footprint", 3, 1, {{0, 0, 0, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}, 1, 0,
       {255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecalAtlasLevel level;
    level.width = c.width;
    level.height = c.height;
    for (const Texel& t : c.texels) level.texels.insert(level.texels.end(), t.begin(), t.end());
    EXPECT_EQ(level.downsample_texel(c.x, c.y), c.expected);
  }
}

TEST(DecalAtlasLevels, SmallestLevelKeepsNeighbouringImagesApart) {
  const auto red = solid_image("a.png", 32, 32, {255, 0, 0, 255});
  const auto blue = solid_image("b.png", 32, 32, {0, 0, 255, 255});
  const std::vector<DecalAtlasSize> sizes{{32, 32}, {32, 32}};
  const DecalAtlasPacking p = pack_decal_atlas(sizes);
  ASSERT_EQ(p.rects[1].x, 80) << "the two blocks touch";
  const std::vector<std::shared_ptr<const DecalImage3D>> images{red, blue};
  const std::vector<DecalAtlasLevel> levels = build_atlas_levels(p, images);
  ASSERT_EQ(levels.size(), 6u);
  const DecalAtlasLevel& last = levels.back();
  ASSERT_EQ(last.width, 8);
  for (int32_t y = 0; y < last.height; ++y) {
    EXPECT_EQ(texel_at(last, 0, y), (Texel{255, 0, 0, 255}));
    EXPECT_EQ(texel_at(last, 1, y), (Texel{255, 0, 0, 255}));
    EXPECT_EQ(texel_at(last, 2, y), (Texel{0, 0, 255, 255}));
    EXPECT_EQ(texel_at(last, 3, y), (Texel{0, 0, 255, 255}));
    EXPECT_EQ(texel_at(last, 4, y), (Texel{0, 0, 0, 0}));
  }
}

TEST(DecalAtlasLevels, EachLevelIsTheDownsampleOfTheOneBefore) {
  auto image = std::make_shared<DecalImage3D>();
  image->path = "noise.png";
  image->width = 37;
  image->height = 21;
  uint32_t seed = 12345;
  image->pixels.resize(37 * 21 * 4);
  for (uint8_t& b : image->pixels) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  const std::vector<DecalAtlasSize> sizes{{37, 21}, {256, 256}};
  const DecalAtlasPacking p = pack_decal_atlas(sizes);
  const std::vector<std::shared_ptr<const DecalImage3D>> images{image, nullptr};
  const std::vector<DecalAtlasLevel> levels = build_atlas_levels(p, images);
  ASSERT_EQ(levels.size(), 6u);
  for (size_t i = 1; i < levels.size(); ++i) {
    size_t wrong = 0;
    for (int32_t y = 0; y < levels[i].height; ++y)
      for (int32_t x = 0; x < levels[i].width; ++x) wrong += texel_at(levels[i], x, y) != levels[i - 1].downsample_texel(x, y);
    EXPECT_EQ(wrong, 0u) << "level " << i;
  }
}

TEST(DecalAtlasLevels, FullTextNamesEveryImage) {
  auto sized = [](const char* path, int32_t w, int32_t h) {
    auto image = std::make_shared<DecalImage3D>();
    image->path = path;
    image->width = w;
    image->height = h;
    return std::shared_ptr<const DecalImage3D>(image);
  };
  const std::vector<std::shared_ptr<const DecalImage3D>> images{sized("decals/a.png", 4096, 4096),
                                                                sized("decals/b\".png", 4096, 2048)};
  EXPECT_EQ(decal_atlas_full_text(images),
            "the decal textures do not fit one 8192 x 8192 atlas: decals/a.png (4096x4096), decals/b\".png (4096x2048)");
}

}  // namespace
}  // namespace game
