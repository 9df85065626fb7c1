#include "renderer/render3d/sky/sky_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "renderer/render3d/parallel_for.h"

namespace game {
namespace {

RgbFloatImage constant_image(int32_t w, int32_t h, std::array<float, 3> l) {
  RgbFloatImage img;
  img.width = w;
  img.height = h;
  for (int32_t i = 0; i < w * h; ++i) img.texels.insert(img.texels.end(), l.begin(), l.end());
  return img;
}

TEST(PanoramaMips, LevelSizesAndBoxAverages) {
  const struct {
    int32_t w, h;
    size_t levels;
  } cases[] = {{2, 1, 2}, {4096, 2, 13}, {1024, 512, 11}, {3, 2, 2}, {1, 1, 1}, {0, 0, 0}};
  for (const auto& c : cases) {
    const auto levels = build_panorama_mips(constant_image(c.w, c.h, {1, 1, 1}));
    ASSERT_EQ(levels.size(), c.levels) << c.w << " x " << c.h;
    if (!levels.empty()) {
      EXPECT_EQ(levels.back().width * levels.back().height, 1);
    }
  }
  // 2 x 1: the 1 x 1 level is the mean of the two texels.
  RgbFloatImage two;
  two.width = 2;
  two.height = 1;
  two.texels = {1, 2, 3, 3, 6, 9};
  const auto levels = build_panorama_mips(two);
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[1].texels, (std::vector<float>{2, 4, 6}));
  // 3 x 2 to 1 x 1 takes all six texels (integer column spans [0, 3)).
  RgbFloatImage odd = constant_image(3, 2, {0, 0, 0});
  odd.texels[3 * 5] = 6.0f;
  EXPECT_FLOAT_EQ(build_panorama_mips(odd)[1].texels[0], 1.0f);
}

TEST(PanoramaMips, ShLevelIsTheFirstAtMost512Wide) {
  const auto big = build_panorama_mips(constant_image(1024, 512, {1, 1, 1}));
  ASSERT_NE(pick_sh_level(big), nullptr);
  EXPECT_EQ(pick_sh_level(big)->width, 512);
  const auto small = build_panorama_mips(constant_image(64, 32, {1, 1, 1}));
  EXPECT_EQ(pick_sh_level(small)->width, 64);
  EXPECT_EQ(pick_sh_level({}), nullptr);
}

TEST(ProjectSh9, ConstantSkyGivesItsRadianceAsTheConstantTerm) {
  const SkySH9 sh = project_sh9(constant_image(64, 32, {0.5f, 2.0f, 7.0f}));
  const double l[3] = {0.5, 2.0, 7.0};
  for (size_t ch = 0; ch < 3; ++ch) {
    EXPECT_NEAR(sh.c[0][ch], l[ch], 2e-6 * l[ch]);  // 0.282095^2 x 4 pi is 1 within float precision
    for (size_t b = 1; b < 9; ++b) EXPECT_NEAR(sh.c[b][ch], 0.0, 1e-3 * l[ch]) << "coefficient " << b;
  }
  const SkySH9 none = project_sh9(RgbFloatImage{});
  EXPECT_EQ(none.c[0][0], 0.0);
}

TEST(ProjectSh9, BrightUpperHalfShowsInTheYTermOnly) {
  RgbFloatImage img = constant_image(64, 32, {0, 0, 0});
  for (size_t i = 0; i < img.texels.size() / 2; ++i) img.texels[i] = 1.0f;  // rows 0..15: +Y
  const SkySH9 sh = project_sh9(img);
  EXPECT_NEAR(sh.c[0][0], 0.5, 1e-4);
  EXPECT_GT(sh.c[1][0], 0.2);  // brighter toward +Y
  EXPECT_NEAR(sh.c[2][0], 0.0, 1e-4);
  EXPECT_NEAR(sh.c[3][0], 0.0, 1e-4);
}

// A sky whose radiance is one of the nine basis polynomials lands in that
// coefficient alone, in the order constant, y, z, x, xy, yz, 3z^2 - 1, xz,
// x^2 - y^2 (the linear ones give 2/3, the quadratic ones 1/4 with their
// lobe factors), so the order cannot be swapped unseen.
TEST(ProjectSh9, EachBasisPolynomialLandsInItsOwnCoefficient) {
  using Poly = double (*)(double, double, double);
  const Poly polys[9] = {
      [](double, double, double) { return 1.0; },
      [](double, double y, double) { return y; },
      [](double, double, double z) { return z; },
      [](double x, double, double) { return x; },
      [](double x, double y, double) { return x * y; },
      [](double, double y, double z) { return y * z; },
      [](double, double, double z) { return 3.0 * z * z - 1.0; },
      [](double x, double, double z) { return x * z; },
      [](double x, double y, double) { return x * x - y * y; },
  };
  const double expected[9] = {1.0, 2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, 0.25, 0.25, 0.25, 0.25, 0.25};
  const int32_t w = 256, h = 128;
  for (int b = 0; b < 9; ++b) {
    SCOPED_TRACE(b);
    RgbFloatImage img = constant_image(w, h, {0, 0, 0});
    for (int32_t i = 0; i < h; ++i) {
      const double theta = (i + 0.5) * std::numbers::pi / h;
      for (int32_t k = 0; k < w; ++k) {
        const double phi = (k + 0.5) * 2.0 * std::numbers::pi / w;
        const double x = std::sin(theta) * std::sin(phi), y = std::cos(theta), z = -std::sin(theta) * std::cos(phi);
        const float v = static_cast<float>(polys[b](x, y, z));
        for (int ch = 0; ch < 3; ++ch) img.texels[(static_cast<size_t>(i) * w + k) * 3 + ch] = v;
      }
    }
    const SkySH9 sh = project_sh9(img);
    for (int j = 0; j < 9; ++j) {
      EXPECT_NEAR(sh.c[static_cast<size_t>(j)][1], j == b ? expected[b] : 0.0, 2e-3) << "coefficient " << j;
    }
  }
}

TEST(ProjectSh9, SameResultOnOneThreadAndOnEight) {
  RgbFloatImage img = constant_image(128, 64, {0, 0, 0});
  for (size_t i = 0; i < img.texels.size(); ++i) img.texels[i] = static_cast<float>((i * 7919) % 101) / 17.0f;
  set_parallel_for_hardware_threads(1);
  const SkySH9 one = project_sh9(img);
  set_parallel_for_hardware_threads(8);
  const SkySH9 eight = project_sh9(img);
  set_parallel_for_hardware_threads(0);
  EXPECT_EQ(one.c, eight.c);
}

TEST(EquirectTrig, TexelCentresFollowTheConvention) {
  const EquirectTrigTables t(4, 2);
  // Column 0 is centred at phi = pi / 4; row 0 at theta = pi / 4.
  EXPECT_NEAR(t.sin_phi[0], std::sin(std::numbers::pi / 4), 1e-6);
  EXPECT_NEAR(t.cos_theta[0], std::cos(std::numbers::pi / 4), 1e-6);
  EXPECT_NEAR(t.cos_theta[1], -std::cos(std::numbers::pi / 4), 1e-6);
}

TEST(SkyViewHelpers, HorizonAndSunAzimuth) {
  const auto h = sky_view_horizon(0.0f, 6360.0f, 6460.0f);  // clamped up to 2 m
  EXPECT_NEAR(h[0], 6360.002f, 1e-3);
  EXPECT_NEAR(h[1] + h[2], static_cast<float>(std::numbers::pi), 1e-5);
  // Two metres up the horizon lies just below the sideways direction.
  EXPECT_LT(h[2], static_cast<float>(std::numbers::pi / 2));
  EXPECT_GT(h[2], static_cast<float>(std::numbers::pi / 2) - 0.01f);
  EXPECT_EQ(sun_azimuth(0, 1, 0), (std::array<float, 2>{1.0f, 0.0f}));
  const auto a = sun_azimuth(3, 9, -4);
  EXPECT_FLOAT_EQ(a[0], 0.6f);
  EXPECT_FLOAT_EQ(a[1], -0.8f);
}

}  // namespace
}  // namespace game
