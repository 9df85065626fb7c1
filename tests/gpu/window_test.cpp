// The window path: an SDL2 window under X (Xvfb in the test runner) is
// claimed, presents frames and is released. Skipped without a display.
#include <SDL.h>

#include <cstdlib>

#include "gpu_fixture.h"

namespace gputest {
namespace {

class WindowTest : public GpuTest {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    GpuTest::SetUp();
    if (!device) return;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "SDL video: " << SDL_GetError();
    window = SDL_CreateWindow("tavric gpu test", 0, 0, 64, 48, SDL_WINDOW_VULKAN);
    if (!window) GTEST_SKIP() << "SDL_CreateWindow: " << SDL_GetError();
  }
  void TearDown() override {
    if (device) device->release_window();
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
    device.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  SDL_Window* window = nullptr;
};

TEST_F(WindowTest, ClaimedWindowPresentsFrames) {
  ASSERT_TRUE(device->claim_window(window)) << device->error();
  EXPECT_TRUE(device->has_window());
  EXPECT_TRUE(device->window_supports_present_mode(PresentMode::Vsync));
  EXPECT_FALSE(device->claim_window(window));  // once only
  TextureFormat f = device->swapchain_texture_format();
  EXPECT_NE(f, TextureFormat::Invalid);
  int drawn = 0;
  for (int frame = 0; frame < 5; ++frame) {
    CommandBuffer* cb = device->acquire_command_buffer();
    Texture image{};
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(device->wait_and_acquire_swapchain_texture(cb, &image, &w, &h)) << device->error();
    if (image) {
      ++drawn;
      EXPECT_EQ(w, 64u);
      EXPECT_EQ(h, 48u);
      ColorTargetInfo ct;
      ct.texture = image;
      ct.load_op = LoadOp::Clear;
      ct.clear_color = {0, 0.5f, 1, 1};
      end_render_pass(begin_render_pass(cb, &ct, 1, nullptr));
    }
    ASSERT_TRUE(device->submit(cb)) << device->error();
  }
  EXPECT_GT(drawn, 0);
  EXPECT_TRUE(device->set_swapchain_parameters(SwapchainComposition::SDR, PresentMode::Vsync)) << device->error();
  device->release_window();
  EXPECT_FALSE(device->has_window());
  // The headless image stands in again.
  CommandBuffer* cb = device->acquire_command_buffer();
  Texture image{};
  uint32_t w, h;
  ASSERT_TRUE(device->wait_and_acquire_swapchain_texture(cb, &image, &w, &h));
  EXPECT_TRUE(image);
  EXPECT_TRUE(device->submit(cb));
}

}  // namespace
}  // namespace gputest
