#pragma once
// The fragment uniform block of the signed-distance text shader
// (ui_text_sdf.frag), byte for byte: the draw colour, the clip and colour-
// filter part every UI block embeds, then the outline colour and the three
// distance-field widths.
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/math/vec2.h"

namespace game {

// Shared by every UI fragment block: up to 16 clip shapes and 16 colour
// matrices (five columns of four floats each, as ColorMatrix stores them).
struct UIClipFilterPart {
  float clip_count = 0.0f;
  float clip_pad[3] = {0, 0, 0};
  std::array<float, 16 * 16> clip_shapes{};
  float filter_count = 0.0f;
  float filter_pad[3] = {0, 0, 0};
  std::array<float, 16 * 20> filters{};
};
static_assert(sizeof(UIClipFilterPart) == 2336);

struct TextUniformBlock {
  float color[4] = {0, 0, 0, 0};
  UIClipFilterPart clip;
  float outline_color[4] = {0, 0, 0, 0};
  float pixel_range = 0.0f;
  float outline = 0.0f;
  float softness = 0.0f;
  float pad = 0.0f;
};
static_assert(sizeof(TextUniformBlock) == 2384);
static_assert(offsetof(TextUniformBlock, clip) == 16);
static_assert(offsetof(TextUniformBlock, outline_color) == 2352);
static_assert(offsetof(TextUniformBlock, pixel_range) == 2368);

// No clip shapes and every colour matrix the identity.
void reset_clip_filter_part(UIClipFilterPart& part);

// The text block of a glyph drawn without clips or colour filters.
TextUniformBlock world_text_block(const Color& color, const Color& outline_color, float pixel_range, float outline,
                                  float softness);

}  // namespace game
