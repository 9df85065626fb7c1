// The shadow rows of the environment block: the cascade group per mode,
// camera-relative shadow matrices, the tints, and the positional group
// with each light's slot.
#include "renderer/render3d/shadows/shadow_uniforms_3d.h"

#include <gtest/gtest.h>

#include <cmath>

namespace game {
namespace {

// The target is given relative to the eye, so the camera keeps the same orientation wherever it
// stands, also far from the world origin.
RenderView3D camera_at(const Vec3d& eye) {
  return RenderView3D(Transform3D::looking_at(eye, eye + Vec3d{0, -0.5, -1}), Mat4d::perspective(60.0, 1.0, 0.05, 100.0),
                      false, 0.05f, 100.0f);
}

FrameLightSet3D sun(uint8_t mode) {
  FrameLightSet3D l;
  l.directional_count = 1;
  l.directional.shadow = 1;
  l.directional.shadow_mode = mode;
  l.directional.basis = Basis::looking_at(Vec3d{0.2, -1.0, 0.3}.normalized());
  return l;
}

FrameEnvironment3D build(const RenderView3D& cam, const FrameLightSet3D& lights) {
  return build_environment_uniforms(cam, EnvironmentSettings{}, lights, Color{0, 0, 0, 1}, nullptr, Render3DSettings{},
                                    0.0);
}

// Offsets are in bytes and the end is excluded; each step of 4 covers one float.
bool all_zero(const EnvironmentBlock3D& b, uint32_t from, uint32_t to) {
  for (uint32_t at = from; at < to; at += 4) {
    if (b.at(at) != 0.0f) return false;
  }
  return true;
}

TEST(ShadowUniforms, OneCascadeWritesOnlyTheCountAndBlendOfItsGroup) {
  const FrameEnvironment3D fe = build(camera_at({0, 3, 5}), sun(0));
  const EnvironmentBlock3D& b = fe.block;
  ASSERT_TRUE(fe.cascade0.valid);
  EXPECT_FLOAT_EQ(b.at(8), 1.0f);
  EXPECT_FLOAT_EQ(b.at(896), 1.0f);
  EXPECT_FLOAT_EQ(b.at(900), 0.0f);
  // The range holds the far distances, the matrices and the per-cascade rows. With one cascade
  // they stay zero, because that cascade has its own matrix at 128 and its values from 192 on.
  EXPECT_TRUE(all_zero(b, 912, 1312));
  EXPECT_FLOAT_EQ(b.at(192), fe.cascade0.depth_bias);
  EXPECT_FLOAT_EQ(b.at(200), 1.0f / 2048.0f);
  EXPECT_FLOAT_EQ(b.at(208), 40.0f);
  EXPECT_FLOAT_EQ(b.at(212), 50.0f);
  // Black at full opacity: no light in the shadow, and the fourth says "all zero".
  EXPECT_TRUE(all_zero(b, 240, 256));
  EXPECT_TRUE(all_zero(b, 1312, 1584));  // no positional slot
}

TEST(ShadowUniforms, SplitModesFillFarsMatricesAndRows) {
  for (uint8_t mode : {uint8_t{1}, uint8_t{2}}) {
    FrameLightSet3D lights = sun(mode);
    lights.directional.blend_splits = 1;
    const FrameEnvironment3D fe = build(camera_at({0, 3, 5}), lights);
    const EnvironmentBlock3D& b = fe.block;
    const int n = mode == 1 ? 2 : 4;
    ASSERT_EQ(fe.cascade_count, n);
    EXPECT_FLOAT_EQ(b.at(896), static_cast<float>(n));
    EXPECT_FLOAT_EQ(b.at(900), 1.0f);
    for (int i = 0; i < 4; ++i) {
      // The first cascade is stored apart, so cascade i sits at index i - 1. The minimum keeps the
      // index inside the used ones: with two cascades, i = 3 gives min(3, 1) - 1 = 0.
      const RenderView3D& c = i == 0 ? fe.cascade0 : fe.cascades[static_cast<size_t>(std::min(i, n - 1) - 1)];
      // Unused far entries repeat the last cascade's far instead of staying zero, while the unused
      // matrices do stay zero.
      EXPECT_FLOAT_EQ(b.at(912 + 4 * i), i < n ? c.view_far : fe.cascades[static_cast<size_t>(n - 2)].view_far)
          << int(mode) << " far " << i;
      const bool filled = !all_zero(b, 928 + 64 * i, 992 + 64 * i);
      EXPECT_EQ(filled, i < n) << int(mode) << " matrix " << i;
      if (i < n) {
        EXPECT_FLOAT_EQ(b.at(1184 + 16 * i + 8), c.blur);
        EXPECT_FLOAT_EQ(b.at(1184 + 16 * i + 12), c.split_scale);
        // The origin is written relative to the cascade's own rectangle, not to the whole map.
        EXPECT_FLOAT_EQ(b.at(1248 + 16 * i), c.texel_origin_x - static_cast<float>(c.rect.x));
      }
    }
  }
}

// The block's matrices take origin-relative points where the absolute
// matrices take world points, even 10 km from the world origin.
TEST(ShadowUniforms, MatricesAreCameraRelative) {
  // Floats near 10000 are about 0.001 apart, coarser than the 1e-4 tolerance below, so the offset
  // from the origin has to be taken in doubles.
  const Vec3d eye{10000.0, 3.0, -2000.0};
  FrameLightSet3D lights = sun(0);
  lights.positional_count = 1;
  lights.positional[0].position = eye + Vec3d{0, -1, -3};
  lights.positional[0].shadow = 1;
  const FrameEnvironment3D fe = build(camera_at(eye), lights);
  ASSERT_EQ(fe.positional.used, 1);
  const Vec3d p = eye + Vec3d{0.5, -2.0, -4.0};
  const auto check = [&](uint32_t at, const Mat4d& absolute) {
    const Vec3d r = p - fe.origin;
    double got[4] = {};
    for (int row = 0; row < 4; ++row) {
      for (int col = 0; col < 4; ++col) {
        const double v = col < 3 ? (col == 0 ? r.x : col == 1 ? r.y : r.z) : 1.0;
        // The block stores matrices by column: 16 bytes to the next column, 4 to the next row.
        got[row] += fe.block.at(at + 16 * col + 4 * row) * v;
      }
    }
    const Vec4d want = absolute * Vec4d{p.x, p.y, p.z, 1.0};
    // Both sides are divided by their fourth component, which the perspective matrices of a lamp
    // require.
    EXPECT_NEAR(got[0] / got[3], want.x / want.w, 1e-4) << at;
    EXPECT_NEAR(got[1] / got[3], want.y / want.w, 1e-4) << at;
  };
  check(128, fe.cascade0.shadow_matrix);
  // Tile 5 of the first slot starts at 1584 + 320 = 1904, so this also checks the 64 byte spacing.
  check(1584 + 64 * 5, fe.positional.slots[0].atlas_matrix[5]);
}

TEST(ShadowUniforms, TintsAndThePositionalGroup) {
  struct Case {
    Color color;
    float opacity;
    std::array<float, 4> want;
  } cases[] = {{{0, 0, 0, 1}, 1.0f, {0, 0, 0, 0}},
               {{0, 0, 0, 1}, 0.5f, {0.5f, 0.5f, 0.5f, 1}},
               {{1, 0, 0, 1}, 1.0f, {1, 0, 0, 1}},
               {{2, -1, 0.5f, 1}, 3.0f, {1, 0, 0.5f, 1}}};
  // The tint moves from white toward the colour by the opacity: black at 0.5 gives 1 - 0.5 = 0.5.
  // Both inputs are clamped to 0 to 1, so (2, -1, 0.5) at opacity 3 becomes (1, 0, 0.5).
  for (const Case& c : cases) EXPECT_EQ(shadow_tint(c.color, c.opacity, nullptr), c.want);

  FrameLightSet3D lights;
  // Only the second light casts a shadow, so light index and slot index differ, and a mix-up of
  // the two would show.
  lights.positional_count = 2;
  lights.positional[0].position = {0, 1, -3};
  lights.positional[1].position = {1, 1, -3};
  lights.positional[1].kind = 1;
  lights.positional[1].shadow = 1;
  lights.positional[1].shadow_opacity = 0.5f;
  const FrameEnvironment3D fe = build(camera_at({0, 3, 5}), lights);
  const EnvironmentBlock3D& b = fe.block;
  ASSERT_EQ(fe.positional.used, 1);
  EXPECT_FLOAT_EQ(b.at(8), 0.0f);
  EXPECT_FLOAT_EQ(b.at(1312), 1.0f / 2048.0f);
  EXPECT_FLOAT_EQ(b.at(1328), fe.positional.slots[0].depth_bias);
  EXPECT_FLOAT_EQ(b.at(1340), 0.0f);  // first tile
  EXPECT_FLOAT_EQ(b.at(1456), 0.5f);
  // The light rows carry slot + 1: none for light 0, slot 0 for light 1.
  EXPECT_FLOAT_EQ(b.at(256 + 128 * 3 + 8), 0.0f);
  // The rows start at 256 + 384 = 640 with 16 bytes per light, so light 1 has its slot number at
  // 664. Storing slot + 1 leaves zero free to mean no shadow.
  EXPECT_FLOAT_EQ(b.at(256 + 128 * 3 + 16 + 8), 1.0f);
  EXPECT_FALSE(all_zero(b, 1584, 1648));  // the spot's one tile
  EXPECT_TRUE(all_zero(b, 1648, 1712));
}

}  // namespace
}  // namespace game
