// A punched sprite drawn on a headless device: the picture shows the offset,
// while the node's position reads the same before and after the frame.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "anim/tree_tweens.h"
#include "anim/tween_manager.h"
#include "anim/tween_registry.h"
#include "assets/texture.h"
#include "gpu/device.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "scene/scene_tree.h"
#include "scene/nodes2d/sprite_2d.h"
#include "testkit/gpu_texture.h"
#include "testkit/headless_renderer.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// The renderer and texture depend on the device, so TearDown releases the tree and texture before
// it stops the renderer and device.
class TweenGpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string error = testkit::start_headless_renderer(64, 64, device, renderer);
    // A machine without a usable device skips the test, but a device without a renderer fails it.
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    ASSERT_TRUE(renderer);
  }
  void TearDown() override {
    tree.reset();
    texture.reset();
    testkit::stop_headless_renderer(device, renderer);
  }
  // Reads the red byte of one pixel from rows packed at 4 bytes a pixel; valid only after a
  // read-back has filled pixels, w and format. For (44, 12) at width 64 the offset is (12 * 64 +
  // 44) * 4 = 3248, and BGRA formats keep red 2 bytes further on.
  int red(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(y * w + x) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? p[2] : p[0];
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::unique_ptr<Texture> texture;
  std::unique_ptr<SceneTree> tree = std::make_unique<SceneTree>();
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
  testkit::LogCapture log;
};

TEST_F(TweenGpuTest, APunchedSpriteIsDrawnDisplacedWithoutMoving) {
  TweenManager& tweens = attach_tween_manager(*tree);
  const uint8_t white[4] = {255, 255, 255, 255};
  texture = testkit::upload_rgba8_texture(*device, 1, 1, white);
  auto owned = std::make_unique<Sprite2D>("sprite");
  owned->texture = texture.get();
  owned->set_position({12.0f, 12.0f});
  // The 1x1 texture becomes 8 px wide, far less than the 32 px offset, so the sprite cannot cover
  // both sampled points at once.
  owned->set_scale({8.0f, 8.0f});
  auto* sprite = static_cast<Sprite2D*>(tree->root()->add_child(std::move(owned)));

  TweenPropertyInfo info;
  ASSERT_TRUE(lookup_tween_property(TweenTargetType::Node2D, "position", info));
  TweenRequest r;
  r.target_node_id = sprite->node_id();
  r.target_type = TweenTargetType::Node2D;
  r.property_id = info.property_id;
  r.value_kind = info.value_kind;
  r.to = TweenValue::vec2(32.0f, 0.0f);
  r.duration = 10.0f;
  r.tween_kind = TweenKind::Punch;
  r.frequency = 0.25f;  // a quarter swing per second: full strength after 1 s
  // With no fade the offset keeps its whole 32 px at the peak: 12 + 32 = 44, the column sampled
  // below.
  r.fade_out = 0;
  ASSERT_TRUE(tweens.is_valid_tween(tweens.start(r)));

  // One second is a quarter of the 0.25 Hz swing, where the sine peaks; the tween lasts 10 s, so
  // it is still alive when the frame is drawn.
  tree->update(1.0f);
  EXPECT_EQ(sprite->position().x, 12.0f);
  tree->render(*renderer);
  EXPECT_EQ(sprite->position().x, 12.0f);
  EXPECT_EQ(sprite->position().y, 12.0f);
  ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  ASSERT_EQ(w, 64u);
  EXPECT_EQ(red(44, 12), 255);  // drawn 32 px to the right
  EXPECT_EQ(red(12, 12), 0);    // and not where the node is
}

}  // namespace
}  // namespace game
