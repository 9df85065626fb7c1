// Clustered lighting drawn on the headless device and read back: eight
// lamps match the forward image, 256 lamps each light their own pool of
// floor, and a missing clustered shader variant draws forward with one
// warning. Both shading models.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/math/transform3d.h"
#include "top_down_floor.h"
#include "gpu/device.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/headless_renderer.h"
#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"

namespace game {
namespace {

// The target is a square of this many pixels a side. The device, the renderer and pixel_of all
// take it, so a world point maps to the right pixel only while the three agree.
constexpr uint32_t kSize = 96;

// A test calls init to start a renderer, then frame or tiled_frame, which draw one frame and read
// it back into pixels, w, h and format. The helpers red, path and cluster_member then judge that
// last frame, so they need a drawn frame first. The test parameter picks the shading model, and
// each test body runs once per model.
class ClusteredLightsPixelsTest : public ::testing::TestWithParam<ShadingModel> {
 protected:
  // Clears a setting the process may have inherited before the device is made. A missing device
  // skips the test; gtest still calls TearDown after a skip, which then passes on a null device
  // and renderer.
  void SetUp() override {
    ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  void TearDown() override { testkit::stop_headless_renderer(device, renderer); }
  // May be called several times in one test: the device stays and the renderer is replaced. The
  // old renderer is shut down before the new one starts on the same device. Mesh handles come from
  // the current renderer, so the floor is made again here and a tile must be made again after each
  // call.
  void init(LightsMode mode, const std::string& shader_dir = TAVRIC_BINARY_DIR "/shaders/") {
    if (renderer) renderer->shutdown();
    RenderingConfig config;
    config.render_3d.shading_model = GetParam();
    config.render_3d.lights_mode = mode;
    renderer = std::make_unique<SDLGpuRenderer>();
    ASSERT_TRUE(testkit::start_renderer(*renderer, *device, kSize, kSize, config, true, shader_dir));
    floor = testkit3d::create_floor_square(*renderer, 6.0f);
  }
  static RenderView3D camera() { return testkit3d::top_down_camera(); }
  // The pixel over a floor point seen straight down.
  static std::pair<uint32_t, uint32_t> pixel_of(double x, double z) { return testkit3d::top_down_pixel(x, z, kSize); }
  // The lamp hangs 0.3 above the floor, so its pool there is a little smaller than its range:
  // range 1.2 gives a radius of sqrt(1.44 - 0.09), about 1.16.
  static LightRecord3D lamp(double x, double z, float range, const Color& color) {
    LightRecord3D l;
    l.position = {x, 0.3, z};
    l.color = color;
    l.energy = 2.0f;
    l.range = range;
    return l;
  }
  void frame(const std::vector<LightRecord3D>& all) {
    FrameLightSet3D lights;
    build_frame_lights(all, camera(), lights);
    EnvironmentSettings env;
    // With black ambient and a black background, the lamps are the only light in the picture, so a
    // bright pixel proves that a lamp reached it.
    env.ambient_color = {0, 0, 0, 1};
    env.ambient_energy = 0.0f;
    env.background_color_set = true;
    env.background_color = {0, 0, 0, 1};
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    renderer->draw_scene_3d(camera(), env, lights);
    renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(floor), DrawParams3D{}, UvTransform3D{}, 0);
    renderer->end_frame();
    // The read-back replaces pixels, so a test that needs an earlier image must copy it before it
    // draws again.
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  // A 3 m square tile mesh (centred on its origin).
  int make_tile() { return testkit3d::create_floor_square(*renderer, 1.5f); }
  // The 4 x 4 tiles that cover the floor's 12 m square, one draw each.
  void tiled_frame(const std::vector<LightRecord3D>& all, int tile) {
    FrameLightSet3D lights;
    build_frame_lights(all, camera(), lights);
    EnvironmentSettings env;
    env.ambient_color = {0, 0, 0, 1};
    env.ambient_energy = 0.0f;
    env.background_color_set = true;
    env.background_color = {0, 0, 0, 1};
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    renderer->draw_scene_3d(camera(), env, lights);
    for (int i = 0; i < 16; ++i) {
      Transform3D t;
      // Tile centres run from -4.5 to 4.5 in steps of 3, with i % 4 as the column and the integer
      // i / 4 as the row: i = 5 lands at (-1.5, -1.5) and i = 15 at (4.5, 4.5).
      t.origin = {-4.5 + 3.0 * (i % 4), 0.0, -4.5 + 3.0 * (i / 4)};
      renderer->draw_mesh_3d(t, static_cast<uint32_t>(tile), DrawParams3D{}, UvTransform3D{}, 0);
    }
    renderer->end_frame();
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  // Cuts a member's raw text out of the stats JSON, from the "cluster" object onwards, and gives
  // "" when the object or key is absent. Numbers therefore come back as text, which is why tests
  // compare with "1" or "16". The search does not stop at the object's end, so the key must be one
  // of its members.
  std::string cluster_member(const std::string& key) const {
    const std::string stats = renderer->inspect_render_stats();
    const size_t section = stats.find("\"cluster\":{");
    if (section == std::string::npos) return "";
    const size_t at = stats.find("\"" + key + "\":", section);
    if (at == std::string::npos) return "";
    // The 3 skips the key's two quotes and the colon: for "draws" the value starts 5 + 3 = 8
    // characters on.
    const size_t begin = at + key.size() + 3;
    return stats.substr(begin, stats.find_first_of(",}", begin) - begin);
  }
  int red(uint32_t x, uint32_t y) const {
    // Rows are read as tightly packed, four bytes a pixel: with w = 96, pixel (1, 2) starts at
    // byte (2 * 96 + 1) * 4 = 772. The caller keeps x below w and y below h.
    const uint8_t* p = &pixels[(y * w + x) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    // Red is the third byte in the BGRA formats and the first otherwise.
    return bgra ? p[2] : p[0];
  }
  std::string path() const {
    // The light path follows the "lights" object's "in_view" member.
    const std::string stats = renderer->inspect_render_stats();
    // Starting at "in_view" skips any "path" member that stands earlier in the stats. If "in_view"
    // is missing, the inner find gives npos, the outer one then finds nothing and the result is
    // "". The 8 is the length of the searched text including the value's opening quote, so the
    // value comes back without quotes, unlike one from cluster_member.
    const size_t at = stats.find("\"path\":\"", stats.find("\"in_view\":"));
    return at == std::string::npos ? "" : stats.substr(at + 8, stats.find('"', at + 8) - at - 8);
  }

  // Declared before the renderer so that it is destroyed after it, as members go in reverse order.
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  int floor = 0;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
};

TEST_P(ClusteredLightsPixelsTest, EightLampsClusteredMatchTheForwardImage) {
  std::vector<LightRecord3D> lamps;
  for (int i = 0; i < 8; ++i) {
    // Lamps stand 1 m apart in x and alternate between two rows, so neighbouring pools overlap and
    // some pixels sum several lamps. The green part cycles through 0, 0.3 and 0.6, so a mixed-up
    // lamp changes the colour.
    lamps.push_back(lamp(-3.5 + i, (i % 2) ? 1.0 : -1.0, 1.4f, Color{1.0f, 0.3f * (i % 3), 0.2f, 1}));
  }
  init(LightsMode::Forward);
  frame(lamps);
  // A copy, because the clustered frames below overwrite pixels.
  const std::vector<uint8_t> forward = pixels;
  EXPECT_EQ(path(), "forward");
  // Eight lamps all fit the forward rows: without the switch the floor
  // would take the forward shaders on the clustered frame too.
  ::setenv("TAVRIC_DEBUG_CLUSTER_EVERY_DRAW", "1", 1);
  init(LightsMode::Clustered);
  frame(lamps);
  frame(lamps);
  ::unsetenv("TAVRIC_DEBUG_CLUSTER_EVERY_DRAW");
  EXPECT_EQ(path(), "clustered");
  // The floor is the frame's one mesh draw, so 1 means that it really took the clustered shaders
  // and the comparison is not forward against forward.
  EXPECT_EQ(cluster_member("draws"), "1");
  ASSERT_EQ(pixels.size(), forward.size());
  int worst = 0, lit = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    worst = std::max(worst, std::abs(int(pixels[i]) - int(forward[i])));
    lit += forward[i] > 40 ? 1 : 0;
  }
  // The limit holds for the single worst channel byte of the picture, not for an average, so one
  // wrong pixel fails it.
  EXPECT_LE(worst, 2);
  EXPECT_GT(lit, 100) << "the lamps light the floor";
}

TEST_P(ClusteredLightsPixelsTest, TwoHundredFiftySixLampsEachLightTheirPool) {
  init(LightsMode::Auto);
  std::vector<LightRecord3D> lamps;
  const double spacing = 0.6;
  for (int i = 0; i < 16; ++i) {
    // The 16 x 16 grid spans -4.5 to 4.5. A lamp of range 0.4 at height 0.3 lights a radius of
    // sqrt(0.16 - 0.09), about 0.26, which is less than half the 0.6 spacing, so the pools do not
    // touch.
    for (int k = 0; k < 16; ++k) lamps.push_back(lamp((i - 7.5) * spacing, (k - 7.5) * spacing, 0.4f, {1, 0, 0, 1}));
  }
  frame(lamps);
  frame(lamps);
  EXPECT_EQ(path(), "clustered");
  int dark_lamps = 0, lit_gaps = 0;
  for (int i = 0; i < 16; ++i) {
    for (int k = 0; k < 16; ++k) {
      const auto [x, y] = pixel_of((i - 7.5) * spacing, (k - 7.5) * spacing);
      if (red(x, y) < 60) ++dark_lamps;
      // The last row and column have no further neighbour, so gaps exist for indices 0 to 14 only.
      if (i < 15 && k < 15) {
        // Using 7.0 for 7.5 moves the point half a step on, to the middle of four lamps. Each of
        // them is 0.42 away along the floor and 0.52 in all, beyond the 0.4 range.
        const auto [gx, gy] = pixel_of((i - 7.0) * spacing, (k - 7.0) * spacing);
        if (red(gx, gy) > 20) ++lit_gaps;
      }
    }
  }
  EXPECT_EQ(dark_lamps, 0) << "every lamp lights the floor under it";
  EXPECT_EQ(lit_gaps, 0) << "between four lamps the floor stays dark";
}

TEST_P(ClusteredLightsPixelsTest, MissingClusteredVariantDrawsForwardWithOneWarning) {
  testkit::TempDir dir;
  const std::string missing = GetParam() == ShadingModel::Pbr ? "mesh3d_pbr.clustered.frag" : "mesh3d.clustered.frag";
  for (const auto& e : std::filesystem::directory_iterator(TAVRIC_BINARY_DIR "/shaders")) {
    const std::string name = e.path().filename().string();
    // This is a starts-with test, so files that add a further suffix to the name are left out as
    // well. The Lambert name is no prefix of the Pbr one, so only the variant of the model under
    // test goes missing.
    if (name.rfind(missing, 0) == 0) continue;
    std::filesystem::copy(e.path(), dir.path() / name, std::filesystem::copy_options::recursive);
  }
  // The trailing slash matches the form of init's default directory.
  init(LightsMode::Clustered, dir.path().string() + "/");
  // Created after init, so the count below covers the two frames and nothing logged at startup.
  testkit::LogCapture log;
  // Nine lamps on the floor: the farthest is beyond the forward rows, so the
  // floor needs the clustered variant.
  std::vector<LightRecord3D> lamps = {lamp(0, 0, 1.5f, {1, 0, 0, 1})};
  // These lamps stand in two rows at z = -4.5 and 4.5, with x at -4.5, -1.5, 1.5 and 4.5. They are
  // blue and none comes within its 0.8 range of the middle, so red at the centre can come from the
  // first lamp alone.
  for (int i = 0; i < 8; ++i) lamps.push_back(lamp(-4.5 + (i % 4) * 3.0, i < 4 ? -4.5 : 4.5, 0.8f, {0, 0, 1, 1}));
  frame(lamps);
  frame(lamps);
  // Two frames were drawn, so a count of 1 also shows that the warning is not repeated each frame.
  EXPECT_EQ(log.count("render3d.lights.cluster_shader_unavailable"), 1);
  // The warning names the plain shader, not the clustered variant that could not be found.
  EXPECT_TRUE(log.contains("\"shader\":\"" + std::string(GetParam() == ShadingModel::Pbr ? "mesh3d_pbr.frag" : "mesh3d.frag") + "\""));
  const auto [x, y] = pixel_of(0, 0);
  EXPECT_GT(red(x, y), 60) << "lit forward";
}

// Nine lamps or more cluster the frame, but only the draws a lamp beyond
// the eight nearest (the forward rows) reaches take the clustered shaders:
// the others are lit by the forward rows to the same picture as with every
// draw clustered.
TEST_P(ClusteredLightsPixelsTest, DrawsNoLampBeyondTheForwardRowsReachesTakeTheForwardPath) {
  // Eight lamps about the middle, nearest the camera above it.
  std::vector<LightRecord3D> near;
  for (int i = 0; i < 8; ++i) {
    // All eight lie within 1.93 of the middle, while the closest far lamp below, at (3, -3), is
    // 4.24 away, so the far ones always rank ninth or later. Their weak red of 0.2 keeps them
    // apart from the pure red far lamps.
    near.push_back(lamp(-1.75 + 0.5 * i, (i % 2) ? 0.8 : -0.8, 1.2f, Color{0.2f, 1.0f, 0.3f, 1}));
  }
  // The expected count is text because cluster_member returns text. A lit point with x = 0 means
  // that the case has no lit floor to check.
  struct Case {
    const char* name;
    std::vector<LightRecord3D> far;  // beyond the forward rows
    const char* clustered_draws;     // of the 16 tiles
    std::pair<double, double> lit;   // a floor point a far lamp lights
  };
  // It still counts as a ninth lamp, so the frame is clustered, yet no tile may take the clustered
  // shaders for it.
  LightRecord3D masked = lamp(4.5, 4.5, 1.2f, {1, 0, 0, 1});
  masked.light_cull_mask = 2;  // the tiles draw on layer 1
  // The counts come from each lamp's reach against the tile edges. At z = -1.9 a range of 1.2
  // reaches -3.1, past the edge at -3, so two tiles are clustered; at -1.7 it stops at -2.9 and
  // one is. The lamp on the corner (3, -3) touches four tiles, which with the lone corner tile
  // makes 5.
  const std::vector<Case> cases = {
      {"a far lamp inside one corner tile", {lamp(-4.5, -4.5, 1.2f, {1, 0, 0, 1})}, "1", {-4.5, -4.5}},
      // Tile edges at x, z = -6, -3, 0, 3, 6.
      {"a far lamp on a tile corner", {lamp(-4.5, -4.5, 1.2f, {1, 0, 0, 1}), lamp(3.0, -3.0, 1.0f, {1, 0, 0, 1})},
       "5", {3.0, -3.0}},
      {"a far lamp reaching a neighbour by its rim", {lamp(4.5, -1.9, 1.2f, {1, 0, 0, 1})}, "2", {4.5, -1.9}},
      {"a far lamp short of a neighbour", {lamp(4.5, -1.7, 1.2f, {1, 0, 0, 1})}, "1", {4.5, -1.7}},
      {"a far lamp whose mask leaves the tiles out", {masked}, "0", {0.0, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<LightRecord3D> lamps = near;
    lamps.insert(lamps.end(), c.far.begin(), c.far.end());
    std::vector<uint8_t> reference;
    // The run with every draw clustered must come first, since it fills the reference that the
    // second run is compared with.
    for (const bool every : {true, false}) {
      if (every) {
        ::setenv("TAVRIC_DEBUG_CLUSTER_EVERY_DRAW", "1", 1);
      } else {
        ::unsetenv("TAVRIC_DEBUG_CLUSTER_EVERY_DRAW");
      }
      init(LightsMode::Auto);
      const int tile = make_tile();
      // Only the third frame is judged; the waits between frames let pending pipeline jobs finish
      // before it is drawn.
      for (int i = 0; i < 3; ++i) {
        tiled_frame(lamps, tile);
        renderer->wait_pipeline_jobs();
      }
      ASSERT_EQ(path(), "clustered");
      if (c.lit.first != 0.0) {
        const auto [x, y] = pixel_of(c.lit.first, c.lit.second);
        EXPECT_GT(red(x, y), 60) << "the far lamp lights its floor";
      }
      if (every) {
        // Proves that the switch took hold; otherwise the reference would be drawn by the same mix
        // of paths as the picture it checks.
        EXPECT_EQ(cluster_member("draws"), "16");
        reference = pixels;
        continue;
      }
      EXPECT_EQ(cluster_member("draws"), c.clustered_draws);
      ASSERT_EQ(pixels.size(), reference.size());
      int worst = 0;
      for (size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::abs(int(pixels[i]) - int(reference[i])));
      EXPECT_LE(worst, 1) << "largest channel difference to every draw clustered";
    }
  }
  ::unsetenv("TAVRIC_DEBUG_CLUSTER_EVERY_DRAW");
}

INSTANTIATE_TEST_SUITE_P(Shading, ClusteredLightsPixelsTest,
                         ::testing::Values(ShadingModel::Lambert, ShadingModel::Pbr),
                         [](const ::testing::TestParamInfo<ShadingModel>& i) {
                           // Names the two instances after their model in the test list; without
                           // this gtest would number them 0 and 1.
                           return i.param == ShadingModel::Pbr ? std::string("Pbr") : std::string("Lambert");
                         });

}  // namespace
}  // namespace game
