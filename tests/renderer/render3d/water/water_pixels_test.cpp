// Water surfaces on the headless device: a red floor seen through the water
// is tinted with depth and left alone outside the surface, the waves move
// with time, the colour pass splits around the water (so what is blended
// in front of it lands on top), and a frame without water makes no copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "assets/texture.h"
#include "gpu/device.h"
#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/render3d/terrain/terrain_gpu_3d.h"
#include "renderer/render3d/water/water_waves_3d.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

using json = nlohmann::json;
// Renders a small scene from straight above and judges the water by single pixels, render stats
// and pass names. The fixture creates the meshes and one shared water state; a test adjusts that
// state, describes the rest in a Scene and calls frame, which draws and reads back into the
// fixture's pixels, w, h and format. centre looks through the water and corner looks past it, so
// one picture gives both the effect and its reference. Since the next frame overwrites those
// members, tests copy what they want to compare. A derived fixture swaps the shader directory to
// test the fallback.
constexpr uint32_t kSize = 64;

// Signed ints rather than bytes, so sums such as g + b and limits such as near.r - 20 neither wrap
// nor overflow.
struct Rgb {
  int r = 0, g = 0, b = 0;
};

class WaterPixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    RenderingConfig config;
    config.render_3d.shading_model = ShadingModel::Pbr;
    renderer = std::make_unique<SDLGpuRenderer>();
    const Vec2 size{static_cast<float>(kSize), static_cast<float>(kSize)};
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, shader_dir(), size, config));
    RendererStretch s;
    s.aspect = 4;
    renderer->set_stretch(s);
    renderer->set_clear_color(Color{0, 0, 0, 1});
    renderer->request_frame_readback(true);
    // The floor reaches 40 units each way from its middle. At the deepest setting, 28 units below
    // the camera, the view spans about 16 units each way, so floor still fills the picture.
    floor_mesh = grid_mesh({80, 80}, 1);
    quad_mesh = grid_mesh({2, 2}, 1);
    water.settings.size = {6, 6};
    // Foam and ripples are off by default, so that the colour at the centre comes from depth and
    // tint. Tests about ripples or waves switch theirs on again.
    water.settings.shore_foam = 0.0f;
    water.settings.crest_foam = 0.0f;
    water.settings.ripple_strength = 0.0f;
    // Corner and edge vectors restate settings.size in world space: from (-3, 0, -3) to (3, 0, 3).
    // Change all of them together.
    water.world_corner = {-3, 0, -3};
    water.world_edge_x = {6, 0, 0};
    water.world_edge_z = {0, 0, 6};
    // 32 cells over 6 units make cells of 0.1875, so the wave length of 3 used by the wave test
    // spans 16 cells.
    water_mesh = grid_mesh(water.settings.size, 32);
  }
  // The renderer holds a raw pointer to the device, so it is shut down and destroyed first. It is
  // null if SetUp skipped.
  void TearDown() override {
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }
  // Called from SetUp and not from a constructor, so a derived fixture's override takes effect.
  virtual std::string shader_dir() { return TAVRIC_BINARY_DIR "/shaders/"; }
  int grid_mesh(Vec2 size, int cells) {
    const WaterTileMesh m = build_water_grid_chunk(size, cells, cells, 0, 0);
    return renderer->create_mesh_3d(m.vertices.data(), static_cast<uint32_t>(m.vertices.size()), m.indices.data(),
                                    static_cast<int>(m.indices.size()));
  }
  // The member order matters: frame({false}) fills the first member, water, and leaves the others
  // at their defaults.
  struct Scene {
    bool water = true;
    double floor_depth = 1.0;
    double time = 0.0;
    bool blended_quad = false;
  };
  void frame(const Scene& s) {
    renderer->set_frame_time(s.time, 1.0 / 60.0);
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    // A failed ASSERT leaves this helper but not the calling test, which would then go on with the
    // pixels of an earlier frame.
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    // Eight units above the water with a 60 degree view, the picture spans about 4.6 units each
    // way at y = 0. The water's 3 units therefore cover roughly pixels 11 to 52 of 64, and the
    // rest shows bare floor.
    const RenderView3D camera(Transform3D::looking_at({0, 8, 0}, {0, 0, 0}, {0, 0, -1}),
                              Mat4d::perspective(60.0, 1.0, 0.1, 100.0), false, 0.1f, 100.0f);
    EnvironmentSettings env;
    env.background_color_set = true;
    env.background_color = {0, 0, 0, 1};
    renderer->draw_scene_3d(camera, env, FrameLightSet3D{});
    DrawParams3D floor;
    floor.albedo_color = {1, 0, 0, 1};
    floor.shading = 0;
    floor.cull = 2;
    Transform3D below;
    below.origin = {0, -s.floor_depth, 0};
    renderer->draw_mesh_3d(below, static_cast<uint32_t>(floor_mesh), floor, UvTransform3D{}, 256);
    if (s.water) {
      DrawParams3D p;
      p.roughness = water.settings.roughness;
      // Passes the address of the fixture's own state, which outlives the frame. Changes a test
      // makes to water between frames therefore reach the next draw.
      p.water_surface = &water;
      p.cull = 2;
      p.bounds_margin = 1.0f;
      renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(water_mesh), p, UvTransform3D{}, 512);
    }
    if (s.blended_quad) {
      DrawParams3D q;
      q.albedo_color = {0, 1, 0, 0.6f};
      q.shading = 0;
      q.alpha_class = 2;
      q.cull = 2;
      Transform3D above;
      above.origin = {0, 1, 0};
      renderer->draw_mesh_3d(above, static_cast<uint32_t>(quad_mesh), q, UvTransform3D{}, 768);
    }
    renderer->end_frame();
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  // x and y must lie below the w and h of the last read-back; nothing is clamped. The swizzle
  // returns red first for both channel orders.
  Rgb at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(y * w + x) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? Rgb{p[2], p[1], p[0]} : Rgb{p[0], p[1], p[2]};
  }
  Rgb centre() const { return at(w / 2, h / 2); }
  // Pixel (2, 2) looks at a point about 4.3 units from the middle on both axes at water level,
  // well outside the water's 3.
  Rgb corner() const { return at(2, 2); }
  // Describes the frame drawn last. The value is returned as a copy, so a test can keep it while
  // it draws further frames.
  json water_stats() const {
    const json j = json::parse(renderer->inspect_render_stats(), nullptr, false);
    return j["scene3d"]["water"];
  }
  std::vector<std::string> pass_names() const {
    std::vector<std::string> out;
    const json g = json::parse(renderer->inspect_render_graph(), nullptr, false);
    // A pass without a name becomes an empty string, which matches none of the searches.
    for (const auto& p : g["passes"]) out.push_back(p.value("name", ""));
    return out;
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  WaterSurfaceState water;
  int floor_mesh = 0, water_mesh = 0, quad_mesh = 0;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
};

TEST_F(WaterPixelsTest, TheFloorSeenThroughTheWaterIsTintedWithDepth) {
  frame({false});
  frame({false});
  const Rgb dry_centre = centre();
  const Rgb dry_corner = corner();
  // The limits below are relative to this red, so a dark floor would make them meaningless and the
  // test stops.
  ASSERT_GT(dry_centre.r, 150) << "the red floor";
  EXPECT_EQ(water_stats()["split"], false);
  EXPECT_EQ(water_stats()["copy"], false);
  EXPECT_EQ(water_stats()["depth"], "none");
  for (const std::string& n : pass_names()) EXPECT_EQ(n.find("water"), std::string::npos) << n;

  Scene shallow;
  shallow.floor_depth = 0.3;
  frame(shallow);
  frame(shallow);
  const Rgb near = centre();
  // Outside the water's rectangle the floor is untouched.
  EXPECT_NEAR(corner().r, dry_corner.r, 2);
  EXPECT_NEAR(corner().g, dry_corner.g, 2);
  const json stats = water_stats();
  EXPECT_EQ(stats["split"], true) << stats.dump();
  EXPECT_EQ(stats["copy"], true) << stats.dump();
  EXPECT_EQ(stats["depth"], "depth") << stats.dump();
  // The copy has the full size of the 64 x 64 target, not a reduced one.
  EXPECT_EQ(stats["refraction"], json::parse("[64,64]"));
  EXPECT_GE(stats["surfaces"].get<int>(), 1);
  const std::vector<std::string> names = pass_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "water.copy"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "scene3d.water"), names.end());

  Scene deep;
  // Against 0.3 in the shallow scene, this changes nothing but the floor's depth, so the drop in
  // red is due to the longer way through the water.
  deep.floor_depth = 20.0;
  frame(deep);
  const Rgb far = centre();
  // Under the water the red is absorbed toward the blue-green scattering
  // colour, the more the deeper the floor.
  EXPECT_LT(near.r, dry_centre.r);
  EXPECT_GT(near.r, 40) << "shallow water still shows the floor";
  EXPECT_LT(far.r, near.r - 20);
  EXPECT_GT(far.g + far.b, far.r) << "deep water takes the scattering colour";
}

// The variant of each ripple path (the map's samples, the procedural
// octaves, neither without strength) draws what the full shader draws.
TEST_F(WaterPixelsTest, EachRipplePathsVariantDrawsWhatTheFullShaderDraws) {
  // Red steps through 40, 90, 140, 190 along a row and green through 220, 175, 130, 85 down the
  // rows, so the map varies on both axes and stays within a byte.
  std::vector<uint8_t> texels(4 * 4 * 4);
  for (size_t i = 0; i < 16; ++i) {
    texels[i * 4 + 0] = static_cast<uint8_t>(40 + 50 * (i % 4));
    texels[i * 4 + 1] = static_cast<uint8_t>(220 - 45 * (i / 4));
    texels[i * 4 + 2] = texels[i * 4 + 3] = 255;
  }
  Texture map;
  map.texture = upload_texture_layers(*device, gpu::TextureType::Tex2D, gpu::TextureFormat::R8G8B8A8_UNORM, 4, 4, 1, 4,
                                      texels.data());
  ASSERT_TRUE(map.texture);
  struct Case {
    const char* name;
    float strength;
    bool map;
  };
  // Steep ripples: the view straight down shows them only through the Fresnel term.
  const Case cases[] = {{"procedural ripples", 6.0f, false}, {"a ripple map", 6.0f, true}, {"no ripples", 0.0f, true}};
  Scene scene;
  scene.floor_depth = 0.6;
  scene.time = 0.7;
  // The first frame requests the pipelines and the wait lets their jobs finish, so the second
  // frame, whose pixels are returned as a copy, does not depend on how quickly they were built.
  const auto run = [&](bool full) {
    renderer->render3d().set_full_shader_features(full);
    frame(scene);
    renderer->wait_pipeline_jobs();
    frame(scene);
    return pixels;
  };
  // The reference without ripples, drawn with the full shader. The check at the end of the loop
  // needs it to prove that the ripples are visible at all.
  water.settings.ripple_strength = 0.0f;
  const std::vector<uint8_t> calm = run(true);
  const auto largest_difference = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // 256 is more than two bytes can differ, so pictures of unequal size fail the limit of 1
    // below.
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    water.settings.ripple_strength = c.strength;
    water.ripple_texture = c.map ? &map : nullptr;
    const std::vector<uint8_t> full = run(true);
    const std::vector<uint8_t> variant = run(false);
    // One step per channel is allowed for rounding, as the two shaders may order their arithmetic
    // differently.
    EXPECT_LE(largest_difference(full, variant), 1);
    // The ripples show (the test sees the path it drops elsewhere).
    if (c.strength > 0.0f) {
      EXPECT_GT(largest_difference(full, calm), 8);
    }
  }
  // Puts the renderer back to variants, then gives back the texture this test created while the
  // device still exists.
  renderer->render3d().set_full_shader_features(false);
  device->release_texture(map.texture);
}

TEST_F(WaterPixelsTest, WavesMoveTheSurfaceOverTime) {
  water.settings.wave_height = 0.6f;
  water.settings.wave_length = 3.0f;
  water.settings.ripple_strength = 0.5f;
  Scene s;
  frame(s);
  frame(s);
  // A real copy is needed, because the next frame writes its read-back into the same vector.
  const std::vector<uint8_t> first = pixels;
  s.time = 1.0;
  frame(s);
  long diff = 0;
  // The middle half, pixels 16 to 47 on both axes, lies wholly over the water. The limit of 500 is
  // spread over 32 * 32 * 3 = 3072 values, so a slight change over the whole area is enough.
  for (uint32_t y = h / 4; y < 3 * h / 4; ++y) {
    for (uint32_t x = w / 4; x < 3 * w / 4; ++x) {
      for (int c = 0; c < 3; ++c) diff += std::abs(first[(y * w + x) * 4 + c] - pixels[(y * w + x) * 4 + c]);
    }
  }
  EXPECT_GT(diff, 500) << "the water looks the same a second later";
}

TEST_F(WaterPixelsTest, ABlendedDrawInFrontOfTheWaterIsDrawnAfterIt) {
  Scene s;
  frame(s);
  frame(s);
  const Rgb plain = centre();
  // The quad is the one difference from the frame behind plain, so the rise in green comes from
  // it.
  s.blended_quad = true;
  frame(s);
  // Drawn before the water, the water would cover it.
  EXPECT_GT(centre().g, plain.g + 40);
}

TEST_F(WaterPixelsTest, UnderMultisamplingTheMotionTargetCarriesTheDepth) {
  renderer->set_anti_aliasing({4, false, 0});
  Scene shallow;
  shallow.floor_depth = 0.3;
  for (int i = 0; i < 3; ++i) frame(shallow);
  const json stats = water_stats();
  // Skips where the water pass was not split off, which is how missing 4x support shows up in the
  // stats.
  if (stats["split"] != true) GTEST_SKIP() << "no 4x multisampling here: " << stats.dump();
  EXPECT_EQ(stats["copy"], true) << stats.dump();
  // With one sample the same field reads \"depth\"; here the depth comes from the motion target
  // instead.
  EXPECT_EQ(stats["depth"], "motion") << stats.dump();
  const Rgb shallow_centre = centre();
  Scene deep;
  deep.floor_depth = 20.0;
  frame(deep);
  // The depth read from the motion target still deepens the tint.
  EXPECT_LT(centre().r, shallow_centre.r - 20);
  EXPECT_GT(shallow_centre.r, 40);
}

TEST_F(WaterPixelsTest, AResizeMakesTheCopyAtTheNewSize) {
  Scene s;
  frame(s);
  frame(s);
  EXPECT_EQ(water_stats()["refraction"], json::parse("[64,64]"));
  // The new size is not square, so a swap of width and height would show in the reported [48,32].
  device->set_headless_size(48, 32);
  frame(s);
  frame(s);
  const json stats = water_stats();
  EXPECT_EQ(stats["copy"], true) << stats.dump();
  EXPECT_EQ(stats["refraction"], json::parse("[48,32]")) << stats.dump();
}

// The engine's shaders without the copy's: the water cannot refract.
class WaterWithoutCopyTest : public WaterPixelsTest {
 protected:
  std::string shader_dir() override {
    namespace fs = std::filesystem;
    for (const fs::directory_entry& e : fs::directory_iterator(TAVRIC_BINARY_DIR "/shaders")) {
      const std::string name = e.path().filename().string();
      // Tests for a prefix, so files that continue the name with any extension are left out too.
      // Directories and other non-regular entries are skipped, as copy_file is meant here for
      // single files.
      if (name.rfind("water_copy.frag", 0) == 0 || !e.is_regular_file()) continue;
      fs::copy_file(e.path(), shaders.path() / name);
    }
    // The trailing slash matches the form the base fixture's path has.
    return shaders.path().string() + "/";
  }
  // As a member it is built before SetUp fills it and destroyed after TearDown, so the directory
  // lasts as long as the renderer that was given its path.
  testkit::TempDir shaders;
};

TEST_F(WaterWithoutCopyTest, TheWaterStillDrawsAsDeepWaterAndSaysWhyOnce) {
  testkit::LogCapture log;
  Scene shallow;
  shallow.floor_depth = 0.3;
  frame(shallow);
  frame(shallow);
  // Two frames were drawn, so a count of one shows that the message is not repeated per frame.
  EXPECT_EQ(log.count("\"code\":\"render3d.water.unavailable\""), 1);
  EXPECT_EQ(log.count("\"what\":\"water_copy.frag\""), 1);
  const json stats = water_stats();
  EXPECT_EQ(stats["split"], false) << stats.dump();
  EXPECT_EQ(stats["copy"], false) << stats.dump();
  EXPECT_EQ(stats["reason"], "unavailable") << stats.dump();
  EXPECT_GE(stats["surfaces"].get<int>(), 1) << stats.dump();
  const std::vector<std::string> names = pass_names();
  // Without the copy the colour pass is not split. The water is still counted in surfaces but has
  // no pass of its own.
  EXPECT_EQ(std::find(names.begin(), names.end(), "scene3d.water"), names.end());
  // Deep water over shallow floor: the floor's red does not show through.
  const Rgb c = centre();
  // The floor is as near as in the shallow test, so the low red comes from the missing refraction
  // and not from depth. The corner check after it shows that the floor itself is still lit.
  EXPECT_LT(c.r, 60);
  EXPECT_GT(c.g + c.b, c.r);
  EXPECT_GT(corner().r, 150);
}

}  // namespace
}  // namespace game
