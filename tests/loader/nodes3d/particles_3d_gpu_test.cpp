// A Particles3D from a scene file on the GPU: a red emitter in front of a
// Camera3D shows its colour where it is projected and nowhere else, headless
// and in a window; the statistics count the submission.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/asset_resolver.h"
#include "assets/loader_settings.h"
#include "assets/project_roots.h"
#include "gpu/device.h"
#include "loader/scene_loader.h"
#include "renderer/sdl_gpu_renderer.h"
#include "scene/scene_tree.h"
#include "particles/particles_3d.h"
#include "testkit/headless_renderer.h"
#include "testkit/temp_dir.h"
#include "testkit/window_renderer.h"

namespace game {
namespace {

// The target is square, so the aspect ratio is 1 and the field of view covers the same angle
// across and down. The expected pixel positions further down depend on this size.
constexpr int kSize = 64;

// A 4 x 4 white image as PNG bytes.
std::string white_png(const std::filesystem::path& dir) {
  // The surface holds 4 x 4 pixels of 4 bytes, which is the 64 bytes filled with 255. Opaque white
  // leaves the tint to the particle's start colour.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGBA32);
  std::fill(static_cast<uint8_t*>(s->pixels), static_cast<uint8_t*>(s->pixels) + 64, uint8_t{255});
  const std::string path = (dir / "white.png").string();
  IMG_SavePNG(s, path.c_str());
  SDL_FreeSurface(s);
  return testkit::read_file(path);
}

// One red 1 m particle, still, living long, 4 m in front of the camera and 1 m right.
const char* kScene = R"({"nodes": [
  {"type": "Camera3D", "name": "Eye", "fov": 60, "current": true},
  {"type": "Particles3D", "name": "Spark", "position": [1, 0, -4], "particles": "particles/spark.particles.json"}
]})";
// The rate is zero and the one burst fires at time 0 with a count of 1, so exactly one particle
// exists from the first step. This is what lets the tests expect a count of 1.
const char* kSpark = R"({"dimension": "3d",
  "main": {"max_particles": 4, "start_lifetime": 100, "start_speed": 0, "start_size": 1, "start_color": [1, 0, 0, 1]},
  "emission": {"rate_over_time": 0, "bursts": [{"time": 0, "count": 1}]},
  "shape": {"type": "point"},
  "renderer": {"texture": "textures/white.png"}})";

// SetUp writes the project to disk, each test starts its own renderer, and then load() and draw()
// run in that order before pixels are checked. The renderer must exist before load(), and pixel()
// needs a finished draw().
class Particles3DGpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The asset roots are process-wide state, so they are pointed at this test's own directory
    // before a loader is created.
    const std::string root = std::filesystem::canonical(dir.path()).string() + "/";
    set_project_roots({.project = root, .base = ""});
    AssetResolver::instance().set_roots({}, {}, {root});
    dir.write("textures/white.png", white_png(dir.path()));
    dir.write("particles/spark.particles.json", kSpark);
    dir.write("scenes/main.json", kScene);
  }
  void TearDown() override {
    // The order matters: the tree and the loader, which was given a raw renderer pointer, go
    // before the renderer, and the window goes last. Skipped tests also come through here with
    // null members.
    tree.reset();
    loader.reset();
    testkit::stop_headless_renderer(device, renderer);
    if (window) SDL_DestroyWindow(window);
  }
  void load() {
    renderer->set_clear_color(Color{0, 0, 0, 1});
    loader = std::make_unique<SceneLoader>(renderer.get());
    LoaderSettings settings;
    settings.workers = 0;
    ASSERT_TRUE(loader->create_asset_loader(settings));
    tree = std::make_unique<SceneTree>();
    tree->set_viewport_size_2d({static_cast<float>(kSize), static_cast<float>(kSize)});
    // The background is forced to black so that a red pixel can only come from the particle.
    EnvironmentSettings black;
    black.background_color_set = true;
    black.background_color = {0, 0, 0, 1};
    tree->set_environment(black);
    ASSERT_TRUE(loader->load_scene("scenes/main.json", *tree));
  }
  void draw() {
    // One step has to run before the render, because the burst is emitted by the update.
    tree->update(1.0f / 60.0f);
    tree->render(*renderer);
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  std::array<int, 3> pixel(uint32_t x, uint32_t y) const {
    // Rows are packed with no padding at 4 bytes a pixel: (46, 32) in a 64 wide image starts at
    // byte (32 * 64 + 46) * 4 = 8376. Blue-first formats are swapped below so that callers always
    // get red, green, blue.
    const uint8_t* p = &pixels[(y * w + x) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? std::array<int, 3>{p[2], p[1], p[0]} : std::array<int, 3>{p[0], p[1], p[2]};
  }
  // Red pixels only inside the quad's projection: centre x 32 + 32 / (4 tan 30) ~ 45.9,
  // half a metre ~ 6.9 px around it.
  void expect_red_only_at_the_projection() {
    ASSERT_EQ(w, static_cast<uint32_t>(kSize));
    const std::array<int, 3> centre = pixel(46, 32);
    EXPECT_GT(centre[0], 240);
    EXPECT_LT(centre[1], 10);
    int outside = 0, inside = 0;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const bool red = pixel(x, y)[0] > 128;
        // The quad spans about 39.0 to 52.8 across and 25.1 to 38.9 down, so this box leaves
        // roughly a pixel of slack for rasterising.
        const bool within = x >= 38 && x <= 54 && y >= 24 && y <= 40;
        if (red && !within) ++outside;
        if (red && within) ++inside;
      }
    }
    EXPECT_EQ(outside, 0);
    // The quad covers about 13.9 x 13.9 = 192 pixels, so 120 tolerates soft edges but not a quad
    // that is largely missing.
    EXPECT_GT(inside, 120);
  }

  testkit::TempDir dir;
  std::string error;
  SDL_Window* window = nullptr;
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::unique_ptr<SceneLoader> loader;
  std::unique_ptr<SceneTree> tree;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
};

TEST_F(Particles3DGpuTest, AnEmitterFromASceneShowsWhereItIsProjected) {
  error = testkit::start_headless_renderer(kSize, kSize, device, renderer);
  if (!device || !renderer) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  load();
  // Children follow the scene's order: the camera is 0 and the emitter is 1.
  auto* spark = dynamic_cast<Particles3D*>(tree->root()->child(1));
  ASSERT_NE(spark, nullptr);
  draw();
  EXPECT_EQ(spark->system.alive_count, 1);
  expect_red_only_at_the_projection();
  const nlohmann::json s = nlohmann::json::parse(renderer->inspect_render_stats()).at("particles3d");
  EXPECT_EQ(s.at("queued"), 1);
  EXPECT_EQ(s.at("draws"), 1);
  EXPECT_EQ(tree->particles3d_budget().alive_total, 1);
}

// The same scene through a real X11 swapchain (Xvfb in the test run).
TEST_F(Particles3DGpuTest, TheSameSceneShowsInAWindow) {
  error = testkit::start_window_renderer(kSize, kSize, window, device, renderer);
  if (!error.empty() || !device || !renderer) GTEST_SKIP() << error;
  load();
  // Each draw overwrites the pixels, so only the third frame is checked. The particle does not
  // move, so the same projection holds.
  for (int frame = 0; frame < 3; ++frame) draw();
  expect_red_only_at_the_projection();
}

}  // namespace
}  // namespace game
