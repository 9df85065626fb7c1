// A layered Terrain3D on a headless device, loaded from its descriptor: grass
// on the flat half, rock on the slope where the layers' slope masks put them;
// in a frame that clusters its lights the terrain takes every lamp of its
// cluster lists, and a decal paints it on the forward and the clustered path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/asset_resolver.h"
#include "assets/image_fixtures.h"
#include "assets/loader_settings.h"
#include "assets/project_roots.h"
#include "gpu/device.h"
#include "loader/scene_loader.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/rendering_settings.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"
#include "world/terrain_3d.h"

namespace game {
namespace {

// Loads a small layered terrain through the scene loader, draws it on a headless device and judges
// the result by colours read back from single pixels. The fixture writes the images and builds
// device, renderer and loader in that order; a test then loads a descriptor into terrain_, draws,
// and reads pixels_ through at() or at_world(). Frame size, camera extent and probe points belong
// together: the world positions are turned into pixels by hand, so a change to one moves the
// others. Colours are compared by which channel leads and by how much, not by exact values.
constexpr uint32_t kSize = 64;

// Fills a tightly packed RGBA image with one colour, four bytes a pixel: 4 x 4 gives 64 bytes.
// With a single colour, filtering and texture scale cannot change what a probe sees.
std::vector<uint8_t> solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = a;
  }
  return px;
}

class TerrainLayersGpuTest : public ::testing::Test {
 protected:
  // The project's shading model is global state, so it is saved before Pbr is set and put back in
  // TearDown. Roots and images must be in place before a test loads its descriptor, whose paths
  // are relative to the project root.
  void SetUp() override {
    saved_model_ = project_shading_model();
    set_project_shading_model(ShadingModel::Pbr);
    const std::string root = std::filesystem::canonical(dir_.path()).string() + "/";
    set_project_roots({.project = root, .base = ""});
    AssetResolver::instance().set_roots({}, {}, {root});
    // 33 x 33 samples: flat for x <= 16, then rising 0.625 m a metre (32 degrees).
    std::vector<uint16_t> hill(33 * 33);
    for (int z = 0; z < 33; ++z)
      for (int x = 0; x < 33; ++x) hill[z * 33 + x] = static_cast<uint16_t>(x <= 16 ? 0 : (x - 16) * 4096);
    dir_.write("assets/hill.png", testkit::encode_png_samples(hill, 33, 33, 1, 16));
    dir_.write("assets/grass.png", testkit::encode_image(solid(4, 4, 40, 170, 40, 255), 4, 4));
    dir_.write("assets/rock.png", testkit::encode_image(solid(4, 4, 130, 120, 110, 255), 4, 4));
    // The first two channels are full over the whole image, so the splat map does not vary over
    // the ground and only the slope masks can separate grass from rock.
    dir_.write("assets/splat.png", testkit::encode_image(solid(4, 4, 255, 255, 0, 0), 4, 4));

    start();
  }
  // (Re)creates the device, the renderer and the loader; a compute-less
  // device leaves the frame's decals on the forward path.
  void start(bool deny_compute = false) {
    // Users go before what they use: the loader holds a raw pointer to the renderer, and the
    // renderer one to the device. The null check covers the first call, and a call after no device
    // could be made.
    terrain_.reset();
    loader_.reset();
    if (renderer_) renderer_->shutdown();
    renderer_.reset();
    device_.reset();
    // The variable is settled before the new device is created. The else branch clears what an
    // earlier start(true) left in the environment.
    if (deny_compute) {
      ::setenv("TAVRIC_DEBUG_DENY_COMPUTE", "1", 1);
    } else {
      ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
    }
    gpu::DeviceDesc desc;
    desc.headless_width = kSize;
    desc.headless_height = kSize;
    std::string error;
    device_ = gpu::Device::create(desc, &error);
    // GTEST_SKIP returns from start() only. Called from SetUp this keeps the test body from
    // running, but a test that calls start() itself must look at renderer_, which is still null
    // here.
    if (!device_) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    RenderingConfig config;
    config.render_3d.shading_model = ShadingModel::Pbr;
    renderer_ = std::make_unique<SDLGpuRenderer>();
    const Vec2 size{static_cast<float>(kSize), static_cast<float>(kSize)};
    ASSERT_TRUE(renderer_->initialize(device_.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", size, config));
    RendererStretch s;
    s.aspect = 4;
    renderer_->set_stretch(s);
    renderer_->set_clear_color(Color{0, 0, 0, 1});
    // The tests call read_back_last_frame after end_frame, so readback is requested before the
    // first frame is drawn.
    renderer_->request_frame_readback(true);
    loader_ = std::make_unique<SceneLoader>(renderer_.get());
    LoaderSettings settings;
    settings.workers = 0;
    ASSERT_TRUE(loader_->create_asset_loader(settings));
  }
  // The hill with its grass layer only.
  void load_grass() {
    terrain_ = std::make_unique<Terrain3D>("Ground");
    Scene3DDiag diag;
    const nlohmann::json d = nlohmann::json::parse(R"({"type": "Terrain3D", "heightmap": "assets/hill.png",
      "height_scale": 10, "material": {"terrain_layers": [{"albedo_texture": "assets/grass.png"}]}})");
    ASSERT_TRUE(loader_->load_grid_or_terrain_3d(d, *terrain_, "scenes/main.json", "Ground", diag))
        << diag.code << " " << diag.detail;
    // A plain material would load as well but leave layer_set null, so this makes sure the tests
    // really draw a layered terrain.
    ASSERT_TRUE(terrain_->layer_set);
  }
  // Straight down over the flat half, 16 m across: world (x, z) is pixel
  // (32 + 4 (x - 8), 32 + 4 (z - 16)).
  static RenderView3D flat_camera() {
    // 16 m on 64 pixels is 4 pixels a metre. The view covers x 0..16 and z 8..24, just the flat
    // half, and with -z as the up vector z grows down the image.
    return RenderView3D(Transform3D::looking_at({8, 60, 16}, {8, 0, 16}, {0, 0, -1}),
                        Mat4d::orthographic_size(16.0, 1.0, 0.5, 1000.0), true, 0.5f, 1000.0f);
  }
  // The casts cut off the fraction: world (9.6, 14.4) is 38.4, 25.6 and gives pixel (38, 25). Keep
  // x in 0..16 and z in 8..24, upper ends excluded, since x = 16 already gives column 64 of a 64
  // pixel frame.
  static std::array<int, 3> pixel_of(double x, double z) {
    return {static_cast<int>(32 + 4 * (x - 8)), static_cast<int>(32 + 4 * (z - 16)), 0};
  }
  std::array<int, 3> at_world(double x, double z) const {
    const auto p = pixel_of(x, z);
    return at(static_cast<uint32_t>(p[0]), static_cast<uint32_t>(p[1]));
  }
  // Two frames (the first builds the pipelines it draws with).
  void draw_flat(const std::vector<LightRecord3D>& lamps, const std::vector<DecalRecord3D>& decals, float ambient) {
    FrameLightSet3D lights;
    // The lights are built for the same camera that draws the frame.
    build_frame_lights(lamps, flat_camera(), lights);
    EnvironmentSettings env;
    env.ambient_color = {1, 1, 1, 1};
    env.ambient_energy = ambient;
    env.background_color_set = true;
    env.background_color = {0, 0, 0, 1};
    for (int i = 0; i < 2; ++i) {
      renderer_->begin_frame([](Vec2) { return Transform2D{}; });
      ASSERT_TRUE(renderer_->frame_active());
      renderer_->select_canvas_layer(0);
      renderer_->draw_scene_3d(flat_camera(), env, lights);
      // Decals are submitted again in each frame, after draw_scene_3d and before the terrain.
      for (const DecalRecord3D& d : decals) renderer_->submit_decal(d);
      terrain_->render_3d(*renderer_);
      renderer_->end_frame();
      // Each readback replaces pixels_, so the probes see the second frame.
      ASSERT_TRUE(renderer_->read_back_last_frame(pixels_, w_, h_, format_));
    }
  }
  // A stats section's "path" member ("lights" after its "in_view", or "decals").
  std::string path_of(const std::string& section) const {
    // Searches the stats as text. A missing marker makes from npos, the second find then fails
    // too, and the result is an empty string, which no expected path equals. The 8 is the length
    // of the searched member name with its colon and opening quote.
    const std::string stats = renderer_->inspect_render_stats();
    const size_t from = section == "lights" ? stats.find("\"in_view\":") : stats.find("\"decals\":{");
    const size_t at = stats.find("\"path\":\"", from);
    return at == std::string::npos ? "" : stats.substr(at + 8, stats.find('"', at + 8) - at - 8);
  }
  // Runs after a skipped SetUp too, when renderer_ and loader_ are null. The order is that of
  // start(), and the environment variable is cleared so that later tests get a device with
  // compute.
  void TearDown() override {
    terrain_.reset();
    loader_.reset();
    if (renderer_) renderer_->shutdown();
    renderer_.reset();
    device_.reset();
    set_project_shading_model(saved_model_);
    ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
  }
  // Returns red, green, blue whatever the frame's format: the two BGRA formats have their first
  // and third bytes swapped, others are read as RGBA. Needs a finished readback, with x below w_
  // and y below h_.
  std::array<int, 3> at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels_[(y * w_ + x) * 4];
    const bool bgra =
        format_ == gpu::TextureFormat::B8G8R8A8_UNORM || format_ == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? std::array<int, 3>{p[2], p[1], p[0]} : std::array<int, 3>{p[0], p[1], p[2]};
  }

  testkit::TempDir dir_;
  ShadingModel saved_model_ = ShadingModel::Lambert;
  // Declared so that reverse destruction also takes terrain, loader, renderer and device in turn.
  std::unique_ptr<gpu::Device> device_;
  std::unique_ptr<SDLGpuRenderer> renderer_;
  std::unique_ptr<SceneLoader> loader_;
  std::unique_ptr<Terrain3D> terrain_;
  std::vector<uint8_t> pixels_;
  uint32_t w_ = 0, h_ = 0;
  gpu::TextureFormat format_{};
};

TEST_F(TerrainLayersGpuTest, GrassOnTheFlatAndRockOnTheSlope) {
  terrain_ = std::make_unique<Terrain3D>("Ground");
  Scene3DDiag diag;
  // With height_scale 10 a step of 4096 in the 16-bit samples is about 0.625 m, a slope of 32
  // degrees. That lies above the rock's slope_min of 20 and the grass's slope_max of 15 even with
  // the fades of 4, while the flat half is at 0.
  const nlohmann::json d = nlohmann::json::parse(R"({"type": "Terrain3D", "heightmap": "assets/hill.png",
    "height_scale": 10, "material": {"splat_map": "assets/splat.png", "terrain_layers": [
      {"albedo_texture": "assets/grass.png", "slope_max": 15, "slope_fade": 4},
      {"albedo_texture": "assets/rock.png", "slope_min": 20, "slope_fade": 4}]}})");
  ASSERT_TRUE(loader_->load_grid_or_terrain_3d(d, *terrain_, "scenes/main.json", "Ground", diag))
      << diag.code << " " << diag.detail;
  ASSERT_TRUE(terrain_->layer_set);

  EnvironmentSettings env;
  env.ambient_color = {1, 1, 1, 1};
  env.ambient_energy = 1.0f;
  env.background_color_set = true;
  // Magenta occurs in neither layer, so a probe that misses the terrain fails the colour checks
  // below.
  env.background_color = {1, 0, 1, 1};
  // Straight down over the terrain's middle, 40 m across.
  const RenderView3D camera(Transform3D::looking_at({16, 60, 16}, {16, 0, 16}, {0, 0, -1}),
                            Mat4d::orthographic_size(40.0, 1.0, 0.5, 1000.0), true, 0.5f, 1000.0f);
  renderer_->begin_frame([](Vec2) { return Transform2D{}; });
  ASSERT_TRUE(renderer_->frame_active());
  renderer_->select_canvas_layer(0);
  // No lamps are passed, so the full white ambient light alone shows the layer colours.
  renderer_->draw_scene_3d(camera, env, FrameLightSet3D{});
  terrain_->render_3d(*renderer_);
  renderer_->end_frame();
  ASSERT_TRUE(renderer_->read_back_last_frame(pixels_, w_, h_, format_));
  ASSERT_NE(terrain_->terrain_id(), 0);

  // World x 0..32 spans pixels 6..58: the flat half left of 32, the slope right.
  const std::array<int, 3> flat = at(18, 32), slope = at(48, 32);
  EXPECT_GT(flat[1], flat[0] + 40) << "grass: " << flat[0] << "," << flat[1] << "," << flat[2];
  EXPECT_GT(flat[1], flat[2] + 40);
  // The rock image is 130, 120, 110: nearly grey with red slightly ahead of blue, which neither
  // the grass nor the background gives.
  EXPECT_LT(std::abs(slope[0] - slope[1]), 30) << "rock: " << slope[0] << "," << slope[1] << "," << slope[2];
  EXPECT_GT(slope[0], slope[2]);
  EXPECT_FALSE(slope[0] > 200 && slope[2] > 200) << "background";
}

// Nine lamps cluster the frame's lights: each lights its own pool of the
// terrain (the forward path would drop one), the ground between stays dark.
TEST_F(TerrainLayersGpuTest, NineLampsEachLightTheirPoolInAClusteredFrame) {
  load_grass();
  testkit::LogCapture log;
  std::vector<LightRecord3D> lamps;
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) {
      LightRecord3D l;
      l.position = {4.0 + 4.0 * i, 0.5, 12.0 + 4.0 * k};
      l.color = {1, 1, 1, 1};
      l.energy = 2.0f;
      // From 0.5 m up, a range of 1.5 m reaches sqrt(1.5² - 0.5²) = 1.41 m along the ground. The
      // lamps stand 4 m apart, so their pools do not touch.
      l.range = 1.5f;
      lamps.push_back(l);
    }
  }
  // Zero ambient energy leaves the lamps as the only light.
  draw_flat(lamps, {}, 0.0f);
  EXPECT_EQ(path_of("lights"), "clustered");
  EXPECT_EQ(log.count("render3d.lights.cluster_shader_unavailable"), 0);
  for (const LightRecord3D& l : lamps) {
    const std::array<int, 3> c = at_world(l.position.x, l.position.z);
    EXPECT_GT(c[1], 40) << "under the lamp at " << l.position.x << "," << l.position.z << ": " << c[0] << "," << c[1]
                        << "," << c[2];
    EXPECT_GT(c[1], c[0] + 20) << "grass-green under the lamp at " << l.position.x << "," << l.position.z;
  }
  // The first two points are 2.83 m from their nearest lamps, the third 2.5 m, all beyond the 1.41
  // m a pool reaches.
  for (const auto& [x, z] : {std::pair{6.0, 14.0}, std::pair{10.0, 18.0}, std::pair{14.5, 16.0}}) {
    const std::array<int, 3> c = at_world(x, z);
    EXPECT_LT(c[0] + c[1] + c[2], 30) << "between the lamps at " << x << "," << z;
  }
}

// A red decal over the grass paints the terrain inside its box only, whether
// the frame's decals are clustered or take the forward slots (no compute).
TEST_F(TerrainLayersGpuTest, DecalPaintsTheTerrainInsideItsBoxOnBothPaths) {
  for (const bool forward : {false, true}) {
    SCOPED_TRACE(forward ? "forward" : "clustered");
    start(forward);
    // A skip inside start() does not end this test, so it has to stop here itself.
    if (!renderer_) return;
    load_grass();
    testkit::LogCapture log;
    DecalRecord3D d;
    d.transform.origin = {8.0, 0.0, 16.0};
    // Centred on (8, 16), the box covers x 6..10 and z 14..18.
    d.size = {4.0, 2.0, 4.0};
    auto red = std::make_shared<DecalImage3D>();
    red->path = "res://red.png";
    red->width = red->height = 8;
    // 8 x 8 pixels of four bytes each; the count must match the width and height set above.
    for (int i = 0; i < 64; ++i) red->pixels.insert(red->pixels.end(), {255, 0, 0, 255});
    d.images[kDecalAlbedo] = red;
    draw_flat({}, {d}, 1.0f);
    // Shows that the two rounds really took different paths; the colours alone would be the same.
    EXPECT_EQ(path_of("decals"), forward ? "forward" : "clustered");
    EXPECT_EQ(log.count("render3d.lights.cluster_shader_unavailable"), 0);
    // The second point lies 0.4 m inside the box's edges near a corner, so a decal drawn too small
    // is noticed.
    for (const auto& [x, z] : {std::pair{8.0, 16.0}, std::pair{9.6, 14.4}}) {
      const std::array<int, 3> c = at_world(x, z);
      EXPECT_GT(c[0], c[1] + 60) << "red inside the box at " << x << "," << z << ": " << c[0] << "," << c[1] << ","
                                 << c[2];
    }
    // These points lie 1 to 1.5 m outside the box, past one side, past the other, and off a
    // corner.
    for (const auto& [x, z] : {std::pair{4.5, 16.0}, std::pair{8.0, 19.0}, std::pair{11.5, 13.0}}) {
      const std::array<int, 3> c = at_world(x, z);
      EXPECT_GT(c[1], c[0] + 40) << "grass outside the box at " << x << "," << z << ": " << c[0] << "," << c[1]
                                 << "," << c[2];
    }
  }
}

}  // namespace
}  // namespace game
