/*
 * Wraps one font file's bytes and answers glyph, metric and distance-field queries through
 * stb_truetype. Parsing must succeed first; until then lookups return 0, bitmaps are empty and
 * metrics are the defaults. The library reads the bytes without bounds checks, so the structural
 * checks run before it does. Baking checks the outline, flattens its curves into segments in
 * bitmap space and hands them to the rasteriser.
 */
#include "text/true_type_font.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "text/sdf_raster.h"
#include "text/sfnt_check.h"

namespace game {

// info points into the font's byte buffer, so the bytes must stay unchanged and alive as long as
// this does.
struct TrueTypeFont::Parser {
  stbtt_fontinfo info{};
  uint32_t font_offset = 0;
  float units_per_em = 0.0f;
  SfntLayout layout;
};

namespace {
// A glyph box far beyond its em is damage, not design; baking it would
// allocate and scan an enormous bitmap.
constexpr int kMaxGlyphEms = 8;

// Curves become chords that stay within this many pixels of the curve, well
// below one step of the 8-bit distance encoding.
constexpr float kFlatness = 0.02f;

void flatten_quadratic(std::vector<SdfSegment>& out, float x0, float y0, float cx, float cy, float x1, float y1) {
  // A chord of a quadratic deviates by a quarter of its second difference.
  const float ddx = x0 - 2.0f * cx + x1, ddy = y0 - 2.0f * cy + y1;
  const float dd = std::sqrt(ddx * ddx + ddy * ddy);
  // Splitting into n equal steps divides the deviation by n squared, which gives the square root.
  // A second difference of 4 pixels gives sqrt(4 / 0.08) = 7.07, so 8 chords. A straight curve
  // gets one, and 64 caps the cost of huge ones.
  const int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(dd / (4.0f * kFlatness)))), 1, 64);
  float px = x0, py = y0;
  for (int i = 1; i <= n; ++i) {
    // At the last step t is exactly 1 and u is 0, so the chain ends on the given end point and the
    // contour stays closed for the winding test.
    const float t = static_cast<float>(i) / static_cast<float>(n), u = 1.0f - t;
    const float x = u * u * x0 + 2.0f * u * t * cx + t * t * x1;
    const float y = u * u * y0 + 2.0f * u * t * cy + t * t * y1;
    out.push_back({px, py, x, y});
    px = x;
    py = y;
  }
}

void flatten_cubic(std::vector<SdfSegment>& out, float x0, float y0, float c0x, float c0y, float c1x, float c1y,
                   float x1, float y1) {
  const float ax = x0 - 2.0f * c0x + c1x, ay = y0 - 2.0f * c0y + c1y;
  const float bx = c0x - 2.0f * c1x + x1, by = c0y - 2.0f * c1y + y1;
  // A cubic's second derivative is six times a blend of these two differences, so the larger one
  // bounds it. The deviation is then at most three quarters of that: 4 pixels give sqrt(150) =
  // 12.2, so 13 chords.
  const float dd = std::max(std::sqrt(ax * ax + ay * ay), std::sqrt(bx * bx + by * by));
  const int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(3.0f * dd / (4.0f * kFlatness)))), 1, 64);
  float px = x0, py = y0;
  for (int i = 1; i <= n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n), u = 1.0f - t;
    const float x = u * u * u * x0 + 3.0f * u * u * t * c0x + 3.0f * u * t * t * c1x + t * t * t * x1;
    const float y = u * u * u * y0 + 3.0f * u * u * t * c0y + 3.0f * u * t * t * c1y + t * t * t * y1;
    out.push_back({px, py, x, y});
    px = x;
    py = y;
  }
}
}  // namespace

// Positions are measured upward from the baseline, so descent is negative: size 10 gives ascent 8
// and descent -2.
FontMetrics default_font_metrics(float s) {
  FontMetrics m;
  m.ascent = 0.8f * s;
  m.descent = -0.2f * s;
  m.line_gap = 0.2f * s;
  m.underline_position = -0.1f * s;
  m.underline_thickness = s / 14.0f;
  m.strikeout_position = 0.3f * s;
  m.strikeout_thickness = s / 14.0f;
  m.x_height = 0.5f * s;
  return m;
}

TrueTypeFont::TrueTypeFont() = default;
TrueTypeFont::TrueTypeFont(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
// Defaulted here, where Parser is a complete type, as destroying it requires.
TrueTypeFont::~TrueTypeFont() = default;
// Moving the byte vector hands over its buffer without relocating it, so the parser's pointer into
// it stays valid.
TrueTypeFont::TrueTypeFont(TrueTypeFont&&) noexcept = default;
TrueTypeFont& TrueTypeFont::operator=(TrueTypeFont&&) noexcept = default;

// parsed_ turns true only after the last check, and the new parser is installed only then. An OTTO
// face also returns false, but leaves is_cff_ set so that it can be told apart from a damaged
// file.
bool TrueTypeFont::parse() {
  parsed_ = false;
  is_cff_ = false;
  if (bytes_.empty()) return false;
  uint32_t offset = 0;
  if (!first_font_offset(bytes_.data(), bytes_.size(), offset)) return false;
  // For a collection, the offset is only known to lie inside the file, so the four tag bytes need
  // their own test.
  if (offset + 4ull <= bytes_.size() && std::memcmp(bytes_.data() + offset, "OTTO", 4) == 0) {
    is_cff_ = true;
    return false;
  }
  auto p = std::make_unique<Parser>();
  p->font_offset = offset;
  if (!check_sfnt_layout(bytes_.data(), bytes_.size(), offset, p->layout)) return false;
  // The layout check must come before this call, which reads the tables, and the cmap check after
  // it, because this call chooses index_map.
  if (!stbtt_InitFont(&p->info, bytes_.data(), static_cast<int>(offset))) return false;
  // The scale for one pixel is 1 / units per em, so its reciprocal recovers the em size.
  p->units_per_em = 1.0f / stbtt_ScaleForMappingEmToPixels(&p->info, 1.0f);
  // The parser prefers CFF outlines only without glyf; the layout check
  // already asked for glyf, so this is a TrueType face.
  if (!check_cmap_subtable(bytes_.data(), bytes_.size(), offset, static_cast<uint32_t>(p->info.index_map))) {
    return false;
  }
  parser_ = std::move(p);
  parsed_ = true;
  return true;
}

int TrueTypeFont::find_glyph(uint32_t code_point) const {
  if (!parsed_ || code_point > 0x10FFFF) return 0;
  const int g = stbtt_FindGlyphIndex(&parser_->info, static_cast<int>(code_point));
  // A cmap can name a glyph beyond the font's count; that becomes 0, the missing glyph, like an
  // unmapped character.
  if (g <= 0 || static_cast<uint32_t>(g) >= parser_->layout.num_glyphs) return 0;
  return g;
}

// Pixels per font unit: 16 pixels on a 1000-unit em give 0.016. This is the scale that advance and
// bake_sdf expect.
float TrueTypeFont::em_scale(float size_px) const {
  if (!parsed_) return 0.0f;
  return stbtt_ScaleForMappingEmToPixels(&parser_->info, size_px);
}

float TrueTypeFont::advance(int glyph, float scale) const {
  // The metrics table was checked for num_glyphs entries only, so a larger index must not reach
  // the parser.
  if (!parsed_ || glyph < 0 || static_cast<uint32_t>(glyph) >= parser_->layout.num_glyphs) return 0.0f;
  int adv = 0, lsb = 0;
  stbtt_GetGlyphHMetrics(&parser_->info, glyph, &adv, &lsb);
  return static_cast<float>(adv) * scale;
}

SdfBitmap TrueTypeFont::bake_sdf(int glyph, float scale, int pixel_range) const {
  SdfBitmap out;
  if (!parsed_ || glyph < 0 || !(scale > 0.0f)) return out;
  // Must precede the box and shape calls below, which follow the glyph's own counts and component
  // references.
  if (!check_glyph_outline(bytes_.data(), bytes_.size(), parser_->layout, static_cast<uint32_t>(glyph))) return out;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetGlyphBitmapBox(&parser_->info, glyph, scale, scale, &x0, &y0, &x1, &y1);
  if (x1 <= x0 || y1 <= y0) return out;
  // scale times units per em is the pixel size again, so a 16-pixel font allows a box of up to 128
  // pixels a side.
  const float limit = static_cast<float>(kMaxGlyphEms) * scale * parser_->units_per_em;
  if (static_cast<float>(x1 - x0) > limit || static_cast<float>(y1 - y0) > limit) return out;
  // Half the range, rounded up, leaves room for the field to fade outside the outline: ranges 7
  // and 8 both give 4 pixels.
  const int padding = (pixel_range + 1) / 2;
  out.width = x1 - x0 + 2 * padding;
  out.height = y1 - y0 + 2 * padding;
  out.x_offset = x0 - padding;
  out.y_offset = y0 - padding;
  stbtt_vertex* verts = nullptr;
  const int count = stbtt_GetGlyphShape(&parser_->info, glyph, &verts);
  // Font units to bitmap pixels: y flips, the bitmap's corner is the origin.
  const auto px = [&](int vx) { return static_cast<float>(vx) * scale - static_cast<float>(out.x_offset); };
  // With a box top of -12 and padding 4, y_offset is -16; a point 12 pixels above the baseline
  // lands on row -12 + 16 = 4, just below the padding.
  const auto py = [&](int vy) { return -static_cast<float>(vy) * scale - static_cast<float>(out.y_offset); };
  std::vector<SdfSegment> segments;
  float cx = 0.0f, cy = 0.0f;
  for (int i = 0; i < count; ++i) {
    const stbtt_vertex& v = verts[i];
    const float x = px(v.x), y = py(v.y);
    // A move matches none of these branches and only sets the current point, which starts the next
    // contour.
    if (v.type == STBTT_vline) {
      segments.push_back({cx, cy, x, y});
    } else if (v.type == STBTT_vcurve) {
      flatten_quadratic(segments, cx, cy, px(v.cx), py(v.cy), x, y);
    } else if (v.type == STBTT_vcubic) {
      flatten_cubic(segments, cx, cy, px(v.cx), py(v.cy), px(v.cx1), py(v.cy1), x, y);
    }
    cx = x;
    cy = y;
  }
  // The vertex array was allocated by the library and belongs to this call; the segments hold
  // copies of what is needed.
  stbtt_FreeShape(&parser_->info, verts);
  rasterize_sdf(segments, out.width, out.height, pixel_range, out.pixels);
  return out;
}

// Reads one big-endian field and leaves out untouched on failure. The 64-bit sum keeps a large
// offset from wrapping past the length test.
bool TrueTypeFont::read_table_i16(const char* tag, uint32_t offset, int16_t& out) const {
  if (!parsed_) return false;
  uint32_t at = 0, length = 0;
  if (!find_sfnt_table(bytes_.data(), bytes_.size(), parser_->font_offset, tag, at, length)) return false;
  if (length < offset + 2ull) return false;
  const uint8_t* p = bytes_.data() + at + offset;
  out = static_cast<int16_t>((p[0] << 8) | p[1]);
  return true;
}

FontMetrics TrueTypeFont::metrics(float s) const {
  FontMetrics m = default_font_metrics(s);
  if (!parsed_) return m;
  int16_t units = 0;
  if (!read_table_i16("head", 18, units) || units == 0) return m;
  // The em size is unsigned in the file, so the signed value is cast back before dividing.
  const float k = s / static_cast<float>(static_cast<uint16_t>(units));
  int16_t v = 0;
  // Each field replaces its default separately, so a font without a post or OS/2 table keeps the
  // default lines.
  if (read_table_i16("hhea", 4, v)) m.ascent = v * k;
  if (read_table_i16("hhea", 6, v)) m.descent = v * k;
  if (read_table_i16("hhea", 8, v)) m.line_gap = v * k;
  if (read_table_i16("post", 8, v)) m.underline_position = v * k;
  // A thickness of zero or less would give an invisible line, so the default stays.
  if (read_table_i16("post", 10, v) && v > 0) m.underline_thickness = v * k;
  if (read_table_i16("OS/2", 28, v)) m.strikeout_position = v * k;
  if (read_table_i16("OS/2", 26, v) && v > 0) m.strikeout_thickness = v * k;
  int16_t version = 0, x_height = 0;
  // The x-height field exists only from table version 2. Without a usable value, the top of the
  // letter x stands in, once its outline has passed the check; failing that, half the size
  // remains.
  if (read_table_i16("OS/2", 0, version) && version > 1 && read_table_i16("OS/2", 86, x_height) && x_height > 0) {
    m.x_height = x_height * k;
  } else if (const int g = find_glyph('x'); g != 0 &&
             check_glyph_outline(bytes_.data(), bytes_.size(), parser_->layout, static_cast<uint32_t>(g))) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (stbtt_GetGlyphBox(&parser_->info, g, &x0, &y0, &x1, &y1) && y1 > 0) m.x_height = static_cast<float>(y1) * k;
  }
  return m;
}

}  // namespace game
