// An atmosphere sky's frame step without a GPU: the sun taken from the
// frame's directional light (missing, pointing nowhere, of negative energy),
// the sky-view altitude's hysteresis as the camera climbs, the rebake of the
// tables when the model changes, and the sun tint and aerial block handed to
// the lit surfaces.
#include <gtest/gtest.h>

#include <cmath>

#include "renderer/render3d/sky/sky3d.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

constexpr const char* kNoSun = "render3d.sky.atmosphere_no_sun";

class Sky3DAtmosphereTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sky.init(Sky3DInit{});
    env.sky.type = SkyType::Atmosphere;
  }
  static RenderView3D camera_at(double y) {
    Transform3D t;
    t.origin = {0.0, y, 0.0};
    return RenderView3D(t, Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false, 0.05f, 100.0f);
  }
  void frame(double camera_y = 2.0) { sky.update(env, lights, camera_at(camera_y), 64.0f, 0.0); }
  void add_sun(const Vec3d& direction, float energy = 1.0f, Color colour = {1, 1, 1, 1}) {
    lights.directional_count = 1;
    lights.directional.direction = direction;
    lights.directional.energy = energy;
    lights.directional.color = colour;
  }

  testkit::LogCapture log;
  Sky3D sky;
  EnvironmentSettings env;
  FrameLightSet3D lights;
};

TEST_F(Sky3DAtmosphereTest, WithoutASunWarnsOnceAndStaysBlack) {
  frame();
  frame();
  EXPECT_EQ(log.count(kNoSun), 1);
  const SkyAtmosphereState& a = sky.atmosphere();
  EXPECT_EQ(a.sun.present, 0);
  EXPECT_EQ(a.sun.illuminance, (Rgb3d{0, 0, 0}));
  EXPECT_EQ(a.sun.transmittance, (Rgb3d{0, 0, 0}));
  EXPECT_EQ(a.sun.direction, (Rgb3d{0, 1, 0}));
  ASSERT_TRUE(sky.sh_ready());
  for (const auto& c : sky.sh9().c) EXPECT_EQ(c, (std::array<double, 3>{0, 0, 0}));
  // Once per renderer: a re-initialised sky does not say it again.
  sky.init(Sky3DInit{});
  frame();
  EXPECT_EQ(log.count(kNoSun), 1);
}

TEST_F(Sky3DAtmosphereTest, SunFromTheDirectionalLight) {
  const struct {
    Vec3d direction;
    float energy;
    Rgb3d want_direction;
    double want_red;
  } cases[] = {
      {{0, 2, 0}, 2.0f, {0, 1, 0}, 2.0 * 3.1415927},
      {{0, 0, 0}, 1.0f, {0, 1, 0}, 3.1415927},  // no direction: straight up
      {{3, 0, 4}, 1.0f, {0.6, 0, 0.8}, 3.1415927},
      {{0, 1, 0}, -1.0f, {0, 1, 0}, 0.0},  // a negative energy gives no light
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction.x << "," << c.direction.y << "," << c.direction.z);
    add_sun(c.direction, c.energy);
    frame();
    const SkyAtmosphereState& a = sky.atmosphere();
    EXPECT_EQ(a.sun.present, 1);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(a.sun.direction[i], c.want_direction[i], 1e-9);
    EXPECT_NEAR(a.sun.illuminance[0], c.want_red, 1e-5);
  }
  EXPECT_EQ(log.count(kNoSun), 0);
  // A noon sun reaches the camera through the air: blue is dimmed most.
  add_sun({0, 1, 0});
  frame();
  const Rgb3d& t = sky.atmosphere().sun.transmittance;
  EXPECT_GT(t[0], t[2]);
  EXPECT_GT(t[2], 0.5);
  EXPECT_GT(sky.atmosphere().sun.multiscatter[2], 0.0);
  EXPECT_GT(sky.sh9().c[0][2], sky.sh9().c[0][0]);  // the panorama is a blue sky
}

TEST_F(Sky3DAtmosphereTest, SkyViewAltitudeKeepsItsBakeForSmallClimbs) {
  add_sun({0, 1, 1});
  // Camera heights in metres and the sky-view altitude each gives, in km.
  const struct {
    double y;
    float want;
    uint64_t views;
  } steps[] = {{100, 0.1f, 1}, {140, 0.1f, 1}, {180, 0.18f, 2}, {220, 0.18f, 2}, {260, 0.26f, 3}, {-50, 0.002f, 4}};
  for (const auto& s : steps) {
    frame(s.y);
    EXPECT_NEAR(sky.atmosphere().sky_view_altitude, s.want, 1e-5) << s.y;
    EXPECT_NEAR(sky.atmosphere().last_sky_view_altitude, s.want, 1e-5) << s.y;
    EXPECT_EQ(sky.atmosphere().view_generations, s.views) << s.y;
  }
  // Above the top of the atmosphere the camera is held under it.
  frame(500000.0);
  EXPECT_NEAR(sky.atmosphere().camera_altitude, 99.998f, 1e-4);
}

TEST_F(Sky3DAtmosphereTest, AModelChangeRebakesBothTables) {
  add_sun({0, 1, 0});
  frame();
  const SkyAtmosphereState& a = sky.atmosphere();
  EXPECT_EQ(a.media_generations, 1u);
  const uint64_t sky_generations = sky.generations();
  // The sun and the camera alone leave the model's tables.
  add_sun({0, 1, 1});
  frame(20.0);
  EXPECT_EQ(a.media_generations, 1u);
  EXPECT_EQ(sky.generations(), sky_generations + 1);
  // A model change rebakes them and forgets the last sky-view altitude.
  env.sky.atmosphere.mie_scattering = 0.02f;
  const std::string key = sky.atmosphere_sky_key(env, &lights.directional, camera_at(20.0), 0.0);
  EXPECT_EQ(key.rfind("atmosphere|6360,6460|", 0), 0u) << key;
  EXPECT_EQ(a.media_generations, 2u);
  EXPECT_EQ(a.last_sky_view_altitude, -1.0f);
  EXPECT_FLOAT_EQ(a.model.mie_scattering, 0.02f);
}

TEST_F(Sky3DAtmosphereTest, SunTintAndAerialBlockReachTheFrame) {
  add_sun({0, 1, 0}, 1.0f);
  env.sky.atmosphere.sun_transmittance = true;
  frame();
  FrameEnvironment3D fe;
  fe.draw_template[3] = {1.0f, 1.0f, 1.0f, 0.0f};
  sky.apply_sun_lighting(fe);
  const Rgb3d& t = sky.atmosphere().sun.transmittance;
  EXPECT_NEAR(fe.draw_template[3][0], t[0], 1e-6);
  EXPECT_NEAR(fe.draw_template[3][2], t[2], 1e-6);
  const uint32_t slot = kAtmosphereSlotOffset3D;
  EXPECT_NEAR(fe.block.at(slot), 0.005802f, 1e-7);  // Rayleigh red times the scale 1
  EXPECT_EQ(fe.block.at(slot + 60), 1.0f);
  EXPECT_GT(fe.block.at(slot + 32), 0.0f);  // the sun at the camera

  // Without the tint the colour stays; without a distance scale the block is zero.
  env.sky.atmosphere.sun_transmittance = false;
  env.sky.atmosphere.aerial_perspective_distance_scale = 0.0f;
  frame();
  FrameEnvironment3D plain;
  plain.draw_template[3] = {1.0f, 1.0f, 1.0f, 0.0f};
  plain.block.set(slot + 60, 7.0f);
  sky.apply_sun_lighting(plain);
  EXPECT_EQ(plain.draw_template[3][2], 1.0f);
  EXPECT_EQ(plain.block.at(slot + 60), 0.0f);

  // Another sky leaves the frame as built.
  env.sky.type = SkyType::Procedural;
  frame();
  FrameEnvironment3D other;
  other.block.set(slot, 5.0f);
  sky.apply_sun_lighting(other);
  EXPECT_EQ(other.block.at(slot), 5.0f);
}

}  // namespace
}  // namespace game
