// The cloud layer inside the atmosphere sky's frame step, without a GPU:
// the key forms, the below-camera warning, the table rebake, the map load
// and its failure once per file version, the lighting origin that moves in
// steps, and the clouds in the sky's ambient.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "renderer/render3d/sky/cloud_test_images.h"
#include "renderer/render3d/sky/sky3d.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

constexpr const char* kBelow = "render3d.sky.cloud_layer_below_camera";
constexpr const char* kMapFailed = "render3d.sky.cloud_map_failed";

class Sky3DCloudsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sky3DInit init;
    init.read_file = [this](const std::string& path, std::string& out) {
      auto it = files.find(path);
      if (it == files.end()) return false;
      out = it->second;
      return true;
    };
    sky.init(std::move(init));
    env.sky.type = SkyType::Atmosphere;
    lights.directional_count = 1;
    lights.directional.direction = {0.3, 0.8, 0.2};
    lights.directional.energy = 1.0f;
    lights.directional.color = {1, 1, 1, 1};
  }
  CloudLayerSettings& layer() { return env.sky.atmosphere.cloud_layer; }
  static RenderView3D camera_at(double x, double y, double z = 0.0) {
    Transform3D t;
    t.origin = {x, y, z};
    return RenderView3D(t, Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false, 0.05f, 100.0f);
  }
  void frame(double time = 0.0, double camera_y = 2.0, double camera_x = 0.0) {
    sky.update(env, lights, camera_at(camera_x, camera_y), 64.0f, time);
  }
  size_t cloud_part_at() const { return sky.key().find("|clouds"); }

  testkit::LogCapture log;
  std::map<std::string, std::string> files;
  Sky3D sky;
  EnvironmentSettings env;
  FrameLightSet3D lights;
};

TEST_F(Sky3DCloudsTest, NoLayerAddsNothing) {
  frame();
  EXPECT_EQ(cloud_part_at(), std::string::npos);
  EXPECT_EQ(sky.clouds().present, 0);
  EXPECT_EQ(sky.clouds().layer.active, 0);
  EXPECT_EQ(sky.clouds().lut_generations, 0u);
}

TEST_F(Sky3DCloudsTest, ACameraAtTheLayerSeesNoCloudsAndIsToldOnce) {
  layer().declared = true;
  layer().altitude = 3.0f;
  frame(0.0, 3000.0);
  EXPECT_TRUE(sky.key().ends_with("|clouds:below")) << sky.key();
  frame(0.0, 3500.0);
  EXPECT_EQ(log.count(kBelow), 1);
  // The whole line, its members in the line's own order.
  EXPECT_EQ(log.count("{\"code\":\"render3d.sky.cloud_layer_below_camera\",\"key\":\"environment.sky.cloud_layer."
                      "altitude\",\"altitude_km\":3,\"camera_altitude_km\":3,\"message\":\"the camera is at or above the "
                      "cloud layer: it is drawn from below only, so this frame has no clouds\",\"fix\":\"raise "
                      "environment.sky.cloud_layer.altitude (km) above the camera's y / 1000\"}"),
            1)
      << log.messages().back();
  EXPECT_EQ(sky.clouds().layer_above_camera, 0);
  EXPECT_EQ(sky.clouds().layer.active, 0);
  EXPECT_EQ(sky.clouds().lut_generations, 0u);
  // Once per renderer: a re-initialised sky does not say it again.
  sky.init(Sky3DInit{});
  frame(0.0, 3000.0);
  EXPECT_EQ(log.count(kBelow), 1);
  // Back under the layer the clouds return.
  frame(0.0, 2.0);
  EXPECT_EQ(sky.clouds().layer.active, 1);
  EXPECT_EQ(sky.clouds().layer_above_camera, 1);
}

TEST_F(Sky3DCloudsTest, ProceduralLayerKeysItsTableAndDriftsInSteps) {
  layer().declared = true;
  layer().wind_speed = 10.0f;
  env.wind.strength = 1.0f;
  frame(0.0);
  const SkyCloudState& c = sky.clouds();
  ASSERT_EQ(c.layer.active, 1);
  EXPECT_NE(sky.key().find("|clouds|"), std::string::npos) << sky.key();
  EXPECT_EQ(c.lut_generations, 1u);
  EXPECT_EQ(c.table.width, 128);
  EXPECT_EQ(c.bakes, 1u);
  const std::string first = sky.key();
  const uint64_t restarts = sky.generations();
  // One second drifts 10 m: the pattern moves, the lighting stays.
  frame(1.0);
  EXPECT_FLOAT_EQ(c.layer.offset_x, -0.01f);
  EXPECT_EQ(sky.key(), first);
  EXPECT_EQ(sky.generations(), restarts);
  EXPECT_EQ(c.ibl_origin, (std::array<float, 2>{0.0f, 0.0f}));
  // A quarter of the largest feature (0.25 / 0.15 km) later it snaps.
  frame(200.0);
  EXPECT_FLOAT_EQ(c.ibl_origin[0], -2.0f);
  EXPECT_NE(sky.key(), first);
  EXPECT_EQ(sky.generations(), restarts + 1);
  EXPECT_EQ(c.composite_origin, c.ibl_origin);
  EXPECT_EQ(c.bakes, 2u);
  EXPECT_EQ(c.lut_generations, 1u);  // the air and the altitudes did not change
  // A new altitude rebakes the table.
  layer().altitude = 5.0f;
  frame(200.0);
  EXPECT_EQ(c.lut_generations, 2u);
  // The noise table exists once the procedural layer ran.
  EXPECT_EQ(cloud_noise_table().size(), 512u * 512u);
}

TEST_F(Sky3DCloudsTest, AMapLoadsOnceAndDoesNotDrift) {
  files["sky/clouds.png"] = cloud_test::png_of(cloud_test::zenith_disc_rgba(64, 16, 4), 64, 16);
  layer().declared = true;
  layer().texture = "sky/clouds.png";
  layer().texture_stamp = 7;
  layer().wind_speed = 10.0f;
  env.wind.strength = 1.0f;
  frame(0.0, 2.0, 4000.0);
  frame(500.0, 2.0, 4000.0);
  const SkyCloudState& c = sky.clouds();
  ASSERT_EQ(c.layer.active, 1);
  EXPECT_EQ(c.map_generations, 1u);
  EXPECT_EQ(c.layer.map_width, 64);
  EXPECT_EQ(c.layer.map_height, 16);
  ASSERT_NE(sky.cloud_map(), nullptr);
  EXPECT_EQ(c.ibl_origin, (std::array<float, 2>{0.0f, 0.0f}));
  EXPECT_FLOAT_EQ(c.layer.offset_x, 4.0f);  // the camera's, no drift
  EXPECT_NE(sky.key().find("|sky/clouds.png|7|"), std::string::npos) << sky.key();
  EXPECT_EQ(log.count(kMapFailed), 0);
}

TEST_F(Sky3DCloudsTest, ABrokenMapIsReportedOncePerFileVersion) {
  std::string cut = cloud_test::png_of(cloud_test::zenith_disc_rgba(64, 16, 4), 64, 16);
  cut.resize(cut.size() / 2);
  files["sky/clouds.png"] = cut;
  layer().declared = true;
  layer().texture = "sky/clouds.png";
  layer().texture_stamp = 1;
  for (int i = 0; i < 3; ++i) frame(i);
  EXPECT_EQ(log.count(kMapFailed), 1);
  EXPECT_TRUE(log.contains("'sky/clouds.png': the PNG could not be decoded (")) << log.messages().back();
  const SkyCloudState& c = sky.clouds();
  EXPECT_EQ(c.layer.active, 0);
  EXPECT_EQ(c.map_error.rfind("'sky/clouds.png': the PNG could not be decoded (", 0), 0u) << c.map_error;
  EXPECT_TRUE(sky.key().ends_with("|clouds:off|sky/clouds.png|1")) << sky.key();
  EXPECT_EQ(c.bakes, 0u);
  // The same broken file saved again is a new version: said once more.
  layer().texture_stamp = 2;
  frame(4);
  frame(5);
  EXPECT_EQ(log.count(kMapFailed), 2);
  // A missing file names its path; once mended the layer is drawn.
  layer().texture = "sky/missing.png";
  frame(6);
  EXPECT_TRUE(log.contains("'sky/missing.png' could not be read"));
  files["sky/clouds.png"] = cloud_test::png_of(cloud_test::zenith_disc_rgba(64, 16, 4), 64, 16);
  layer().texture = "sky/clouds.png";
  layer().texture_stamp = 3;
  frame(7);
  EXPECT_EQ(c.layer.active, 1);
  EXPECT_TRUE(c.map_error.empty());
  EXPECT_EQ(log.count(kMapFailed), 3);
}

TEST_F(Sky3DCloudsTest, CloudsDimAndGreyTheAmbient) {
  frame();
  const SkySH9 clear = sky.sh9();
  files["sky/overcast.png"] = cloud_test::png_of(cloud_test::uniform_rgba(16, 4, 255, 255, 255, 255), 16, 4);
  layer().declared = true;
  layer().texture = "sky/overcast.png";
  layer().coverage = 1.0f;
  layer().density = 10.0f;
  frame();
  ASSERT_EQ(sky.clouds().layer.active, 1);
  const SkySH9 cloudy = sky.sh9();
  const auto blue_over_red = [](const SkySH9& sh) { return sh.c[0][2] / sh.c[0][0]; };
  // The clear sky's ambient leans blue; under the overcast it turns grey.
  EXPECT_GT(blue_over_red(clear), 1.05);
  EXPECT_LT(blue_over_red(cloudy), blue_over_red(clear) * 0.9);
  EXPECT_LT(std::abs(blue_over_red(cloudy) - 1.0), std::abs(blue_over_red(clear) - 1.0));
}

}  // namespace
}  // namespace game
