/*
 * Proves that offsets and counts in a font file stay inside its buffer before the font parser
 * follows them. The font's start is found first, then the layout check validates the required
 * tables and records where outlines lie. The cmap subtable is checked once the parser has picked
 * one, and each outline is checked on demand against the recorded layout. Sums that could overflow
 * are done in 64 bits, and the first failed test ends a check with false.
 */
#include "text/sfnt_check.h"

#include <cstring>
#include <vector>

namespace game {
namespace {

// Big-endian reads with no bounds check: the caller must already have shown that the bytes exist.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t u32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// [offset, offset + length) inside a buffer of `size` bytes.
bool inside(size_t size, uint64_t offset, uint64_t length) { return offset <= size && length <= size - offset; }

struct Table {
  uint32_t offset = 0;
  uint32_t length = 0;
};

// Accepts a table only if it is long enough for the fixed fields that callers read from it without
// further tests.
bool table(const uint8_t* data, size_t size, uint32_t font, const char* tag, Table& t, uint32_t min_length) {
  if (!find_sfnt_table(data, size, font, tag, t.offset, t.length)) return false;
  return t.length >= min_length;
}

// There is one entry more than there are glyphs, because a glyph ends where the next begins. Short
// entries hold half the offset, so 50 means byte 100. An offset equal to the glyf length is valid
// and marks the end; the order of entries is left to check_glyph.
bool check_loca(const uint8_t* data, const SfntLayout& l, uint32_t loca_length) {
  const uint64_t entry = l.long_loca ? 4 : 2;
  if (static_cast<uint64_t>(l.num_glyphs + 1) * entry > loca_length) return false;
  for (uint32_t g = 0; g <= l.num_glyphs; ++g) {
    const uint8_t* p = data + l.loca + g * entry;
    const uint64_t at = l.long_loca ? u32(p) : static_cast<uint64_t>(u16(p)) * 2;
    if (at > l.glyf_length) return false;
  }
  return true;
}

// The byte range [begin, end) of a glyph inside the file; empty when the
// glyph has no outline.
bool glyph_range(const uint8_t* data, const SfntLayout& l, uint32_t glyph, uint64_t& begin, uint64_t& end) {
  // This bound also covers the read of entry glyph + 1, since check_loca has shown that the extra
  // final entry exists.
  if (glyph >= l.num_glyphs) return false;
  const uint8_t* p = data + l.loca + glyph * (l.long_loca ? 4u : 2u);
  const uint64_t a = l.long_loca ? u32(p) : static_cast<uint64_t>(u16(p)) * 2;
  const uint64_t b = l.long_loca ? u32(p + 4) : static_cast<uint64_t>(u16(p + 2)) * 2;
  begin = l.glyf + a;
  end = l.glyf + b;
  return true;
}

bool check_simple_glyph(const uint8_t* data, uint64_t begin, uint64_t end, int contours) {
  // Skips the ten-byte glyph header. The next test covers the contour end points and the two-byte
  // instruction length after them.
  uint64_t at = begin + 10;
  if (at + 2ull * contours + 2 > end) return false;
  uint32_t last = 0;
  for (int c = 0; c < contours; ++c) {
    const uint32_t e = u16(data + at + 2ull * c);
    if (c > 0 && e <= last) return false;  // contours must follow each other
    last = e;
  }
  at += 2ull * contours;
  const uint64_t instructions = u16(data + at);
  at += 2 + instructions;
  // End points are indices, so the last one gives the count: contours ending at 3 and 7 hold 8
  // points.
  const uint32_t points = last + 1;
  // Flags, with their repeat counts, then one or two bytes per coordinate.
  std::vector<uint8_t> flags(points);
  for (uint32_t i = 0; i < points;) {
    if (at >= end) return false;
    const uint8_t f = data[at++];
    uint32_t repeat = 0;
    if (f & 8) {
      if (at >= end) return false;
      repeat = data[at++];
    }
    // A repeat count running past the last point is cut off here, so flags is never written beyond
    // its size.
    for (uint32_t r = 0; r <= repeat && i < points; ++r) flags[i++] = f;
  }
  uint64_t coords = 0;
  for (uint8_t f : flags) {
    // Bit 2 means a one-byte x; without it, bit 16 means x is unchanged and takes no bytes,
    // otherwise x takes two. Bits 4 and 32 do the same for y, so a point with flag 1 alone needs
    // four bytes.
    coords += (f & 2) ? 1 : ((f & 16) ? 0 : 2);
    coords += (f & 4) ? 1 : ((f & 32) ? 0 : 2);
  }
  if (at + coords > end) return false;
  // A contour that starts on an off-curve point looks at the point after it;
  // the last point has none.
  const uint32_t last_start = contours > 1 ? u16(data + begin + 10 + 2ull * (contours - 2)) + 1 : 0;
  // Only a final contour of a single point can fail here; with ends 3 and 7 it starts at 4, well
  // before point 7. In earlier contours the following point always exists.
  if (last_start == points - 1 && !(flags[points - 1] & 1)) return false;
  return true;
}

// The path holds the composites now being expanded, not all those seen, so two siblings may share
// a component. After a failure it is left as it is, because the whole check is abandoned.
bool check_glyph(const uint8_t* data, const SfntLayout& l, uint32_t glyph, int depth, std::vector<uint32_t>& path) {
  uint64_t begin = 0, end = 0;
  if (!glyph_range(data, l, glyph, begin, end)) return false;
  if (begin == end) return true;  // no outline
  if (end < begin + 10) return false;
  // The count is signed: a negative value marks a composite glyph.
  const auto contours = static_cast<int16_t>(u16(data + begin));
  if (contours > 0) return check_simple_glyph(data, begin, end, contours);
  if (contours == 0) return true;
  // Components: nesting stays shallow in real fonts, and a cycle would
  // recurse for ever.
  if (depth >= 8) return false;
  for (uint32_t p : path) {
    if (p == glyph) return false;
  }
  path.push_back(glyph);
  uint64_t at = begin + 10;
  for (bool more = true; more;) {
    if (at + 4 > end) return false;
    const uint16_t flags = u16(data + at);
    const uint16_t component = u16(data + at + 2);
    at += 4;
    if (!(flags & 2)) return false;  // point-matched placement is not supported
    // Offsets take two words or two bytes, then an optional scale of one, two or four words
    // follows. Flags 0x23 mean word offsets, no scale and another component to come, so that
    // record is 4 + 4 = 8 bytes.
    at += (flags & 1) ? 4 : 2;
    if (flags & 8) {
      at += 2;
    } else if (flags & 0x40) {
      at += 4;
    } else if (flags & 0x80) {
      at += 8;
    }
    if (at > end) return false;
    if (!check_glyph(data, l, component, depth + 1, path)) return false;
    more = (flags & 0x20) != 0;
  }
  path.pop_back();
  return true;
}

// Covers only the four-byte header and the eight-byte records; the subtables they point to are
// left to check_cmap_subtable.
bool check_cmap_directory(const uint8_t* data, const Table& cmap) {
  const uint64_t records = u16(data + cmap.offset + 2);
  return 4 + records * 8 <= cmap.length;
}

}  // namespace

bool first_font_offset(const uint8_t* data, size_t size, uint32_t& offset) {
  if (size < 4) return false;
  const auto tag_is = [&](const char* t) { return std::memcmp(data, t, 4) == 0; };
  if (tag_is("\x00\x01\x00\x00") || tag_is("1\0\0\0") || tag_is("typ1") || tag_is("OTTO") || tag_is("true")) {
    offset = 0;
    return true;
  }
  if (!tag_is("ttcf") || size < 16) return false;
  const uint32_t version = u32(data + 4);
  if (version != 0x00010000 && version != 0x00020000) return false;
  // A collection needs at least one font, or the offset read from byte 12 would not be a font
  // offset.
  if (static_cast<int32_t>(u32(data + 8)) < 1) return false;
  offset = u32(data + 12);
  return offset < size;
}

bool find_sfnt_table(const uint8_t* data, size_t size, uint32_t font, const char* tag, uint32_t& offset,
                     uint32_t& length) {
  if (!inside(size, font, 12)) return false;
  const uint64_t count = u16(data + font + 4);
  if (!inside(size, font + 12ull, count * 16)) return false;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = data + font + 12 + i * 16;
    if (std::memcmp(e, tag, 4) != 0) continue;
    // Both outputs are written before the range test, so they mean nothing when the result is
    // false. A matching entry with a bad range ends the search; later duplicates are not tried.
    offset = u32(e + 8);
    length = u32(e + 12);
    return inside(size, offset, length);
  }
  return false;
}

bool check_sfnt_layout(const uint8_t* data, size_t size, uint32_t font, SfntLayout& layout) {
  Table head, hhea, maxp, hmtx, loca, glyf, cmap;
  // Minimum lengths: the last field the parser reads in each table.
  if (!table(data, size, font, "head", head, 54) || !table(data, size, font, "hhea", hhea, 36) ||
      !table(data, size, font, "maxp", maxp, 6) || !table(data, size, font, "hmtx", hmtx, 4) ||
      !table(data, size, font, "loca", loca, 2) || !table(data, size, font, "glyf", glyf, 0) ||
      !table(data, size, font, "cmap", cmap, 4)) {
    return false;
  }
  // The parser treats a zero offset as an absent table.
  for (const Table* t : {&head, &hhea, &maxp, &hmtx, &loca, &glyf, &cmap}) {
    if (t->offset == 0) return false;
  }
  // The lower bound also keeps later divisions by the em size away from zero.
  const uint16_t units_per_em = u16(data + head.offset + 18);
  if (units_per_em < 16 || units_per_em > 16384) return false;
  const uint16_t loca_format = u16(data + head.offset + 50);
  if (loca_format > 1) return false;

  layout.glyf = glyf.offset;
  layout.glyf_length = glyf.length;
  layout.loca = loca.offset;
  layout.long_loca = loca_format == 1;
  layout.num_glyphs = u16(data + maxp.offset + 4);
  if (layout.num_glyphs == 0) return false;

  // Horizontal metrics: long entries for the first glyphs, then bare left
  // side bearings; the last long entry serves every later glyph.
  const uint32_t long_metrics = u16(data + hhea.offset + 34);
  if (long_metrics == 0) return false;
  // With 5 glyphs and 3 long entries, the table needs 3 * 4 + 2 * 2 = 16 bytes.
  uint64_t need = 4ull * long_metrics;
  if (layout.num_glyphs > long_metrics) need += 2ull * (layout.num_glyphs - long_metrics);
  if (hmtx.length < need) return false;

  if (!check_loca(data, layout, loca.length)) return false;
  return check_cmap_directory(data, cmap);
}

bool check_cmap_subtable(const uint8_t* data, size_t size, uint32_t font, uint32_t subtable) {
  Table cmap;
  if (!table(data, size, font, "cmap", cmap, 4)) return false;
  const uint64_t cmap_end = static_cast<uint64_t>(cmap.offset) + cmap.length;
  // Four bytes must fit before the format and the length field of format 0 can be read.
  if (subtable < cmap.offset || subtable + 4ull > cmap_end) return false;
  const uint64_t room = cmap_end - subtable;
  const uint8_t* s = data + subtable;
  switch (u16(s)) {
    case 0:
      return u16(s + 2) <= room && room >= 6;
    case 6: {
      if (room < 10) return false;
      return 10 + 2ull * u16(s + 8) <= room;
    }
    case 4: {
      if (room < 14) return false;
      const uint32_t seg_x2 = u16(s + 6);
      const uint32_t segs = seg_x2 / 2;
      // Four arrays of two bytes per segment follow the 14-byte header, with two bytes of padding
      // after the first.
      if (segs == 0 || 16 + 8ull * segs > room) return false;
      // The binary search trusts these three fields; they follow from the
      // segment count.
      uint32_t pow2 = 1, log2 = 0;
      while (pow2 * 2 <= segs) {
        pow2 *= 2;
        ++log2;
      }
      // For 3 segments, pow2 is 2 and log2 is 1, so the fields must be 4, 1 and 2.
      if (u16(s + 8) != 2 * pow2 || u16(s + 10) != log2 || u16(s + 12) != seg_x2 - 2 * pow2) return false;
      const uint64_t ends = subtable + 14ull;
      const uint64_t starts = ends + 2 + 2ull * segs;
      const uint64_t range_offsets = ends + 2 + 6ull * segs;
      for (uint32_t i = 0; i < segs; ++i) {
        const uint32_t end = u16(data + ends + 2 * i);
        const uint32_t start = u16(data + starts + 2 * i);
        const uint32_t ro = u16(data + range_offsets + 2 * i);
        // A zero range offset computes the glyph from a delta and reads no glyph array; a segment
        // with start above end matches no character.
        if (ro == 0 || start > end) continue;
        // The range offset counts from its own slot. A segment from 65 to 70 then needs six
        // two-byte entries, the last ending no later than the table.
        const uint64_t first = range_offsets + 2 * i + ro;
        if (first + 2ull * (end - start) + 2 > cmap_end) return false;
      }
      return true;
    }
    case 12:
    case 13: {
      if (room < 16) return false;
      return 16 + 12ull * u32(s + 12) <= room;
    }
    default:
      return false;  // the parser stops on formats it does not read
  }
}

bool check_glyph_outline(const uint8_t* data, size_t size, const SfntLayout& layout, uint32_t glyph) {
  (void)size;  // the layout check already placed loca and glyf inside the file
  std::vector<uint32_t> path;
  return check_glyph(data, layout, glyph, 0, path);
}

}  // namespace game
