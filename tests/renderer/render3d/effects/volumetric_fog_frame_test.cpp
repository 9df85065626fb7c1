// The volumetric fog's frame data: the froxel grid against the viewport,
// the camera rows and projection terms, the density block's fog, sun and
// cascade rows copied from the colour pass's block, the temporal jitter
// table and its frame choice, and the colour pass's sampling rows.
#include "renderer/render3d/effects/volumetric_fog_frame.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/transform3d.h"

namespace game {
namespace {

TEST(VolumetricFogFrame, TheGridFollowsTheViewportAspect) {
  struct Case {
    int32_t size, depth;
    float w, h;
    FroxelGrid grid;
  };
  const Case cases[] = {
      {64, 64, 1920, 1080, {81, 50, 64}},
      {64, 64, 512, 512, {64, 64, 64}},
      {32, 16, 700, 700, {32, 32, 16}},
      {64, 64, 0, 0, {64, 64, 64}},      // no viewport: 1 x 1, square
      {64, 128, 1080, 1920, {46, 88, 128}},
      {16, 1, 100000, 1, {31, 8, 1}},    // an extreme strip keeps at least one froxel
  };
  for (const Case& c : cases) {
    Render3DSettings::VolumetricFog s;
    s.volume_size = c.size;
    s.volume_depth = c.depth;
    const FroxelGrid g = froxel_grid_size(s, c.w, c.h);
    EXPECT_EQ(g, c.grid) << c.w << " x " << c.h << " -> " << g.x << " x " << g.y << " x " << g.z;
  }
}

RenderView3D test_camera() {
  return RenderView3D(Transform3D::looking_at({1, 2, 3}, {1, 2, -10}, {0, 1, 0}),
                      Mat4d::perspective(60.0, 16.0 / 9.0, 0.1, 100.0), false, 0.1f, 100.0f);
}

TEST(VolumetricFogFrame, TheViewCarriesTheCameraAxesAndProjectionTerms) {
  const RenderView3D cam = test_camera();
  const FogViewState v = make_fog_view_state(cam, 0.0f, -1.0f);
  EXPECT_NEAR(v.forward.z, -1.0, 1e-9);
  EXPECT_NEAR(v.right.x, 1.0, 1e-9);
  EXPECT_NEAR(v.up.y, 1.0, 1e-9);
  const int terms[8] = {0, 5, 8, 9, 12, 13, 11, 15};
  for (int i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(v.projection[static_cast<size_t>(i)], static_cast<float>(cam.projection.m[static_cast<size_t>(terms[i])]));
  }
  // Length and spread never reach zero.
  EXPECT_FLOAT_EQ(v.length, 0.001f);
  EXPECT_FLOAT_EQ(v.detail_spread, 0.001f);

  VolumetricFogSettings fog;
  fog.density = 0.5f;
  fog.albedo = {0.2f, 0.4f, 0.6f, 1.0f};
  fog.emission = {1.0f, 0.5f, 0.0f, 1.0f};
  fog.emission_energy = 2.0f;
  fog.anisotropy = 0.3f;
  fog.ambient_inject = 0.5f;
  const FogViewState view = make_fog_view_state(cam, 40.0f, 3.0f);
  const auto twice = [](const Color& c) { return Color{c.r * 2, c.g * 2, c.b * 2, c.a}; };
  const VolumetricFogUniforms b = build_volumetric_fog_uniforms({10, 20, 30}, view, fog, {0.2, 0.4, 0.8}, twice);
  EXPECT_FLOAT_EQ(b.at(0), 10.0f);
  EXPECT_FLOAT_EQ(b.at(8), 30.0f);
  EXPECT_FLOAT_EQ(b.at(12), 40.0f);
  EXPECT_FLOAT_EQ(b.at(16), 3.0f);
  EXPECT_FLOAT_EQ(b.at(20), 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(b.at(144), 0.5f * 0.4f);  // the converted albedo times the density
  EXPECT_FLOAT_EQ(b.at(156), 0.5f);
  EXPECT_FLOAT_EQ(b.at(160), 2.0f * 0.5f * 2.0f);
  EXPECT_FLOAT_EQ(b.at(172), 0.3f);
  EXPECT_FLOAT_EQ(b.at(184), 0.4f);
  // The previous camera rows repeat the current one until a history exists.
  for (uint32_t i = 0; i < 96; i += 4) EXPECT_EQ(b.at(32 + i), b.at(544 + i)) << i;
  // No sun, no lights: everything else is zero.
  for (uint32_t i = 192; i < kFogUniformBytes; i += 4) {
    if (i >= 544 && i < 640) continue;
    ASSERT_EQ(b.at(i), 0.0f) << i;
  }
}

TEST(VolumetricFogFrame, TheJitterTableAndItsFrame) {
  const std::array<float, 3> r0 = fog_jitter_row(0), r1 = fog_jitter_row(1), r15 = fog_jitter_row(15);
  EXPECT_FLOAT_EQ(r0[0], 0.5f);
  EXPECT_FLOAT_EQ(r0[1], 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(r0[2], 0.2f);
  EXPECT_FLOAT_EQ(r1[0], 0.25f);
  EXPECT_FLOAT_EQ(r1[1], 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(r1[2], 0.4f);
  EXPECT_FLOAT_EQ(r15[0], 0.03125f);
  EXPECT_FLOAT_EQ(r15[1], 16.0f / 27.0f);
  EXPECT_FLOAT_EQ(r15[2], 0.32f);

  VolumetricFogUniforms b;
  set_fog_temporal_jitter(b, true, 17, 0.9f);
  EXPECT_FLOAT_EQ(b.at(128), 0.25f);
  EXPECT_FLOAT_EQ(b.at(140), 1.0f);
  EXPECT_FLOAT_EQ(b.at(24), 0.9f);
  // Without history: the centre of the froxel and no blend, the row still counted.
  set_fog_temporal_jitter(b, false, 17, 0.9f);
  EXPECT_FLOAT_EQ(b.at(128), 0.5f);
  EXPECT_FLOAT_EQ(b.at(132), 0.5f);
  EXPECT_FLOAT_EQ(b.at(136), 0.5f);
  EXPECT_FLOAT_EQ(b.at(140), 1.0f);
  EXPECT_FLOAT_EQ(b.at(24), 0.0f);

  EXPECT_EQ(fog_jitter_frame(true, 1, 9), 0u);
  EXPECT_EQ(fog_jitter_frame(true, 0, 9), 9u);
  EXPECT_EQ(fog_jitter_frame(false, 40, 9), 9u);
  EXPECT_EQ(fog_jitter_frame(true, 40, 9), 39u);
}

// A frame lighting record with a sun and `cascades` fitted cascades.
FrameEnvironment3D lit_frame(int32_t cascades) {
  FrameEnvironment3D env;
  env.draw_template[2] = {0.0f, 1.0f, 0.0f, 1.0f};
  env.draw_template[3] = {2.0f, 1.0f, 0.5f, 0.0f};
  env.volumetric_fog_energy = 0.5f;
  EnvironmentBlock3D& s = env.block;
  s.set(0, 3.0f);  // three forward lights
  if (cascades > 0) {
    env.cascade0.valid = 1;
    env.cascade_count = cascades;
    env.cascade0.depth_range = 11.0f;
    for (uint32_t i = 0; i < 16; ++i) s.set(128 + 4 * i, 100.0f + static_cast<float>(i));
    for (uint32_t i = 0; i < 64; ++i) s.set(928 + 4 * i, 200.0f + static_cast<float>(i));
    for (uint32_t i = 0; i < 4; ++i) s.set(912 + 4 * i, 5.0f * static_cast<float>(i + 1));
    s.set4(208, 30.0f, 40.0f, 0.0f, 0.0f);
    s.set4(240, 0.1f, 0.2f, 0.3f, 1.0f);
  }
  for (uint32_t i = 256; i < 896; i += 4) s.set(i, static_cast<float>(i));
  for (uint32_t i = 7184; i < 7280; i += 4) s.set(i, static_cast<float>(i));
  for (uint32_t i = 5824; i < 5904; i += 4) s.set(i, static_cast<float>(i));
  return env;
}

TEST(VolumetricFogFrame, SunCascadesAndLightsCopyFromTheColourPassBlock) {
  constexpr float kPi = 3.14159265f;
  {
    VolumetricFogUniforms b;
    copy_fog_lighting(b, lit_frame(0), false);  // shadows off
    EXPECT_FLOAT_EQ(b.at(204), 1.0f);
    EXPECT_FLOAT_EQ(b.at(208), 2.0f * kPi * 0.5f);
    EXPECT_FLOAT_EQ(b.at(220), 0.0f);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(b.at(240 + 4 * i), 1e30f);
    EXPECT_EQ(b.at(288), 0.0f);
    EXPECT_FLOAT_EQ(b.at(44), 3.0f);
    EXPECT_FLOAT_EQ(b.at(28), 1.0f);
    EXPECT_FLOAT_EQ(b.at(640), 256.0f);
    EXPECT_FLOAT_EQ(b.at(1276), 892.0f);
    EXPECT_FLOAT_EQ(b.at(1280), 7184.0f);
    EXPECT_FLOAT_EQ(b.at(1372), 7276.0f);
    EXPECT_FLOAT_EQ(b.at(1376), 5824.0f);
    EXPECT_FLOAT_EQ(b.at(1452), 5900.0f);
  }
  {
    VolumetricFogUniforms b;
    copy_fog_lighting(b, lit_frame(1), true);
    EXPECT_FLOAT_EQ(b.at(220), 1.0f);
    EXPECT_EQ(b.at(240), 1e30f);  // one cascade: no split
    EXPECT_FLOAT_EQ(b.at(288), 100.0f);  // cascade 0's matrix
    EXPECT_FLOAT_EQ(b.at(348), 115.0f);
    EXPECT_EQ(b.at(352), 0.0f);
    EXPECT_FLOAT_EQ(b.at(272), 11.0f);
    EXPECT_FLOAT_EQ(b.at(224), 0.1f);
    EXPECT_FLOAT_EQ(b.at(256), 30.0f);
    EXPECT_FLOAT_EQ(b.at(260), 40.0f);
    EXPECT_FLOAT_EQ(b.at(28), 2.0f);
  }
  {
    VolumetricFogUniforms b;
    copy_fog_lighting(b, lit_frame(4), false);
    EXPECT_FLOAT_EQ(b.at(220), 4.0f);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(b.at(240 + 4 * i), 5.0f * static_cast<float>(i + 1));
    EXPECT_FLOAT_EQ(b.at(288), 200.0f);
    EXPECT_FLOAT_EQ(b.at(288 + 63 * 4), 263.0f);
  }
  {
    // A sun of no energy lights nothing; the lights are still copied.
    FrameEnvironment3D env = lit_frame(2);
    env.draw_template[3] = {0.0f, 0.0f, 0.0f, 0.0f};
    VolumetricFogUniforms b;
    copy_fog_lighting(b, env, false);
    for (uint32_t i = 192; i < 544; i += 4) ASSERT_EQ(b.at(i), 0.0f) << i;
    EXPECT_FLOAT_EQ(b.at(640), 256.0f);
  }
}

TEST(VolumetricFogFrame, ThePreviousViewIsMovedToThisFramesRenderOrigin) {
  // Far from the world origin the render origin shifts between frames: the
  // previous camera must be given relative to the new one.
  RenderView3D cam = test_camera();
  cam.camera.origin = Vec3d{100000.5, 2.0, -3.0};
  const FogViewState previous = make_fog_view_state(cam, 50.0f, 2.0f);
  VolumetricFogUniforms b;
  set_previous_fog_view(b, previous, Vec3d{100000.0, 0.0, 1.0});
  EXPECT_FLOAT_EQ(b.at(544), 0.5f);
  EXPECT_FLOAT_EQ(b.at(548), 2.0f);
  EXPECT_FLOAT_EQ(b.at(552), -4.0f);
  EXPECT_FLOAT_EQ(b.at(560), 1.0f);  // the axes are not moved
  EXPECT_FLOAT_EQ(b.at(572), previous.projection[0]);
}

TEST(VolumetricFogFrame, SamplingRowsAndPassBlocks) {
  const FogViewState v = make_fog_view_state(test_camera(), 50.0f, 4.0f);
  const FogSamplingUniforms s = make_fog_sampling_uniforms(v);
  EXPECT_FLOAT_EQ(s.at(12), v.projection[0]);
  EXPECT_FLOAT_EQ(s.at(28), v.projection[1]);
  EXPECT_FLOAT_EQ(s.at(44), 1.0f / 50.0f);
  EXPECT_FLOAT_EQ(s.at(72), 0.25f);
  EXPECT_FLOAT_EQ(s.at(76), 1.0f);  // made blocks are never all zero

  VolumetricFogSettings fog;
  const VolumetricFogUniforms b = build_volumetric_fog_uniforms({8, 9, 10}, v, fog, {0, 0, 0}, nullptr);
  const FogPassUniforms f1 = make_fog_pass_uniforms(b, 1);
  const FogPassUniforms in = make_fog_pass_uniforms(b, -1);
  EXPECT_FLOAT_EQ(f1.at(4), 9.0f);
  EXPECT_FLOAT_EQ(f1.at(12), 50.0f);
  EXPECT_FLOAT_EQ(f1.at(16), 1.0f);
  EXPECT_FLOAT_EQ(in.at(16), 4.0f);
  EXPECT_EQ(in.at(20), 0.0f);
}

}  // namespace
}  // namespace game
