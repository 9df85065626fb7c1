#pragma once
// The start of a window test: a renderer drawing into a real X11 window
// (Xvfb in the test run), cleared to opaque black, with the frame read back
// after each end_frame. Stop it with stop_headless_renderer, then destroy
// the window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/x11_video.h"

namespace testkit {

// Empty on success, else why there is no window or device (the test skips).
inline std::string start_window_renderer(uint32_t width, uint32_t height, SDL_Window*& window,
                                         std::unique_ptr<game::gpu::Device>& device,
                                         std::unique_ptr<game::SDLGpuRenderer>& renderer) {
  namespace gpu = game::gpu;
  if (std::getenv("DISPLAY") == nullptr || !init_x11_video()) return "no X11 display";
  window = SDL_CreateWindow("window test", 0, 0, static_cast<int>(width), static_cast<int>(height),
                            SDL_WINDOW_VULKAN);
  if (window == nullptr) return SDL_GetError();
  gpu::DeviceDesc desc;
  desc.sdl_window = window;
  std::string error;
  device = gpu::Device::create(desc, &error);
  if (!device) return error.empty() ? "no Vulkan device" : error;
  EXPECT_TRUE(device->claim_window(window));
  renderer = std::make_unique<game::SDLGpuRenderer>();
  const game::Vec2 size{static_cast<float>(width), static_cast<float>(height)};
  EXPECT_TRUE(renderer->initialize(device.get(), window, TAVRIC_BINARY_DIR "/shaders/", size, {}));
  renderer->set_clear_color(game::Color{0, 0, 0, 1});
  renderer->request_frame_readback(true);
  return {};
}

}  // namespace testkit
