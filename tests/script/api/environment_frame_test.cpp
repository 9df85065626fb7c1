// A script's environment change reaches the screen: on a headless device the
// frame after Environment.set_background_color clears the 3D pass to it.
#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "api_fixture.h"
#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"
#include "scene/nodes3d/camera_3d.h"
#include "testkit/headless_renderer.h"

namespace api_test {
namespace {

// Renders real frames into a 32 by 32 headless target and reads the centre pixel back, so a change
// made in Lua is judged by the colour drawn. SetUp needs the base fixture's tree before it can add
// a camera, and TearDown stops the renderer before the base fixture goes. Both tests of colour go
// through one helper that updates, renders and reads back in that order.
class EnvironmentFrameTest : public ScriptApiTest {
 protected:
  void SetUp() override {
    ScriptApiTest::SetUp();
    const std::string error = testkit::start_headless_renderer(32, 32, device_, gpu_renderer_);
    // A machine without a suitable device skips the test body instead of failing it.
    if (!device_) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    tree_->set_viewport_size_2d({32.0f, 32.0f});
    auto* eye = static_cast<game::Camera3D*>(tree_->root()->add_child(std::make_unique<game::Camera3D>("Eye")));
    eye->make_current();
  }
  void TearDown() override {
    testkit::stop_headless_renderer(device_, gpu_renderer_);
    ScriptApiTest::TearDown();
  }
  std::array<int, 3> centre_after_frame() {
    tree_->update(1.0f / 60.0f);
    tree_->render(*gpu_renderer_);
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    game::gpu::TextureFormat format{};
    EXPECT_TRUE(gpu_renderer_->read_back_last_frame(pixels, w, h, format));
    // Covers a failed or short read-back before the pixel is indexed. -1 is no channel value and
    // lies outside the tolerance of the colours expected here.
    if (pixels.size() < static_cast<size_t>(w) * h * 4 || w == 0) return {-1, -1, -1};
    // Four bytes a pixel, row by row: at 32 by 32 the centre starts at (16 * 32 + 16) * 4 = 2112.
    const uint8_t* p = &pixels[((h / 2) * w + w / 2) * 4];
    const bool bgra = format == game::gpu::TextureFormat::B8G8R8A8_UNORM ||
                      format == game::gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    // In the BGRA formats the first byte is blue, so red and blue are swapped to give the callers
    // one order.
    return bgra ? std::array<int, 3>{p[2], p[1], p[0]} : std::array<int, 3>{p[0], p[1], p[2]};
  }
  static bool near(const std::array<int, 3>& got, const std::array<int, 3>& want) {
    for (size_t i = 0; i < 3; ++i) {
      // Three steps of 255 allow for rounding in the conversion to 8 bits.
      if (std::abs(got[i] - want[i]) > 3) return false;
    }
    return true;
  }

  std::unique_ptr<game::gpu::Device> device_;
  // Declared after the device, so it is destroyed before it if both are still held.
  std::unique_ptr<game::SDLGpuRenderer> gpu_renderer_;
};

TEST_F(EnvironmentFrameTest, TheNextFrameClearsToTheScriptsBackground) {
  const std::array<int, 3> before = centre_after_frame();
  EXPECT_TRUE(near(before, {26, 31, 41})) << before[0] << "," << before[1] << "," << before[2];
  ASSERT_EQ(error_of("Environment.set_background_color({ r = 0.2, g = 0.6, b = 0.4 })"), "ok");
  const std::array<int, 3> after = centre_after_frame();
  // The script's values times 255: 0.2 gives 51, 0.6 gives 153 and 0.4 gives 102.
  EXPECT_TRUE(near(after, {51, 153, 102})) << after[0] << "," << after[1] << "," << after[2];
  // And back to the scene's own clear colour.
  ASSERT_EQ(error_of("Environment.reset()"), "ok");
  const std::array<int, 3> reset = centre_after_frame();
  EXPECT_TRUE(near(reset, {26, 31, 41})) << reset[0] << "," << reset[1] << "," << reset[2];
}

}  // namespace
}  // namespace api_test
