// The 800 x 600 X11 window with a Vulkan device claiming it that the
// side-by-side 3D benchmarks draw into (under Xvfb lavapipe presents there).
#pragma once

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "gpu/device.h"
#include "platform/log.h"

namespace bench {

// Quiets the engine's log and opens the window and device; on failure skips
// the benchmark with the reason and leaves nothing open.
inline bool open_bench_window(benchmark::State& state, const char* title, SDL_Window*& window,
                              std::unique_ptr<game::gpu::Device>& device) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no DISPLAY (run under Xvfb: bench/xvfb.sh or xvfb-run)");
    return false;
  }
  game::platform::set_log_quiet(true);
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no X11 video");
    return false;
  }
  window = SDL_CreateWindow(title, 0, 0, 800, 600, SDL_WINDOW_VULKAN);
  game::gpu::DeviceDesc desc;
  desc.sdl_window = window;
  device = window ? game::gpu::Device::create(desc) : nullptr;
  if (!device || !device->claim_window(window)) {
    state.SkipWithError("no Vulkan window device");
    device.reset();
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
    return false;
  }
  return true;
}

// Presents without waiting for the display when the window allows it.
inline void present_immediately(game::gpu::Device& device) {
  if (device.window_supports_present_mode(game::gpu::PresentMode::Immediate))
    device.set_swapchain_parameters(game::gpu::SwapchainComposition::SDR, game::gpu::PresentMode::Immediate);
}

}  // namespace bench
