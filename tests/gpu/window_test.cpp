// The window path: an SDL2 window under X (Xvfb in the test runner) is
// claimed, presents frames and is released. Skipped without a display.
#include <SDL.h>
#include <SDL_vulkan.h>
#include <vulkan/vulkan.h>

#include <cstdlib>

#include "gpu_fixture.h"
#include "testkit/x11_video.h"

namespace gputest {
namespace {

class WindowTest : public GpuTest {
 protected:
  DeviceDesc desc() const override {
    DeviceDesc d = GpuTest::desc();
    d.sdl_window = window;  // its instance extensions are enabled too
    return d;
  }
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    if (!testkit::init_x11_video()) GTEST_SKIP() << "SDL video: " << SDL_GetError();
    window = SDL_CreateWindow("tavric gpu test", 0, 0, 64, 48, SDL_WINDOW_VULKAN);
    if (!window) GTEST_SKIP() << "SDL_CreateWindow: " << SDL_GetError();
    GpuTest::SetUp();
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

// A surface that reports no drawable size (as a minimised window does):
// the acquire succeeds without an image, so the frame is skipped without
// counting as a failure; once the size is back, images come again.
TEST_F(WindowTest, MinimisedWindowGivesNoImageAndNoFailure) {
  bool minimised = false;
  SurfaceSource source;
  source.create_surface = [this](void* instance, uint64_t* surface) {
    VkSurfaceKHR made = VK_NULL_HANDLE;
    if (!SDL_Vulkan_CreateSurface(window, static_cast<VkInstance>(instance), &made)) return false;
    *surface = reinterpret_cast<uint64_t>(made);
    return true;
  };
  source.drawable_size = [&](uint32_t* w, uint32_t* h) {
    *w = minimised ? 0 : 64;
    *h = minimised ? 0 : 48;
  };
  ASSERT_TRUE(device->claim_surface(source)) << device->error();
  for (bool hidden : {true, false}) {
    minimised = hidden;
    CommandBuffer* cb = device->acquire_command_buffer();
    Texture image{};
    uint32_t w = 1, h = 1;
    ASSERT_TRUE(device->wait_and_acquire_swapchain_texture(cb, &image, &w, &h)) << device->error();
    EXPECT_EQ(bool(image), !hidden);
    EXPECT_EQ(w, hidden ? 0u : 64u);
    if (image) {
      ColorTargetInfo ct;
      ct.texture = image;
      ct.load_op = LoadOp::Clear;
      end_render_pass(begin_render_pass(cb, &ct, 1, nullptr));
    }
    EXPECT_TRUE(device->submit(cb)) << device->error();
  }
}

}  // namespace
}  // namespace gputest
