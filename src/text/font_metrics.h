#pragma once
// A face's metrics, shared by the font library and the renderer's text.
namespace game {

// Metrics in pixels at the size they were computed for, y growing upward
// (ascent positive, descent negative).
struct FontMetrics {
  float ascent = 0.0f;
  float descent = 0.0f;
  float line_gap = 0.0f;
  float underline_position = 0.0f;
  float underline_thickness = 0.0f;
  float strikeout_position = 0.0f;
  float strikeout_thickness = 0.0f;
  float x_height = 0.0f;
};

// The ratios a metric keeps when its table is missing or truncated.
FontMetrics default_font_metrics(float size_px);

}  // namespace game
