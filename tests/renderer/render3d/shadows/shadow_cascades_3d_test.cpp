// The sun's cascades on the CPU: depth range, split distances, rectangles
// and texel sizes per mode, blending, the blur factors and the snapping
// that keeps the window still under small camera moves.
#include <gtest/gtest.h>

#include <cmath>

#include "renderer/render3d/shadows/shadow_cascades_3d.h"

namespace game {
namespace {

// The far distance goes into both the projection and the view's own far field, and the near value
// 0.05 is likewise written twice. Change them together, because the expected split and range
// numbers below are worked out from 0.05 and 100.
RenderView3D camera(const Vec3d& eye = {0, 2, 5}, double far_distance = 100.0) {
  return RenderView3D(Transform3D::looking_at(eye, {0, 0, 0}), Mat4d::perspective(60.0, 1.0, 0.05, far_distance),
                      false, 0.05f, static_cast<float>(far_distance));
}

DirectionalLightRecord3D sun(uint8_t mode) {
  DirectionalLightRecord3D d;
  d.shadow = 1;
  d.shadow_mode = mode;
  d.basis = Basis::looking_at(Vec3d{0.3, -1.0, 0.2}.normalized());
  d.direction = -d.basis.z_axis;
  return d;
}

TEST(ShadowCascades, SplitDistancesAreLinearFractionsOfTheShadowedDepth) {
  double d[5] = {};
  compute_cascade_splits(0.05, 50.0, 4, {0.1f, 0.3f, 0.6f}, d);
  const double want[5] = {0.05, 5.045, 15.035, 30.02, 50.0};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(d[i], want[i], 1e-4) << i;
  // Two cascades use the first split only; a split past the end stops at far.
  compute_cascade_splits(1.0, 11.0, 2, {0.5f, 0.1f, 0.2f}, d);
  // The span is now 10 m, so a split of 0.5 lands at 1 + 5 = 6, and the second cascade closes at
  // the far distance whatever the other two fractions say.
  EXPECT_NEAR(d[1], 6.0, 1e-6);
  EXPECT_NEAR(d[2], 11.0, 1e-6);
}

// For a perspective camera the far end is the smaller of the setting and the camera's own far,
// with zero meaning no limit. A limit of 500 against a camera far of 100 therefore gives 100,
// while the orthographic case ignores its limit of 50.
TEST(ShadowCascades, DepthRangeHonoursMaxDistanceOnlyForPerspectiveCameras) {
  struct Case {
    const char* name;
    float max_distance;
    bool orthographic;
    double want_far;
  } cases[] = {
      {"shorter than the camera", 50.0f, false, 50.0},
      {"beyond the camera's far", 500.0f, false, 100.0},
      {"zero means the camera's far", 0.0f, false, 100.0},
      {"orthographic keeps its far", 50.0f, true, 100.0},
  };
  for (const Case& c : cases) {
    Render3DSettings s;
    s.shadow_max_distance = c.max_distance;
    RenderView3D v = camera();
    // The projection and the flag have to change together, since the view carries both and they
    // describe the same camera.
    if (c.orthographic) {
      v.projection = Mat4d::orthographic_size(10.0, 1.0, 0.05, 100.0);
      v.orthographic = true;
    }
    double n = 0.0, f = 0.0;
    shadow_depth_range(v, s, n, f);
    EXPECT_NEAR(n, 0.05, 1e-6) << c.name;
    EXPECT_NEAR(f, c.want_far, 1e-6) << c.name;
  }
}

// The default map is 2048 texels square. Mode 2 cuts it into quadrants in row order, mode 1 stacks
// two full-width halves, and a single cascade takes the whole square.
TEST(ShadowCascades, RectanglesAndTexelSizesPerMode) {
  Render3DSettings s;
  std::array<RenderView3D, 4> out;
  ASSERT_EQ(build_directional_cascades(camera(), sun(2), s, out), 4);
  const ShadowRect3D quads[4] = {{0, 0, 1024, 1024}, {1024, 0, 1024, 1024}, {0, 1024, 1024, 1024},
                                 {1024, 1024, 1024, 1024}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out[i].rect.x, quads[i].x);
    EXPECT_EQ(out[i].rect.y, quads[i].y);
    EXPECT_EQ(out[i].rect.width, 1024);
    EXPECT_EQ(out[i].rect.height, 1024);
    EXPECT_EQ(out[i].cascade_index, i);
  }
  ASSERT_EQ(build_directional_cascades(camera(), sun(1), s, out), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(out[i].rect.y, i == 0 ? 0 : 1024);
    EXPECT_EQ(out[i].rect.width, 2048);
    EXPECT_EQ(out[i].rect.height, 1024);
    // The window spans the sphere's diameter both ways, but the rectangle is twice as wide as it
    // is high, so the two texel sizes differ. A radius of 10 m gives 20 / 2048 = 0.0098 for
    // texel_size and 20 / 1024 = 0.0195 for texel_m.
    const double two_r = 2.0 * out[i].sphere_radius;
    EXPECT_NEAR(out[i].texel_size, two_r / 2048.0, 1e-6);
    EXPECT_NEAR(out[i].texel_m, two_r / 1024.0, 1e-6);
  }
  ASSERT_EQ(build_directional_cascades(camera(), sun(7), s, out), 1);  // unknown modes act as orthogonal
  EXPECT_EQ(out[0].rect.width, 2048);
  EXPECT_EQ(out[0].rect.height, 2048);
  // The camera sees to 100 m, yet shadows end at 50 under the default settings, and the fade
  // starts at four fifths of that.
  EXPECT_FLOAT_EQ(out[0].shadow_distance, 50.0f);
  EXPECT_FLOAT_EQ(out[0].fade_begin, 40.0f);
}

TEST(ShadowCascades, BlendedSplitsWidenTheSliceButReportTheirOwnNear) {
  Render3DSettings s;
  DirectionalLightRecord3D d = sun(1);
  d.split_1 = 0.25f;
  std::array<RenderView3D, 4> blended, plain;
  d.blend_splits = 1;
  ASSERT_EQ(build_directional_cascades(camera(), d, s, blended), 2);
  d.blend_splits = 0;
  ASSERT_EQ(build_directional_cascades(camera(), d, s, plain), 2);
  // The split falls at 0.05 + 49.95 * 0.25 = 12.5375. Both variants must report it as the second
  // cascade's near, even though the blended one is fitted to a slice that starts at the camera's
  // near.
  const double d1 = 0.05 + (50.0 - 0.05) * 0.25;
  EXPECT_NEAR(blended[1].view_near, d1, 1e-4);
  EXPECT_NEAR(plain[1].view_near, d1, 1e-4);
  // Spanning [d0, d2] needs a larger sphere than [d1, d2].
  EXPECT_GT(blended[1].sphere_radius, plain[1].sphere_radius);
  EXPECT_FLOAT_EQ(blended[1].split_scale, 1.0f);
  // Without blending the scale is 12.5375 / 50 = 0.25075; with blending it stays at 1, like that
  // of the first cascade.
  EXPECT_NEAR(plain[1].split_scale, d1 / 50.0, 1e-5);
  EXPECT_FLOAT_EQ(plain[0].split_scale, 1.0f);
}

// The scale in the table grows by half the blur up to 1 and by the full blur beyond it: 1 gives
// 1.5, 2 gives 2.5. Negative blur counts as 0 and anything above 4 as 4, so 6 gives 4.5. The tap
// count does not simply rise: it goes 1, 9, 25 and then drops to 16 from a blur of 2.
TEST(ShadowCascades, BlurClampsAndSetsTheFilterScaleAndTaps) {
  struct Case {
    float blur;
    float scale;
    int taps;
  } cases[] = {{-1.0f, 1.0f, 1}, {0.0f, 1.0f, 1}, {0.5f, 1.25f, 9},  {1.0f, 1.5f, 9},
               {1.5f, 2.0f, 25}, {2.0f, 2.5f, 16}, {6.0f, 4.5f, 16}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(shadow_filter_scale(c.blur), c.scale) << c.blur;
    EXPECT_EQ(shadow_filter_taps(c.blur), c.taps) << c.blur;
  }
  Render3DSettings s;
  DirectionalLightRecord3D d = sun(0);
  d.shadow_blur = 6.0f;
  std::array<RenderView3D, 4> out;
  ASSERT_EQ(build_directional_cascades(camera(), d, s, out), 1);
  EXPECT_FLOAT_EQ(out[0].blur, 4.0f);
  // The bias follows the clamped blur, hence the factor 4.5 and not 6.5. For a radius of 50 the
  // depth range is 2 * 50 + 20 = 120, and the bias 0.001 * 120 * 4.5 = 0.54.
  EXPECT_NEAR(out[0].depth_bias, 0.1 / 100.0 * out[0].depth_range * 4.5, 1e-5);
  EXPECT_NEAR(out[0].normal_bias, out[0].texel_size, 1e-7);
  EXPECT_NEAR(out[0].depth_range, 2.0 * out[0].sphere_radius + 20.0, 1e-3);
}

// The window edges sit on whole snapping units, so a camera move of less
// than a texel mostly leaves the window (and so the shadow) unchanged.
TEST(ShadowCascades, WindowEdgesAreWholeSnappingUnits) {
  Render3DSettings s;
  const DirectionalLightRecord3D d = sun(0);
  const Transform3D light{d.basis, {}};
  int unchanged = 0;
  double first_left = 0.0, first_bottom = 0.0;
  for (int k = 0; k < 10; ++k) {
    const RenderView3D v = fit_single_cascade(camera({0.0001 * k, 2, 5}), light, s, 1.0f);
    ASSERT_TRUE(v.valid);
    // The window is 2r wide over 2048 texels, so one snapping unit of 4r / 2048 is two texels.
    const double r = v.sphere_radius, u = 4.0 * r / 2048.0;
    const Vec3d x = v.camera.basis.x_axis, y = v.camera.basis.y_axis;
    // In an orthographic projection the first two diagonal entries are one over the half width and
    // half height, so their inverses give the window's extents back in metres.
    const double hw = 1.0 / v.projection.at(0, 0), hh = 1.0 / v.projection.at(1, 1);
    // Projecting the origin onto the light's own axes gives the window centre in a frame that does
    // not move with the camera, which is what makes edges comparable between steps.
    const double left = v.camera.origin.dot(x) - hw, bottom = v.camera.origin.dot(y) - hh;
    for (double edge : {left, left + 2 * hw, bottom, bottom + 2 * hh}) {
      EXPECT_NEAR(edge / u, std::round(edge / u), 1e-3);
    }
    if (k == 0) {
      first_left = left;
      first_bottom = bottom;
    } else if (std::fabs(left - first_left) < 1e-6 && std::fabs(bottom - first_bottom) < 1e-6) {
      ++unchanged;
    }
  }
  // Each step is compared with the first one, so once the window has jumped, the later steps count
  // as changed too. Of nine comparisons seven must hold: a jump at the ninth camera still passes,
  // a jump at the eighth does not.
  EXPECT_GE(unchanged, 7);
}

TEST(ShadowCascades, ADegenerateLightOrAnEmptySliceLeavesTheCascadeInvalid) {
  Render3DSettings s;
  DirectionalLightRecord3D d = sun(2);
  d.basis = Basis(Vec3d{}, Vec3d{}, Vec3d{});
  std::array<RenderView3D, 4> out;
  EXPECT_EQ(build_directional_cascades(camera(), d, s, out), 0);
  for (const RenderView3D& v : out) EXPECT_FALSE(v.valid);
  // The light here comes from a fresh sun with a proper basis, not from the zeroed one above, so
  // the empty slice is the only reason left for the result to be invalid.
  const RenderView3D v = fit_shadow_cascade(camera(), Transform3D{sun(0).basis, {}}, s, 1.0f, 0.0, 0.0, 1.0,
                                            {0, 0, 2048, 2048});
  EXPECT_FALSE(v.valid);  // both ends at the eye: no slice
}

TEST(ShadowCascades, TheShadowMatrixTakesTheSliceIntoItsRectangle) {
  Render3DSettings s;
  std::array<RenderView3D, 4> out;
  ASSERT_EQ(build_directional_cascades(camera(), sun(2), s, out), 4);
  for (int i = 0; i < 4; ++i) {
    const Vec4d c = out[i].shadow_matrix * Vec4d{out[i].sphere_center.x, out[i].sphere_center.y,
                                                 out[i].sphere_center.z, 1.0};
    // Rectangle centres become fractions of the 2048 map: cascade 1 starts at x 1024 and is 1024
    // wide, so its centre is (1024 + 512) / 2048 = 0.75. The tolerance of 0.01 is about 20 texels,
    // room for a window that is not centred exactly on the sphere.
    const double cx = (out[i].rect.x + out[i].rect.width * 0.5) / 2048.0;
    const double cy = (out[i].rect.y + out[i].rect.height * 0.5) / 2048.0;
    EXPECT_NEAR(c.x / c.w, cx, 0.01) << i;
    EXPECT_NEAR(c.y / c.w, cy, 0.01) << i;
    EXPECT_GT(c.z, 0.0);
    EXPECT_LT(c.z, 1.0);
    // The caster planes pass the centre and everything up to far toward the light.
    const Vec3d up = out[i].sphere_center + out[i].camera.basis.z_axis * 5000.0;
    // Plane normals point outward, so a point is inside when its dot product is at most d. An
    // object far up toward the light can still throw a shadow into the slice, so no plane may cut
    // it off.
    for (const Plane& p : out[i].planes) {
      EXPECT_LE(p.normal.dot(out[i].sphere_center), p.d + 1e-6);
      EXPECT_LE(p.normal.dot(up), p.d + 1e-6);
    }
  }
}

}  // namespace
}  // namespace game
