#pragma once
// Structural checks of a TrueType file before the parser trusts it. The
// parser follows the file's offsets and counts without bounds checks, so a
// truncated or corrupt file would make it read outside the buffer; these
// checks make sure every table and record it will read lies inside the file.
#include <cstddef>
#include <cstdint>

namespace game {

// Where the glyph outlines lie, kept for the per-glyph check.
struct SfntLayout {
  uint32_t glyf = 0;         // file offset of the glyf table
  uint32_t glyf_length = 0;
  uint32_t loca = 0;         // file offset of the loca table
  bool long_loca = false;    // 32-bit loca entries
  uint32_t num_glyphs = 0;
};

// The font at `font_offset` inside `data`: its table directory, every table
// the parser reads (head, hhea, maxp, hmtx, loca, glyf, cmap) and their
// records. False when anything would lie outside the file, or when the file
// uses a form the parser cannot read safely (a cmap subtable format it does
// not know). Fills `layout` on success.
bool check_sfnt_layout(const uint8_t* data, size_t size, uint32_t font_offset, SfntLayout& layout);

// The cmap subtable the parser picked (an absolute file offset, as the parser
// keeps it) and every lookup it can make there.
bool check_cmap_subtable(const uint8_t* data, size_t size, uint32_t font_offset, uint32_t subtable);

// Glyph `glyph`'s outline: its points or components lie inside its loca
// range, contours are well formed, and components nest without cycles.
bool check_glyph_outline(const uint8_t* data, size_t size, const SfntLayout& layout, uint32_t glyph);

// The file offset of font 0 (the file itself, or a collection's first font);
// false when the bytes are neither.
bool first_font_offset(const uint8_t* data, size_t size, uint32_t& offset);

// The table `tag` of the font at `font_offset`: the first directory entry with
// that tag whose range lies inside the file.
bool find_sfnt_table(const uint8_t* data, size_t size, uint32_t font_offset, const char* tag, uint32_t& offset,
                     uint32_t& length);

}  // namespace game
