// Sampling one animation track: key search, clamping, the three
// interpolations and the rotation and vector readers.
#include "assets/clip_track_3d.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace game {
namespace {

// Builds a track from flat lists. In these tests path 1 is a rotation with four floats per value,
// while 0 and 2 are vectors with three. Interpolation 0 blends, 1 steps and 2 is cubic, which
// stores in-tangent, value and out-tangent for each key.
ClipTrack3D track(uint8_t path, uint8_t interpolation, std::vector<float> times, std::vector<float> values) {
  ClipTrack3D t;
  t.bone = 0;
  t.path = path;
  t.interpolation = interpolation;
  t.times = std::move(times);
  t.values = std::move(values);
  return t;
}

TEST(ClipTrack3D, VectorTracksClampStepAndBlendAtTheRightKeys) {
  const ClipTrack3D one = track(0, 0, {0.5f}, {1, 2, 3});
  // At 1.5 the sample lies halfway between (10, 20, 30) and (20, 0, 0), which gives (15, 10, 15).
  const ClipTrack3D linear = track(0, 0, {0, 1, 2}, {0, 0, 0, 10, 20, 30, 20, 0, 0});
  // A step track holds the earlier key until the next one is reached, so 2.999 still gives 3.
  const ClipTrack3D step = track(2, 1, {0, 1, 2, 3}, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4});
  // Tangents (in, out) around each value; key 0 in-tangent is never a value.
  const ClipTrack3D cubic = track(0, 2, {1, 2}, {9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 7, 7, 7});
  // A quarter of the way in, the cubic gives 8 * (0.1875 - 0.03125) = 1.25, where a straight blend
  // would give 2.
  const struct {
    const char* what;
    const ClipTrack3D* t;
    float time;
    Vec3d expected;
  } cases[] = {
      {"one key before", &one, 0.0f, {1, 2, 3}},
      {"one key on", &one, 0.5f, {1, 2, 3}},
      {"one key after", &one, 9.0f, {1, 2, 3}},
      {"before the first key", &linear, -1.0f, {0, 0, 0}},
      {"on a key", &linear, 1.0f, {10, 20, 30}},
      {"between keys", &linear, 1.5f, {15, 10, 15}},
      {"on the last key", &linear, 2.0f, {20, 0, 0}},
      {"past the last key", &linear, 5.0f, {20, 0, 0}},
      {"step just before key 3", &step, 2.999f, {3, 3, 3}},
      {"step on key 3", &step, 3.0f, {4, 4, 4}},
      {"cubic clamped before", &cubic, 0.0f, {0, 0, 0}},
      {"cubic clamped after", &cubic, 3.0f, {8, 8, 8}},
      // Zero tangents: the value eases as 3u^2 - 2u^3.
      {"cubic midway", &cubic, 1.5f, {4, 4, 4}},
      {"cubic a quarter in", &cubic, 1.25f, {8 * (3 * 0.0625 - 2 * 0.015625), 8 * (3 * 0.0625 - 2 * 0.015625),
                                              8 * (3 * 0.0625 - 2 * 0.015625)}},
  };
  for (const auto& c : cases) {
    const Vec3d v = sample_vector_track(*c.t, c.time);
    EXPECT_NEAR(v.x, c.expected.x, 1e-5) << c.what;
    EXPECT_NEAR(v.y, c.expected.y, 1e-5) << c.what;
    EXPECT_NEAR(v.z, c.expected.z, 1e-5) << c.what;
  }
}

TEST(ClipTrack3D, CubicTangentsScaleWithTheKeyGap) {
  // Value 0 to 0 with an out-tangent of 1 over a 2 s gap: h10 * d * b at u = 0.5.
  const ClipTrack3D cubic = track(0, 2, {0, 2}, {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // At u = 0.5 the tangent weight u^3 - 2u^2 + u is 0.125; times the gap of 2 s it gives 0.25.
  // Without the gap the result would be half that.
  EXPECT_NEAR(sample_vector_track(cubic, 1.0f).x, 0.125 * 2.0, 1e-6);
}

TEST(ClipTrack3D, RotationTracksSlerpNormaliseAndTurnZeroIntoIdentity) {
  const double h = std::sqrt(0.5);
  // Runs from identity to a quarter turn about z. Halfway is 45 degrees, so z and w are the sine
  // and cosine of pi/8, about 0.383 and 0.924; averaging without normalising would give 0.354 and
  // 0.854.
  const ClipTrack3D turn = track(1, 0, {0, 1}, {0, 0, 0, 1, 0, 0, static_cast<float>(h), static_cast<float>(h)});
  const Quat mid = sample_rotation_track(turn, 0.5f);
  const double s = std::sin(std::numbers::pi / 8), c = std::cos(std::numbers::pi / 8);
  EXPECT_NEAR(mid.z, s, 1e-6);
  EXPECT_NEAR(mid.w, c, 1e-6);

  // A zero quaternion has no length to divide by, so identity stands in for it, both between keys
  // and past the last one.
  const ClipTrack3D zeros = track(1, 0, {0, 1}, {0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(sample_rotation_track(zeros, 0.5f), Quat::identity());
  EXPECT_EQ(sample_rotation_track(zeros, 3.0f), Quat::identity());

  // A cubic rotation is not unit length between keys; the reader makes it so.
  const ClipTrack3D cubic = track(1, 2, {0, 1},
                                  {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0});
  // Before normalising, z is 0.125 * 5 = 0.625 and w is 1, a squared length of about 1.39.
  const Quat q = sample_rotation_track(cubic, 0.5f);
  EXPECT_NEAR(q.dot(q), 1.0, 1e-9);
  EXPECT_GT(q.z, 0.0);
}

TEST(ClipTrack3D, ATrackWithoutKeysOrWithTooFewValuesWritesZeros) {
  // Filled with nines so that values left unwritten would show in the sum.
  float out[4] = {9, 9, 9, 9};
  track(1, 0, {}, {}).sample(0.0f, out);
  EXPECT_EQ(out[0] + out[1] + out[2] + out[3], 0.0f);
  // Two cubic keys of a vector need 2 * 3 * 3 = 18 values; with three, the sampler must give zeros
  // and not read past the end.
  const ClipTrack3D short_values = track(0, 2, {0, 1}, {1, 2, 3});
  EXPECT_EQ(sample_vector_track(short_values, 0.5f), (Vec3d{0, 0, 0}));
}

}  // namespace
}  // namespace game
