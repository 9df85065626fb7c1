// The sky's shader data byte for byte: the atlas rectangles, the octahedral
// mapping, and the four blocks for fixed inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/sky/sky_blocks.h"

namespace game {
namespace {

// One expected float and its byte offset within a block.
struct Word {
  uint32_t offset;
  float value;
};

// Checks the listed offsets only. The tolerance is 1e-5 up to a magnitude of 1 and grows with the
// value beyond it, so 300 may be off by 0.003.
template <size_t N>
void expect_words(const UniformBlock3D<N>& b, const std::vector<Word>& words) {
  for (const Word& w : words) {
    EXPECT_NEAR(b.at(w.offset), w.value, 1e-5f * std::max(1.0f, std::abs(w.value))) << "byte " << w.offset;
  }
}

// The range is half open and walked in 4-byte floats; the zeros must be exact.
template <size_t N>
void expect_zero_from(const UniformBlock3D<N>& b, uint32_t begin, uint32_t end) {
  for (uint32_t o = begin; o < end; o += 4) EXPECT_EQ(b.at(o), 0.0f) << "byte " << o;
}

// A quarter turn about +Y: world +X is the sky's -Z.
Basis quarter_turn() { return Basis::from_euler_yxz({0.0, std::numbers::pi / 2.0, 0.0}); }

TEST(SkyBlocks, EnvironmentBlockHoldsFlagsRotationSh9AndLevelRectangles) {
  SkySH9 sh;
  for (size_t i = 0; i < 9; ++i) sh.c[i] = {static_cast<double>(i), i + 0.5, -static_cast<double>(i)};
  const SkyEnvironmentBlock b = build_sky_environment_block(true, 2.0f, quarter_turn(), sh);
  static_assert(SkyEnvironmentBlock::size() == 320);
  // Bytes 16 to 63 hold the rotation transposed: column 0 of the quarter turn, (0, 0, -1), becomes
  // the first stored row. Swapping rows and columns would turn the sky the wrong way.
  std::vector<Word> words = {{0, 1.0f},  {4, 2.0f},  {8, 6.0f},  {12, 0.0f},               // flags
                             {16, 0.0f}, {20, 0.0f}, {24, -1.0f}, {28, 0.0f},              // row 0 = column 0
                             {32, 0.0f}, {36, 1.0f}, {40, 0.0f},  {48, 1.0f}, {56, 0.0f}};  // rows 1, 2
  // Nine coefficients, 16 bytes apart from byte 64, fill the block up to 208. The fourth float of
  // each is padding and must be 0.
  for (uint32_t i = 0; i < 9; ++i) {
    words.push_back({64 + 16 * i, static_cast<float>(i)});
    words.push_back({68 + 16 * i, i + 0.5f});
    words.push_back({72 + 16 * i, -static_cast<float>(i)});
    words.push_back({76 + 16 * i, 0.0f});
  }
  // Left, top and inner size in texels. A tile is 2 texels larger than its inner size, for a
  // 1-texel border: level 0 takes 258, so level 1 starts at x 258 and ends at 258 + 130 = 388, the
  // atlas width. Levels 2 to 6 stack below it down to 258 + 6 = 264, the atlas height.
  const int levels[7][3] = {{0, 0, 256}, {258, 0, 128}, {258, 130, 64}, {258, 196, 32},
                            {258, 230, 16}, {258, 248, 8}, {258, 258, 4}};
  for (uint32_t l = 0; l < 7; ++l) {
    const float x = static_cast<float>(levels[l][0]), y = static_cast<float>(levels[l][1]);
    const float size = static_cast<float>(levels[l][2]);
    // The added 1 steps over the border, so level 1 starts at 259 / 388 and spans 128 / 388.
    words.push_back({208 + 16 * l, (x + 1) / 388});
    words.push_back({212 + 16 * l, (y + 1) / 264});
    words.push_back({216 + 16 * l, size / 388});
    words.push_back({220 + 16 * l, size / 264});
  }
  expect_words(b, words);

  // The no-sky block: identity rotation, zero SH9, IBL and energy 0.
  const SkyEnvironmentBlock none = build_sky_environment_block(false, 0.0f, Basis{}, SkySH9{});
  expect_words(none, {{0, 0.0f}, {4, 0.0f}, {16, 1.0f}, {36, 1.0f}, {56, 1.0f}, {20, 0.0f}});
  // Stops at 208, where the level rectangles begin.
  expect_zero_from(none, 64, 208);
}

TEST(SkyBlocks, PrefilterUniformsOfLevelSixForALargeSource) {
  const PrefilterUniforms u = prefilter_level_uniforms(6, 1024, 512, 11);
  static_assert(PrefilterUniforms::size() == 32);
  // Level 6 is the roughest, 6 / 6 = 1. Its tile is 4 texels inside a border of 6, and 11 mips
  // make 10 the highest. The 7.5 is half of log2(1024 * 512 / (4 * 4)) = 15. The last word is the
  // sphere's 4 pi shared among the source's 524288 texels.
  expect_words(u, {{0, 1.0f},
                   {4, 4.0f / 6.0f},
                   {8, 10.0f},
                   {12, 7.5f},
                   {16, static_cast<float>(4.0 * std::numbers::pi / 524288.0)}});
  expect_zero_from(u, 20, 32);
  // Level 0 of a source no larger than its tile reads the source's level 0;
  // a level past 6 counts as 6; no mips gives highest level 0.
  expect_words(prefilter_level_uniforms(0, 256, 128, 9), {{0, 0.0f}, {4, 256.0f / 258.0f}, {8, 8.0f}, {12, 0.0f}});
  // The wanted mip would again be 7.5, but a source with one mip holds it at 0.
  expect_words(prefilter_level_uniforms(9, 1024, 512, 1), {{0, 1.0f}, {4, 4.0f / 6.0f}, {8, 0.0f}, {12, 0.0f}});
}

// The direction is divided by |x| + |y| + |z|, so its length does not matter, and the half with
// negative z is folded out to the corners. For (-1, 0, -1) the scaled x is -0.5; the fold gives
// (-1, 0.5), which maps to (0, 0.75). A zero component counts as positive in the fold, which puts
// -Z at (1, 1), and a zero vector lands in the centre like +Z.
TEST(SkyBlocks, OctahedralMappingOfTheAxes) {
  struct Case {
    double x, y, z;
    float u, v;
  };
  const Case cases[] = {{1, 0, 0, 1.0f, 0.5f},  {-1, 0, 0, 0.0f, 0.5f}, {0, 1, 0, 0.5f, 1.0f},
                        {0, -1, 0, 0.5f, 0.0f}, {0, 0, 1, 0.5f, 0.5f},  {0, 0, -1, 1.0f, 1.0f},
                        {0, 0, 0, 0.5f, 0.5f},  {0, 0, -4, 1.0f, 1.0f}, {-1, 0, -1, 0.0f, 0.75f}};
  for (const Case& c : cases) {
    const std::array<float, 2> uv = sky_octahedral_uv(c.x, c.y, c.z);
    EXPECT_FLOAT_EQ(uv[0], c.u) << c.x << "," << c.y << "," << c.z;
    EXPECT_FLOAT_EQ(uv[1], c.v) << c.x << "," << c.y << "," << c.z;
  }
}

TEST(SkyBlocks, SkyUniformsFromTheViewTheEnvironmentAndTheProceduralSky) {
  RenderView3D view;
  view.camera.basis = quarter_turn().scaled_local({2.0, 2.0, 2.0});  // orthonormalised in the block
  view.projection = Mat4d::perspective(90.0, 2.0, 0.1, 100.0);
  view.projection.at(0, 2) = 0.25;  // an off-centre projection
  view.projection.at(1, 2) = -0.5;
  EnvironmentSettings env;
  env.sky.energy = -3.0f;
  env.fog.enabled = true;
  env.fog.sky_affect = 4.0f;
  env.fog.color = {0.5f, 0.25f, 1.0f, 0.1f};
  ProceduralSky p;
  p.sky_top = {0.1, 0.2, 0.3};
  p.ground_horizon = {0.7, 0.8, 0.9};
  p.has_sun = 1;
  p.sun_direction = {0.0, 0.6, 0.8};
  p.sun_colour = {5, 6, 7};
  p.disc_cosine = 0.99f;
  // Halving shows which colours pass through the converter: the fog colour does, while the
  // procedural sky's colours are written as given.
  const ColorConverter3D halve = [](const Color& c) { return Color{c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, c.a}; };
  SkyUniforms u = build_sky_uniforms(view, env, 2, quarter_turn(), p, halve, 3.5f);
  static_assert(SkyUniforms::size() == 464);
  // The same quarter turn goes in twice: as the camera from byte 0 as it stands, with its -1 at
  // byte 32, and as the sky's rotation from byte 64 transposed, with its -1 at byte 72. Bytes 48
  // to 60 take the projection's offsets and scales. The energy of -3 is raised to 0 and the sky
  // affect of 4 is cut to 1.
  expect_words(u, {{0, 0.0f},    {4, 0.0f},    {8, 1.0f},    {12, 0.0f},  {20, 1.0f},   {32, -1.0f},  {40, 0.0f},
                   {48, 0.25f},  {52, 0.5f},   {56, -0.5f},  {60, 1.0f},  {72, -1.0f},  {84, 1.0f},   {96, 1.0f},
                   {112, 2.0f},  {116, 0.0f},  {120, 1.0f},  {124, 3.5f}, {128, 0.25f}, {132, 0.125f}, {136, 0.5f},
                   {140, 1.0f},  {144, 0.1f},  {148, 0.2f},  {152, 0.3f}, {156, 1.0f},  {192, 0.7f},  {200, 0.9f},
                   {204, 1.0f},  {208, 4.0f},  {212, 30.0f}, {216, 0.866f}, {220, 22.78f}, {224, 0.0f}, {228, 0.6f},
                   {232, 0.8f},  {236, 1.0f},  {240, 5.0f},  {248, 7.0f}, {252, 0.99f}});
  // The blur, atmosphere and cloud sections stay zero until their own writers fill them.
  expect_zero_from(u, 256, 464);

  // Fog off: no sky affect; the blur of blurriness 1 reads level 6 twice.
  env.fog.enabled = false;
  u = build_sky_uniforms(view, env, 1, Basis{}, ProceduralSky{}, nullptr, 0.0f);
  EXPECT_EQ(u.at(120), 0.0f);
  BackgroundBlur blur;
  blur.active = 1;
  blur.lower = blur.upper = 6;
  write_background_blur_uniforms(u, blur);
  expect_words(u, {{256, 1.0f}, {260, 0.0f}, {264, 0.0f}, {272, 259.0f / 388}, {276, 259.0f / 264},
                   {280, 4.0f / 388}, {288, 259.0f / 388}, {300, 4.0f / 264}});
  // An inactive blur must wipe the rectangles written just before, not merely clear the flag.
  write_background_blur_uniforms(u, BackgroundBlur{});
  expect_zero_from(u, 256, 304);
}

TEST(SkyBlocks, AtmosphereSunDiscIsCappedByTheSkyEnergy) {
  const float a = 0.004675f;
  // The sun's light is spread over the disc's solid angle, 2 pi (1 - cos a), and divided by a
  // further 0.8, which makes f about 18,200.
  const float f = 1.0f / (2.0f * std::numbers::pi_v<float> * (1.0f - std::cos(a)) * 0.8f);
  SkySunState sun;
  sun.present = 1;
  sun.direction = {0.0, 1.0, 0.0};
  sun.illuminance = {1.0, 1.0, 1.0};
  sun.transmittance = {1.0, 0.5, 0.25};
  struct Case {
    const char* name;
    uint8_t present;
    float disk_scale, energy;
    float r, g, disc;
  };
  // At energy 4 the limit is 32768 / 4 = 8192; red at about 18,200 and green at half of that both
  // exceed it, so both end at the limit. A disc cosine of 2 is beyond what a dot product of unit
  // vectors can reach, so no pixel falls inside the disc.
  const Case cases[] = {
      {"uncapped", 1, 1.0f, 1.0f, f, 0.5f * f, std::cos(a)},
      {"capped by 32768 / energy", 1, 1.0f, 4.0f, 8192.0f, 8192.0f, std::cos(a)},
      {"no disc", 1, 0.0f, 1.0f, 0.0f, 0.0f, 2.0f},
      {"no sun", 0, 1.0f, 1.0f, 0.0f, 0.0f, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sun.present = c.present;
    SkyUniforms u;
    // A leftover that the writer has to replace with 0, as checked below.
    u.set(124, 5.0f);
    write_atmosphere_uniforms(u, {6361.0f, 1.7f, 1.4f}, {0.6f, 0.8f}, sun, c.disk_scale, c.energy);
    EXPECT_NEAR(u.at(240), c.r, c.r * 1e-4f);
    EXPECT_NEAR(u.at(244), c.g, c.g * 1e-4f);
    EXPECT_FLOAT_EQ(u.at(252), c.disc);
    expect_words(u, {{112, 3.0f}, {124, 0.0f}, {228, 1.0f}, {236, c.present != 0 ? 1.0f : 0.0f}, {304, 1.7f},
                     {308, 1.4f}, {312, 192.0f}, {316, 108.0f}, {320, 0.6f}, {324, 0.8f},
                     {328, std::sin(c.disk_scale * a)}, {332, 0.6f}, {336, 1.0f}, {348, 0.0f}});
  }
}

TEST(SkyBlocks, CloudSectionByMode) {
  CloudLayer3D c;
  SkyUniforms u;
  // A stale value that the inactive layer must clear.
  u.set(400, 9.0f);
  write_cloud_uniforms(u, c);  // inactive: all zero
  expect_zero_from(u, 368, 464);
  c.active = 1;
  c.coverage_share = 0.5f;
  c.octaves = 5;
  c.gain = 0.5f;
  c.steps = 8;
  c.tint = {0.1f, 0.2f, 0.3f};
  write_cloud_uniforms(u, c);
  // The 1.7329 is 2 / sqrt(1 + 0.25 + 0.0625 + ...) over five octaves, whose squared gains sum to
  // about 1.332.
  expect_words(u, {{368, 1.0f}, {372, 0.0f}, {376, 0.5f}, {396, 5.0f}, {424, 1.0f}, {432, 0.1f}, {440, 0.3f},
                   {444, 8.0f}, {448, 128.0f}, {452, 5.0f}, {456, 1.7329f}, {460, 0.5f}});
  c.texture_mode = 1;
  c.map_width = 0;
  c.map_height = 300;
  write_cloud_uniforms(u, c);
  // In texture mode bytes 456 and 460 carry the map's size in place of the noise figures; a width
  // of 0 is raised to 1.
  expect_words(u, {{372, 1.0f}, {456, 1.0f}, {460, 300.0f}});
  EXPECT_NEAR(fbm_normalisation(5, 0.5f), 1.7329f, 1e-4f);
  EXPECT_EQ(fbm_normalisation(5, 0.0f), 2.0f);  // only the first octave counts
}

TEST(SkyBlocks, AerialBlockIsZeroWithoutADistanceScale) {
  AerialMedium3D m;
  m.rayleigh_scattering = {1.0, 2.0, 3.0};
  m.rayleigh_inverse_scale_height = 0.125;
  m.mie_scattering = 4.0;
  m.mie_extinction = 5.0;
  m.mie_inverse_scale_height = 0.5;
  m.mie_g = 0.8;
  SkySunState sun;
  sun.present = 1;
  sun.direction = {0.0, 0.6, 0.8};
  sun.illuminance = {2.0, 2.0, 2.0};
  sun.transmittance = {0.5, 0.25, 1.0};
  sun.multiscatter = {0.1, 0.2, 0.3};
  static_assert(AerialPerspectiveBlock::size() == 80);
  expect_zero_from(build_aerial_block(m, sun, 1.5f, 0.0f, 1.0f), 0, 80);
  const AerialPerspectiveBlock b = build_aerial_block(m, sun, 1.5f, 2.0f, 3.0f);
  // The distance scale of 2 multiplies the scattering and extinction but not the inverse heights.
  // The sun's light is illuminance * transmittance * energy, 2 * 0.5 * 3 = 3 in red; the multiple
  // scattering at byte 48 leaves the transmittance out, 0.1 * 2 * 3 = 0.6.
  expect_words(b, {{0, 2.0f},  {4, 4.0f},  {8, 6.0f},  {12, 0.125f}, {16, 8.0f}, {20, 10.0f}, {24, 0.5f},
                   {28, 0.8f}, {32, 3.0f}, {36, 1.5f}, {40, 6.0f},   {44, 1.5f}, {48, 0.6f},  {52, 1.2f},
                   {56, 1.8f}, {60, 1.0f}, {64, 0.0f}, {68, 0.6f},   {72, 0.8f}, {76, 0.0f}});
  sun.present = 0;
  // Ends before byte 44, which holds the 1.5 passed in and not a part of the sun's light.
  expect_zero_from(build_aerial_block(m, sun, 1.5f, 2.0f, 3.0f), 32, 44);
}

}  // namespace
}  // namespace game
