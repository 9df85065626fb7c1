#pragma once
// The start of a GPU test: a device without a window and a renderer drawing
// into its width x height target, stretched to fit, cleared to opaque black,
// with the frame read back after each end_frame; or each step alone, for a
// test that starts renderers of its own configurations on one device.
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "gpu/device.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"

namespace testkit {

// A device without a window that draws into a width x height target; null,
// with `error` saying why, when there is no Vulkan device (the test skips).
inline std::unique_ptr<game::gpu::Device> create_headless_device(uint32_t width, uint32_t height, std::string& error) {
  game::gpu::DeviceDesc desc;
  desc.headless_width = width;
  desc.headless_height = height;
  return game::gpu::Device::create(desc, &error);
}

// Starts `renderer` on `device` with `config`: its frames cleared to opaque
// black and read back after each end_frame, and (with `stretch`) the scene
// fitted to the target by aspect. False when initialize fails.
inline bool start_renderer(game::SDLGpuRenderer& renderer, game::gpu::Device& device, uint32_t width, uint32_t height,
                           const game::RenderingConfig& config = {}, bool stretch = true,
                           const std::string& shader_dir = TAVRIC_BINARY_DIR "/shaders/") {
  const game::Vec2 size{static_cast<float>(width), static_cast<float>(height)};
  if (!renderer.initialize(&device, nullptr, shader_dir, size, config)) return false;
  if (stretch) {
    game::RendererStretch s;
    s.aspect = 4;
    renderer.set_stretch(s);
  }
  renderer.set_clear_color(game::Color{0, 0, 0, 1});
  renderer.request_frame_readback(true);
  return true;
}

// Leaves `device` null and returns why when there is no Vulkan device (the
// test skips); a renderer that does not start is a failure and stays null.
inline std::string start_headless_renderer(uint32_t width, uint32_t height, std::unique_ptr<game::gpu::Device>& device,
                                           std::unique_ptr<game::SDLGpuRenderer>& renderer) {
  std::string error;
  device = create_headless_device(width, height, error);
  if (!device) return error;
  renderer = std::make_unique<game::SDLGpuRenderer>();
  if (!start_renderer(*renderer, *device, width, height)) {
    ADD_FAILURE() << "the renderer did not start on a " << width << "x" << height << " headless device";
    renderer.reset();
  }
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
