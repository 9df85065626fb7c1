/*
 * Picks a frame's final pass, testing the display stage first so that it wins over window capture.
 */
#include "renderer/graph/present_stage.h"

namespace game {

PresentStage present_stage(bool display_stage, bool capture) {
  if (display_stage) return PresentStage{2, "hdr_present", "present_hdr.frag"};
  if (capture) return PresentStage{1, "window_blit", "quad_passthrough.frag"};
  return PresentStage{};
}

}  // namespace game
