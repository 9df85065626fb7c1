#pragma once
// The start of a GPU test: a device without a window and a renderer drawing
// into its width x height target, stretched to fit, cleared to opaque black,
// with the frame read back after each end_frame.
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "gpu/device.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"

namespace testkit {

// Leaves `device` null and returns why when there is no Vulkan device (the
// test skips); a renderer that does not start is a failure and stays null.
inline std::string start_headless_renderer(uint32_t width, uint32_t height, std::unique_ptr<game::gpu::Device>& device,
                                           std::unique_ptr<game::SDLGpuRenderer>& renderer) {
  namespace gpu = game::gpu;
  gpu::DeviceDesc desc;
  desc.headless_width = width;
  desc.headless_height = height;
  std::string error;
  device = gpu::Device::create(desc, &error);
  if (!device) return error;
  renderer = std::make_unique<game::SDLGpuRenderer>();
  const game::Vec2 size{static_cast<float>(width), static_cast<float>(height)};
  if (!renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", size, game::RenderingConfig{})) {
    ADD_FAILURE() << "the renderer did not start on a " << width << "x" << height << " headless device";
    renderer.reset();
    return error;
  }
  game::RendererStretch stretch;
  stretch.aspect = 4;
  renderer->set_stretch(stretch);
  renderer->set_clear_color(game::Color{0, 0, 0, 1});
  renderer->request_frame_readback(true);
  return error;
}

// Shuts the renderer down before its device goes.
inline void stop_headless_renderer(std::unique_ptr<game::gpu::Device>& device,
                                   std::unique_ptr<game::SDLGpuRenderer>& renderer) {
  if (renderer) renderer->shutdown();
  renderer.reset();
  device.reset();
}

}  // namespace testkit
