// Truncated and damaged copies of a DejaVu font never crash the library: each
// is either refused with the parse message or registered and drawn from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "font_fixtures.h"
#include "testkit/log_capture.h"
#include "text/font_library.h"

namespace {

using game::FontLibrary;

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
uint16_t be16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>((b[at] << 8) | b[at + 1]); }
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}

// File offset of a table.
size_t table_at(const std::vector<uint8_t>& b, const char* tag) {
  const int n = be16(b, 4);
  for (int t = 0; t < n; ++t) {
    if (std::memcmp(b.data() + 12 + 16 * t, tag, 4) == 0) return be32(b, 12 + 16 * t + 8);
  }
  return 0;
}
size_t directory_entry(const std::vector<uint8_t>& b, const char* tag) {
  const int n = be16(b, 4);
  for (int t = 0; t < n; ++t) {
    if (std::memcmp(b.data() + 12 + 16 * t, tag, 4) == 0) return 12 + 16 * t;
  }
  return 0;
}

// Registers the bytes and, when they load, draws and measures with them.
// Returns whether the face loaded; a refusal must carry the parse message.
bool exercise(std::vector<uint8_t> bytes) {
  testkit::LogCapture log;
  FontLibrary lib;
  lib.page_size = 128;
  const int f = lib.add_face("f", 400, false, std::move(bytes), game::SdfParams{16, 4});
  if (f < 0) {
    EXPECT_TRUE(log.contains("[font] failed to parse font for family 'f' (weight 400)"));
    return false;
  }
  // Letters, a composite (e acute), a two-part letter, the replacement
  // character, a missing code point and the far end of the code space.
  for (uint32_t cp : {0x41u, 0x4Fu, 0x67u, 0xE9u, 0x1C4u, 0xFFFDu, 0x3042u, 0x10FFFFu, 0x20u}) {
    lib.glyph(f, cp);
    lib.advance(f, cp, 12.0f);
  }
  lib.face_metrics(f);
  return true;
}

TEST(FontCorruption, TruncatedCopiesAreRefused) {
  const std::vector<uint8_t> sans = texttest::sans();
  ASSERT_FALSE(sans.empty());
  const size_t cuts[] = {1, 3, 4, 11, 12, 100, 300, 1000, 4096, sans.size() / 4, sans.size() / 2};
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    const std::vector<uint8_t> part(sans.begin(), sans.begin() + static_cast<long>(cut));
    EXPECT_FALSE(exercise(part));
  }
  // Near the end lie tables the parser never reads: either outcome, but no
  // crash.
  for (size_t cut = sans.size() - 8192; cut < sans.size(); cut += 509) {
    exercise(std::vector<uint8_t>(sans.begin(), sans.begin() + static_cast<long>(cut)));
  }
}

TEST(FontCorruption, ByteFlippedCopiesNeverCrash) {
  const std::vector<uint8_t> mono = texttest::sans_mono();
  ASSERT_FALSE(mono.empty());
  int loaded = 0, refused = 0;
  // Dense over the directory and the small tables at the front, then spread
  // over the whole file.
  std::vector<size_t> positions;
  for (size_t at = 0; at < 2048; at += 3) positions.push_back(at);
  for (size_t at = 2048; at < mono.size(); at += 331) positions.push_back(at);
  for (size_t at : positions) {
    std::vector<uint8_t> copy = mono;
    copy[at] ^= 0xFF;
    (exercise(std::move(copy)) ? loaded : refused)++;
  }
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

TEST(FontCorruption, DamagedStructuresAreRefusedOrHarmless) {
  const std::vector<uint8_t> sans = texttest::sans();
  const size_t head = table_at(sans, "head"), hhea = table_at(sans, "hhea"), maxp = table_at(sans, "maxp");
  const size_t cmap = table_at(sans, "cmap"), loca = table_at(sans, "loca");
  struct Case {
    const char* name;
    void (*damage)(std::vector<uint8_t>&, size_t head, size_t hhea, size_t maxp, size_t cmap, size_t loca);
    bool loads;
  };
  const std::vector<Case> cases = {
      {"table_count_past_the_end", [](auto& b, size_t, size_t, size_t, size_t, size_t) { put16(b, 4, 0xFFFF); }, false},
      {"glyf_offset_past_the_end",
       [](auto& b, size_t, size_t, size_t, size_t, size_t) { put32(b, directory_entry(b, "glyf") + 8, 0xFFFFFF00u); },
       false},
      {"cmap_length_past_the_end",
       [](auto& b, size_t, size_t, size_t, size_t, size_t) {
         put32(b, directory_entry(b, "cmap") + 12, static_cast<uint32_t>(b.size()));
       },
       false},
      {"units_per_em_zero", [](auto& b, size_t head, size_t, size_t, size_t, size_t) { put16(b, head + 18, 0); }, false},
      {"loca_format_unknown", [](auto& b, size_t head, size_t, size_t, size_t, size_t) { put16(b, head + 50, 7); },
       false},
      {"more_metrics_than_hmtx",
       [](auto& b, size_t, size_t hhea, size_t, size_t, size_t) { put16(b, hhea + 34, 0xFFFF); }, false},
      {"more_glyphs_than_loca", [](auto& b, size_t, size_t, size_t maxp, size_t, size_t) { put16(b, maxp + 4, 0xFFFF); },
       false},
      {"cmap_records_past_the_table",
       [](auto& b, size_t, size_t, size_t, size_t cmap, size_t) { put16(b, cmap + 2, 0xFFFF); }, false},
      {"loca_entry_past_glyf", [](auto& b, size_t, size_t, size_t, size_t, size_t loca) { put16(b, loca + 2 * 40, 0xFFFF); },
       false},
      // A glyph claiming 32767 contours: its outline is dropped, the face stays.
      {"glyph_contour_count",
       [](auto& b, size_t, size_t, size_t, size_t, size_t loca) {
         const size_t glyf = table_at(b, "glyf");
         for (int g = 1; g < 200; ++g) {
           const size_t at = glyf + 2 * size_t(be16(b, loca + 2 * g));
           if (be16(b, loca + 2 * g + 2) != be16(b, loca + 2 * g)) put16(b, at, 0x7FFF);
         }
       },
       true},
      // Glyph boxes turned inside out.
      {"glyph_boxes_inverted",
       [](auto& b, size_t, size_t, size_t, size_t, size_t loca) {
         const size_t glyf = table_at(b, "glyf");
         for (int g = 1; g < 400; ++g) {
           const size_t at = glyf + 2 * size_t(be16(b, loca + 2 * g));
           if (be16(b, loca + 2 * g + 2) == be16(b, loca + 2 * g)) continue;
           const uint16_t x0 = be16(b, at + 2), x1 = be16(b, at + 6);
           put16(b, at + 2, x1);
           put16(b, at + 6, x0);
         }
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> copy = sans;
    c.damage(copy, head, hhea, maxp, cmap, loca);
    EXPECT_EQ(exercise(copy), c.loads);
  }
}

}  // namespace
