// A 3D scene under the 2D layers on a headless device: a current Camera3D,
// a Node3D and a sprite; the 3D pass clears to the environment's background
// and the sprite draws over it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "assets/texture.h"
#include "gpu/device.h"
#include "renderer/render3d/draw_record_3d.h"
#include "renderer/sdl_gpu_renderer.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/nodes3d/node3d.h"
#include "scene/scene_tree.h"
#include "scene/nodes2d/sprite_2d.h"
#include "testkit/gpu_texture.h"
#include "testkit/headless_renderer.h"
#include "testkit/log_capture.h"
#include "testkit/x11_video.h"

namespace game {
namespace {

// Gives each test a 64x64 headless renderer and a tree with a white sprite, a plain Node3D and a
// current camera. A test changes the tree, calls draw() and then looks at pixels, at the render
// graph or at the captured log.
class Scene3DGpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string error = testkit::start_headless_renderer(64, 64, device, renderer);
    // A missing device skips the test, while a device without a renderer fails it. Both leave
    // SetUp early, so the tree may still be bare when TearDown runs.
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    ASSERT_TRUE(renderer);
    tree->set_viewport_size_2d({64.0f, 64.0f});
    const uint8_t white[4] = {255, 255, 255, 255};
    texture = testkit::upload_rgba8_texture(*device, 1, 1, white);
    auto s = std::make_unique<Sprite2D>("sprite");
    // The 1x1 texture is scaled to 8x8 pixels, so pixel (16, 16) shows the sprite and (48, 48)
    // lies well clear of it.
    s->texture = texture.get();
    s->set_position({16.0f, 16.0f});
    s->set_scale({8.0f, 8.0f});
    tree->root()->add_child(std::move(s));
    tree->root()->add_child(std::make_unique<Node3D>("thing"));
    camera = static_cast<Camera3D*>(tree->root()->add_child(std::make_unique<Camera3D>("eye")));
    camera->make_current();
  }
  void TearDown() override {
    // The order matters: the sprite holds a raw pointer to the texture, so the tree goes first,
    // and the texture goes before the device it was uploaded to.
    tree.reset();
    texture.reset();
    testkit::stop_headless_renderer(device, renderer);
  }
  // Runs one frame and copies it into pixels, w, h and format, which pixel() reads. A failed
  // ASSERT returns from this helper only; the calling test carries on.
  void draw() {
    tree->update(1.0f / 60.0f);
    tree->render(*renderer);
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  // Returns red, green and blue whatever the channel order of the target. Rows are w pixels of
  // four bytes, so at w = 64 pixel (48, 48) starts at byte (48 * 64 + 48) * 4 = 12480. Needs a
  // successful draw() first, as the buffer starts empty.
  std::array<int, 3> pixel(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(y * w + x) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? std::array<int, 3>{p[2], p[1], p[0]} : std::array<int, 3>{p[0], p[1], p[2]};
  }
  // Compares each channel on its own; a difference of exactly tol still passes.
  static bool near(std::array<int, 3> got, std::array<int, 3> want, int tol = 2) {
    for (int i = 0; i < 3; ++i) {
      if (std::abs(got[static_cast<size_t>(i)] - want[static_cast<size_t>(i)]) > tol) return false;
    }
    return true;
  }
  std::vector<std::string> pass_names() {
    const nlohmann::json j = nlohmann::json::parse(renderer->inspect_render_graph());
    std::vector<std::string> names;
    for (const auto& p : j.at("passes")) names.push_back(p.at("name").get<std::string>());
    return names;
  }

  // Declared first, so it is constructed before the other members and catches what they log from
  // the start.
  testkit::LogCapture log;
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::unique_ptr<Texture> texture;
  std::unique_ptr<SceneTree> tree = std::make_unique<SceneTree>();
  // Borrowed from the tree, which owns the node; it dangles once the tree is reset.
  Camera3D* camera = nullptr;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
};

TEST_F(Scene3DGpuTest, TheBackgroundShowsBesideTheSprite) {
  struct Case {
    bool set;
    Color color;
    std::array<int, 3> want;
  };
  // The first case leaves the colour unset and expects the environment's default. The second
  // expects the plain scaled values: 0.2 * 255 = 51, 0.6 * 255 = 153 and 0.4 * 255 = 102.
  const Case cases[] = {{false, {}, {26, 31, 41}}, {true, {0.2f, 0.6f, 0.4f, 1.0f}, {51, 153, 102}}};
  for (const Case& c : cases) {
    tree->environment().background_color_set = c.set;
    if (c.set) tree->environment().background_color = c.color;
    draw();
    EXPECT_TRUE(near(pixel(48, 48), c.want)) << pixel(48, 48)[0] << "," << pixel(48, 48)[1] << ","
                                             << pixel(48, 48)[2];
    // An exact match, without the tolerance: the background must not tint the white sprite drawn
    // over it.
    EXPECT_EQ(pixel(16, 16), (std::array<int, 3>{255, 255, 255}));
  }
  EXPECT_FALSE(log.contains("not built in this renderer"));
}

TEST_F(Scene3DGpuTest, TheGraphDrawsTheSceneBeforeThe2DLayers) {
  draw();
  const std::vector<std::string> passes = pass_names();
  // Gives the position of a pass in the graph. A name that is not found gives passes.size(), which
  // is why "scene3d" is checked against the size before the two positions are compared.
  const auto at = [&](const std::string& name) {
    return std::find(passes.begin(), passes.end(), name) - passes.begin();
  };
  ASSERT_LT(at("scene3d"), static_cast<long>(passes.size()));
  EXPECT_LT(at("scene3d"), at("scene"));
  const nlohmann::json j = nlohmann::json::parse(renderer->inspect_render_graph());
  bool depth = false;
  for (const auto& r : j.at("resources")) depth = depth || r.at("name") == "depth";
  EXPECT_TRUE(depth);
  EXPECT_TRUE(renderer->render3d().depth_texture());

  // Without a current camera the next frame has no 3D scene: no pass, no depth.
  tree->set_current_camera_3d(nullptr);
  // The graph and the depth texture are looked at again only after this new frame, since the
  // camera change takes effect when a frame is rendered.
  draw();
  const std::vector<std::string> after = pass_names();
  EXPECT_EQ(std::find(after.begin(), after.end(), "scene3d"), after.end());
  EXPECT_FALSE(renderer->render3d().depth_texture());
  EXPECT_EQ(pixel(48, 48), (std::array<int, 3>{0, 0, 0}));  // the 2D clear colour again
}

// A node that draws a field of boxes, half of them behind the camera.
class BoxField : public Node3D {
 public:
  using Node3D::Node3D;
  // Creates the mesh on the first call, because that needs the renderer, and then submits 100
  // draws that share its one handle.
  void render_3d(Renderer& renderer) override {
    if (mesh == 0) {
      MeshVertex3D v[2];
      v[1].position[0] = v[1].position[1] = v[1].position[2] = 1.0f;
      // The triangle repeats vertex 1 and so has no area; the test looks at the draw counts, not
      // at pixels.
      const uint32_t idx[3] = {0, 1, 1};
      mesh = renderer.create_mesh_3d(v, 2, idx, 3);
    }
    for (int i = 0; i < 100; ++i) {
      Transform3D t;
      // The x position runs from -2.5 to 2.0 in ten steps, and the index picks the side: box 57
      // gets x = 7 * 0.5 - 2.5 = 1.0 and z = 8, behind the camera.
      t.origin = {static_cast<double>(i % 10) * 0.5 - 2.5, -0.5, i < 50 ? -8.0 : 8.0};
      // The last argument differs for each box, from 7 * 256 = 1792 up to 1891.
      renderer.draw_mesh_3d(t, static_cast<uint32_t>(mesh), DrawParams3D{}, UvTransform3D{},
                            (uint64_t{7} << 8) + static_cast<uint64_t>(i));
    }
  }
  // Zero means that the mesh has not been created yet.
  int mesh = 0;
};

TEST_F(Scene3DGpuTest, BoxesBehindTheCameraAreCulled) {
  tree->root()->add_child(std::make_unique<BoxField>("boxes"));
  draw();
  const nlohmann::json j = nlohmann::json::parse(renderer->inspect_render_stats());
  const nlohmann::json& s = j.at("scene3d");
  EXPECT_EQ(s.at("active"), true);
  // Of the 100 submitted boxes, the 50 at z = -8 are counted as meshes and the 50 at z = 8 as
  // culled.
  EXPECT_EQ(s.at("meshes"), 50);
  EXPECT_EQ(s.at("culled"), 50);
  EXPECT_EQ(s.at("mesh_handles"), 1);
  EXPECT_FALSE(log.contains("draw_mesh_3d"));
}

// The same scene through a real X11 swapchain (Xvfb in the test run).
TEST(Scene3DWindow, TheBackgroundShowsInAWindow) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
  if (!testkit::init_x11_video()) GTEST_SKIP() << "no X11 video: " << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("scene3d test", 0, 0, 64, 64, SDL_WINDOW_VULKAN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  gpu::DeviceDesc desc;
  desc.sdl_window = window;
  auto device = gpu::Device::create(desc);
  if (!device) {
    // GTEST_SKIP returns from the test, so the window has to be destroyed before it.
    SDL_DestroyWindow(window);
    GTEST_SKIP() << "no Vulkan device";
  }
  ASSERT_TRUE(device->claim_window(window));
  {
    // The inner scope ends the renderer and the tree before the device gives up the window and is
    // destroyed below.
    SDLGpuRenderer renderer;
    ASSERT_TRUE(renderer.initialize(device.get(), window, TAVRIC_BINARY_DIR "/shaders/", Vec2{64, 64}, {}));
    // Black, so the green expected below can only come from the environment's background.
    renderer.set_clear_color(Color{0, 0, 0, 1});
    renderer.request_frame_readback(true);
    SceneTree tree;
    tree.set_viewport_size_2d({64.0f, 64.0f});
    tree.root()->add_child(std::make_unique<Node3D>("thing"));
    static_cast<Camera3D*>(tree.root()->add_child(std::make_unique<Camera3D>("eye")))->make_current();
    tree.environment().background_color_set = true;
    tree.environment().background_color = Color{0.2f, 0.6f, 0.4f, 1.0f};
    for (int frame = 0; frame < 3; ++frame) {
      tree.update(1.0f / 60.0f);
      tree.render(renderer);
    }
    EXPECT_EQ(renderer.frames_presented(), 3u);
    std::vector<uint8_t> px;
    uint32_t w = 0, h = 0;
    gpu::TextureFormat f{};
    ASSERT_TRUE(renderer.read_back_last_frame(px, w, h, f));
    ASSERT_EQ(w, 64u);
    const bool bgra = f == gpu::TextureFormat::B8G8R8A8_UNORM || f == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    // The centre pixel (32, 32), at byte (32 * 64 + 32) * 4 = 8320. Red and blue swap places in
    // the BGRA formats, while green is at index 1 in both.
    const uint8_t* p = &px[(32 * w + 32) * 4];
    EXPECT_NEAR(p[bgra ? 2 : 0], 51, 2);
    EXPECT_NEAR(p[1], 153, 2);
    EXPECT_NEAR(p[bgra ? 0 : 2], 102, 2);
    renderer.shutdown();
  }
  // Undone in reverse order of setup: the window claim, the device, then the window itself.
  device->release_window();
  device.reset();
  SDL_DestroyWindow(window);
}

}  // namespace
}  // namespace game
