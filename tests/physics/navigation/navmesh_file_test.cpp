/*
 * Pins the byte layout of the .navmesh format, the reader's checks with their order and messages,
 * and the hash that ties a file to its source and settings. Each test starts from a small header
 * with a two-byte tile, writes it, and reads it back whole or after changing chosen bytes. Format
 * 2 ends in a content checksum and format 1 does not, and the reader takes both. Because literal
 * bytes, sizes and hashes are compared, a change to the layout or to the hashed fields shows up
 * here.
 */
#include "physics/navigation/navmesh_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/content_checksum.h"

namespace game {
namespace {

NavmeshFileHeader small_header() {
  NavmeshFileHeader h;
  // Eight different bytes, so a wrong byte order or a swapped half shows in the written file.
  h.source_hash = 0x0102030405060708ull;
  h.source_triangles = 3;
  h.tile = {0xAA, 0xBB};
  return h;
}

TEST(NavmeshFileTest, WritesTheHeaderLittleEndianByteByByte) {
  const std::vector<uint8_t> expected = {
      'T', 'V', 'N', 'A', 'V', 'M', 'S', 'H',          // magic
      2,   0,   0,   0,                                // format version
      7,   0,   0,   0,                                // Detour data version
      8,   7,   6,   5,   4,   3,   2,   1,            // source hash
      3,   0,   0,   0,                                // source triangles
      2,   0,   0,   0,                                // header word
      2,   0,   0,   0,                                // tile length
      0xAA, 0xBB,                                      // tile
  };
  const std::vector<uint8_t> bytes = write_navmesh_file(small_header());
  ASSERT_EQ(bytes.size(), expected.size() + kContentChecksumBytes);
  // The fixed fields take 8 + 4 + 4 + 8 + 4 + 4 + 4 = 36 bytes and the tile 2, which makes 38.
  // What follows is the checksum, tested by matching and not by its literal value.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 38), expected);
  EXPECT_TRUE(content_checksum_matches(bytes.data(), bytes.size()));
  // A format-1 header is written as that format was: no checksum.
  NavmeshFileHeader old = small_header();
  old.format_version = 1;
  std::vector<uint8_t> old_expected = expected;
  // Offset 8 is the lowest byte of the format version; the rest of the old layout is the same.
  old_expected[8] = 1;
  EXPECT_EQ(write_navmesh_file(old), old_expected);
}

TEST(NavmeshFileTest, ReadsBackWhatItWrote) {
  NavmeshFileHeader in = small_header();
  in.source_triangles = 0x7fffffff;  // the largest count a file may carry
  const std::vector<uint8_t> bytes = write_navmesh_file(in);
  NavmeshFileHeader out;
  // Cleared first, so that finding 2 afterwards proves the reader filled the field in.
  out.header_word = 0;
  std::string reason;
  ASSERT_TRUE(read_navmesh_file(bytes.data(), bytes.size(), out, reason)) << reason;
  EXPECT_EQ(out.format_version, 2u);
  EXPECT_EQ(out.detour_version, 7u);
  EXPECT_EQ(out.source_hash, in.source_hash);
  EXPECT_EQ(out.source_triangles, 0x7fffffffu);
  EXPECT_EQ(out.header_word, 2u);
  EXPECT_EQ(out.tile, in.tile);
}

TEST(NavmeshFileTest, ReaderMessagesComeInTheirOrder) {
  const std::vector<uint8_t> good = write_navmesh_file(small_header());
  // Leaves the old checksum in place, so a patch that gets past the version and length checks is
  // reported as damage.
  auto patched = [&](size_t offset, uint8_t value) {
    std::vector<uint8_t> b = good;
    b[offset] = value;
    return b;
  };
  std::vector<uint8_t> padded = good;
  padded.push_back(0);
  // Both versions are wrong here, which shows that the file format is tested before the Detour
  // version.
  std::vector<uint8_t> both_versions = patched(8, 3);
  both_versions[12] = 8;
  NavmeshFileHeader old_header = small_header();
  old_header.format_version = 1;
  const std::vector<uint8_t> format_1 = write_navmesh_file(old_header);
  std::vector<uint8_t> format_1_with_checksum = format_1;
  // Adds 8 bytes that format 1 has no place for: 46 bytes against the 38 its header implies.
  append_content_checksum(format_1_with_checksum);
  std::vector<uint8_t> format_2_without_checksum = patched(8, 2);
  // Cuts off the 8 checksum bytes, leaving the 36-byte header and the tile.
  format_2_without_checksum.resize(38);
  std::vector<uint8_t> huge_tile = good;
  // The expected total is 36 + 4294967295 + 8 = 4294967339. Wrapped to 32 bits it would be 43, and
  // the message would name the wrong size.
  for (int i = 32; i < 36; ++i) huge_tile[i] = 0xFF;  // 36 + N must not wrap in 32 bits
  // An empty tile is legal for the reader: 36 + 8 = 44 bytes here, and 36 in format 1.
  std::vector<uint8_t> empty_tile = write_navmesh_file(NavmeshFileHeader{});
  NavmeshFileHeader old_empty;
  old_empty.format_version = 1;
  std::vector<uint8_t> empty_tile_format_1 = write_navmesh_file(old_empty);
  // Re-sealed: a valid checksum over fields no bake writes.
  auto resealed = [](uint32_t triangles, uint32_t word) {
    // Goes through the writer, so the checksum fits the odd values and the file gets as far as the
    // fields themselves.
    NavmeshFileHeader h = small_header();
    h.source_triangles = triangles;
    h.header_word = word;
    return write_navmesh_file(h);
  };

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool null_data;
    bool ok;
    const char* reason;
  };
  // The rows follow the order of the reader's checks: length of the header and magic, format
  // version, Detour version, total length, checksum. A file with several faults is reported for
  // the first of them, so moving a check changes these messages.
  const Case cases[] = {
      {"null", {}, true, false, "not a .navmesh file (no TVNAVMSH header)"},
      {"35 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 35), false, false,
       "not a .navmesh file (no TVNAVMSH header)"},
      {"20 bytes with the magic", std::vector<uint8_t>(good.begin(), good.begin() + 20), false, false,
       "not a .navmesh file (no TVNAVMSH header)"},
      {"wrong magic", patched(0, 'X'), false, false, "not a .navmesh file (no TVNAVMSH header)"},
      {"format 3 and Detour 8", both_versions, false, false, "file format version 3 (this engine reads 1 to 2)"},
      {"format 0", patched(8, 0), false, false, "file format version 0 (this engine reads 1 to 2)"},
      {"Detour 8", patched(12, 8), false, false, "baked for Detour data version 8 (this engine's is 7)"},
      {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1), false, false,
       "truncated or padded (45 bytes, header says 46)"},
      {"one byte long", padded, false, false, "truncated or padded (47 bytes, header says 46)"},
      {"tile length 0xFFFFFFFF", huge_tile, false, false, "truncated or padded (46 bytes, header says 4294967339)"},
      {"a tile byte flipped", patched(36, 0xAB), false, false, "damaged (its checksum does not match its contents)"},
      {"the source hash changed", patched(16, 9), false, false, "damaged (its checksum does not match its contents)"},
      {"format 2 without its checksum", format_2_without_checksum, false, false,
       "truncated or padded (38 bytes, header says 46)"},
      {"format 1, no checksum", format_1, false, true, ""},
      {"format 1 with a checksum", format_1_with_checksum, false, false,
       "truncated or padded (46 bytes, header says 38)"},
      {"44 bytes, empty tile", empty_tile, false, true, ""},
      {"format 1, 36 bytes, empty tile", empty_tile_format_1, false, true, ""},
      // The header word and the triangle count are kept, never tested.
      {"source_triangles 0xffffffff", resealed(0xffffffffu, 2), false, true, ""},
      {"source_triangles 0x80000000", resealed(0x80000000u, 2), false, true, ""},
      {"header word 0x7fffffff", resealed(3, 0x7fffffffu), false, true, ""},
      {"header word 5", resealed(3, 5), false, true, ""},
      {"a damaged file with a bad field says damaged", patched(28, 9), false, false,
       "damaged (its checksum does not match its contents)"},
  };
  for (const Case& c : cases) {
    NavmeshFileHeader h;
    std::string reason;
    // The null row passes a size of 0 along with the null pointer.
    const bool ok = read_navmesh_file(c.null_data ? nullptr : c.bytes.data(), c.bytes.size(), h, reason);
    EXPECT_EQ(ok, c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(reason, c.reason) << c.name;
    }
  }
  // What the reader keeps of fields no bake writes.
  NavmeshFileHeader h;
  std::string reason;
  const std::vector<uint8_t> odd = resealed(0xffffffffu, 5);
  ASSERT_TRUE(read_navmesh_file(odd.data(), odd.size(), h, reason)) << reason;
  EXPECT_EQ(h.source_triangles, 0xffffffffu);
  EXPECT_EQ(h.header_word, 5u);
  EXPECT_EQ(h.tile, small_header().tile);
}

TEST(NavmeshFileTest, KeepsTheHeaderIntegersOnceTheMagicMatches) {
  std::vector<uint8_t> bytes = write_navmesh_file(small_header());
  // One byte short, the file passes the magic and version checks and fails on its length, by which
  // time the integers have been read.
  bytes.pop_back();
  NavmeshFileHeader h;
  h.source_hash = 0;
  h.source_triangles = 0;
  std::string reason;
  EXPECT_FALSE(read_navmesh_file(bytes.data(), bytes.size(), h, reason));
  EXPECT_EQ(h.source_hash, 0x0102030405060708ull);
  EXPECT_EQ(h.source_triangles, 3u);
  // The tile stays empty after this failure, so the integers can be used for a message but there
  // is no tile to load.
  EXPECT_TRUE(h.tile.empty());
}

NavmeshSource triangle_source() {
  NavmeshSource s;
  s.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  s.indices = {0, 1, 2};
  return s;
}

TEST(NavmeshFileTest, SourceHashIsFnv1aOverSettingsAndSource) {
  // Worked out independently from the byte sequence for the defaults.
  EXPECT_EQ(navmesh_source_hash(triangle_source(), NavmeshBakeSettings{}), 0x2466a1ef70671226ull);
  // The hash above depends on the default settings too, so changing a default or the order of the
  // hashed fields gives another number.
  EXPECT_EQ(navmesh_hash_text(0x2466a1ef70671226ull), "2466a1ef70671226");
  // Padded with zeros to 16 digits, the full width of 64 bits.
  EXPECT_EQ(navmesh_hash_text(0xabcull), "0000000000000abc");
}

TEST(NavmeshFileTest, SourceHashEdgeCases) {
  const NavmeshBakeSettings settings;
  const uint64_t base = navmesh_source_hash(triangle_source(), settings);

  NavmeshSource reordered = triangle_source();
  // The same triangle with its winding reversed. Since winding decides which side is walkable, the
  // hash has to tell the two apart.
  reordered.indices = {0, 2, 1};
  EXPECT_NE(navmesh_source_hash(reordered, settings), base);

  NavmeshBakeSettings zero = settings;
  NavmeshBakeSettings negative_zero = settings;
  // -0.0f == 0.0f is true but their sign bits differ, so the hash has to take the bytes of the
  // float and not its value.
  negative_zero.border_size = -0.0f;
  ASSERT_TRUE(std::signbit(negative_zero.border_size));
  EXPECT_NE(navmesh_source_hash(triangle_source(), negative_zero), navmesh_source_hash(triangle_source(), zero));

  NavmeshSource trailing = triangle_source();
  // Four indices still make one triangle, 4 / 3 = 1, yet the stray index is hashed with the
  // others.
  trailing.indices.push_back(1);
  EXPECT_NE(navmesh_source_hash(trailing, settings), base);
  EXPECT_EQ(trailing.triangle_count(), 1u);

  NavmeshBakeSettings filtered = settings;
  filtered.filter_ledge_spans = true;
  EXPECT_NE(navmesh_source_hash(triangle_source(), filtered), base);
  // Each filter has a bit of its own: no two single filters hash alike.
  std::vector<uint64_t> single;
  // Turns on one filter per round. If two filters shared a bit, two of the three hashes would be
  // equal and one of the pairs below would fail.
  for (int f = 0; f < 3; ++f) {
    NavmeshBakeSettings one = settings;
    one.filter_low_hanging_obstacles = f == 0;
    one.filter_ledge_spans = f == 1;
    one.filter_walkable_low_height_spans = f == 2;
    single.push_back(navmesh_source_hash(triangle_source(), one));
  }
  EXPECT_NE(single[0], single[1]);
  EXPECT_NE(single[0], single[2]);
  EXPECT_NE(single[1], single[2]);
}

}  // namespace
}  // namespace game
