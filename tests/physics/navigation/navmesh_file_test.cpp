#include "physics/navigation/navmesh_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace game {
namespace {

NavmeshFileHeader small_header() {
  NavmeshFileHeader h;
  h.source_hash = 0x0102030405060708ull;
  h.source_triangles = 3;
  h.tile = {0xAA, 0xBB};
  return h;
}

TEST(NavmeshFileTest, WritesTheHeaderLittleEndianByteByByte) {
  const std::vector<uint8_t> expected = {
      'T', 'V', 'N', 'A', 'V', 'M', 'S', 'H',          // magic
      1,   0,   0,   0,                                // format version
      7,   0,   0,   0,                                // Detour data version
      8,   7,   6,   5,   4,   3,   2,   1,            // source hash
      3,   0,   0,   0,                                // source triangles
      2,   0,   0,   0,                                // header word
      2,   0,   0,   0,                                // tile length
      0xAA, 0xBB,                                      // tile
  };
  EXPECT_EQ(write_navmesh_file(small_header()), expected);
}

TEST(NavmeshFileTest, ReadsBackWhatItWrote) {
  NavmeshFileHeader in = small_header();
  in.header_word = 9;  // kept as read, never tested
  const std::vector<uint8_t> bytes = write_navmesh_file(in);
  NavmeshFileHeader out;
  out.header_word = 0;
  std::string reason;
  ASSERT_TRUE(read_navmesh_file(bytes.data(), bytes.size(), out, reason)) << reason;
  EXPECT_EQ(out.format_version, 1u);
  EXPECT_EQ(out.detour_version, 7u);
  EXPECT_EQ(out.source_hash, in.source_hash);
  EXPECT_EQ(out.source_triangles, 3u);
  EXPECT_EQ(out.header_word, 9u);
  EXPECT_EQ(out.tile, in.tile);
}

TEST(NavmeshFileTest, ReaderMessagesComeInTheirOrder) {
  const std::vector<uint8_t> good = write_navmesh_file(small_header());
  auto patched = [&](size_t offset, uint8_t value) {
    std::vector<uint8_t> b = good;
    b[offset] = value;
    return b;
  };
  std::vector<uint8_t> padded = good;
  padded.push_back(0);
  std::vector<uint8_t> both_versions = patched(8, 2);
  both_versions[12] = 8;
  std::vector<uint8_t> huge_tile = good;
  for (int i = 32; i < 36; ++i) huge_tile[i] = 0xFF;  // 36 + N must not wrap in 32 bits
  std::vector<uint8_t> empty_tile = write_navmesh_file(NavmeshFileHeader{});

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool null_data;
    bool ok;
    const char* reason;
  };
  const Case cases[] = {
      {"null", {}, true, false, "not a .navmesh file (no TVNAVMSH header)"},
      {"35 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 35), false, false,
       "not a .navmesh file (no TVNAVMSH header)"},
      {"20 bytes with the magic", std::vector<uint8_t>(good.begin(), good.begin() + 20), false, false,
       "not a .navmesh file (no TVNAVMSH header)"},
      {"wrong magic", patched(0, 'X'), false, false, "not a .navmesh file (no TVNAVMSH header)"},
      {"format 2 and Detour 8", both_versions, false, false, "file format version 2 (this engine reads 1)"},
      {"Detour 8", patched(12, 8), false, false, "baked for Detour data version 8 (this engine's is 7)"},
      {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1), false, false,
       "truncated or padded (37 bytes, header says 38)"},
      {"one byte long", padded, false, false, "truncated or padded (39 bytes, header says 38)"},
      {"tile length 0xFFFFFFFF", huge_tile, false, false, "truncated or padded (38 bytes, header says 4294967331)"},
      {"36 bytes, empty tile", empty_tile, false, true, ""},
  };
  for (const Case& c : cases) {
    NavmeshFileHeader h;
    std::string reason;
    const bool ok = read_navmesh_file(c.null_data ? nullptr : c.bytes.data(), c.bytes.size(), h, reason);
    EXPECT_EQ(ok, c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(reason, c.reason) << c.name;
    }
  }
}

TEST(NavmeshFileTest, KeepsTheHeaderIntegersOnceTheMagicMatches) {
  std::vector<uint8_t> bytes = write_navmesh_file(small_header());
  bytes.pop_back();
  NavmeshFileHeader h;
  h.source_hash = 0;
  h.source_triangles = 0;
  std::string reason;
  EXPECT_FALSE(read_navmesh_file(bytes.data(), bytes.size(), h, reason));
  EXPECT_EQ(h.source_hash, 0x0102030405060708ull);
  EXPECT_EQ(h.source_triangles, 3u);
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
  EXPECT_EQ(navmesh_hash_text(0x2466a1ef70671226ull), "2466a1ef70671226");
  EXPECT_EQ(navmesh_hash_text(0xabcull), "0000000000000abc");
}

TEST(NavmeshFileTest, SourceHashEdgeCases) {
  const NavmeshBakeSettings settings;
  const uint64_t base = navmesh_source_hash(triangle_source(), settings);

  NavmeshSource reordered = triangle_source();
  reordered.indices = {0, 2, 1};
  EXPECT_NE(navmesh_source_hash(reordered, settings), base);

  NavmeshBakeSettings zero = settings;
  NavmeshBakeSettings negative_zero = settings;
  negative_zero.border_size = -0.0f;
  ASSERT_TRUE(std::signbit(negative_zero.border_size));
  EXPECT_NE(navmesh_source_hash(triangle_source(), negative_zero), navmesh_source_hash(triangle_source(), zero));

  NavmeshSource trailing = triangle_source();
  trailing.indices.push_back(1);
  EXPECT_NE(navmesh_source_hash(trailing, settings), base);
  EXPECT_EQ(trailing.triangle_count(), 1u);

  NavmeshBakeSettings filtered = settings;
  filtered.filter_ledge_spans = true;
  EXPECT_NE(navmesh_source_hash(triangle_source(), filtered), base);
}

}  // namespace
}  // namespace game
