// A scatter scene on a real device: red boxes strewn over a blue ground
// plane by a MultiMeshInstance3D, loaded from a scene file (the expansion
// runs as a loader job) and read back headless, then through a window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_loader.h"
#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "gpu/device.h"
#include "loader/scene_loader.h"
#include "renderer/sdl_gpu_renderer.h"
#include "scene/scene_tree.h"
#include "scene3d/meshes/multimesh_instance_3d.h"
#include "testkit/headless_renderer.h"
#include "testkit/temp_dir.h"
#include "testkit/window_renderer.h"

namespace game {
namespace {

// Looking straight down at an 8 m ground from 9 m; boxes only on the left
// half (the rule's area), so the right half stays ground.
constexpr const char* kScene = R"({"nodes": [
  {"type": "Camera3D", "name": "Cam", "current": true, "position": [0, 9, 0], "rotation": [-90, 0, 0]},
  {"type": "MeshInstance3D", "name": "Ground", "mesh": {"primitive": "plane", "size": [8, 8]},
   "material": {"unshaded": true, "albedo_color": [0, 0, 1, 1]}},
  {"type": "MultiMeshInstance3D", "name": "Rocks", "mesh": {"primitive": "box", "size": [0.7, 0.7, 0.7]},
   "material": {"unshaded": true, "albedo_color": [1, 0, 0, 1]}, "chunk_size": 2,
   "scatter": [{"surface": "../Ground", "area": [-4, -4, 0, 4], "density": 1.5, "seed": 3}]}
]})";

// Starts a renderer, loads the scatter scene, draws it and judges the pixels read back. A test
// body starts the renderer first and then calls load(), draw() and check_frame() in that order:
// load() hands the renderer to the loader, draw() needs the tree that load() made, and
// check_frame() reads the pixels and format that draw() left in the fixture.
class MultiMeshGpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string root = std::filesystem::canonical(dir.path()).string() + "/";
    set_project_roots({.project = root, .base = ""});
    AssetResolver::instance().set_roots({}, {}, {root});
    dir.write("scenes/meadow.json", kScene);
  }
  // The tree goes before the loader, and the loader before the renderer whose raw pointer it was
  // given; the window goes last. A skipped test comes through here too, with tree and loader still
  // null, which reset() accepts.
  void TearDown() override {
    tree.reset();
    loader.reset();
    testkit::stop_headless_renderer(device, renderer);
    if (window) SDL_DestroyWindow(window);
  }
  bool load() {
    loader = std::make_unique<SceneLoader>(renderer.get());
    LoaderSettings settings;
    settings.workers = 2;
    // EXPECT rather than ASSERT, since ASSERT's bare return does not compile in a function that
    // returns bool.
    EXPECT_TRUE(loader->create_asset_loader(settings));
    tree = std::make_unique<SceneTree>();
    tree->set_viewport_size_2d({64.0f, 64.0f});
    return loader->load_scene("scenes/meadow.json", *tree);
  }
  void draw() {
    tree->update(1.0f / 60.0f);
    tree->render(*renderer);
    // A failed ASSERT leaves only draw(), so the calling test still goes on to check_frame().
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  // Shares of red and blue pixels in the left and the right half.
  struct Shares {
    double red_left = 0, red_right = 0, blue_right = 0;
  };
  Shares shares() const {
    Shares s;
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    // Half the frame's pixels, 32 * 64 = 2048 here, kept as a double so that the shares below are
    // not cut to whole numbers.
    double half = static_cast<double>(w / 2) * h;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
        const int r = bgra ? p[2] : p[0], b = bgra ? p[0] : p[2];
        // Pixels between the two bands, such as a blend of box and ground, count as neither
        // colour.
        const bool red = r > 200 && b < 50, blue = b > 200 && r < 50;
        if (x < w / 2) {
          s.red_left += red;
        } else {
          s.red_right += red;
          s.blue_right += blue;
        }
      }
    }
    // An empty frame gives 0 / 0, a NaN, and that fails each comparison in check_frame().
    s.red_left /= half;
    s.red_right /= half;
    s.blue_right /= half;
    return s;
  }
  void check_frame() {
    auto* rocks = dynamic_cast<MultiMeshInstance3D*>(tree->root()->get_node("Rocks"));
    ASSERT_NE(rocks, nullptr);
    EXPECT_EQ(rocks->scatter_state, ScatterState::done);
    EXPECT_GT(rocks->final_instances.size(), 20u);
    // The area is 4 by 8, so with chunk_size 2 it spans about 8 cells.
    EXPECT_GT(rocks->chunks.size(), 4u);
    const Shares s = shares();
    EXPECT_GT(s.red_left, 0.15) << "the boxes show on the left half";
    EXPECT_LT(s.red_right, 0.02) << "no box outside the rule's area";
    EXPECT_GT(s.blue_right, 0.5) << "the ground shows on the right half";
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

TEST_F(MultiMeshGpuTest, ScatteredBoxesReadBackOverTheGround) {
  error = testkit::start_headless_renderer(64, 64, device, renderer);
  // Either pointer left null means there is nothing to test on, so the test is skipped, not
  // failed.
  if (!device || !renderer) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  ASSERT_TRUE(load());
  draw();
  check_frame();
}

TEST_F(MultiMeshGpuTest, TheSameFrameShowsInAWindow) {
  error = testkit::start_window_renderer(64, 64, window, device, renderer);
  if (!error.empty()) GTEST_SKIP() << error;
  ASSERT_TRUE(load());
  // Each draw() overwrites the pixels, so check_frame() judges the third frame.
  for (int frame = 0; frame < 3; ++frame) draw();
  check_frame();
}

}  // namespace
}  // namespace game
