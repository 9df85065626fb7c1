// The distance-field rasteriser against stb_truetype's own distance fields:
// the same box, offsets and encoding, within a step or two of 8-bit rounding
// (the outline's curves are flattened into chords).
#include <gtest/gtest.h>
#include <stb/stb_truetype.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "font_fixtures.h"
#include "text/sdf_raster.h"
#include "text/true_type_font.h"

namespace {

TEST(SdfRaster, MatchesStbDistanceFields) {
  const std::vector<uint8_t> bytes = texttest::sans();
  game::TrueTypeFont font(bytes);
  ASSERT_TRUE(font.parse());
  stbtt_fontinfo info;
  ASSERT_TRUE(stbtt_InitFont(&info, bytes.data(), 0));
  struct Case {
    uint32_t cp;
    float size;
    int range;
  };
  const Case cases[] = {{'O', 48, 16}, {'g', 48, 16}, {'@', 48, 16}, {0xE9, 48, 16}, {'W', 32, 8},
                        {'&', 64, 4},  {0x416, 48, 16}, {'i', 16, 16}, {0x1C4, 256, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cp);
    const int g = font.find_glyph(c.cp);
    ASSERT_NE(g, 0);
    const float scale = font.em_scale(c.size);
    const game::SdfBitmap ours = font.bake_sdf(g, scale, c.range);
    int w = 0, h = 0, xoff = 0, yoff = 0;
    unsigned char* ref =
        stbtt_GetGlyphSDF(&info, scale, g, (c.range + 1) / 2, 128, 255.0f / c.range, &w, &h, &xoff, &yoff);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ours.width, w);
    EXPECT_EQ(ours.height, h);
    EXPECT_EQ(ours.x_offset, xoff);
    EXPECT_EQ(ours.y_offset, yoff);
    int worst = 0, off_by_more_than_one = 0;
    if (ours.width == w && ours.height == h) {
      for (int i = 0; i < w * h; ++i) {
        const int d = std::abs(static_cast<int>(ours.pixels[i]) - static_cast<int>(ref[i]));
        worst = std::max(worst, d);
        if (d > 1) ++off_by_more_than_one;
      }
    }
    stbtt_FreeSDF(ref, nullptr);
    EXPECT_LE(worst, 3);
    EXPECT_LE(off_by_more_than_one, w * h / 100);
  }
}

TEST(SdfRaster, SquareByHand) {
  // A 4 x 4 square from (2, 2) to (6, 6) on an 8 x 8 bitmap, range 8: the
  // centre pixel (4.5, 4.5) lies 1.5 px inside, a corner pixel outside.
  const std::vector<game::SdfSegment> square = {{2, 2, 6, 2}, {6, 2, 6, 6}, {6, 6, 2, 6}, {2, 6, 2, 2}};
  std::vector<uint8_t> px;
  game::rasterize_sdf(square, 8, 8, 8, px);
  ASSERT_EQ(px.size(), 64u);
  const float step = 255.0f / 8.0f;
  EXPECT_EQ(px[4 * 8 + 4], static_cast<uint8_t>(128 + 1.5f * step));
  EXPECT_EQ(px[2 * 8 + 4], static_cast<uint8_t>(128 + 0.5f * step));   // just inside the top edge
  EXPECT_EQ(px[1 * 8 + 4], static_cast<uint8_t>(128 - 0.5f * step));   // just outside it
  EXPECT_EQ(px[0], static_cast<uint8_t>(128 - std::sqrt(4.5f) * step));  // nearest the corner (2, 2)
  // Both windings give the same field.
  const std::vector<game::SdfSegment> reversed = {{2, 2, 2, 6}, {2, 6, 6, 6}, {6, 6, 6, 2}, {6, 2, 2, 2}};
  std::vector<uint8_t> px2;
  game::rasterize_sdf(reversed, 8, 8, 8, px2);
  EXPECT_EQ(px, px2);
  // With range 2 the corner pixel lies beyond the range: clamped to 0, and
  // the centre to 255.
  game::rasterize_sdf(square, 8, 8, 2, px2);
  EXPECT_EQ(px2[0], 0);
  EXPECT_EQ(px2[4 * 8 + 4], 255);
}

}  // namespace
