#pragma once
// One glyph of a world-text draw command: where it lands, which part of
// which atlas page it samples and how its distance field is shaded.
#include "gpu/types.h"

namespace game {

struct GlyphQuad {
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;  // in the node's space
  float u = 0.0f, v = 0.0f, du = 0.0f, dv = 0.0f;         // normalised page coordinates
  gpu::Texture page{};
  float pixel_range = 0.0f;  // the face's distance range, source pixels
  float outline = 0.0f;      // source pixels
  float softness = 0.0f;     // source pixels
};

// A font page handle as the font library carries it (0 is none) and back.
inline uint64_t font_page_handle(gpu::Texture t) {
  return (static_cast<uint64_t>(t.generation) << 32) | t.index;
}
inline gpu::Texture font_page_texture(uint64_t handle) {
  gpu::Texture t;
  t.index = static_cast<uint32_t>(handle & 0xFFFFFFFFu);
  t.generation = static_cast<uint32_t>(handle >> 32);
  return t;
}

}  // namespace game
