// The "sky" member of the render statistics as a game author reads it: no
// sky, a panorama path that needs escaping, a procedural sky, and an
// unreadable panorama.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/commands.h"
#include "../render3d_fixture.h"
#include "renderer/render3d/render3d.h"

namespace game {
namespace {

using ordered = nlohmann::ordered_json;

// Fixture that drives one frame by hand on a headless device and then reads the statistics back as
// JSON. frame() must run before sky(), since the report describes the state the last begin_scene
// and scene pass left in r3d. The base fixture owns device, r3d and color; SetUp replaces the base
// configuration with a PBR one and a small float colour target.
class Render3DSkyStatsTest : public testkit3d::HeadlessRender3DTest {
 protected:
  void SetUp() override {
    HeadlessRender3DTest::SetUp();
    // The base SetUp can end without a device, and everything below dereferences it.
    if (!device) return;
    Render3DSetup s = testkit3d::headless_setup(device.get());
    s.settings.shading_model = ShadingModel::Pbr;
    // Every file read fails, so a panorama or cloud map named by a test always takes the error
    // path without touching the disk.
    s.read_file = [](const std::string&, std::string&) { return false; };
    r3d.setup(std::move(s));
    gpu::TextureCreateInfo t;
    t.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
    t.usage = gpu::TextureUsage::ColorTarget | gpu::TextureUsage::Sampler;
    t.width = t.height = 32;
    color = device->create_texture(t);
  }
  // One drawn frame of an empty scene under `env`.
  void frame(const EnvironmentSettings& env, const FrameLightSet3D& lights = FrameLightSet3D{}) {
    RenderView3D camera(Transform3D{}, Mat4d::perspective(60.0, 1.0, 0.05, 200.0), false, 0.05f, 200.0f);
    r3d.begin_frame();
    // A failed ASSERT here returns from frame() only; the calling test goes on and reads whatever
    // statistics exist.
    ASSERT_TRUE(r3d.begin_scene(camera, env, lights, {0, 0, 32, 32}, 0.0));
    Frame3DFeatures features;
    r3d.prepare_frame_resources(features, color, 32, 32);
    gpu::CommandBuffer* cb = device->acquire_command_buffer();
    ASSERT_NE(cb, nullptr);
    // prepare_frame_resources has filled in features by now. The sky work is recorded into the
    // same command buffer ahead of the scene pass, which draws with its results.
    if (features.sky) r3d.prepare_sky(cb);
    ASSERT_TRUE(r3d.scene3d_pass(cb, color, 32, 32));
    ASSERT_TRUE(device->submit(cb));
  }
  ordered sky() const {
    std::ostringstream out;
    r3d.write_sky_stats(out);
    const std::string text = out.str();
    // The writer emits a fragment meant to follow other members, so it begins with a comma.
    // Dropping that comma and adding braces turns ,"sky":{...} into {"sky":{...}}, a complete
    // document.
    EXPECT_EQ(text.rfind(",\"sky\":{", 0), 0u) << text;
    // With exceptions turned off, malformed text comes back as a discarded value, so the failure
    // message can show the raw text.
    ordered j = ordered::parse("{" + text.substr(1) + "}", nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << text;
    return j.is_discarded() ? ordered::object() : j["sky"];
  }
};

TEST_F(Render3DSkyStatsTest, NoSkyReportsNullsInOrder) {
  frame(EnvironmentSettings{});
  const ordered s = sky();
  std::vector<std::string> keys;
  // ordered_json keeps members in the order they were parsed, so this comparison pins the written
  // order as well as the names. A new, renamed or moved member has to be changed here too.
  for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"type", "path", "background", "background_drawn",
                                            "background_blurriness", "background_blurred", "ambient", "ibl",
                                            "source", "source_mips", "atlas", "atmosphere", "base_size", "levels",
                                            "samples", "generations", "generation_ms", "error"}));
  EXPECT_EQ(s["type"], "none");
  for (const char* key : {"path", "atmosphere", "atlas", "error"}) EXPECT_TRUE(s[key].is_null()) << key;
  EXPECT_EQ(s["ambient"], "color");
  EXPECT_EQ(s["source"], ordered::parse("[0,0]"));
  EXPECT_EQ(s["base_size"], 256);
  EXPECT_EQ(s["levels"], 7);
  EXPECT_EQ(s["samples"], 128);
}

TEST_F(Render3DSkyStatsTest, ProceduralSkyIsDrawnLitAndPrefiltered) {
  EnvironmentSettings env;
  env.sky.type = SkyType::Procedural;
  frame(env);
  const ordered s = sky();
  EXPECT_EQ(s["type"], "procedural");
  EXPECT_TRUE(s["path"].is_null());
  EXPECT_TRUE(s["atmosphere"].is_null());
  EXPECT_EQ(s["source"], ordered::parse("[512,256]"));
  // A full mip chain of a 512 x 256 image: halving 512 down to 1 takes nine steps, which makes ten
  // levels.
  EXPECT_EQ(s["source_mips"], 10);
  EXPECT_EQ(s["atlas"], ordered::parse("[388,264]"));
  EXPECT_EQ(s["background"], true);
  EXPECT_EQ(s["background_drawn"], true);
  EXPECT_EQ(s["ambient"], "sky");
  EXPECT_EQ(s["ibl"], true);
  EXPECT_EQ(s["generations"], 1);
  // The total includes the CPU part, so only their order is checked; the times themselves differ
  // from run to run.
  EXPECT_GE(s["generation_ms"]["total"].get<double>(), s["generation_ms"]["cpu"].get<double>());
  EXPECT_TRUE(s["error"].is_null());
  EXPECT_EQ(device->validation_errors(), 0u);
}

TEST_F(Render3DSkyStatsTest, UnreadablePanoramaPathIsEscapedAndItsErrorReported) {
  EnvironmentSettings env;
  env.sky.type = SkyType::Panorama;
  // The path holds a quote and a tab, two characters that may not stand unescaped in a JSON
  // string. The writer escapes the quote and drops the tab, so b and c become neighbours.
  env.sky.path = "sky/a\"b\tc.hdr";
  frame(env);
  std::ostringstream out;
  r3d.write_sky_stats(out);
  // The raw text is searched because parsing would remove the backslash and hide how the quote was
  // written.
  EXPECT_NE(out.str().find("\"path\":\"sky/a\\\"bc.hdr\""), std::string::npos) << out.str();
  const ordered s = sky();
  EXPECT_EQ(s["type"], "panorama");
  EXPECT_EQ(s["path"], "sky/a\"bc.hdr");
  EXPECT_EQ(s["source"], ordered::parse("[0,0]"));
  EXPECT_EQ(s["source_mips"], 0);
  EXPECT_EQ(s["background"], false);
  EXPECT_EQ(s["ambient"], "color");
  // The error text names the path in the same form, with the tab gone.
  EXPECT_EQ(s["error"], "'sky/a\"bc.hdr' could not be read");
}

TEST_F(Render3DSkyStatsTest, AtmosphereReportsItsSunTablesAndBakes) {
  EnvironmentSettings env;
  env.sky.type = SkyType::Atmosphere;
  env.sky.atmosphere.sun_transmittance = true;
  FrameLightSet3D lights;
  lights.directional_count = 1;
  lights.directional.direction = {0, 1, 0};
  frame(env, lights);
  // The same frame again: the generation counters below would read 2 if unchanged settings caused
  // another bake.
  frame(env, lights);
  const ordered s = sky();
  EXPECT_EQ(s["type"], "atmosphere");
  EXPECT_EQ(s["source"], ordered::parse("[512,256]"));
  EXPECT_EQ(s["background_drawn"], true);
  const ordered& a = s["atmosphere"];
  std::vector<std::string> keys;
  for (auto it = a.begin(); it != a.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"sun", "sun_dir", "illuminance", "altitude_km", "view_altitude_km",
                                            "sun_transmittance", "multiscatter", "sun_light", "sun_light_scale",
                                            "aerial_perspective", "luts", "lut_ms", "media_generations",
                                            "view_generations", "sky_view_uploaded", "clouds"}));
  EXPECT_EQ(a["sun"], true);
  EXPECT_EQ(a["sun_dir"], ordered::parse("[0,1,0]"));
  // Illuminance is pi times the light's energy, and the light keeps its default energy here.
  EXPECT_NEAR(a["illuminance"][0].get<double>(), 3.1415927, 1e-5);
  // The camera stands at y 0 but is reported 2 m up, which is 0.002 km.
  EXPECT_NEAR(a["altitude_km"].get<double>(), 0.002, 1e-6);
  EXPECT_NEAR(a["view_altitude_km"].get<double>(), 0.002, 1e-6);
  EXPECT_EQ(a["sun_light"], true);
  // Because sun_transmittance was switched on above, the sun's light is scaled by exactly the
  // transmittance reported.
  EXPECT_EQ(a["sun_light_scale"], a["sun_transmittance"]);
  EXPECT_EQ(a["aerial_perspective"], ordered::parse(R"({"active":true,"distance_scale":1})"));
  EXPECT_EQ(a["luts"], ordered::parse(R"({"transmittance":[256,64],"multi_scattering":[32,32],"sky_view":[192,108]})"));
  for (const char* k : {"transmittance", "multi_scattering", "sky_view", "bake"}) {
    EXPECT_GT(a["lut_ms"][k].get<double>(), 0.0) << k;
  }
  // The second frame changed nothing: one bake of each.
  EXPECT_EQ(a["media_generations"], 1);
  EXPECT_EQ(a["view_generations"], 1);
  EXPECT_EQ(s["generations"], 1);
  EXPECT_EQ(a["sky_view_uploaded"], true);
  EXPECT_TRUE(a["clouds"].is_null());
  EXPECT_EQ(device->validation_errors(), 0u);
}

TEST_F(Render3DSkyStatsTest, CloudsReportTheirLayerTablesAndMap) {
  EnvironmentSettings env;
  env.sky.type = SkyType::Atmosphere;
  env.sky.atmosphere.cloud_layer.declared = true;
  env.sky.atmosphere.cloud_layer.coverage = 0.25f;
  FrameLightSet3D lights;
  lights.directional_count = 1;
  lights.directional.direction = {0, 1, 1};
  frame(env, lights);
  frame(env, lights);
  ordered c = sky()["atmosphere"]["clouds"];
  std::vector<std::string> keys;
  for (auto it = c.begin(); it != c.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"active", "mode", "below_camera", "coverage", "density", "thickness_km",
                                            "altitude_km", "origin_km", "ibl_origin_km", "lut", "lut_uploaded", "map",
                                            "map_uploaded", "map_error", "ms", "lut_generations", "map_generations",
                                            "bakes"}));
  EXPECT_EQ(c["active"], true);
  EXPECT_EQ(c["mode"], "procedural");
  EXPECT_EQ(c["below_camera"], false);
  // 0.25 has an exact float value, so it can be compared without a tolerance.
  EXPECT_EQ(c["coverage"], 0.25);
  EXPECT_EQ(c["density"], 4);
  EXPECT_NEAR(c["altitude_km"].get<double>(), 3.0, 1e-9);
  EXPECT_EQ(c["lut"], ordered::parse("[128,5]"));
  EXPECT_EQ(c["lut_uploaded"], true);
  EXPECT_TRUE(c["map"].is_null());
  EXPECT_TRUE(c["map_error"].is_null());
  EXPECT_GT(c["ms"]["lut"].get<double>(), 0.0);
  EXPECT_GT(c["ms"]["bake"].get<double>(), 0.0);
  // Two frames were drawn with the same layer, so a count of 1 shows that the second reused the
  // tables.
  EXPECT_EQ(c["lut_generations"], 1);
  EXPECT_EQ(c["bakes"], 1);
  // A map that cannot be read: not drawn, and the report says why.
  env.sky.atmosphere.cloud_layer.texture = "sky/\"clouds\".png";
  // Naming a texture switches the mode from procedural to texture, and the fixture's read_file
  // then refuses it.
  frame(env, lights);
  c = sky()["atmosphere"]["clouds"];
  EXPECT_EQ(c["active"], false);
  EXPECT_EQ(c["mode"], "texture");
  EXPECT_EQ(c["map_error"], "'sky/\"clouds\".png' could not be read");
  EXPECT_TRUE(c["map"].is_null());
  // Under the camera: no clouds this frame.
  env.sky.atmosphere.cloud_layer.texture.clear();
  // The layer altitude is in kilometres and the camera height in metres: 0.5 km is 500 m, so a
  // camera at y 800 is above the clouds.
  env.sky.atmosphere.cloud_layer.altitude = 0.5f;
  RenderView3D high(Transform3D{Basis{}, {0, 800, 0}}, Mat4d::perspective(60.0, 1.0, 0.05, 200.0), false, 0.05f,
                    200.0f);
  r3d.begin_frame();
  // No pass is recorded or submitted for this view. begin_scene alone decides that the layer is
  // below the camera, and the report already shows it.
  ASSERT_TRUE(r3d.begin_scene(high, env, lights, {0, 0, 32, 32}, 0.0));
  c = sky()["atmosphere"]["clouds"];
  EXPECT_EQ(c["below_camera"], true);
  EXPECT_EQ(c["active"], false);
  EXPECT_EQ(device->validation_errors(), 0u);
}

}  // namespace
}  // namespace game
