#pragma once
// The renderer's answers to text questions when it has to do without fonts,
// and the measuring callback it hands the line breaker. The UI lays out with
// these estimates when a project has no font, so they are fixed numbers.
#include <cstdint>

#include "text/font_metrics.h"

namespace game {

class FontLibrary;

// Handed to measure_utf8 / break_text_lines; `library` is null without fonts.
struct TextMeasureContext {
  FontLibrary* library = nullptr;
  int face = 0;
  float size = 0.0f;
  float letter_spacing = 0.0f;
};

// The renderer's TextMeasureFn: the library's advance plus the spacing, or
// half the size plus the spacing without a library.
float text_advance_callback(void* context, uint32_t code_point);

// Width without fonts: 0.35 x size for a space, a full size for CJK and
// above (U+2E80 on) and for undecodable bytes, 0.65 x size for A-Z, 0.55 x
// size otherwise. Null text is 0.
float estimate_text_width(const char* text, float size);

// Metrics without fonts, as proportions of the size.
FontMetrics estimated_font_metrics(float size);

}  // namespace game
