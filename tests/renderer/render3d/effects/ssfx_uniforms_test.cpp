// The bytes of the occlusion passes' uniform block as the shaders read them,
// the thin-occluder bytes and the view-space conversion.
#include "renderer/render3d/effects/ssfx_uniforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace game {
namespace {

// Reads one float at a byte offset, so the expectations follow the layout a shader sees instead of
// the C++ field names. The memcpy avoids reading the struct through a float pointer; the offset
// plus 4 must stay within the block.
float at(const SsfxUniforms& u, uint32_t offset) {
  float v = 0;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&u) + offset, 4);
  return v;
}

using Bytes = std::vector<std::pair<uint32_t, float>>;

// Compares exactly, so an expected value has to be rounded the way the block's value is: 1.0 /
// 800.0 is divided in double and then narrowed. The checks are non-fatal, so a single run lists
// each wrong offset.
void expect_bytes(const SsfxUniforms& u, const Bytes& expected, const char* what) {
  for (const auto& [offset, value] : expected) EXPECT_EQ(at(u, offset), value) << what << ": byte " << offset;
}

// The block is fed the corrected projection, not the plain camera one; the sign of element 10
// checked below depends on this step.
Mat4d drawn_projection(const Mat4d& camera) { return Mat4d::clip_correction(false, true, true) * camera; }

// Baseline that the other tests copy before changing the inputs they are about. The viewport and
// render sizes differ on both axes, so mixing up the two reciprocal pairs at bytes 16 to 28 fails
// a test.
SsfxUniformInputs perspective_frame() {
  SsfxUniformInputs in;
  in.viewport_x = 8;
  in.viewport_y = 4;
  in.viewport_width = 640;
  in.viewport_height = 360;
  in.render_width = 800;
  in.render_height = 400;
  in.projection = drawn_projection(Mat4d::perspective(60.0, 16.0 / 9.0, 0.1, 100.0));
  in.ao_radius = 2.0f;
  in.ao_intensity = 0.75f;
  in.ao_power = 1.5f;
  in.ao_sharpness = 0.9f;
  in.settings.quality = 3;  // "high"
  in.settings.blur_passes = 4;
  in.settings.fade_out_from = 40.0f;
  in.settings.fade_out_to = 250.0f;
  in.contact_length = 0.5f;
  in.contact_thickness = 0.25f;
  in.sun_present = true;
  // Length 5, so the block must hold the unit vector (0, 0.6, 0.8) at bytes 144 to 152.
  in.sun_view_direction = {0.0, 3.0, 4.0};
  in.noise_seed = 0;
  in.ao_active = true;
  return in;
}

TEST(SsfxUniforms, APerspectiveFrameFillsEveryByte) {
  const SsfxUniformInputs in = perspective_frame();
  const SsfxUniforms u = make_ssfx_uniforms(in);
  const Mat4d& p = in.projection;
  // Kept in float because the comparison is exact. Radius 2 gives r = 2.914, and bytes 84 and 88
  // split it into about 1.792 and 1.122.
  const float r = 2.0f * 1.457f;
  // The offsets run from 0 to 188 in steps of 4, which covers 48 floats or 192 bytes without a
  // gap. A field added, moved or resized shifts the ones after it and shows up here. Bytes 32 to
  // 68 hold matrix elements out of index order: 0, 5, 8, 9, 12, 13, 11, 15, 10, 14.
  expect_bytes(u,
               {{0, 8.0f},
                {4, 4.0f},
                {8, 640.0f},
                {12, 360.0f},
                {16, static_cast<float>(1.0 / 800.0)},
                {20, static_cast<float>(1.0 / 400.0)},
                {24, static_cast<float>(1.0 / 640.0)},
                {28, static_cast<float>(1.0 / 360.0)},
                {32, static_cast<float>(p.m[0])},
                {36, static_cast<float>(p.m[5])},
                {40, static_cast<float>(p.m[8])},
                {44, static_cast<float>(p.m[9])},
                {48, static_cast<float>(p.m[12])},
                {52, static_cast<float>(p.m[13])},
                {56, -1.0f},
                {60, 0.0f},
                {64, static_cast<float>(p.m[10])},
                {68, static_cast<float>(p.m[14])},
                {72, 0.0f},
                {76, 0.0f},
                {80, r},
                {84, r * 0.615f},
                {88, r * 0.385f},
                {92, 2.0f},
                {96, 6.0f},
                {100, 3.0f},
                {104, 2.0f},
                {108, 3.3f},
                {112, 0.75f},
                {116, 1.5f},
                {120, 40.0f},
                {124, 250.0f},
                {128, 0.0f},
                {132, 1.2f},
                {136, 0.9f},
                {140, 0.0f},
                {144, 0.0f},
                {148, 0.6f},
                {152, 0.8f},
                {156, 0.5f},
                {160, 0.25f},
                {164, 16.0f},
                {168, 1.0f},
                {172, 1.0f},
                {176, 0.5f},
                {180, 0.0f},
                {184, 0.0f},
                {188, 0.0f}},
               "perspective");
  // The reversed depth: near maps to 1 and far to 0, so element 10 is positive.
  EXPECT_GT(at(u, 64), 0.0f);
}

TEST(SsfxUniforms, AnOrthographicProjectionSetsByte76) {
  SsfxUniformInputs in = perspective_frame();
  // An orthographic matrix leaves clip w at a constant 1, where a perspective one takes it from
  // the view depth. Elements 11 and 15 therefore change from -1 and 0 to 0 and 1.
  in.projection = drawn_projection(Mat4d::orthographic(-4, 4, -2, 2, 0.1, 50));
  const SsfxUniforms u = make_ssfx_uniforms(in);
  EXPECT_EQ(at(u, 76), 1.0f);
  EXPECT_EQ(at(u, 56), 0.0f);  // element 11
  EXPECT_EQ(at(u, 60), 1.0f);  // element 15
}

TEST(SsfxUniforms, TheNoiseSeedGivesIndexAndOffset) {
  struct Case {
    uint32_t seed;
    float index;
    float offset;
  };
  // The index is the seed modulo 64, and the offset is the fraction of index * 0.618034 + 0.5.
  // Seed 5 gives 3.09017 + 0.5 = 3.59017, so 0.59017. The offset must come from the wrapped index:
  // seed 64 used directly would give about 0.054 instead of 0.5.
  const Case cases[] = {
      {0, 0.0f, 0.5f},
      {5, 5.0f, static_cast<float>(5 * 0.618034 + 0.5 - 3.0)},
      {63, 63.0f, static_cast<float>(63 * 0.618034 + 0.5 - 39.0)},
      {64, 0.0f, 0.5f},  // wraps to index 0, offset of a zero index
      {69, 5.0f, static_cast<float>(5 * 0.618034 + 0.5 - 3.0)},
  };
  for (const Case& c : cases) {
    SsfxUniformInputs in = perspective_frame();
    in.noise_seed = c.seed;
    const SsfxUniforms u = make_ssfx_uniforms(in);
    EXPECT_EQ(at(u, 128), c.index) << c.seed;
    // The index is a whole number and compares exactly; the offset is a computed fraction, so a
    // few units of float rounding are allowed. It must stay in the half-open range from 0 to 1.
    EXPECT_FLOAT_EQ(at(u, 176), c.offset) << c.seed;
    EXPECT_GE(at(u, 176), 0.0f);
    EXPECT_LT(at(u, 176), 1.0f);
  }
}

TEST(SsfxUniforms, WithoutASunOrWithAZeroDirectionTheSunBytesAreZero) {
  struct Case {
    const char* what;
    bool present;
    Vec3d direction;
    float present_byte;
  };
  // The first row keeps a usable direction to show that the missing sun alone clears it. The
  // second would divide by a zero length if normalised blindly. Byte 172 follows the presence flag
  // and not the vector, so it stays 1 there.
  const Case cases[] = {
      {"no sun", false, {0.0, 3.0, 4.0}, 0.0f},
      {"zero direction", true, {0.0, 0.0, 0.0}, 1.0f},
  };
  for (const Case& c : cases) {
    SsfxUniformInputs in = perspective_frame();
    in.sun_present = c.present;
    in.sun_view_direction = c.direction;
    const SsfxUniforms u = make_ssfx_uniforms(in);
    expect_bytes(u, {{144, 0.0f}, {148, 0.0f}, {152, 0.0f}, {172, c.present_byte}}, c.what);
  }
}

TEST(SsfxUniforms, SizesOfZeroGiveZeroReciprocals) {
  SsfxUniformInputs in = perspective_frame();
  in.viewport_width = 0;
  // A negative size counts as empty as well: the reciprocal is 0, not -1/3.
  in.viewport_height = -3;
  in.render_width = 0;
  in.render_height = 0;
  expect_bytes(make_ssfx_uniforms(in), {{16, 0.0f}, {20, 0.0f}, {24, 0.0f}, {28, 0.0f}}, "zero sizes");
}

TEST(SsfxUniforms, QualityBlurAndActiveFlagFollowTheSettings) {
  struct Case {
    uint8_t quality;
    int32_t blur_passes;
    bool ao_active;
    float slices, steps, beta, active;
  };
  // Quality picks slices and steps, while the blur passes pick byte 132: 10000 with no pass, 1.2
  // with 1, 2 or 6. Quality 3 is covered by the perspective test, with 6 slices and 3 steps.
  const Case cases[] = {
      {0, 0, false, 1, 2, 10000.0f, 0},  {1, 1, true, 2, 2, 1.2f, 1}, {2, 2, true, 3, 3, 1.2f, 1},
      {4, 6, true, 9, 3, 1.2f, 1},       {9, 2, true, 3, 3, 1.2f, 1},  // beyond the table: medium
  };
  for (const Case& c : cases) {
    SsfxUniformInputs in = perspective_frame();
    in.settings.quality = c.quality;
    in.settings.blur_passes = c.blur_passes;
    in.ao_active = c.ao_active;
    expect_bytes(make_ssfx_uniforms(in), {{96, c.slices}, {100, c.steps}, {132, c.beta}, {168, c.active}},
                 "quality table");
  }
}

// The project's defaults are medium quality with two denoise passes.
TEST(SsfxUniforms, TheDefaultSettingsGiveMediumQuality) {
  SsfxUniformInputs in = perspective_frame();
  // Replaces the whole settings struct, so none of the baseline's quality, blur or fade values can
  // leak into the result.
  in.settings = Render3DSettings::Ssao{};
  expect_bytes(make_ssfx_uniforms(in), {{96, 3.0f}, {100, 3.0f}, {120, 50.0f}, {124, 300.0f}, {132, 1.2f}},
               "defaults");
}

TEST(SsfxUniforms, ThinOccludersSetTheirTwoBytes) {
  // The setter works on a finished block, in which make_ssfx_uniforms leaves both bytes at 0.
  // Switching off has to clear the second byte too, not just the flag.
  SsfxUniforms u = make_ssfx_uniforms(perspective_frame());
  set_thin_occluder_uniforms(u, true);
  expect_bytes(u, {{184, 1.0f}, {188, 8.0f}}, "on");
  set_thin_occluder_uniforms(u, false);
  expect_bytes(u, {{184, 0.0f}, {188, 0.0f}}, "off");
}

TEST(SsfxUniforms, ViewSpaceLooksDownPlusZ) {
  // The camera sits away from the origin on purpose: the expected vectors carry no translation,
  // because to_view_space converts directions, not points.
  const Transform3D turned{Basis::from_euler_yxz({0.3, 1.1, -0.4}), {5.0, -2.0, 9.0}};
  const Basis b = turned.basis;
  struct Case {
    const char* what;
    Transform3D camera;
    Vec3d world;
    Vec3d view;
  };
  // A camera looks along its negative z axis, so forward is -z_axis and must come out as +z. In
  // the scaled row the z scale is 4, yet the result keeps length 1; dotting with the raw axis
  // would give 4.
  const Case cases[] = {
      {"forward", turned, -b.z_axis, {0.0, 0.0, 1.0}},
      {"right", turned, b.x_axis, {1.0, 0.0, 0.0}},
      {"up", turned, b.y_axis, {0.0, 1.0, 0.0}},
      // A scaled camera still gives unit axes.
      {"scaled forward", Transform3D{Basis::from_scale({2.0, 3.0, 4.0}), {}}, {0.0, 0.0, -1.0}, {0.0, 0.0, 1.0}},
  };
  for (const Case& c : cases) {
    const Vec3d v = to_view_space(c.camera, c.world);
    EXPECT_NEAR(v.x, c.view.x, 1e-12) << c.what;
    EXPECT_NEAR(v.y, c.view.y, 1e-12) << c.what;
    EXPECT_NEAR(v.z, c.view.z, 1e-12) << c.what;
  }
}

}  // namespace
}  // namespace game
