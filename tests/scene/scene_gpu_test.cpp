// A scene tree of sprites seen through a Camera2D, drawn on a headless
// device and read back: what a game author's first 2D scene shows.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "assets/texture.h"
#include "gpu/device.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "physics/narrow_phase_2d.h"
#include "scene/nodes2d/camera_2d.h"
#include "scene/bodies/physics_body_2d.h"
#include "scene/scene_tree.h"
#include "scene/nodes2d/sprite_2d.h"
#include "testkit/gpu_texture.h"
#include "testkit/headless_renderer.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

class SceneGpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string error = testkit::start_headless_renderer(64, 64, device, renderer);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    ASSERT_TRUE(renderer);
  }
  void TearDown() override {
    tree.reset();
    textures.clear();
    testkit::stop_headless_renderer(device, renderer);
  }
  // A 1x1 texture of one sRGB colour.
  const Texture* solid(uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t texel[4] = {r, g, b, 255};
    textures.push_back(testkit::upload_rgba8_texture(*device, 1, 1, texel));
    return textures.back().get();
  }
  Sprite2D* sprite(const Texture* texture, Vec2 at) {
    auto s = std::make_unique<Sprite2D>("sprite");
    s->texture = texture;
    s->set_position(at);
    s->set_scale({8.0f, 8.0f});  // 8x8 pixels from the 1x1 texture
    return static_cast<Sprite2D*>(tree->root()->add_child(std::move(s)));
  }
  // Red, green and blue of the pixel, in 0..255.
  std::array<int, 3> pixel(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(y * w + x) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? std::array<int, 3>{p[2], p[1], p[0]} : std::array<int, 3>{p[0], p[1], p[2]};
  }
  void draw() {
    tree->update(1.0f / 60.0f);
    tree->render(*renderer);
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
    ASSERT_EQ(w, 64u);
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::vector<std::unique_ptr<Texture>> textures;
  std::unique_ptr<SceneTree> tree = std::make_unique<SceneTree>();
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
  testkit::LogCapture log;
};

TEST_F(SceneGpuTest, SpritesAppearWhereTheCurrentCameraLooks) {
  tree->set_viewport_size_2d({64.0f, 64.0f});
  sprite(solid(255, 0, 0), {100.0f, 100.0f});
  sprite(solid(0, 255, 0), {116.0f, 100.0f});
  Sprite2D* blue = sprite(solid(0, 0, 255), {100.0f, 116.0f});
  blue->set_order_in_layer(1);
  auto* cam = static_cast<Camera2D*>(tree->root()->add_child(std::make_unique<Camera2D>("cam")));
  cam->set_position({100.0f, 100.0f});
  cam->make_current();
  draw();
  // The camera centres (100, 100) on the 64x64 canvas.
  EXPECT_EQ(pixel(32, 32), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(pixel(48, 32), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(pixel(32, 48), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(pixel(8, 8), (std::array<int, 3>{0, 0, 0}));

  // Moving the camera moves the picture the other way.
  cam->set_position({116.0f, 100.0f});
  draw();
  EXPECT_EQ(pixel(16, 32), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(pixel(32, 32), (std::array<int, 3>{0, 255, 0}));
}

TEST_F(SceneGpuTest, WithoutACameraWorldIsScreen) {
  sprite(solid(255, 255, 255), {8.0f, 8.0f});
  draw();
  EXPECT_EQ(pixel(8, 8), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(pixel(40, 40), (std::array<int, 3>{0, 0, 0}));
}

// The physics debug view: colliders show as an outline in the overlay colour
// over a faint fill, circles without their corners, and only while the flag
// is set.
TEST_F(SceneGpuTest, CollidersShowWhileThePhysicsDebugFlagIsSet) {
  auto* circle = static_cast<CollisionShape2D*>(tree->root()->add_child(std::make_unique<CollisionShape2D>("c")));
  circle->shape_kind = kShapeCircle2D;
  circle->radius = 10.0f;
  circle->set_position({16.0f, 16.0f});
  auto* rect = static_cast<CollisionShape2D*>(tree->root()->add_child(std::make_unique<CollisionShape2D>("r")));
  rect->shape_kind = kShapeRectangle2D;
  rect->size = {16.0f, 12.0f};
  rect->set_position({44.0f, 44.0f});
  const auto black = std::array<int, 3>{0, 0, 0};
  const auto outline = [](std::array<int, 3> p) { return p[1] > 200 && p[0] < p[1] && p[2] < p[1]; };
  const auto faint = [](std::array<int, 3> p) { return p[1] > 20 && p[1] < 200 && p[0] < p[1]; };

  draw();
  EXPECT_EQ(pixel(25, 16), black);
  EXPECT_EQ(pixel(36, 44), black);

  tree->set_physics_debug_draw(true);
  draw();
  EXPECT_PRED1(outline, pixel(25, 16));  // the circle's rim, 9.5 px from its centre
  EXPECT_PRED1(outline, pixel(16, 6));
  EXPECT_PRED1(faint, pixel(16, 16));
  EXPECT_EQ(pixel(8, 8), black);  // a corner of its square stays clear
  EXPECT_PRED1(outline, pixel(36, 44));  // the rectangle's left edge
  EXPECT_PRED1(outline, pixel(44, 38));  // and its top
  EXPECT_PRED1(faint, pixel(44, 44));
  EXPECT_EQ(pixel(60, 60), black);

  tree->set_physics_debug_draw(false);
  draw();
  EXPECT_EQ(pixel(25, 16), black);
}

}  // namespace
}  // namespace game
