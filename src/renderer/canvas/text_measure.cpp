#include "renderer/canvas/text_measure.h"

#include <cstring>

#include "text/font_library.h"
#include "text/utf8.h"

namespace game {

float text_advance_callback(void* context, uint32_t code_point) {
  const auto* c = static_cast<const TextMeasureContext*>(context);
  if (c->library != nullptr) return c->library->advance(c->face, code_point, c->size) + c->letter_spacing;
  return 0.5f * c->size + c->letter_spacing;
}

float estimate_text_width(const char* text, float size) {
  if (text == nullptr) return 0.0f;
  const size_t n = std::strlen(text);
  float width = 0.0f;
  for (size_t pos = 0; pos < n;) {
    uint32_t cp = 0;
    pos += decode_utf8(text, n, pos, cp);
    if (cp == 0x20) {
      width += 0.35f * size;
    } else if (cp >= 0x2E80) {  // U+FFFD of an undecodable sequence lands here too
      width += size;
    } else if (cp >= 0x41 && cp <= 0x5A) {
      width += 0.65f * size;
    } else {
      width += 0.55f * size;
    }
  }
  return width;
}

FontMetrics estimated_font_metrics(float size) {
  return FontMetrics{0.8f * size,  -0.2f * size, 0.2f * size,  -0.1f * size,
                     size / 14.0f, 0.3f * size,  size / 14.0f, 0.5f * size};
}

}  // namespace game
