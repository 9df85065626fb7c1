#pragma once
// One TrueType font file and its parsed state: glyph lookup by code point,
// horizontal metrics, face metrics and signed-distance-field glyph bitmaps.
// The parser never reads outside the file: its layout is checked first.
#include <cstdint>
#include <memory>
#include <vector>

#include "text/font_metrics.h"

namespace game {

// One glyph's distance field: 128 on the outline, 255 / pixel_range per
// source pixel, larger inside; offsets from the pen position on the baseline
// to the top-left corner, y downward.
struct SdfBitmap {
  int width = 0;
  int height = 0;
  int x_offset = 0;
  int y_offset = 0;
  std::vector<uint8_t> pixels;  // width x height, row-major
};

class TrueTypeFont {
 public:
  TrueTypeFont();
  explicit TrueTypeFont(std::vector<uint8_t> bytes);
  ~TrueTypeFont();
  TrueTypeFont(TrueTypeFont&&) noexcept;
  TrueTypeFont& operator=(TrueTypeFont&&) noexcept;
  TrueTypeFont(const TrueTypeFont&) = delete;
  TrueTypeFont& operator=(const TrueTypeFont&) = delete;

  // Font 0 of the file or collection. False for empty bytes, no font, CFF
  // outlines ("OTTO", is_cff() then true), a layout that would send the
  // parser outside the file, or a parser failure.
  bool parse();
  bool is_cff() const { return is_cff_; }

  // Glyph index of a code point; 0 when the font has none (or is unparsed).
  int find_glyph(uint32_t code_point) const;
  // Pixels per font unit at a size of `size_px` per em; 0 when unparsed.
  float em_scale(float size_px) const;
  // Advance width of a glyph times `scale`.
  float advance(int glyph, float scale) const;
  // The glyph's distance field at `scale` with padding (pixel_range + 1) / 2;
  // an empty bitmap for a glyph with no area (a space) or a damaged outline.
  SdfBitmap bake_sdf(int glyph, float scale, int pixel_range) const;
  // Face metrics at `size_px`, each falling back to its default ratio.
  FontMetrics metrics(float size_px) const;
  // The big-endian signed 16-bit value at `offset` in table `tag`; false when
  // the table is missing or too short, or the directory or table runs past
  // the file.
  bool read_table_i16(const char* tag, uint32_t offset, int16_t& out) const;

 private:
  struct Parser;
  std::vector<uint8_t> bytes_;
  std::unique_ptr<Parser> parser_;
  bool parsed_ = false;
  bool is_cff_ = false;
};

}  // namespace game
