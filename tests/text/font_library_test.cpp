// The font library on the DejaVu faces: registration and its refusals, face
// choice by family, weight and style, the fallback chain, glyph records and
// the shelf packer, page callbacks, metrics and the distance-field encoding.
#include "text/font_library.h"

#include <gtest/gtest.h>
#include <stb/stb_truetype.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/fnv1a64.h"
#include "font_fixtures.h"
#include "testkit/log_capture.h"

namespace {

using game::FontLibrary;
using game::GlyphRecord;
using game::SdfParams;

// The FontLibrary tests feed DejaVu bytes to add_face, which returns an index, and pass that index
// on to the lookups. find_family picks a face for a family, weight and style, resolve_face moves
// to another face when a code point is absent, and glyph or bake_glyph draws into an atlas page on
// first use and answers from a cache afterwards. No state is shared between tests: a library is
// local to its test or loop pass. Settings such as page_size, fallback and the page callbacks are
// plain members, assigned before the first glyph is asked for, and a LogCapture stands ahead of
// the calls it must hear.
constexpr uint32_t kDz = 0x01C4;  // in DejaVu Sans, not in DejaVu Sans Mono

// Unlike DejaVu Sans, this face has no U+FFFD either, so a kana lookup on it really ends with
// nothing to draw. It also has 1000 units per em and an OS/2 table with an x-height, which the
// metrics test needs.
std::vector<uint8_t> math_font() { return texttest::dejavu("DejaVuMathTeXGyre.ttf"); }

TEST(Fnv1a64, KnownValuesAndChaining) {
  // With length 0 no byte is read, so a null pointer is accepted and the start value comes back
  // unchanged.
  EXPECT_EQ(game::fnv1a64(nullptr, 0), 0xcbf29ce484222325ull);  // the offset basis
  EXPECT_EQ(game::fnv1a64("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(game::fnv1a64("foobar"), 0x85944171f73967e8ull);
  // The running state of FNV-1a is the hash itself, so the hash of "foo" passed as the start value
  // lets "bar" continue it. Data can therefore be hashed in pieces.
  EXPECT_EQ(game::fnv1a64("bar", 3, game::fnv1a64("foo")), game::fnv1a64("foobar"));
}

TEST(FontLibrary, AddFaceRegistersAndLogs) {
  testkit::LogCapture log;
  FontLibrary lib;
  std::vector<uint8_t> bytes = texttest::sans();
  // read_bytes gives an empty vector for a file it cannot open. Stopping here names the cause,
  // where going on would look like a parse failure.
  ASSERT_FALSE(bytes.empty()) << "fonts-dejavu-core is not installed";
  const uint64_t hash = game::fnv1a64(bytes.data(), bytes.size());
  EXPECT_EQ(lib.add_face("ui", 400, false, bytes, SdfParams{48, 16}), 0);
  EXPECT_EQ(lib.add_face("ui", 700, true, texttest::sans_bold(), SdfParams{32, 8}), 1);
  EXPECT_TRUE(log.contains("[font] face #0 registered: 'ui' weight 400 (source 48px, range 16)"));
  EXPECT_TRUE(log.contains("[font] face #1 registered: 'ui' weight 700 italic (source 32px, range 8)"));
  ASSERT_EQ(lib.faces.size(), 2u);
  EXPECT_EQ(lib.faces[0].ttf_fnv1a64, hash);
  // em_scale is source pixels per font unit: 48 / 2048 = 0.0234375, with 2048 units per em in
  // DejaVu Sans.
  EXPECT_FLOAT_EQ(lib.faces[0].em_scale, 48.0f / 2048.0f);
  // The first registered face becomes the default and the second does not displace it. Both are
  // listed under their family in registration order.
  EXPECT_EQ(lib.default_face, 0);
  EXPECT_EQ(lib.families["ui"], (std::vector<int>{0, 1}));
}

TEST(FontLibrary, RefusedFontsAreNotRegistered) {
  std::vector<uint8_t> otto = texttest::sans();
  // The first four bytes are the sfnt version tag, and "OTTO" announces CFF outlines. The rest is
  // still the TrueType file, so the tag alone causes the refusal.
  std::memcpy(otto.data(), "OTTO", 4);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool italic;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"empty", {}, false, "[font] failed to parse font for family 'f' (weight 500)"},
      {"not_a_font", {'h', 'e', 'l', 'l', 'o', 0, 0, 0}, true, "[font] failed to parse font for family 'f' (weight 500 italic)"},
      {"cff", otto, false,
       "[font] 'f' weight 500 uses CFF/OTF (cubic) outlines — unsupported by the SDF baker, convert to TrueType .ttf "
       "(ai/gotchas/font-usage.md)"},
  };
  // A new library for each case shows that a refusal leaves nothing behind: no face, no empty
  // family entry, and default_face still at -1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::LogCapture log;
    FontLibrary lib;
    EXPECT_EQ(lib.add_face("f", 500, c.italic, c.bytes, SdfParams{}), -1);
    EXPECT_TRUE(log.contains(c.message));
    EXPECT_TRUE(lib.faces.empty());
    EXPECT_TRUE(lib.families.empty());
    EXPECT_EQ(lib.default_face, -1);
  }
}

// A collection of the given fonts: the header, the offset table, then each
// font with its table offsets moved to where it now lies.
std::vector<uint8_t> collection(const std::vector<std::vector<uint8_t>>& fonts) {
  // The tag, version 1.0 and a big-endian font count of which only the low byte is filled, so the
  // list may hold at most 255 fonts.
  std::vector<uint8_t> out = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, static_cast<uint8_t>(fonts.size())};
  const size_t header = out.size() + 4 * fonts.size();
  std::vector<uint32_t> starts;
  size_t at = header;
  for (const auto& f : fonts) {
    starts.push_back(static_cast<uint32_t>(at));
    // Each font starts on a multiple of 4. For two fonts the header is 12 + 8 = 20 bytes, so the
    // first starts at 20, and if it has 1001 bytes the second starts at 20 + 1004 = 1024.
    at += (f.size() + 3) & ~size_t{3};
  }
  for (uint32_t s : starts) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(s >> (8 * i)));
  }
  for (size_t k = 0; k < fonts.size(); ++k) {
    std::vector<uint8_t> f = fonts[k];
    // This must pad exactly as the loop that computed the starts did, or later fonts would not lie
    // where the offset table says.
    f.resize((f.size() + 3) & ~size_t{3}, 0);
    const int tables = (f[4] << 8) | f[5];
    for (int t = 0; t < tables; ++t) {
      // The table records follow a 12-byte header and take 16 bytes each: tag, checksum, offset,
      // length. The offset is therefore 8 bytes into the record.
      uint8_t* e = f.data() + 12 + 16 * t + 8;
      uint32_t off = (uint32_t(e[0]) << 24) | (uint32_t(e[1]) << 16) | (uint32_t(e[2]) << 8) | e[3];
      // Table offsets in a collection count from the start of the whole file, not of the font. A
      // table at 300 in a font placed at 20 must say 320.
      off += starts[k];
      for (int i = 0; i < 4; ++i) e[i] = static_cast<uint8_t>(off >> (8 * (3 - i)));
    }
    out.insert(out.end(), f.begin(), f.end());
  }
  return out;
}

TEST(FontLibrary, ACollectionContributesItsFirstFont) {
  FontLibrary lib;
  const int sans_first = lib.add_face("a", 400, false, collection({texttest::sans(), texttest::sans_mono()}), {});
  const int mono_first = lib.add_face("b", 400, false, collection({texttest::sans_mono(), texttest::sans()}), {});
  ASSERT_EQ(sans_first, 0);
  ASSERT_EQ(mono_first, 1);
  // Glyph index 0 means the font has no such character. U+01C4 tells the two fonts apart: the
  // second collection does contain DejaVu Sans, but in second place, so it must not be found
  // there. Looking up 'A' as well rules out a face that merely failed to load its character map.
  EXPECT_NE(lib.faces[0].font.find_glyph(kDz), 0);
  EXPECT_EQ(lib.faces[1].font.find_glyph(kDz), 0);
  EXPECT_NE(lib.faces[1].font.find_glyph('A'), 0);
}

TEST(FontLibrary, FindFamilyByWeightAndStyle) {
  testkit::LogCapture log;
  FontLibrary lib;
  ASSERT_EQ(lib.find_family("any", 400, false), -1);  // no faces
  const int light = lib.add_face("ui", 300, false, texttest::sans(), {});
  const int bold = lib.add_face("ui", 700, false, texttest::sans_bold(), {});
  const int mono = lib.add_face("mono", 400, false, texttest::sans_mono(), {});
  const int mono_italic = lib.add_face("mono", 400, true, texttest::sans_mono(), {});
  struct Case {
    const char* family;
    int weight;
    bool italic;
    int expected;
  };
  // The score is the distance in weight, plus 300 for a face on the less favoured side: the
  // heavier one below 500, the lighter one from 500 up. The lowest score wins. For 900 both faces
  // are lighter: bold scores 200 + 300 = 500 and light 600 + 300 = 900. For 100 both are heavier:
  // light scores 200 + 300 = 500 and bold 600 + 300 = 900.
  const Case cases[] = {
      {"ui", 400, false, light},     // lighter by 100 beats heavier by 300 (+300)
      {"ui", 600, false, bold},      // heavier by 100 beats lighter by 300 (+300)
      {"ui", 500, false, bold},      // 500 already looks heavier first: 200 beats 200 (+300)
      {"ui", 300, false, light},     // exact
      {"ui", 900, false, bold},
      {"ui", 100, false, light},
      {"ui", 400, true, light},      // no italic face: the upright ones
      {"mono", 400, true, mono_italic},
      {"mono", 400, false, mono},
      {"", 700, false, bold},        // no name: the default face's family
      {"nope", 700, false, bold},    // unknown: the default family too
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lib.find_family(c.family, c.weight, c.italic), c.expected)
        << c.family << " " << c.weight << (c.italic ? " italic" : "");
  }
  // The table already asked for "nope" at weight 700. Asking again at another weight must not add
  // a second warning, so the warning goes by name and not by request.
  lib.find_family("nope", 400, false);
  EXPECT_EQ(log.count("[font] unknown font-family 'nope' — falling back to default family"), 1);

  // The 300 of the other direction decides: heavier by 100 (400) loses to
  // lighter by 350 below 500; lighter by 100 (400) loses to heavier by 350 from 500 up.
  FontLibrary low;
  const int w100 = low.add_face("w", 100, false, texttest::sans(), {});
  low.add_face("w", 550, false, texttest::sans_bold(), {});
  EXPECT_EQ(low.find_family("w", 450, false), w100);
  FontLibrary high;
  high.add_face("w", 500, false, texttest::sans(), {});
  const int w950 = high.add_face("w", 950, false, texttest::sans_bold(), {});
  EXPECT_EQ(high.find_family("w", 600, false), w950);
}

TEST(FontLibrary, FirstOfTwoEqualFacesWins) {
  FontLibrary lib;
  const int first = lib.add_face("ui", 400, false, texttest::sans(), {});
  lib.add_face("ui", 400, false, texttest::sans(), {});
  // Both faces are exact matches, and a tie stays with the earlier registration. Adding a
  // duplicate later does not change what existing lookups return.
  EXPECT_EQ(lib.find_family("ui", 400, false), first);
}

TEST(FontLibrary, FallbackFamilyDrawsWhatTheFaceLacks) {
  testkit::LogCapture log;
  FontLibrary lib;
  const int mono = lib.add_face("mono", 400, false, texttest::sans_mono(), SdfParams{32, 8});
  // A second face in the fallback family makes the weight matter. The request comes from a 400
  // face, so this 300 face must lose although it was registered first.
  lib.add_face("sans", 300, false, texttest::sans(), SdfParams{40, 10});
  const int sans = lib.add_face("sans", 400, false, texttest::sans(), SdfParams{48, 16});
  lib.fallback = {"mono", "sans"};  // the face's own family is skipped
  EXPECT_EQ(lib.resolve_face(mono, kDz), sans);  // the sans face nearest in weight
  EXPECT_EQ(lib.resolve_face(mono, 'A'), mono);
  const game::GlyphLookup l = lib.glyph(mono, kDz);
  ASSERT_NE(l.glyph, nullptr);
  // The lookup reports the size and range of the face that draws the glyph, 48 and 16, not the 32
  // and 8 of the face that was asked. Scaling the glyph by the requested face's size would draw it
  // too large.
  EXPECT_EQ(l.source_size_px, 48.0f);
  EXPECT_EQ(l.pixel_range, 16.0f);
  // Comparing addresses shows that the glyph is baked once, under the face that draws it, and
  // shared by the faces that fall back to it.
  EXPECT_EQ(l.glyph, &lib.bake_glyph(sans, kDz));
  EXPECT_FALSE(l.glyph->missing);
  EXPECT_EQ(l.page_width, 1024);
  // The cache keeps the decision.
  EXPECT_EQ(lib.face_cache.at(game::glyph_key(mono, kDz)), sans);
  EXPECT_FALSE(log.contains("no face provides"));
}

TEST(FontLibrary, DefaultFaceIsTheLastFallback) {
  FontLibrary lib;
  const int sans = lib.add_face("sans", 400, false, texttest::sans(), {});
  const int mono = lib.add_face("mono", 400, false, texttest::sans_mono(), {});
  // The fallback list is empty here, so U+01C4 can only come from default_face, which is DejaVu
  // Sans because it was registered first.
  EXPECT_EQ(lib.resolve_face(mono, kDz), sans);
}

TEST(FontLibrary, ReplacementCharacterWithoutAWarning) {
  testkit::LogCapture log;
  FontLibrary lib;
  const int sans = lib.add_face("sans", 400, false, texttest::sans(), {});
  // resolve_face names a face even though it lacks U+3042, because that face can draw U+FFFD in
  // its place. The record is then the one of U+FFFD itself, and is not marked missing.
  EXPECT_EQ(lib.resolve_face(sans, 0x3042), sans);
  const game::GlyphLookup l = lib.glyph(sans, 0x3042);
  EXPECT_EQ(l.glyph, &lib.bake_glyph(sans, 0xFFFD));
  EXPECT_FALSE(l.glyph->missing);
  EXPECT_GE(l.glyph->page, 0);
  EXPECT_FALSE(log.contains("no face provides"));
}

TEST(FontLibrary, MissingCodePointIsWarnedOnce) {
  testkit::LogCapture log;
  FontLibrary lib;
  const int math = lib.add_face("math", 400, false, math_font(), SdfParams{40, 16});
  ASSERT_EQ(math, 0);
  // -1 says that neither the code point nor U+FFFD was found in a face. This is the case that
  // warns.
  EXPECT_EQ(lib.resolve_face(math, 0x3042), -1);
  for (int i = 0; i < 3; ++i) {
    const game::GlyphLookup l = lib.glyph(math, 0x3042);
    ASSERT_NE(l.glyph, nullptr);
    EXPECT_TRUE(l.glyph->missing);
    EXPECT_EQ(l.glyph->page, -1);
    // A missing glyph still takes up room, 0.3 of the source size: 0.3 * 40 = 12 source pixels. At
    // a text size of 20 that becomes 20 / 40 * 12 = 6.
    EXPECT_FLOAT_EQ(l.glyph->advance, 0.3f * 40.0f);
    EXPECT_EQ(l.page_handle, 0u);
    EXPECT_EQ(l.page_width, 0);
  }
  EXPECT_FLOAT_EQ(lib.advance(math, 0x3042, 20.0f), 20.0f / 40.0f * 12.0f);
  EXPECT_EQ(log.count("[font] no face provides U+3042 — drawing as missing"), 1);
  // The failure is cached as well, so repeated lookups need not search the faces again.
  EXPECT_EQ(lib.face_cache.at(game::glyph_key(math, 0x3042)), -1);
}

TEST(FontLibrary, SpaceHasAnAdvanceAndNoBitmap) {
  FontLibrary lib;
  const int sans = lib.add_face("sans", 400, false, texttest::sans(), {});
  const GlyphRecord& space = lib.bake_glyph(sans, ' ');
  // Page -1 alone does not mean missing. A blank glyph has no bitmap to place either, and the
  // missing flag tells the two apart.
  EXPECT_EQ(space.page, -1);
  EXPECT_EQ(space.width, 0.0f);
  EXPECT_EQ(space.height, 0.0f);
  EXPECT_FALSE(space.missing);
  EXPECT_FLOAT_EQ(space.advance, 651.0f * 48.0f / 2048.0f);  // DejaVu Sans' space is 651 units
  EXPECT_TRUE(lib.pages.empty());
  // The source size cancels out: 651 * 48 / 2048 = 15.2578 source pixels, times 24 / 48, gives
  // 7.6289.
  EXPECT_FLOAT_EQ(lib.advance(sans, ' ', 24.0f), 651.0f * 24.0f / 2048.0f);
}

TEST(FontLibrary, NoFaceAtAll) {
  FontLibrary lib;
  const game::GlyphLookup l = lib.glyph(0, 'A');
  // Without a face there is no record to point to, so a caller has to test glyph for null before
  // reading it. The size and range still hold the defaults 48 and 16.
  EXPECT_EQ(l.glyph, nullptr);
  EXPECT_EQ(l.source_size_px, 48.0f);
  EXPECT_EQ(l.pixel_range, 16.0f);
  // Indices that name no face are accepted and give estimates from the text size: an advance of
  // 0.3 * 20 = 6 and an ascent of 0.8 * 20 = 16. face_metrics returns zeros instead.
  EXPECT_FLOAT_EQ(lib.advance(-1, 'A', 20.0f), 6.0f);
  EXPECT_FLOAT_EQ(lib.ascent(3, 20.0f), 16.0f);
  EXPECT_EQ(lib.face_metrics(0).ascent, 0.0f);
  EXPECT_EQ(lib.face_metrics(0).x_height, 0.0f);
  EXPECT_EQ(lib.source_size(0), 48.0f);
}

TEST(FontLibrary, MetricsFromTheFaceTables) {
  FontLibrary lib;
  const int sans = lib.add_face("sans", 400, false, texttest::sans(), SdfParams{64, 16});
  const int math = lib.add_face("math", 400, false, math_font(), SdfParams{50, 16});
  const float k = 64.0f / 2048.0f;
  const game::FontMetrics m = lib.face_metrics(sans);
  EXPECT_FLOAT_EQ(m.ascent, 1901 * k);
  // Heights are measured upward from the baseline, so the descent and the underline position are
  // negative. With k = 0.03125 the descent is -483 * k = -15.09375.
  EXPECT_FLOAT_EQ(m.descent, -483 * k);
  EXPECT_FLOAT_EQ(m.line_gap, 0.0f);
  EXPECT_FLOAT_EQ(m.underline_position, -40 * k);
  EXPECT_FLOAT_EQ(m.underline_thickness, 90 * k);
  EXPECT_GT(m.strikeout_thickness, 0.0f);
  // OS/2 version 1 has no sxHeight: the top of "x" (1120 units) gives it.
  EXPECT_FLOAT_EQ(m.x_height, 1120 * k);
  // Version 4 has one.
  EXPECT_FLOAT_EQ(lib.face_metrics(math).x_height, 519 * 50.0f / 1000.0f);
  // ascent takes the text size and not the source size, so the 64 of this face drops out: 1901 *
  // 32 / 2048 = 29.703125.
  EXPECT_FLOAT_EQ(lib.ascent(sans, 32.0f), 1901 * 32.0f / 2048.0f);
  EXPECT_FLOAT_EQ(lib.ascent(-1, 32.0f), 1901 * 32.0f / 2048.0f);  // the default face
  EXPECT_EQ(lib.source_size(math), 50.0f);
  // An index beyond the last face falls back to the default face, whose source size is 64, and not
  // to the built-in 48 used when there are no faces.
  EXPECT_EQ(lib.source_size(99), 64.0f);
}

// The table directory entry of `tag` renamed, so the face has no such table.
std::vector<uint8_t> without_table(std::vector<uint8_t> bytes, const char* tag) {
  const int tables = (bytes[4] << 8) | bytes[5];
  for (int t = 0; t < tables; ++t) {
    uint8_t* e = bytes.data() + 12 + 16 * t;
    // Only the four tag bytes change. The record count and the offsets of the other tables stay
    // right, so the font still parses.
    if (std::memcmp(e, tag, 4) == 0) std::memcpy(e, "zzzz", 4);
  }
  return bytes;
}

TEST(FontLibrary, MissingTablesKeepTheDefaultRatios) {
  FontLibrary lib;
  const int f = lib.add_face("f", 400, false, without_table(without_table(texttest::sans(), "post"), "OS/2"),
                             SdfParams{56, 16});
  ASSERT_EQ(f, 0);
  const game::FontMetrics m = lib.face_metrics(f);
  // The defaults are fractions of the source size. For 56 pixels they are an underline at -5.6, a
  // strikeout at 16.8, and a thickness of 4 for both.
  EXPECT_FLOAT_EQ(m.underline_position, -0.1f * 56);
  EXPECT_FLOAT_EQ(m.underline_thickness, 56 / 14.0f);
  EXPECT_FLOAT_EQ(m.strikeout_position, 0.3f * 56);
  EXPECT_FLOAT_EQ(m.strikeout_thickness, 56 / 14.0f);
  EXPECT_FLOAT_EQ(m.x_height, 1120 * 56 / 2048.0f);  // still the glyph of "x"
  // The ascent does not depend on the two removed tables and keeps its exact value.
  EXPECT_FLOAT_EQ(m.ascent, 1901 * 56 / 2048.0f);
}

// Packs many glyphs onto small pages and checks the shelf packer's rules.
TEST(FontLibrary, ShelfPackerLeavesAGapAndNeverTouchesALastRow) {
  FontLibrary lib;
  // Small pages make the glyphs spill over several of them. The size must be set before the first
  // bake, since it applies when a page is opened.
  lib.page_size = 64;
  const int f = lib.add_face("sans", 400, false, texttest::sans(), SdfParams{16, 4});
  // The pointers are kept while more glyphs are baked, so this relies on cached records not moving
  // as the cache grows.
  std::vector<const GlyphRecord*> placed;
  for (uint32_t cp = 'A'; cp <= 'z'; ++cp) {
    const GlyphRecord& g = lib.bake_glyph(f, cp);
    if (g.page >= 0) placed.push_back(&g);
  }
  ASSERT_GT(lib.pages.size(), 2u);
  for (const game::AtlasPage& p : lib.pages) {
    EXPECT_EQ(p.width, 64);
    // Without page callbacks the library keeps the pixels itself, one byte each, and the handle
    // stays 0.
    EXPECT_EQ(p.handle, 0u);
    EXPECT_EQ(p.pixels.size(), 64u * 64u);
  }
  // The list is in baking order, so each pair of neighbours shows one decision of the packer: same
  // shelf, new shelf or new page. x1 and y1 lie one past the last pixel: a glyph 12 wide at x0 = 0
  // has x1 = 12, and the next one on the shelf starts at 13.
  for (size_t i = 0; i < placed.size(); ++i) {
    const GlyphRecord& g = *placed[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(g.x1 - g.x0, g.width);
    EXPECT_EQ(g.y1 - g.y0, g.height);
    EXPECT_LE(g.x1 + 1, 64.0f);  // room for the gap column
    EXPECT_LT(g.y1, 64.0f);      // the last row is never used
    if (i == 0) continue;
    const GlyphRecord& prev = *placed[i - 1];
    EXPECT_GE(g.page, prev.page);  // earlier pages are never revisited
    if (g.page != prev.page) {
      EXPECT_EQ(g.page, prev.page + 1);
      EXPECT_EQ(g.x0, 0.0f);
      EXPECT_EQ(g.y0, 0.0f);
    } else if (g.y0 == prev.y0) {
      EXPECT_EQ(g.x0, prev.x1 + 1);  // one empty column between neighbours
    } else {
      EXPECT_EQ(g.x0, 0.0f);
      EXPECT_GE(g.y0, prev.y1 + 1);  // one empty row at least below the row above
    }
  }
  // The bitmap went into the page, and the gap column stayed empty.
  const GlyphRecord& a = *placed[0];
  const game::AtlasPage& page = lib.pages[a.page];
  const int g = lib.faces[f].font.find_glyph('A');
  // Baking the same glyph again with the face's scale and range gives the reference that the page
  // must hold byte for byte.
  const game::SdfBitmap bitmap = lib.faces[f].font.bake_sdf(g, lib.faces[f].em_scale, 4);
  // The width has to match before the loops use it to index both images.
  ASSERT_EQ(bitmap.width, static_cast<int>(a.width));
  for (int y = 0; y < bitmap.height; ++y) {
    for (int x = 0; x < bitmap.width; ++x) {
      ASSERT_EQ(page.pixels[(y + static_cast<int>(a.y0)) * 64 + x + static_cast<int>(a.x0)],
                bitmap.pixels[y * bitmap.width + x]);
    }
    EXPECT_EQ(page.pixels[(y + static_cast<int>(a.y0)) * 64 + static_cast<int>(a.x1)], 0);
  }
  EXPECT_EQ(a.x_offset, static_cast<float>(bitmap.x_offset));
  EXPECT_EQ(a.y_offset, static_cast<float>(bitmap.y_offset));
}

// Whatever the page size, a glyph that would touch the last column or the
// last row goes to the next row or page: the gap is kept on the right and
// below even where a glyph would fit exactly.
TEST(FontLibrary, NoPageSizeLetsAGlyphTouchTheLastColumnOrRow) {
  // A glyph fits a page exactly only at certain sizes, so a range of sizes is tried to reach that
  // case, with an empty library for each.
  for (int size = 40; size <= 90; ++size) {
    FontLibrary lib;
    lib.page_size = size;
    const int f = lib.add_face("sans", 400, false, texttest::sans(), SdfParams{16, 4});
    for (uint32_t cp = '!'; cp <= '~'; ++cp) {
      const GlyphRecord& g = lib.bake_glyph(f, cp);
      if (g.page < 0) continue;
      // For whole numbers the two limits are the same. On a page of 40, x1 and y1 may be at most
      // 39, which leaves column 39 and row 39 empty.
      ASSERT_LE(g.x1 + 1, static_cast<float>(size)) << "page " << size << " glyph " << cp;
      ASSERT_LT(g.y1, static_cast<float>(size)) << "page " << size << " glyph " << cp;
    }
  }
}

TEST(FontLibrary, AGlyphLargerThanAPageGetsAPageOfItsOwnSize) {
  FontLibrary lib;
  lib.page_size = 16;
  const int f = lib.add_face("sans", 400, false, texttest::sans(), SdfParams{48, 16});
  const GlyphRecord& w = lib.bake_glyph(f, 'W');
  ASSERT_EQ(w.page, 0);
  // The side of the page comes from the larger dimension of the glyph plus 2. A bitmap of 60 by 50
  // would give a page 62 wide, whatever page_size says.
  EXPECT_EQ(lib.pages[0].width, static_cast<int>(std::max(w.width, w.height)) + 2);
}

// Plays the renderer's part behind the page callbacks. The functions are static because the
// library takes plain function pointers, and page_user brings the object back as their first
// argument. The library holds only that pointer, so the tests declare the recorder before the
// library and it is destroyed after it.
struct PageRecorder {
  std::vector<std::pair<int, int>> created;
  struct Upload {
    uint64_t handle;
    int x, y, w, h;
  };
  std::vector<Upload> uploads;
  uint64_t next = 100;
  bool fail = false;
  static uint64_t create(void* user, int w, int h) {
    auto* self = static_cast<PageRecorder*>(user);
    self->created.emplace_back(w, h);
    // A handle of 0 means refusal, which is why real handles start at 100. The request is recorded
    // first, so refused attempts are counted too.
    return self->fail ? 0 : self->next++;
  }
  static void upload(void* user, uint64_t handle, int x, int y, int w, int h, const uint8_t*) {
    static_cast<PageRecorder*>(user)->uploads.push_back({handle, x, y, w, h});
  }
};

TEST(FontLibrary, PageCallbacksReceiveThePagesAndTheGlyphs) {
  PageRecorder rec;
  FontLibrary lib;
  lib.page_user = &rec;
  lib.create_page_fn = PageRecorder::create;
  lib.upload_region_fn = PageRecorder::upload;
  const int f = lib.add_face("sans", 400, false, texttest::sans(), {});
  const game::GlyphLookup l = lib.glyph(f, 'A');
  ASSERT_EQ(rec.created.size(), 1u);
  EXPECT_EQ(rec.created[0], std::make_pair(1024, 1024));
  EXPECT_EQ(l.page_handle, 100u);
  // With callbacks set, the page lives behind its handle and no second copy of the pixels is kept
  // in the library.
  EXPECT_TRUE(lib.pages[0].pixels.empty());
  ASSERT_EQ(rec.uploads.size(), 1u);
  EXPECT_EQ(rec.uploads[0].handle, 100u);
  // The upload covers the glyph's own rectangle and not the whole page.
  EXPECT_EQ(rec.uploads[0].w, static_cast<int>(l.glyph->width));
  EXPECT_EQ(rec.uploads[0].h, static_cast<int>(l.glyph->height));
}

TEST(FontLibrary, RefusedPageIsWarnedOnceAndRetriedByTheNextGlyph) {
  testkit::LogCapture log;
  PageRecorder rec;
  rec.fail = true;
  FontLibrary lib;
  lib.page_user = &rec;
  lib.create_page_fn = PageRecorder::create;
  lib.upload_region_fn = PageRecorder::upload;
  const int f = lib.add_face("sans", 400, false, texttest::sans(), {});
  const GlyphRecord& a = lib.bake_glyph(f, 'A');
  EXPECT_EQ(a.page, -1);
  // The advance survives the refusal, so the text keeps its spacing even though the glyph is
  // blank.
  EXPECT_GT(a.advance, 0.0f);
  EXPECT_EQ(&lib.bake_glyph(f, 'A'), &a);  // cached, not retried
  lib.bake_glyph(f, 'B');
  // Two requests for three bakes: one for 'A' and one for 'B', none for the repeated 'A'.
  EXPECT_EQ(rec.created.size(), 2u);
  EXPECT_EQ(log.count("[font] atlas page creation failed (1024x1024) — new glyphs will render as blanks"), 1);
  rec.fail = false;
  // The refused attempts left no entry in pages, so the first page that succeeds gets index 0.
  EXPECT_EQ(lib.bake_glyph(f, 'C').page, 0);
}

// The distance-field encoding: 128 on the outline, more inside, less outside.
TEST(FontLibrary, BakedOReadsTheOutlineAt128) {
  FontLibrary lib;
  const std::vector<uint8_t> bytes = texttest::sans();
  const int f = lib.add_face("sans", 400, false, bytes, SdfParams{48, 16});
  const GlyphRecord& o = lib.bake_glyph(f, 'O');
  ASSERT_EQ(o.page, 0);
  const game::AtlasPage& page = lib.pages[0];
  // Takes coordinates inside the glyph's bitmap and adds the glyph's corner on the page, so the
  // checks below need not know where it was packed.
  auto at = [&](int x, int y) { return static_cast<int>(page.pixels[(static_cast<int>(o.y0) + y) * page.width + static_cast<int>(o.x0) + x]); };

  stbtt_fontinfo info;
  // stb_truetype keeps a pointer into these bytes and does not copy them, so the vector must live
  // as long as info is used.
  ASSERT_TRUE(stbtt_InitFont(&info, bytes.data(), 0));
  int x0, y0, x1, y1;
  ASSERT_TRUE(stbtt_GetCodepointBox(&info, 'O', &x0, &y0, &x1, &y1));
  const float scale = 48.0f / 2048.0f;
  // The outline's left and right extremes lie on the row of the middle
  // height; in bitmap pixels (y downward from the bitmap's top).
  const float mid_y = -(y0 + y1) / 2.0f * scale - o.y_offset;
  // x_offset is where the bitmap's left edge lies relative to the glyph's origin. It is the
  // rounded-down outline edge less 8 pixels of padding, so left falls between 8 and 9.
  const float left = x0 * scale - o.x_offset;
  const float right = x1 * scale - o.x_offset;
  // The pixels whose centres lie nearest the outline: within half a pixel,
  // so within 255 / 16 / 2 of 128.
  const int row = static_cast<int>(std::lround(mid_y - 0.5f));
  // Pixel i has its centre at i + 0.5, hence the half taken off before rounding. An edge at 8.3
  // gives 7.8, rounded to pixel 8, whose centre 8.5 is 0.2 away.
  const int left_px = static_cast<int>(std::lround(left - 0.5f));
  const int right_px = static_cast<int>(std::lround(right - 0.5f));
  EXPECT_NEAR(at(left_px, row), 128, 8);
  EXPECT_NEAR(at(right_px, row), 128, 8);
  // Outside: the padding and the hole; inside: the stroke.
  EXPECT_LT(at(0, row), 128 - 40);
  // The middle of this row lies in the hole of the letter. One pixel of distance is 255 / 16,
  // about 16 levels, so 40 levels mean some 2.5 pixels outside and the 20 used for the stroke
  // about 1.25 inside.
  EXPECT_LT(at(static_cast<int>(o.width) / 2, row), 128 - 40);
  EXPECT_GT(at(left_px + 3, row), 128 + 20);
  EXPECT_GT(at(right_px - 3, row), 128 + 20);
  // Padding (16 + 1) / 2 = 8 on each side.
  EXPECT_EQ(o.x_offset, std::floor(x0 * scale) - 8);
}

}  // namespace

namespace {

// Warnings at warning level, the "registered" and "created" lines at
// information level, all in the application category.
TEST(FontLibrary, MessagesAtTheirLevels) {
  testkit::LogCapture log;
  FontLibrary lib;
  // The refused face takes no index, so the math face that follows is still reported as #0.
  lib.add_face("bad", 400, false, {}, {});
  const int f = lib.add_face("math", 400, false, math_font(), {});
  lib.find_family("nope", 400, false);
  // This lookup warns but opens no page. The page line appears with 'A', the first glyph that has
  // a bitmap, which fixes the order of the expected lines.
  lib.glyph(f, 0x3042);
  lib.glyph(f, 'A');
  const std::vector<std::pair<std::string, game::platform::LogPriority>> expected = {
      {"[font] failed to parse font", game::platform::LogPriority::Warning},
      {"[font] face #0 registered", game::platform::LogPriority::Info},
      {"[font] unknown font-family", game::platform::LogPriority::Warning},
      {"[font] no face provides", game::platform::LogPriority::Warning},
      {"[font] atlas page #0 created", game::platform::LogPriority::Info},
  };
  const auto records = log.records();
  ASSERT_EQ(records.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // rfind with position 0 can match only at the start, so this checks a prefix. Sizes are
    // compared before, so one extra log line also fails the test.
    EXPECT_EQ(records[i].message.rfind(expected[i].first, 0), 0u) << records[i].message;
    EXPECT_EQ(records[i].priority, expected[i].second) << records[i].message;
    EXPECT_EQ(records[i].category, game::platform::LogCategory::Application);
  }
}

}  // namespace
