#pragma once
// The last pass of a frame: how the finished image reaches the swapchain.
// With a separate display stage (HDR output) it is "hdr_present" through
// "present_hdr.frag"; with the window-capture target as the composite it is
// "window_blit" through "quad_passthrough.frag"; otherwise the chain already
// ends in the swapchain and there is no present pass.
#include <cstdint>

namespace game {

struct PresentStage {
  uint8_t kind = 0;              // 0 none, 1 window_blit, 2 hdr_present
  const char* pass = nullptr;    // pass name, null for kind 0
  const char* shader = nullptr;  // fragment stem of the swapchain-stage pipeline
};

PresentStage present_stage(bool display_stage, bool capture);

}  // namespace game
