/*
 * Builds the uniform block for one text draw: world_text_block copies its arguments in and has
 * reset_clip_filter_part write neutral clip and filter data.
 */
#include "renderer/canvas/text_block.h"

namespace game {

void reset_clip_filter_part(UIClipFilterPart& part) {
  part = UIClipFilterPart{};
  for (int i = 0; i < 16; ++i) {
    // Matrix i starts at float i * 20, so matrix 2 starts at 40; the other floats, including the
    // last four, stay zero.
    float* m = &part.filters[static_cast<size_t>(i) * 20];
    m[0] = m[5] = m[10] = m[15] = 1.0f;
  }
}

TextUniformBlock world_text_block(const Color& color, const Color& outline_color, float pixel_range, float outline,
                                  float softness) {
  TextUniformBlock b;
  b.color[0] = color.r;
  b.color[1] = color.g;
  b.color[2] = color.b;
  b.color[3] = color.a;
  reset_clip_filter_part(b.clip);
  b.outline_color[0] = outline_color.r;
  b.outline_color[1] = outline_color.g;
  b.outline_color[2] = outline_color.b;
  b.outline_color[3] = outline_color.a;
  b.pixel_range = pixel_range;
  b.outline = outline;
  b.softness = softness;
  return b;
}

}  // namespace game
