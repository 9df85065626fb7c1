// The frame's lights (fade, cull, nearest first) and the environment uniform
// block's bytes as the fragment shaders read them.
#include "renderer/render3d/frame_environment_3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace game {
namespace {

// At the origin looking down -z: a 90-degree view out to 200 m.
RenderView3D camera_at(const Vec3d& origin = {}) {
  Transform3D t;
  t.origin = origin;
  return RenderView3D(t, Mat4d::perspective(90.0, 1.0, 0.05, 200.0), false, 0.05f, 200.0f);
}

// The tests give each light its own energy and read it back to see which light took which slot.
// The range of 0.5 m decides whether a light outside a view or region still reaches into it.
LightRecord3D omni_at(const Vec3d& p, float energy = 1.0f) {
  LightRecord3D l;
  l.position = p;
  l.energy = energy;
  l.range = 0.5f;
  return l;
}

TEST(BuildFrameLights, NineLightsKeepTheEightNearestAndCountTheNinth) {
  std::vector<LightRecord3D> lights;
  // Added from 9 m down to 1 m, so the expected order can come only from sorting. Energy equals
  // distance: slot i must hold i + 1.
  for (int d = 9; d >= 1; --d) lights.push_back(omni_at({0.0, 0.0, -static_cast<double>(d)}, static_cast<float>(d)));
  FrameLightSet3D set;
  build_frame_lights(lights, camera_at(), set);
  ASSERT_EQ(set.positional_count, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(set.positional[static_cast<size_t>(i)].energy, static_cast<float>(i + 1));
  // A light over the limit of eight counts as dropped, not culled, and it still stands in visible,
  // here as the last entry.
  EXPECT_EQ(set.dropped, 1);
  EXPECT_EQ(set.culled, 0);
  ASSERT_EQ(set.visible.size(), 9u);
  EXPECT_EQ(set.visible.back().energy, 9.0f);
}

TEST(BuildFrameLights, EqualDistancesKeepTheGivenOrder) {
  // The first three lights all lie sqrt(26) m from the camera, so only the one at 2 m moves ahead.
  // The tied ones must follow as 1, 2, 3, which an unstable sort would not guarantee.
  const std::vector<LightRecord3D> lights = {omni_at({1.0, 0.0, -5.0}, 1.0f), omni_at({-1.0, 0.0, -5.0}, 2.0f),
                                             omni_at({0.0, 1.0, -5.0}, 3.0f), omni_at({0.0, 0.0, -2.0}, 4.0f)};
  FrameLightSet3D set;
  build_frame_lights(lights, camera_at(), set);
  ASSERT_EQ(set.positional_count, 4);
  EXPECT_EQ(set.positional[0].energy, 4.0f);
  EXPECT_EQ(set.positional[1].energy, 1.0f);
  EXPECT_EQ(set.positional[2].energy, 2.0f);
  EXPECT_EQ(set.positional[3].energy, 3.0f);
}

TEST(BuildFrameLights, DistanceFadeHalvesAtTheMiddleAndFadesOutPastTheEnd) {
  struct Case {
    double distance;
    int32_t count, faded, culled;
    float energy;
  };
  // A quarter of the way in the factor is smooth, not straight: g = 0.75
  // gives 0.84375, not 0.75.
  const Case cases[] = {
      {5.0, 1, 0, 0, 2.0f}, {11.25, 1, 0, 0, 1.6875f}, {12.5, 1, 0, 0, 1.0f}, {15.01, 0, 1, 0, 0.0f}};
  // The fade runs from 10 m to 10 + 5 = 15 m. At 5 m the energy stays 2; at 12.5 m g = 0.5 gives a
  // factor of 0.5 and energy 1; 15.01 m is past the end, so the light counts as faded, not culled.
  for (const Case& c : cases) {
    LightRecord3D l = omni_at({0.0, 0.0, -c.distance}, 2.0f);
    l.distance_fade = 1;
    l.fade_begin = 10.0f;
    l.fade_length = 5.0f;
    l.fade_shadow = 100.0f;
    FrameLightSet3D set;
    build_frame_lights({l}, camera_at(), set);
    EXPECT_EQ(set.positional_count, c.count) << c.distance;
    EXPECT_EQ(set.faded, c.faded) << c.distance;
    EXPECT_EQ(set.culled, c.culled) << c.distance;
    if (c.count == 1) {
      EXPECT_NEAR(set.positional[0].energy, c.energy, 1e-6f) << c.distance;
    }
  }
}

TEST(BuildFrameLights, ShadowFadesSeparatelyAndALightBehindTheCameraIsCulled) {
  LightRecord3D l = omni_at({0.0, 0.0, -12.5});
  l.distance_fade = 1;
  // The energy fade starts out of reach at 100 m, while the shadow fade runs from 10 m to 15 m. At
  // 12.5 m half the opacity is left; at 16 m the shadow flag is cleared but the light stays.
  l.fade_begin = 100.0f;
  l.fade_shadow = 10.0f;
  l.fade_length = 5.0f;
  l.shadow = 1;
  LightRecord3D far_shadow = l;
  far_shadow.position = {0.0, 0.0, -16.0};
  LightRecord3D quarter = l;
  quarter.position = {0.0, 0.0, -11.25};
  const LightRecord3D behind = omni_at({0.0, 0.0, 3.0});
  FrameLightSet3D set;
  // The light given last is the nearest, at 11.25 m, and takes slot 0 before those at 12.5 m and
  // 16 m. The one at z = 3 reaches only to 2.5, still behind the camera, and is culled.
  build_frame_lights({l, far_shadow, behind, quarter}, camera_at(), set);
  ASSERT_EQ(set.positional_count, 3);
  EXPECT_NEAR(set.positional[0].shadow_opacity, 0.84375f, 1e-6f);
  EXPECT_NEAR(set.positional[1].shadow_opacity, 0.5f, 1e-6f);
  EXPECT_EQ(set.positional[1].shadow, 1);
  EXPECT_EQ(set.positional[2].shadow, 0);
  EXPECT_EQ(set.culled, 1);
}

class EnvironmentBlockTest : public ::testing::Test {
 protected:
  FrameEnvironment3D build(const RenderView3D& cam, const EnvironmentSettings& env, const FrameLightSet3D& lights = {}) {
    Render3DSettings settings;
    settings.shading_steps = 3;
    return build_environment_uniforms(cam, env, lights, Color{0.1f, 0.2f, 0.3f, 1.0f}, nullptr, settings, 0.0);
  }
};

TEST(CaptureLightSet, TheRegionsLightsWhateverTheCameraSees) {
  // A region 4 m wide round the origin; lamps inside, touching it, out of reach, and one that fades.
  const AABB region{{-2.0, -1.0, -2.0}, {4.0, 2.0, 4.0}};
  // The region reaches 2 m from the origin along x and z. The lamp at 2.4 m has a range of 0.5 and
  // reaches in to 1.9; the one at z = 10 ends at 9.5, far outside.
  std::vector<LightRecord3D> lights = {omni_at({0.0, 0.0, 10.0}, 1.0f), omni_at({2.4, 0.0, 0.0}, 2.0f),
                                       omni_at({1.0, 0.0, 0.0}, 3.0f), omni_at({0.5, 0.0, 0.0}, 4.0f)};
  lights[3].distance_fade = 1;
  lights[3].fade_begin = 1.0f;
  lights[3].fade_length = 1.0f;
  lights[2].shadow = 1;
  // From the origin looking down -z all but the first are in view; from
  // 50 m away looking the other way none are, and the fading one is gone.
  std::vector<FrameLightSet3D> sets(2);
  build_frame_lights(lights, camera_at(), sets[0]);
  Transform3D away;
  away.origin = {0.0, 0.0, -50.0};
  away.basis = Basis::looking_at({0.0, 0.0, -1.0});
  build_frame_lights(lights, RenderView3D(away, Mat4d::perspective(90.0, 1.0, 0.05, 200.0), false, 0.05f, 200.0f),
                     sets[1]);
  // This frame has no light in its positional slots, yet the capture below must find three. The
  // frame set therefore has to carry the given lights past culling and fading.
  EXPECT_EQ(sets[1].positional_count, 0);
  for (const FrameLightSet3D& frame : sets) {
    const FrameLightSet3D c = capture_light_set(frame, region);
    ASSERT_EQ(c.positional_count, 3);
    // Nearest the region's centre first, at full energy, without shadow maps.
    EXPECT_EQ(c.positional[0].energy, 4.0f);
    EXPECT_EQ(c.positional[1].energy, 3.0f);
    EXPECT_EQ(c.positional[2].energy, 2.0f);
    EXPECT_EQ(c.positional[1].shadow, 0);
    EXPECT_EQ(c.dropped, 0);
  }
  // Past eight the rest count as dropped.
  std::vector<LightRecord3D> many;
  for (int i = 0; i < 10; ++i) many.push_back(omni_at({0.1 * i, 0.0, 0.0}, static_cast<float>(i)));
  FrameLightSet3D frame;
  build_frame_lights(many, camera_at({0.0, 0.0, 100.0}), frame);
  const FrameLightSet3D c = capture_light_set(frame, region);
  EXPECT_EQ(c.positional_count, 8);
  EXPECT_EQ(c.dropped, 2);
  EXPECT_EQ(c.visible.size(), 10u);
}

// The wind is strength x (1 + amplitude x sin(2 pi x frequency x time)), held at zero or above. At
// 3 s the sine is -1, so an amplitude of 3 gives (1 - 3) x 2 = -4, which becomes 0.
TEST(EnvironmentWind, TheGustScalesTheStrengthAlongASineOfTheFrameTime) {
  Render3DSettings settings;
  EnvironmentSettings env;
  env.wind.strength = 2.0f;
  env.wind.gust_frequency = 0.25f;  // a period of four seconds
  struct Case {
    float amplitude;
    double time;
    float now;
  } cases[] = {
      {0.5f, 0.0, 2.0f},  // no gust at the start of the period
      {0.5f, 1.0, 3.0f},  // the crest: (1 + 0.5) x 2
      {0.5f, 3.0, 1.0f},  // the trough: (1 - 0.5) x 2
      {3.0f, 3.0, 0.0f},  // a gust deeper than the wind does not blow backwards
  };
  for (const Case& c : cases) {
    env.wind.gust_amplitude = c.amplitude;
    const FrameEnvironment3D fe =
        build_environment_uniforms(camera_at(), env, {}, Color{0, 0, 0, 1}, nullptr, settings, c.time);
    EXPECT_NEAR(fe.wind_now, c.now, 1e-5f) << "amplitude " << c.amplitude << " at " << c.time << " s";
    EXPECT_EQ(fe.gust_amplitude, c.amplitude);
  }
}

// Turning the fog off puts 0 in the mode at offset 28. The other fog values are still written, and
// the negative density goes through unchanged.
TEST_F(EnvironmentBlockTest, FogOffStillWritesTheFogValuesAndDepthEndZeroMeansTheFarPlane) {
  EnvironmentSettings env;
  env.fog.enabled = false;
  env.fog.depth_begin = 500.0f;
  env.fog.depth_end = 0.0f;
  env.fog.density = -1.0f;
  env.fog.height = 4.0f;
  env.fog.height_density = 0.25f;
  const FrameEnvironment3D fe = build(camera_at({0.0, 1.0, 0.0}), env);
  const EnvironmentBlock3D& b = fe.block;
  struct Row {
    uint32_t offset;
    float want;
  };
  // Some rows are derived. With depth_end 0 the end at 68 becomes the far plane, 200, and the
  // begin of 500 is pulled to 0.001 before it, 199.999. The fog height at 80 is relative to the
  // camera: 4 - 1 = 3. The camera's own height is the 1 at offset 100.
  const Row rows[] = {
      {0, 0.0f},   {4, 3.0f},     {8, 0.0f},        {28, 0.0f},  {32, 0.0f},   {36, 0.0f},
      {40, -1.0f}, {44, 0.0f},    {48, 0.518f},     {52, 0.553f}, {56, 0.608f}, {60, 0.0f},
      {64, 199.999f}, {68, 200.0f}, {72, 1.0f},     {80, 3.0f},  {84, 0.25f},  {96, 0.0f},
      {100, 1.0f}, {112, 0.0f},
  };
  for (const Row& r : rows) EXPECT_FLOAT_EQ(b.at(r.offset), r.want) << "offset " << r.offset;
  // With no lights in the set the rest of the block stays zero, including the light arrays from
  // 256 on.
  for (uint32_t o = 128; o < kEnvironmentBlockBytes3D; o += 4) ASSERT_EQ(b.at(o), 0.0f) << "offset " << o;
}

TEST_F(EnvironmentBlockTest, FogModesAndTheDepthBeginClamp) {
  struct Case {
    bool enabled;
    uint8_t mode;
    float begin, end;
    float want_mode, want_begin, want_end;
  };
  // The block holds the mode plus one when fog is on, which leaves 0 for no fog. A begin of 150
  // past an end of 100 is moved to 99.999, so the range is never reversed or empty.
  const Case cases[] = {{true, 0, 10.0f, 100.0f, 1.0f, 10.0f, 100.0f},
                        {true, 1, 10.0f, 100.0f, 2.0f, 10.0f, 100.0f},
                        {true, 0, 150.0f, 100.0f, 1.0f, 99.999f, 100.0f}};
  for (const Case& c : cases) {
    EnvironmentSettings env;
    env.fog.enabled = c.enabled;
    env.fog.mode = c.mode;
    env.fog.depth_begin = c.begin;
    env.fog.depth_end = c.end;
    const EnvironmentBlock3D b = build(camera_at(), env).block;
    EXPECT_EQ(b.at(28), c.want_mode);
    EXPECT_FLOAT_EQ(b.at(64), c.want_begin);
    EXPECT_FLOAT_EQ(b.at(68), c.want_end);
  }
}

TEST_F(EnvironmentBlockTest, AFarCameraSplitsItsOriginAndKeepsMatricesSmall) {
  struct Case {
    double x;
    float high, low;
  };
  // Near 1e7 floats lie 1 apart, so a single float would lose the 0.25. The origin is split into
  // the nearest float and the rest: 1e7 and 0.25. The value -3.5 fits in one float and leaves 0.
  const Case cases[] = {{1e7, 1e7f, 0.0f}, {1e7 + 0.25, 1e7f, 0.25f}, {-3.5, -3.5f, 0.0f}};
  for (const Case& c : cases) {
    const FrameEnvironment3D fe = build(camera_at({c.x, 0.0, 0.0}), EnvironmentSettings{});
    EXPECT_EQ(fe.block.at(96), c.high) << c.x;
    EXPECT_EQ(fe.block.at(112), c.low) << c.x;
    EXPECT_EQ(fe.origin.x, c.x);
    // Moved to the origin, the view-projection has no translation left.
    EXPECT_NEAR(fe.relative_view_projection.at(0, 3), 0.0, 1e-9);
    EXPECT_NEAR(fe.relative_view_projection.at(1, 3), 0.0, 1e-9);
  }
}

// Rows are stored across the lights: row k of light i is at 256 + 128 k + 16 i, as eight lights of
// 16 bytes make 128. The spot's direction, row 2 of light 1, is thus at 512 + 16.
TEST_F(EnvironmentBlockTest, LightsGoIntoFiveRowArraysAndTheTemplateRows) {
  FrameLightSet3D lights;
  lights.positional_count = 2;
  lights.positional[0] = omni_at({1.0, 2.0, 3.0}, 2.0f);
  lights.positional[0].range = 4.0f;
  lights.positional[1] = omni_at({0.0, 0.0, -1.0});
  lights.positional[1].kind = 1;
  lights.positional[1].direction = {0.0, 0.0, 0.0};
  lights.positional[1].spot_angle = 60.0f;
  lights.positional[1].spot_angle_attenuation = 2.0f;
  // The high bits are set to show that they do not reach the block, which holds 5.
  lights.positional[1].light_cull_mask = 0xFFF00005u;
  lights.directional_count = 1;
  lights.directional.direction = {0.0, 0.0, 0.0};
  lights.directional.energy = 2.0f;
  // Extra directional lights and dropped positional ones end up in one count: 2 + 1 = 3.
  lights.extra_directional = 2;
  lights.dropped = 1;
  EnvironmentSettings env;
  env.ambient_energy = 2.0f;
  // The camera at x = 1 turns the first light's x of 1 into 0, as positions are stored relative to
  // it.
  const FrameEnvironment3D fe = build(camera_at({1.0, 0.0, 0.0}), env, lights);
  const EnvironmentBlock3D& b = fe.block;
  EXPECT_EQ(b.at(0), 2.0f);
  EXPECT_EQ(fe.omni_count, 1);
  EXPECT_EQ(fe.spot_count, 1);
  EXPECT_EQ(fe.dropped, 3);
  // Light 0, row k at 256 + 128 k: position minus origin, 1 / range; colour
  // times energy, attenuation.
  EXPECT_EQ(b.at(256), 0.0f);
  EXPECT_EQ(b.at(260), 2.0f);
  EXPECT_EQ(b.at(264), 3.0f);
  EXPECT_EQ(b.at(268), 0.25f);
  EXPECT_EQ(b.at(384), 2.0f);
  EXPECT_EQ(b.at(396), 1.0f);
  EXPECT_EQ(b.at(512), 0.0f);  // omni: no direction
  // Light 1 (spot) at + 16: zero direction reads as -z; cone terms; mask bits.
  EXPECT_EQ(b.at(512 + 16 + 8), -1.0f);
  EXPECT_NEAR(b.at(512 + 16 + 12), 0.5f, 1e-6f);
  EXPECT_EQ(b.at(640 + 16), 0.5f);
  EXPECT_EQ(b.at(640 + 16 + 4), 1.0f);
  EXPECT_EQ(b.at(640 + 16 + 8), 0.0f);  // no shadow slot
  EXPECT_EQ(b.at(768 + 16), 5.0f);
  EXPECT_EQ(b.at(768 + 16 + 4), 1.0f);
  // Template rows: ambient, directional direction (degenerate: up), colour.
  EXPECT_FLOAT_EQ(fe.draw_template[1][0], 0.6f);
  EXPECT_EQ(fe.draw_template[2], (std::array<float, 4>{0.0f, 1.0f, 0.0f, 1.0f}));
  EXPECT_EQ(fe.draw_template[3], (std::array<float, 4>{2.0f, 2.0f, 2.0f, 0.0f}));
  EXPECT_EQ(fe.has_directional, 1);
  EXPECT_EQ(fe.background, (Color{0.1f, 0.2f, 0.3f, 1.0f}));
}

TEST(ShadowModes, NamesParseAndSplitsValidate) {
  // Starts outside the valid modes 0 to 2, so a parse that succeeds without writing its result is
  // caught.
  uint8_t mode = 9;
  for (uint8_t m = 0; m < 3; ++m) {
    ASSERT_TRUE(parse_shadow_mode(shadow_mode_name(m), mode));
    EXPECT_EQ(mode, m);
  }
  EXPECT_STREQ(shadow_mode_name(7), "orthogonal");
  EXPECT_FALSE(parse_shadow_mode("Orthogonal", mode));
  EXPECT_FALSE(parse_shadow_mode("orthogonal ", mode));
  EXPECT_EQ(shadow_cascade_count(0), 1);
  EXPECT_EQ(shadow_cascade_count(1), 2);
  EXPECT_EQ(shadow_cascade_count(2), 4);
  EXPECT_EQ(shadow_cascade_count(5), 1);
  std::string message;
  // The order of the splits counts with four cascades but not with two, where 0.5, 0.2, 0.1
  // passes. The range is checked even with one cascade, so a split of 0 fails there.
  EXPECT_TRUE(validate_shadow_splits(0.1f, 0.2f, 0.5f, 4, message));
  EXPECT_TRUE(validate_shadow_splits(0.5f, 0.2f, 0.1f, 2, message));
  EXPECT_FALSE(validate_shadow_splits(0.5f, 0.2f, 0.1f, 4, message));
  EXPECT_NE(message.find("parallel_4_splits needs increasing splits"), std::string::npos);
  EXPECT_FALSE(validate_shadow_splits(0.0f, 0.2f, 0.5f, 1, message));
  EXPECT_EQ(message, "every split is a fraction of the shadowed view depth in (0, 1)");
  // NaN compares false with every number, so the check must refuse whatever is not proven inside
  // (0, 1).
  EXPECT_FALSE(validate_shadow_splits(0.1f, NAN, 0.5f, 1, message));
}

}  // namespace
}  // namespace game
