// The ribbon build on hand-made histories: texture u by mode, skipped
// identical neighbours, what a lone sample draws, clamped curves, the
// subdivision of a turning blade and the quad cap.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "scene3d/boards/trail_3d.h"

namespace game {
namespace {

constexpr double kDt = 1.0 / 60.0;

// Samples along +x, one metre per tick, the blade spanning y in [0, 1].
std::vector<TrailSample> straight(int n) {
  std::vector<TrailSample> h;
  for (int i = 0; i < n; ++i) {
    const double x = i;
    h.push_back({{x, 0, 0}, {x, 1, 0}, i, x, false});
  }
  return h;
}

TrailStyle long_lived() {
  TrailStyle s;
  s.lifetime = 20.0f;
  s.transparency.value = 0.0f;
  return s;
}

std::vector<float> u_per_quad_start(const std::vector<TrailRibbonVertex3D>& v) {
  std::vector<float> out;
  for (size_t q = 0; q < v.size(); q += 4) out.push_back(v[q].u);
  if (!v.empty()) out.push_back(v[v.size() - 3].u);  // the oldest point
  return out;
}

TEST(TrailRibbon, TextureUFollowsTheMode) {
  const struct {
    TrailTextureMode mode;
    float length;
    std::vector<float> u;  // newest point first
  } cases[] = {
      // stretch: texture_length repeats over the 4 m band.
      {TrailTextureMode::Stretch, 2.0f, {0.0f, 0.5f, 1.0f, 1.5f, 2.0f}},
      // wrap: one repeat per 0.5 m from the attachments.
      {TrailTextureMode::Wrap, 0.5f, {0.0f, 2.0f, 4.0f, 6.0f, 8.0f}},
      // static: from the sample distances, base floor(4 / 1.5) * 1.5 = 3.
      {TrailTextureMode::Static, 1.5f, {-1.0f / 1.5f, 0.0f, 1.0f / 1.5f, 2.0f / 1.5f, 2.0f}},
  };
  const std::vector<TrailSample> h = straight(5);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    TrailStyle style = long_lived();
    style.texture_mode = c.mode;
    style.texture_length = c.length;
    std::vector<TrailRibbonVertex3D> v;
    AABB bounds;
    ASSERT_EQ(build_trail_ribbon(h, nullptr, 4.0, kDt, style, kTrailMaxQuads, v, bounds), 4);
    const std::vector<float> u = u_per_quad_start(v);
    ASSERT_EQ(u.size(), c.u.size());
    for (size_t i = 0; i < u.size(); ++i) EXPECT_NEAR(u[i], c.u[i], 1e-6f) << i;
    EXPECT_EQ(v[0].v, 0.0f);
    EXPECT_EQ(v[3].v, 1.0f);
  }

  // Static: a world point keeps its texture phase while the band grows.
  TrailStyle style = long_lived();
  style.texture_mode = TrailTextureMode::Static;
  style.texture_length = 1.5f;
  std::vector<TrailRibbonVertex3D> before, after;
  AABB bounds;
  build_trail_ribbon(straight(5), nullptr, 4.0, kDt, style, kTrailMaxQuads, before, bounds);
  build_trail_ribbon(straight(6), nullptr, 5.0, kDt, style, kTrailMaxQuads, after, bounds);
  auto u_at_x = [](const std::vector<TrailRibbonVertex3D>& v, double x) {
    for (const TrailRibbonVertex3D& p : v) {
      if (p.x == x) return p.u;
    }
    return NAN;
  };
  const float a = u_at_x(before, 2.0), b = u_at_x(after, 2.0);
  EXPECT_NEAR(a - std::floor(a), b - std::floor(b), 1e-6f);
}

TEST(TrailRibbon, LoneSamplesAndIdenticalNeighboursDrawNoQuad) {
  TrailStyle style = long_lived();
  std::vector<TrailRibbonVertex3D> v;
  AABB bounds;
  const std::vector<TrailSample> one = straight(1);
  EXPECT_EQ(build_trail_ribbon(one, nullptr, 0.0, kDt, style, kTrailMaxQuads, v, bounds), 0);
  EXPECT_TRUE(v.empty());
  // With the head the same sample reaches the attachments.
  const TrailHead head{{0.5, 0, 0}, {0.5, 1, 0}};
  EXPECT_EQ(build_trail_ribbon(one, &head, 1.0, kDt, style, kTrailMaxQuads, v, bounds), 1);
  EXPECT_EQ(v[0].x, 0.5);

  // A blade that rests one tick: the pair at rest gives no quad.
  std::vector<TrailSample> rest = straight(3);
  rest.insert(rest.begin() + 2, TrailSample{{1, 0, 0}, {1, 1, 0}, 2, 1.0, false});
  rest[3].tick = 3;
  rest[3].a = {2, 0, 0};
  rest[3].b = {2, 1, 0};
  EXPECT_EQ(build_trail_ribbon(rest, nullptr, 3.0, kDt, style, kTrailMaxQuads, v, bounds), 2);
  for (size_t q = 0; q < v.size(); q += 4) EXPECT_NE(v[q].x, v[q + 1].x);
}

TEST(TrailRibbon, CurvesOutsideZeroOneAreClampedWhenDrawn) {
  const struct {
    float width;
    float transparency;
    float alpha;
    double side0_y, side1_y, expected_alpha;
  } cases[] = {
      {1.5f, 0.0f, 1.0f, 0.0, 1.0, 1.0},   // wider than the blade: the attachments
      {-1.0f, 0.0f, 1.0f, 0.5, 0.5, 1.0},  // negative: no width
      {0.5f, 2.0f, 1.0f, 0.25, 0.75, 0.0},  // fully transparent
      {1.0f, -1.0f, 0.5f, 0.0, 1.0, 0.5},  // transparency below 0 adds no alpha
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    TrailStyle style = long_lived();
    style.width_scale.value = c.width;
    style.transparency.value = c.transparency;
    style.color.color = {3.0f, 1.0f, 0.5f, c.alpha};
    std::vector<TrailRibbonVertex3D> v;
    AABB bounds;
    ASSERT_EQ(build_trail_ribbon(straight(2), nullptr, 1.0, kDt, style, kTrailMaxQuads, v, bounds), 1);
    EXPECT_DOUBLE_EQ(v[0].y, c.side0_y);
    EXPECT_DOUBLE_EQ(v[3].y, c.side1_y);
    EXPECT_FLOAT_EQ(v[0].a, static_cast<float>(c.expected_alpha));
    EXPECT_EQ(v[0].r, 3.0f);  // overbright rgb is kept
  }
}

TEST(TrailRibbon, ATurningBladeIsSubdividedAndAStraightOneIsNot) {
  // The blade turns 90 degrees about z between each of three samples.
  std::vector<TrailSample> h;
  for (int i = 0; i < 3; ++i) {
    const double angle = i * std::numbers::pi / 2.0;
    const Vec3d tip{std::sin(angle), std::cos(angle), 0};
    h.push_back({{0, 0, 0}, tip, i, 0.0, false});
  }
  for (size_t i = 1; i < h.size(); ++i) h[i].distance = h[i - 1].distance + (h[i].b - h[i - 1].b).length() * 0.5;
  TrailStyle style = long_lived();
  std::vector<TrailRibbonVertex3D> v;
  AABB bounds;
  const int32_t quads = build_trail_ribbon(h, nullptr, 2.0, kDt, style, kTrailMaxQuads, v, bounds);
  EXPECT_EQ(quads, 32);  // 90 degrees in 4-degree pieces is capped at 16 per segment
  // The tip follows the circle, bulging past the straight chords between samples.
  for (size_t q = 0; q < v.size(); q += 4) EXPECT_GT(std::hypot(v[q + 3].x, v[q + 3].y), 0.75);  // a chord dips to 0.707
  EXPECT_EQ(build_trail_ribbon(straight(3), nullptr, 2.0, kDt, style, kTrailMaxQuads, v, bounds), 2);
}

TEST(TrailRibbon, TheOldestEndPastTheQuadCapIsDropped) {
  TrailStyle style = long_lived();
  const std::vector<TrailSample> h = straight(4100);
  std::vector<TrailRibbonVertex3D> v;
  AABB bounds;
  EXPECT_EQ(build_trail_ribbon(h, nullptr, 4099.0, 1e-4, style, kTrailMaxQuads, v, bounds), kTrailMaxQuads);
  EXPECT_EQ(v.size(), static_cast<size_t>(kTrailMaxQuads) * 4);
  EXPECT_EQ(v[0].x, 4099.0);  // the newest end stays
}

TEST(TrailHistory, TrimKeepsYoungSegmentsAndCutsBeyondMaxLength) {
  // Lifetime of 3 ticks: the limit is 4.0001 ticks of age.
  std::vector<TrailSample> h = straight(10);
  trim_trail_history(h, 9, 1.0, 3.0f, 0.0f, false);
  ASSERT_EQ(h.size(), 6u);  // tick 4 is 5 ticks old but the older end of a young segment
  EXPECT_EQ(h.front().tick, 4);
  // A gap: the sample before a strip start goes once it is old itself.
  h = straight(10);
  h[5].starts_strip = true;
  trim_trail_history(h, 9, 1.0, 3.0f, 0.0f, false);
  EXPECT_EQ(h.front().tick, 5);
  EXPECT_FALSE(h.front().starts_strip);
  // max_length 2.5 m: the samples beyond it (from the second newest) go.
  h = straight(10);
  trim_trail_history(h, 9, 1.0, 20.0f, 2.5f, true);
  ASSERT_EQ(h.size(), 5u);
  EXPECT_EQ(h.front().tick, 5);
}

}  // namespace
}  // namespace game
