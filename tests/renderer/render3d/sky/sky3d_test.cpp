/*
 * Checks the sky's small numeric helpers against hand-worked values, then runs a Sky3D frame by
 * frame without a device being given to it. In the fixture tests, env and lights are edited in
 * place and nothing reaches the sky until frame() passes them to update(). The bake counter,
 * generations(), is the main witness: it shows which edits change the sky's key and force a new
 * bake, and which are applied on top of the existing one. Panorama bytes come from an in-memory
 * file map, so a broken or missing file is as easy to set up as a good one.
 */
#include "renderer/render3d/sky/sky3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>

#include "renderer/render3d/sky/sky_test_files.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// The level is the log2 of the step between screen pixels over the step between source texels,
// kept within the levels that exist.
TEST(BackgroundLod, MatchesTheSourceLevelToOnePixel) {
  Mat4d proj;
  proj.at(0, 0) = 1.0;
  // (2 / 1280) / (2 pi / 2048) is about 0.51, whose log2 is negative, so the result is held at 0.
  EXPECT_EQ(background_lod(proj, 1280.0f, 2048, 12), 0.0f);  // finer than level 0
  // A 64-pixel viewport over a 4096-wide source: log2((2 / 64) / (2 pi / 4096)).
  EXPECT_NEAR(background_lod(proj, 64.0f, 4096, 13), std::log2((2.0 / 64.0) / (2.0 * std::numbers::pi / 4096.0)),
              1e-5);
  // Unclamped this would be about 10.3; with 3 levels the last index is 2.
  EXPECT_EQ(background_lod(proj, 1.0f, 4096, 3), 2.0f);  // clamped to the last level
  // A zero viewport, a zero source width, a single level and a zero projection scale must all give
  // level 0 rather than an infinity or a NaN.
  EXPECT_EQ(background_lod(proj, 0.0f, 4096, 13), 0.0f);
  EXPECT_EQ(background_lod(proj, 64.0f, 0, 13), 0.0f);
  EXPECT_EQ(background_lod(proj, 64.0f, 4096, 1), 0.0f);
  proj.at(0, 0) = 0.0;
  EXPECT_EQ(background_lod(proj, 64.0f, 4096, 13), 0.0f);
}

// Blurriness is clamped to 1 and multiplied by 6, the last atlas level: 0.6 gives 3.6, so levels 3
// and 4 are mixed with factor 0.6. Where the lower level would be 0, as for 0.1, the sharp end of
// the mix is the source. NaN, zero, negative values and a missing atlas switch the blur off.
TEST(BackgroundBlurLevels, BlurrinessToLevels) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float blur;
    bool atlas;
    uint8_t active;
    int32_t lower, upper;
    float factor;
    uint8_t from_source;
  } cases[] = {
      {0.1f, true, 1, 0, 1, 0.6f, 1}, {1.0f, true, 1, 6, 6, 0.0f, 0}, {0.5f, true, 1, 3, 4, 0.0f, 0},
      {0.6f, true, 1, 3, 4, 0.6f, 0}, {5.0f, true, 1, 6, 6, 0.0f, 0}, {nan, true, 0, 0, 0, 0.0f, 0},
      {-1.0f, true, 0, 0, 0, 0.0f, 0}, {0.0f, true, 0, 0, 0, 0.0f, 0}, {0.5f, false, 0, 0, 0, 0.0f, 0},
  };
  for (const auto& c : cases) {
    const BackgroundBlur b = background_blur_levels(c.blur, c.atlas);
    SCOPED_TRACE(testing::Message() << "blurriness " << c.blur << " atlas " << c.atlas);
    EXPECT_EQ(b.active, c.active);
    EXPECT_EQ(b.lower, c.lower);
    EXPECT_EQ(b.upper, c.upper);
    EXPECT_NEAR(b.factor, c.factor, 1e-5);
    EXPECT_EQ(b.blend_from_source, c.from_source);
  }
}

// Only c[0] counts, so the nines in c[1] must leave no trace: 0.5 * 2 = 1, -0.25 is raised to 0,
// and 2 * 2 = 4.
TEST(SkyAverageColour, ConstantTermWithoutNegativesTimesEnergy) {
  SkySH9 sh;
  sh.c[0] = {0.5, -0.25, 2.0};
  sh.c[1] = {9.0, 9.0, 9.0};
  EXPECT_EQ(sky_average_colour(sh, 2.0f), (std::array<double, 3>{1.0, 0.0, 4.0}));
}

TEST(SkyRotationBasis, DegreesInYxzOrder) {
  const Basis b = sky_rotation_basis({0.0, 90.0, 0.0});
  const Vec3d x = b * Vec3d{1.0, 0.0, 0.0};
  // Taken as radians, 90 would give about -0.89 here.
  EXPECT_NEAR(x.z, -1.0, 1e-6);
  EXPECT_EQ(sky_rotation_basis({}), Basis{});
}

// A Sky3D over an in-memory project: files by path, identity colours.
class SkyUpdateTest : public ::testing::Test {
 protected:
  // The reader looks in the map at the time of the call, so a test may add or replace files after
  // init.
  void SetUp() override {
    Sky3DInit init;
    init.read_file = [this](const std::string& path, std::string& out) {
      auto it = files.find(path);
      if (it == files.end()) return false;
      out = it->second;
      return true;
    };
    sky.init(std::move(init));
  }
  void frame() { sky.update(env, lights, view, 640.0f, 0.0); }
  // Does not run a frame. The stamp is part of the sky's key, so new bytes under an old path need
  // a new stamp to be read.
  void use_panorama(const std::string& path, const std::string& bytes, uint64_t stamp) {
    files[path] = bytes;
    env.sky.type = SkyType::Panorama;
    env.sky.path = path;
    env.sky.panorama_stamp = stamp;
  }

  // Declared before the sky, so it outlives the sky whose reader refers to it.
  std::map<std::string, std::string> files;
  Sky3D sky;
  EnvironmentSettings env;
  FrameLightSet3D lights;
  RenderView3D view;
};

TEST_F(SkyUpdateTest, PanoramaRotationAndEnergyNeverRestartANewStampDoes) {
  // 128 / 2^7 = 1 in red, 0.5 green, 0.25 blue everywhere.
  use_panorama("sky/a.hdr", skytest::hdr_file(16, 8, skytest::rgbe(128, 64, 32, 129)), 7);
  frame();
  ASSERT_EQ(sky.generations(), 1u);
  EXPECT_EQ(sky.key(), "panorama|sky/a.hdr|7");
  EXPECT_TRUE(sky.ambient_from_sky());
  EXPECT_NEAR(sky.average_colour()[0], 1.0, 1e-5);
  EXPECT_NEAR(sky.average_colour()[2], 0.25, 1e-5);
  // A 16x8 source halves through widths 16, 8, 4, 2 and 1, hence 5 levels.
  EXPECT_EQ(sky.source_levels(), 5);
  env.sky.rotation = {10.0, 45.0, 0.0};
  env.sky.energy = 3.0f;
  env.background_blurriness = 0.5f;
  frame();
  EXPECT_EQ(sky.generations(), 1u);
  EXPECT_NEAR(sky.average_colour()[0], 3.0, 1e-5);  // energy applies without a re-bake
  EXPECT_NEAR(sky.energy(), 3.0f, 1e-6);
  EXPECT_EQ(sky.background_blurriness(), 0.5f);
  // The ambient energy scales the sky's light too, and below 0 counts as 0.
  env.ambient_energy = 0.5f;
  frame();
  // 3.0 * 0.5: the sky's energy times the ambient energy.
  EXPECT_NEAR(sky.energy(), 1.5f, 1e-6);
  EXPECT_NEAR(sky.average_colour()[0], 1.5, 1e-5);
  env.ambient_energy = -1.0f;
  frame();
  EXPECT_EQ(sky.energy(), 0.0f);
  env.ambient_energy = 1.0f;
  EXPECT_EQ(sky.generations(), 1u);
  // Path and bytes are unchanged; the stamp alone makes a new key.
  env.sky.panorama_stamp = 8;
  frame();
  EXPECT_EQ(sky.generations(), 2u);
}

TEST_F(SkyUpdateTest, ProceduralKeyFollowsTheSun) {
  env.sky.type = SkyType::Procedural;
  frame();
  ASSERT_EQ(sky.generations(), 1u);
  EXPECT_EQ(sky.key().rfind("procedural|", 0), 0u);
  // With no directional light the sun flag is 0 and the direction is a fixed straight up, so the
  // key stays the same from frame to frame.
  EXPECT_NE(sky.key().find("|0|0,1,0|0,0,0|1"), std::string::npos) << sky.key();
  EXPECT_EQ(sky.source_width(), 512);
  EXPECT_EQ(sky.source_height(), 256);
  frame();
  EXPECT_EQ(sky.generations(), 1u);
  lights.directional_count = 1;
  lights.directional.direction = {0.0, 1.0, 1.0};
  frame();
  EXPECT_EQ(sky.generations(), 2u);
  EXPECT_NE(sky.key().find("|1|"), std::string::npos) << sky.key();
  lights.directional.direction = {0.0, 1.0, 0.9};  // the sun moves: a re-bake in this frame
  frame();
  EXPECT_EQ(sky.generations(), 3u);
  // Unlike a panorama, the procedural image has the sun baked in at its direction relative to the
  // sky, so a rotation needs a new bake.
  env.sky.rotation = {0.0, 30.0, 0.0};  // turns the sun in the sky's frame
  frame();
  EXPECT_EQ(sky.generations(), 4u);
  // Both energies stay out of the key and so cost no bake.
  env.sky.energy = 2.0f;
  env.ambient_energy = 0.5f;
  frame();
  EXPECT_EQ(sky.generations(), 4u);
}

TEST_F(SkyUpdateTest, TypeNoneReleasesEverythingAndClearsTheKey) {
  env.sky.type = SkyType::Procedural;
  frame();
  ASSERT_TRUE(sky.ambient_from_sky());
  env.sky.type = SkyType::None;
  frame();
  EXPECT_FALSE(sky.active());
  EXPECT_FALSE(sky.ambient_from_sky());
  EXPECT_EQ(sky.key(), "");
  EXPECT_EQ(sky.source_levels(), 0);
  EXPECT_EQ(sky.average_colour(), (std::array<double, 3>{}));
  EXPECT_EQ(sky.rotation(), Basis{});
  // Coming back re-bakes once.
  env.sky.type = SkyType::Procedural;
  frame();
  frame();
  // The counter runs on across the release: one bake before it, one after, and none for the second
  // frame.
  EXPECT_EQ(sky.generations(), 2u);
}

TEST_F(SkyUpdateTest, AmbientSourceColourKeepsTheScenesAmbient) {
  env.sky.type = SkyType::Procedural;
  env.ambient_source = EnvironmentSourceMode::Color;
  env.background_mode = EnvironmentSourceMode::Color;
  frame();
  // The harmonics are still computed when the ambient is a plain colour; only their use is
  // switched off.
  EXPECT_TRUE(sky.sh_ready());
  EXPECT_FALSE(sky.ambient_from_sky());
  EXPECT_FALSE(sky.ibl_active());
  EXPECT_FALSE(sky.background_drawn());
  env.ambient_source = EnvironmentSourceMode::Sky;
  // An unset background mode still draws the sky.
  env.background_mode = EnvironmentSourceMode::Unset;
  frame();
  EXPECT_TRUE(sky.ambient_from_sky());
  EXPECT_TRUE(sky.background_drawn());
}

TEST_F(SkyUpdateTest, LoadFailureLoggedOncePerKeyAndTheAmbientStays) {
  testkit::LogCapture log;
  const std::string good = skytest::hdr_file(16, 8, skytest::rgbe(128, 64, 32, 129));
  // Losing the last 30 bytes leaves the header readable but the pixel data short, so the failure
  // comes from the decoder and not from the file reader.
  use_panorama("sky/cut.hdr", good.substr(0, good.size() - 30), 1);
  frame();
  frame();
  frame();
  EXPECT_EQ(log.count("render3d.sky.load_failed"), 1);
  EXPECT_TRUE(log.contains("'sky/cut.hdr': the .hdr pixels could not be decoded ("));
  EXPECT_FALSE(sky.ambient_from_sky());
  EXPECT_EQ(sky.error().rfind("'sky/cut.hdr': the .hdr pixels could not be decoded (the pixel data is cut off", 0),
            0u)
      << sky.error();
  // A missing file is a new key: reported once more, with its own text.
  env.sky.path = "sky/missing.hdr";
  // The stamp is still 1; the changed path is enough to make the key new and allow a second
  // report.
  frame();
  EXPECT_EQ(log.count("render3d.sky.load_failed"), 2);
  EXPECT_EQ(sky.error(), "'sky/missing.hdr' could not be read");
  // The whole line, its members in the line's own order.
  EXPECT_EQ(log.messages().back(),
            "{\"code\":\"render3d.sky.load_failed\",\"key\":\"environment.sky.path\",\"detail\":\"'sky/missing.hdr' "
            "could not be read\",\"message\":\"the panorama is not drawn and the world keeps the ambient colour\","
            "\"fix\":\"use a readable equirect Radiance .hdr (2:1, at most 4096 wide) at a project-relative path\"}");
  // A mended file clears the error.
  use_panorama("sky/cut.hdr", good, 2);
  // Stamp 2 sets this key apart from the one that failed, so the file is read again.
  frame();
  EXPECT_EQ(sky.error(), "");
  EXPECT_TRUE(sky.ambient_from_sky());
  EXPECT_EQ(log.count("render3d.sky.load_failed"), 2);
}

// The atmosphere is a sky of its own: baked once, lighting the ambient.
TEST_F(SkyUpdateTest, AtmosphereIsASkyOfItsOwn) {
  testkit::LogCapture log;
  env.sky.type = SkyType::Atmosphere;
  frame();
  frame();
  EXPECT_TRUE(sky.active());
  EXPECT_EQ(sky.sky_type(), SkyType::Atmosphere);
  EXPECT_TRUE(sky.ambient_from_sky());
  EXPECT_EQ(sky.generations(), 1u);
  EXPECT_EQ(sky.key().rfind("atmosphere|", 0), 0u) << sky.key();
  // Nothing may be reported as unavailable, even though the fixture supplies only a file reader.
  EXPECT_EQ(log.count("render3d.sky.atmosphere_unavailable"), 0);
}

}  // namespace
}  // namespace game
