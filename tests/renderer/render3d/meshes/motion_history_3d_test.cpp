// The motion history, the TAA jitter sequence and the matrix helpers of the
// motion vectors.
#include "renderer/render3d/meshes/motion_history_3d.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// Matrices are column-major, so elements 12 to 14 are the translation column. A new Mat4d is the
// identity, which leaves the rest as needed.
Mat4d translation(double x, double y, double z) {
  Mat4d m;
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

TEST(TaaJitter, HaltonSequenceAtHundredPixels) {
  struct Case {
    uint64_t index;
    float x, y;
  };
  // A sample h from 0 to 1 becomes (h - 0.5) * 2 / size, with base 2 for x and base 3 for y. Index
  // 3 has h = 3/4 and 1/9, giving 0.005 and -0.007778 at 100 pixels. The sequence repeats after
  // 16, so index 19 equals index 3.
  const Case cases[] = {{0, -0.01f, -0.01f},      {1, 0.0f, -0.003333f}, {2, -0.005f, 0.003333f},
                        {3, 0.005f, -0.007778f}, {16, -0.01f, -0.01f},  {19, 0.005f, -0.007778f}};
  for (const Case& c : cases) {
    const auto [x, y] = taa_jitter(c.index, 100.0f, 100.0f);
    EXPECT_NEAR(x, c.x, 1e-6) << "index " << c.index;
    EXPECT_NEAR(y, c.y, 1e-6) << "index " << c.index;
  }
  // A zero or negative size gives no jitter at all, on either axis, instead of a division by zero.
  EXPECT_EQ(taa_jitter(5, 0.0f, 100.0f), std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(taa_jitter(5, 100.0f, -1.0f), std::make_pair(0.0f, 0.0f));
}

TEST(TaaJitter, JitterMatrixMovesClipByJitterTimesW) {
  Mat4d m = translation(1, 2, 3);
  m.m[15] = 2.0;  // w of every point is 2
  const Mat4d j = jitter_matrix(m, 0.25f, -0.5f);
  const Vec4d p = j * Vec4d{0, 0, 0, 1};
  // Scaling the offset by w makes it constant after the perspective divide: x goes from 1 / 2 to
  // 1.5 / 2, a shift of exactly 0.25.
  EXPECT_DOUBLE_EQ(p.x, 1.0 + 0.25 * 2.0);
  EXPECT_DOUBLE_EQ(p.y, 2.0 - 0.5 * 2.0);
  EXPECT_DOUBLE_EQ(p.z, 3.0);
}

TEST(InvertMatrix4, InverseOfAProjectionAndSingularRefused) {
  const Mat4d m = Mat4d::perspective(60.0, 1.5, 0.1, 100.0) * translation(3, -2, 5);
  Mat4d inv;
  ASSERT_TRUE(invert_matrix4(m, inv));
  const Mat4d id = m * inv;
  // Indices divisible by 5 (0, 5, 10, 15) are the diagonal.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(id.m[i], i % 5 == 0 ? 1.0 : 0.0, 1e-9) << i;
  Mat4d singular;
  singular.m[5] = 0.0;  // the y row is zero
  // Starts from a recognisable value to show that a refused inversion leaves the output alone.
  Mat4d untouched = translation(7, 7, 7);
  EXPECT_FALSE(invert_matrix4(singular, untouched));
  EXPECT_EQ(untouched.m[12], 7.0);
}

TEST(MotionHistory3D, EntriesLiveOneFrameAndIdZeroIsNeverKept) {
  MotionHistory3D h;
  Transform3D t;
  t.origin = {1, 2, 3};
  // advance() opens a frame, store() records for that frame, and find() looks only at the frame
  // before it. An entry is therefore visible one advance after it was stored.
  h.advance(Mat4d{}, false);
  EXPECT_FALSE(h.has_previous());
  h.store(0, t, {}, nullptr, 0);
  h.store(5, t, {}, nullptr, 0);
  EXPECT_EQ(h.tracked(), 1u);
  EXPECT_EQ(h.find(5), nullptr) << "no previous frame yet";

  h.advance(Mat4d{}, true);
  ASSERT_TRUE(h.has_previous());
  ASSERT_NE(h.find(5), nullptr);
  EXPECT_EQ(h.find(5)->transform.origin, t.origin);
  EXPECT_EQ(h.find(0), nullptr);
  Transform3D moved = t;
  moved.origin.x = 9;
  h.store(5, moved, {}, nullptr, 0);
  h.store(5, t, {}, nullptr, 0);  // one store a frame: the first stays
  h.evict_stale();
  EXPECT_EQ(h.tracked(), 1u);

  // Not drawn for one frame: the id restarts without motion.
  h.advance(Mat4d{}, true);
  // Nothing was stored since the last advance, so id 5 is stale and goes; in the frame before, its
  // store kept it.
  h.evict_stale();
  EXPECT_EQ(h.tracked(), 0u);
  h.advance(Mat4d{}, true);
  EXPECT_EQ(h.find(5), nullptr);
}

TEST(MotionHistory3D, BrokenContinuityGivesOneFrameWithoutPrevious) {
  MotionHistory3D h;
  const Mat4d a = translation(1, 0, 0), b = translation(2, 0, 0), c = translation(3, 0, 0);
  h.advance(a, true);  // the first frame has nothing before it
  EXPECT_FALSE(h.has_previous());
  h.advance(b, true);
  EXPECT_TRUE(h.has_previous());
  EXPECT_EQ(h.previous().m[12], 1.0);
  // With the current matrix standing in as the previous one, the camera contributes no motion in
  // this frame.
  h.advance(c, false);  // the previous frame drew no motion
  EXPECT_FALSE(h.has_previous());
  EXPECT_EQ(h.previous().m[12], 3.0) << "the previous matrix is this frame's";
  h.advance(b, true);
  EXPECT_TRUE(h.has_previous());
  h.reset();
  EXPECT_EQ(h.frame_count(), 0u);
  EXPECT_FALSE(h.has_previous());
}

TEST(MotionHistory3D, PaletteKeptByJointCount) {
  MotionHistory3D h;
  // Two joints at 12 floats each.
  std::vector<float> palette(24, 0.5f);
  h.advance(Mat4d{}, false);
  h.store(7, Transform3D{}, {}, palette.data(), 2);
  h.advance(Mat4d{}, true);
  ASSERT_NE(h.find(7), nullptr);
  EXPECT_EQ(h.find(7)->palette.size(), 24u);
  // A store without a palette replaces the older one, so the next frame must not find the 24
  // floats again.
  h.store(7, Transform3D{}, {}, nullptr, 0);
  h.advance(Mat4d{}, true);
  EXPECT_TRUE(h.find(7)->palette.empty());
}

TEST(MotionBlock, LayoutOfPreviousMvpJitterAndSway) {
  Transform3D t;
  t.origin = {0, 0, -2};
  const Mat4d vp = translation(0.5, 0, 0);
  // Offsets are in bytes: matrix element 12 is at 48 and element 14 at 56, the jitter follows the
  // 64-byte matrix, and the sway starts at 80. Multiplying view and model combines x = 0.5 from
  // one with z = -2 from the other.
  const UniformBlock3D<96> b = motion_block(vp, t, {1, 0, 0}, {0.01f, -0.02f});
  EXPECT_FLOAT_EQ(b.at(48), 0.5f);   // column 3: x translation of V x M
  EXPECT_FLOAT_EQ(b.at(56), -2.0f);  // z translation
  EXPECT_FLOAT_EQ(b.at(64), 0.01f);
  EXPECT_FLOAT_EQ(b.at(68), -0.02f);
  EXPECT_FLOAT_EQ(b.at(72), 0.0f);
  EXPECT_FLOAT_EQ(b.at(80), 1.0f) << "the sway is a direction: V's translation does not move it";
  EXPECT_FLOAT_EQ(b.at(92), 0.0f);
}

}  // namespace
}  // namespace game
