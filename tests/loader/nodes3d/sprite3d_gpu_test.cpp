// Boards from a scene file on a headless device (read-back) and in an X11
// window: a billboard shows its texture the right way round from every side,
// and an AnimatedSprite3D changes frames on screen.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_loader.h"
#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "gpu/device.h"
#include "loader/scene_loader.h"
#include "renderer/sdl_gpu_renderer.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/boards/animated_sprite_3d.h"
#include "testkit/headless_renderer.h"
#include "testkit/temp_dir.h"
#include "testkit/x11_video.h"

namespace game {
namespace {

// Red, green and blue only, since pixel() leaves alpha out.
constexpr std::array<int, 3> kGreen{0, 255, 0};
constexpr std::array<int, 3> kBlue{0, 0, 255};

// A 2 x 1 image: green on the left, blue on the right.
void write_two_texel_png(const std::filesystem::path& path) {
  // The folder has to exist before the image is saved into it.
  std::filesystem::create_directories(path.parent_path());
  // This format is R, G, B, A in memory on any byte order, so the eight bytes can be copied as
  // written. With a single row, the surface's pitch plays no part.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 32, SDL_PIXELFORMAT_RGBA32);
  const uint8_t rgba[8] = {0, 255, 0, 255, 0, 0, 255, 255};
  std::copy(rgba, rgba + 8, static_cast<uint8_t*>(s->pixels));
  IMG_SavePNG(s, path.string().c_str());
  SDL_FreeSurface(s);
}

// An unshaded 2 x 1 m billboard at the origin, and beside it (off screen for
// the first test) a 2 x 2 m board playing the two texels as frames.
constexpr const char* kScene = R"({"nodes": [
  {"type": "Camera3D", "name": "Eye", "position": [0, 0, 5], "current": true},
  {"type": "Sprite3D", "name": "Board", "texture": "assets/two.png", "pixel_size": 1, "billboard": "enabled",
   "shading": "unshaded"},
  {"type": "AnimatedSprite3D", "name": "Flipbook", "position": [0, 0, -40], "pixel_size": 2, "shading": "unshaded",
   "texture": "assets/two.png", "default_animation": "flash", "autoplay": true,
   "animations": {"flash": {"frames": [[0, 0, 1, 1], [1, 0, 1, 1]], "durations": [100, 100]}}}
]})";

// Each test starts either a headless device or a window, and both end in load(). After that the
// helpers move the camera, draw, and compare single pixels of the frame read back.
class Sprite3DGpuTest : public ::testing::Test {
 protected:
  // The project roots and the resolver are shared by the whole process, so each test points them
  // at its own temporary folder before anything is loaded.
  void SetUp() override {
    const std::string root = std::filesystem::canonical(dir.path()).string() + "/";
    set_project_roots({.project = root, .base = ""});
    AssetResolver::instance().set_roots({}, {}, {root});
    write_two_texel_png(dir.path() / "assets/two.png");
    dir.write("scenes/boards.json", kScene);
  }
  // The order matters: the tree goes first, then the loader, which was given a raw pointer to the
  // renderer, then the renderer and device, and last the window the device had claimed. It also
  // runs after a skipped test, when some of these are still null.
  void TearDown() override {
    tree.reset();
    loader.reset();
    testkit::stop_headless_renderer(device, renderer);
    if (window) SDL_DestroyWindow(window);
  }
  // load() is reached only with both a device and a renderer; otherwise error holds the reason for
  // the skip.
  bool start_headless() {
    error = testkit::start_headless_renderer(64, 64, device, renderer);
    return device && renderer && load();
  }
  // A missing display, window or device returns false, and the test is skipped. Failures after
  // that point are recorded by the EXPECTs as real ones.
  bool start_window() {
    if (std::getenv("DISPLAY") == nullptr || !testkit::init_x11_video()) {
      error = "no X11 display";
      return false;
    }
    window = SDL_CreateWindow("board test", 0, 0, 64, 64, SDL_WINDOW_VULKAN);
    if (window == nullptr) {
      error = SDL_GetError();
      return false;
    }
    gpu::DeviceDesc desc;
    desc.sdl_window = window;
    device = gpu::Device::create(desc, &error);
    if (!device) return false;
    EXPECT_TRUE(device->claim_window(window));
    renderer = std::make_unique<SDLGpuRenderer>();
    EXPECT_TRUE(renderer->initialize(device.get(), window, TAVRIC_BINARY_DIR "/shaders/", Vec2{64, 64}, {}));
    // Black matches neither test colour, so the background cannot pass for part of the board.
    renderer->set_clear_color(Color{0, 0, 0, 1});
    // Has to be on before the first draw(), which reads its frame back.
    renderer->request_frame_readback(true);
    return load();
  }
  bool load() {
    loader = std::make_unique<SceneLoader>(renderer.get());
    LoaderSettings settings;
    settings.workers = 0;
    EXPECT_TRUE(loader->create_asset_loader(settings));
    tree = std::make_unique<SceneTree>();
    tree->set_viewport_size_2d({64.0f, 64.0f});
    EXPECT_TRUE(loader->load_scene("scenes/boards.json", *tree));
    // Owned by the tree, so it is valid only until TearDown resets it.
    eye = dynamic_cast<Camera3D*>(tree->root()->get_node("Eye"));
    return eye != nullptr;
  }
  // One full frame: advance by dt seconds, render, read back. The pixel checks that follow see
  // this frame until the next draw.
  void draw(float dt = 1.0f / 60.0f) {
    tree->update(dt);
    tree->render(*renderer);
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
    ASSERT_EQ(w, 64u);
  }
  // Rows are packed at 4 bytes a pixel, with y counted from the top: (27, 32) in a 64 wide frame
  // starts at (32 x 64 + 27) x 4 = 8300. For the BGRA formats red and blue are swapped back, or
  // the blue texel would read as red.
  std::array<int, 3> pixel(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(y * w + x) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? std::array<int, 3>{p[2], p[1], p[0]} : std::array<int, 3>{p[0], p[1], p[2]};
  }
  // Allows each channel to be off by up to 6: 249 passes for 255, 248 does not. The failure
  // message carries the colour found.
  static ::testing::AssertionResult near(std::array<int, 3> got, std::array<int, 3> want) {
    for (size_t i = 0; i < 3; ++i) {
      if (std::abs(got[i] - want[i]) > 6) {
        return ::testing::AssertionFailure() << got[0] << "," << got[1] << "," << got[2];
      }
    }
    return ::testing::AssertionSuccess();
  }
  // Around the board at 5 m, a quarter turn at a time: green stays left.
  void expect_faces_from_every_side() {
    // The last position is also 1 m up, so the board is seen from a slant as well as from the
    // side.
    const std::array<Vec3d, 4> sides = {Vec3d{0, 0, 5}, Vec3d{5, 0, 0}, Vec3d{0, 0, -5}, Vec3d{-5, 1, 0}};
    for (const Vec3d& at : sides) {
      eye->set_position(at);
      ASSERT_TRUE(eye->look_at({0, 0, 0}, {0, 1, 0}));
      draw();
      const std::string where = std::to_string(at.x) + "," + std::to_string(at.z);
      // Sampled five pixels either side of the centre column, away from the seam between the
      // texels.
      EXPECT_TRUE(near(pixel(27, 32), kGreen)) << "left half from " << where;
      EXPECT_TRUE(near(pixel(37, 32), kBlue)) << "right half from " << where;
      EXPECT_FALSE(near(pixel(32, 10), kGreen) || near(pixel(32, 10), kBlue)) << "above the board from " << where;
    }
  }
  // The flipbook in view: its first frame, then after 100 ms its second.
  void expect_frames_change() {
    // 5 m in front of the flipbook at z = -40 and looking along -Z, which leaves the billboard at
    // the origin behind the camera.
    eye->set_position({0, 0, -35});
    ASSERT_TRUE(eye->look_at({0, 0, -40}, {0, 1, 0}));
    // A step of zero draws the first frame without using up any of its 100 ms. The 0.1 s step
    // below then moves on to the second frame, the blue texel.
    draw(0.0f);
    EXPECT_TRUE(near(pixel(32, 32), kGreen)) << "first frame";
    draw(0.1f);
    EXPECT_TRUE(near(pixel(32, 32), kBlue)) << "second frame";
    auto* book = dynamic_cast<AnimatedSprite3D*>(tree->root()->get_node("Flipbook"));
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->frame, 1);
  }

  // Declared first and so destroyed last, which keeps the files in place while the other members
  // exist.
  testkit::TempDir dir;
  std::string error;
  SDL_Window* window = nullptr;
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::unique_ptr<SceneLoader> loader;
  std::unique_ptr<SceneTree> tree;
  Camera3D* eye = nullptr;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
};

TEST_F(Sprite3DGpuTest, ABillboardFacesTheCameraFromEverySide) {
  if (!start_headless()) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  expect_faces_from_every_side();
}

TEST_F(Sprite3DGpuTest, AnAnimatedBoardChangesFramesOnScreen) {
  if (!start_headless()) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  expect_frames_change();
}

// The same through a real X11 swapchain (Xvfb in the test run).
TEST_F(Sprite3DGpuTest, BoardsShowInAWindow) {
  // The flipbook already plays during the first helper. Its four draws take 4/60 s, about 67 ms,
  // still inside the first frame; the later 0.1 s brings the total to about 167 ms, inside the
  // second frame, which ends at 200. Two more draws at the default step would reach 100 ms and
  // spoil the first-frame check.
  if (!start_window()) GTEST_SKIP() << error;
  expect_faces_from_every_side();
  expect_frames_change();
}

}  // namespace
}  // namespace game
