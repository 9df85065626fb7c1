// A decoded heightmap in metres: the linear map from 0..65535 to lo..hi and
// the holes of alpha 0.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "assets/image_decode.h"

namespace game {
namespace {

TEST(HeightmapImage, ToHeightsMapsSamplesAndMarksHoles) {
  HeightmapImage image;
  image.width = 3;
  image.height = 1;
  image.samples = {0, 32768, 65535};
  // Both outputs hold leftovers of the wrong size, so the call has to resize heights and empty
  // holes.
  std::vector<float> heights{9.0f};
  std::vector<uint8_t> holes{1, 1};
  image.to_heights(-10.0f, 10.0f, true, heights, holes);
  ASSERT_EQ(heights.size(), 3u);
  EXPECT_FLOAT_EQ(heights[0], -10.0f);
  // 32768 is just above the middle of 65535, so the height is about 0.00015 and not 0.
  EXPECT_NEAR(heights[1], 32768.0f * 20.0f / 65535.0f - 10.0f, 1e-5);
  EXPECT_FLOAT_EQ(heights[2], 10.0f);
  EXPECT_TRUE(holes.empty()) << "no alpha, no holes";

  image.alpha = {65535, 0, 1};
  // holes marks the pixel either way; the flag only decides whether its height is NaN or a number.
  for (bool nan_holes : {false, true}) {
    image.to_heights(0.0f, 1.0f, nan_holes, heights, holes);
    EXPECT_EQ(holes, (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_EQ(std::isnan(heights[1]), nan_holes);
    EXPECT_FALSE(std::isnan(heights[2])) << "only alpha 0 is a hole";
  }

  // The vectors are still filled from the last call, so an empty image has to clear them.
  HeightmapImage empty;
  empty.to_heights(0.0f, 1.0f, true, heights, holes);
  EXPECT_TRUE(heights.empty());
  EXPECT_TRUE(holes.empty());
}

TEST(HeightmapImage, GreyscaleIsOneOrTwoChannels) {
  HeightmapImage image;
  for (auto [channels, grey] : {std::pair{1, true}, std::pair{2, true}, std::pair{3, false}, std::pair{4, false}}) {
    image.channels = channels;
    EXPECT_EQ(image.is_greyscale(), grey) << channels;
  }
}

}  // namespace
}  // namespace game
