// The tree's live environment reaches the screen: a scene whose environment
// clears to red shows red where nothing is drawn, and a live write of the
// background through the parameter table shows in the next frame.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/environment/environment_block.h"
#include "scene3d/environment/environment_properties.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

// Renders a tree into a 32 x 32 target without a window and judges the frame by its middle pixel.
// The scene holds a camera and nothing to draw, so that pixel shows the clear colour.
class EnvironmentGpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string error = testkit::start_headless_renderer(32, 32, device, renderer);
    // A machine without a suitable device skips the test, while a device without a renderer is a
    // failure. The error text is kept for the skip message.
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    ASSERT_TRUE(renderer);
    tree->set_viewport_size_2d({32.0f, 32.0f});
    // add_child hands the node back as a base type, hence the cast before the camera can be made
    // current.
    static_cast<Camera3D*>(tree->root()->add_child(std::make_unique<Camera3D>("eye")))->make_current();
  }
  void TearDown() override {
    // The tree goes first, while the device and the renderer that drew it still exist; the next
    // call stops both.
    tree.reset();
    testkit::stop_headless_renderer(device, renderer);
  }
  // Each call advances the tree by one step and draws a new frame, so a write made just before it
  // is what the pixel shows.
  std::array<int, 3> centre() {
    tree->update(1.0f / 60.0f);
    tree->render(*renderer);
    std::vector<uint8_t> px;
    uint32_t w = 0, h = 0;
    gpu::TextureFormat f{};
    EXPECT_TRUE(renderer->read_back_last_frame(px, w, h, f));
    // Four bytes per pixel make 32 * 32 * 4 = 4096 bytes. If the frame is short or empty, -1 is
    // returned, which no channel can hold, so the caller's comparison fails instead of reading
    // past the buffer.
    if (px.size() < static_cast<size_t>(w) * h * 4 || w == 0) return {-1, -1, -1};
    // For 32 x 32 the offset is (16 * 32 + 16) * 4 = 2112.
    const uint8_t* p = &px[((h / 2) * w + w / 2) * 4];
    // The frame may come back with blue first; red and blue are then swapped so that the tests can
    // always compare r, g, b.
    const bool bgra = f == gpu::TextureFormat::B8G8R8A8_UNORM || f == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? std::array<int, 3>{p[2], p[1], p[0]} : std::array<int, 3>{p[0], p[1], p[2]};
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::unique_ptr<SceneTree> tree = std::make_unique<SceneTree>();
};

TEST_F(EnvironmentGpuTest, TheSceneBackgroundAndALiveWriteShow) {
  EnvironmentSettings env;
  std::vector<Scene3DDiag> diags;
  ASSERT_TRUE(parse_environment(nlohmann::json::parse(R"({"environment": {"background_color": [1, 0, 0, 1]}})"), env,
                                diags));
  tree->set_environment(env);
  // Red and blue use channels of 0 and 1 only, which sRGB encoding leaves unchanged, so exact
  // values can be expected.
  EXPECT_EQ(centre(), (std::array<int, 3>{255, 0, 0}));

  const EnvironmentProperty* row = environment_property_by_name("background_color");
  ASSERT_NE(row, nullptr);
  const EnvironmentValue blue{{0, 0, 1, 1}};
  ASSERT_EQ(check_environment_property_value(row->id, blue), "");
  // Writes to the tree's live environment. The tree keeps the scene's own settings apart from it,
  // which the last check relies on.
  set_environment_property(tree->environment(), row->id, blue);
  EXPECT_EQ(centre(), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(tree->scene_environment().background_color, (Color{1, 0, 0, 1})) << "the scene's copy stays";
}

}  // namespace
}  // namespace game
