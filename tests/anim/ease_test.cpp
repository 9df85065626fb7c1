#include "anim/ease.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace game {
namespace {

TEST(Ease, NamesAndParsing) {
  EXPECT_STREQ(ease_name(0), "linear");
  EXPECT_STREQ(ease_name(7), "out_back");
  EXPECT_STREQ(ease_name(31), "cubic_bezier");
  EXPECT_STREQ(ease_name(32), "?");
  EXPECT_STREQ(ease_name(-1), "?");
  uint8_t id = 99;
  EXPECT_TRUE(parse_ease_name("in_out_bounce", id));
  EXPECT_EQ(id, 30);
  for (int i = 0; i < 31; ++i) {
    ASSERT_TRUE(parse_ease_name(ease_name(i), id)) << i;
    EXPECT_EQ(id, i);
  }
  EXPECT_FALSE(parse_ease_name("cubic_bezier", id));
  EXPECT_FALSE(parse_ease_name("Linear", id));
  EXPECT_FALSE(parse_ease_name("", id));
}

// Every curve starts at 0 and ends at 1 (to float precision) and matches a
// sample of its formula in the middle.
TEST(Ease, EveryCurveAtItsEndsAndMiddle) {
  struct Case {
    int id;
    float at_quarter;
  };
  const float q = 0.25f;
  const Case cases[] = {
      {0, q},
      {1, q * q},
      {2, -q * (q - 2)},
      {3, 2 * q * q},
      {4, 1 - std::cos(q * 1.5707964f)},
      {5, std::sin(q * 1.5707964f)},
      {6, -0.5f * (std::cos(3.1415927f * q) - 1)},
      {7, (q - 1) * (q - 1) * (2.70158f * (q - 1) + 1.70158f) + 1},
      {8, std::exp2(-10 * q) * std::sin((q - 0.075f) * 6.2831855f / 0.3f) + 1},
      {9, 7.5625f * q * q},
      {10, q * q * q},
      {11, (q - 1) * (q - 1) * (q - 1) + 1},
      {12, 4 * q * q * q},
      {13, q * q * q * q},
      {14, 1 - (q - 1) * (q - 1) * (q - 1) * (q - 1)},
      {15, 8 * q * q * q * q},
      {16, q * q * q * q * q},
      {17, (q - 1) * (q - 1) * (q - 1) * (q - 1) * (q - 1) + 1},
      {18, 16 * q * q * q * q * q},
      {19, std::exp2(10 * (q - 1))},
      {20, 1 - std::exp2(-10 * q)},
      {21, 0.5f * std::exp2(20 * q - 10)},
      {22, 1 - std::sqrt(1 - q * q)},
      {23, std::sqrt(1 - (q - 1) * (q - 1))},
      {24, 0.5f * (1 - std::sqrt(1 - 4 * q * q))},
      {25, q * q * (2.70158f * q - 1.70158f)},
      {26, 0.5f * (2 * q) * (2 * q) * (3.5949094f * 2 * q - 2.5949094f)},
      {27, -(std::exp2(10 * (q - 1)) * std::sin((q - 1 - 0.075f) * 6.2831855f / 0.3f))},
      {28, -0.5f * std::exp2(10 * (2 * q - 1)) * std::sin((2 * q - 1 - 0.1125f) * 6.2831855f / 0.45f)},
      {29, 1 - bounce_out(1 - q)},
      {30, 0.5f * (1 - bounce_out(1 - 2 * q))},
      {31, q},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(evaluate_ease(c.id, 0.0f), 0.0f, 1e-3f) << ease_name(c.id);
    EXPECT_NEAR(evaluate_ease(c.id, 1.0f), 1.0f, 1e-3f) << ease_name(c.id);
    EXPECT_FLOAT_EQ(evaluate_ease(c.id, q), c.at_quarter) << ease_name(c.id);
  }
}

TEST(Ease, EdgesThatScriptsSee) {
  EXPECT_EQ(evaluate_ease(31, 0.3f), 0.3f);
  EXPECT_EQ(ease_simple(31, 0.3f), 0.3f);
  EXPECT_EQ(evaluate_ease(200, 0.3f), 0.3f);
  EXPECT_EQ(evaluate_ease(8, 0.0f), 0.0f);
  EXPECT_EQ(evaluate_ease(8, 1.0f), 1.0f);
  EXPECT_NEAR(evaluate_ease(7, 0.5f), 1.0877f, 1e-4f);
  // t = 0.5 takes the second half of the in_out forms.
  EXPECT_FLOAT_EQ(evaluate_ease(3, 0.5f), 0.5f);
  // Back and elastic overshoot inside the interval; nothing clamps them.
  EXPECT_LT(evaluate_ease(25, 0.2f), 0.0f);
  EXPECT_GT(evaluate_ease(8, 0.2f), 1.0f);
}

TEST(Ease, BounceIsContinuousAtItsJoints) {
  EXPECT_NEAR(bounce_out(0.36363637f), 1.0f, 1e-5f);
  EXPECT_NEAR(7.5625f * 0.36363637f * 0.36363637f, 1.0f, 1e-5f);
  for (const float joint : {0.36363637f, 0.72727275f, 0.90909094f}) {
    EXPECT_NEAR(bounce_out(std::nextafter(joint, 0.0f)), bounce_out(joint), 1e-4f) << joint;
  }
}

// The exact curve point at x = t, found by fine bisection in double.
double exact_bezier(double x1, double y1, double x2, double y2, double t) {
  auto coord = [](double p1, double p2, double s) {
    const double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
  };
  double lo = 0, hi = 1;
  for (int i = 0; i < 60; ++i) {
    const double m = (lo + hi) / 2;
    (coord(x1, x2, m) < t ? lo : hi) = m;
  }
  return coord(y1, y2, (lo + hi) / 2);
}

TEST(Ease, CssCubicBezierStaysWithinItsTolerance) {
  for (int i = 1; i < 100; ++i) {
    const float t = static_cast<float>(i) / 100.0f;
    EXPECT_NEAR(cubic_bezier_ease(0.25f, 0.1f, 0.25f, 1.0f, t), exact_bezier(0.25, 0.1, 0.25, 1.0, t), 4e-3) << t;
    // The closing bisection leaves up to (1 - s) / 256 of the parameter, so
    // the linear curve drifts by up to 3.5e-3 where the slope is steepest.
    EXPECT_NEAR(cubic_bezier_ease(0.0f, 0.0f, 1.0f, 1.0f, t), t, 3.6e-3) << t;
  }
  EXPECT_NEAR(cubic_bezier_ease(0.0f, 0.0f, 1.0f, 1.0f, 0.5f), 0.5f, 3e-3);
  EXPECT_EQ(cubic_bezier_ease(0.25f, 0.1f, 0.25f, 1.0f, -0.5f), 0.0f);
  EXPECT_EQ(cubic_bezier_ease(0.25f, 0.1f, 0.25f, 1.0f, 2.0f), 1.0f);
}

// Values of the CSS solver worked out once in single precision, step by
// step (eight Newton steps, then seven halvings on the side of the Newton
// result that holds the curve's x): they pin the closing bisection, which
// moves each of them by 2e-4 to 5e-3 from the Newton answer.
TEST(Ease, CssCubicBezierEndsWithSevenHalvings) {
  struct Case {
    float x1, y1, x2, y2, t, y;
  };
  const Case cases[] = {
      {0.25f, 0.1f, 0.25f, 1.0f, 0.3f, 0.5106194615f}, {0.25f, 0.1f, 0.25f, 1.0f, 0.7f, 0.9383765459f},
      {0.42f, 0.0f, 0.58f, 1.0f, 0.5f, 0.4970703423f}, {0.0f, 0.0f, 1.0f, 1.0f, 0.37f, 0.3676593304f},
      {0.9f, 0.1f, 0.1f, 0.9f, 0.2f, 0.0413474441f},   {0.68f, -0.55f, 0.27f, 1.55f, 0.6f, 0.9385715723f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(cubic_bezier_ease(c.x1, c.y1, c.x2, c.y2, c.t), c.y, 1e-6f)
        << c.x1 << " " << c.y1 << " " << c.x2 << " " << c.y2 << " at " << c.t;
  }
}

TEST(Ease, TweenBezierSolverOnTheDefaultPointsIsLinear) {
  for (int i = 1; i < 100; ++i) {
    const float t = static_cast<float>(i) / 100.0f;
    const float s = solve_bezier_x(0.0f, 1.0f, t);
    EXPECT_NEAR(bezier_coordinate(0.0f, 1.0f, s), t, 1e-5f) << t;
  }
  // A curve with a flat start falls back to bisection and still lands near.
  for (int i = 1; i < 20; ++i) {
    const float t = static_cast<float>(i) / 20.0f;
    const float s = solve_bezier_x(0.9f, 0.1f, t);
    EXPECT_NEAR(bezier_coordinate(0.9f, 0.1f, s), t, 1e-2f) << t;
  }
}

}  // namespace
}  // namespace game
