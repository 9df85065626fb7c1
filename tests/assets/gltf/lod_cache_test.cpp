// The LOD cache file: its exact bytes, every refusal of the reader (which
// must leave the caller's levels alone), and what the content hash covers.
#include <gtest/gtest.h>

#include <meshoptimizer.h>

#include <cstring>
#include <functional>

#include "assets/gltf/lod_cache.h"
#include "core/content_checksum.h"
#include "core/fnv1a64.h"
#include "platform/atomic_file.h"

namespace game {
namespace {

// Vertex and index count of each source surface, in order. The reader gets these from its caller
// and refuses a file whose stored counts differ.
const std::vector<SurfaceCounts> kCounts = {{3, 6}, {4, 3}};

// Fits kCounts: every index is below the 3 vertices of surface 0. Both levels point into one
// shared index list and may overlap: level 0 takes entries 0 to 5, level 1 entries 3 to 5. The
// second surface has no levels, so the empty case is covered as well.
std::vector<SurfaceLods> two_surfaces() {
  SurfaceLods a;
  a.indices = {0, 1, 2, 2, 1, 0};
  a.levels = {{0, 6, 0.5f}, {3, 3, 1.0f}};
  return {a, SurfaceLods{}};
}

// Overwrites four bytes in place, low byte first, so later offsets stay put. There is no bounds
// check: offset + 4 must not exceed the size.
void set_u32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// In "props.v2/hero" the dot belongs to a directory, so nothing is cut; in "hero.final.glb" only
// the text from the last dot goes.
TEST(LodCache, PathsDropTheExtensionOfTheLastPartOnly) {
  EXPECT_EQ(mesh_lod_cache_path("assets/props/x.glb"), "generated/lods/assets/props/x.lods");
  EXPECT_EQ(mesh_lod_cache_path("props.v2/hero"), "generated/lods/props.v2/hero.lods");
  EXPECT_EQ(mesh_lod_cache_path("a\\b.c\\tree.gltf"), "generated/lods/a\\b.c\\tree.lods");
  EXPECT_EQ(mesh_lod_cache_path("hero.final.glb"), "generated/lods/hero.final.lods");
}

TEST(LodCache, AOneSurfaceFileHasTheseBytes) {
  SurfaceLods lods;
  lods.indices = {2, 1, 0};
  lods.levels = {{0, 3, 0.5f}};
  const std::vector<uint8_t> expected = {
      'T', 'L', 'O', 'D', 2, 0, 0, 0,                  // magic, version
      8, 7, 6, 5, 4, 3, 2, 1,                          // hash
      1, 0, 0, 0,                                      // surfaces
      3, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0,              // vertices, indices, levels
      0, 0, 0, 0, 3, 0, 0, 0, 0x00, 0x00, 0x00, 0x3f,  // first, count, error 0.5
      3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,  // LOD indices
  };
  // Each byte of the hash differs, so a wrong byte order would show: 0x0102030405060708 must
  // appear as 8, 7, down to 1.
  const std::vector<uint8_t> bytes = serialize_lod_cache(0x0102030405060708ull, {{3, 6}}, {lods});
  ASSERT_EQ(bytes.size(), expected.size() + kContentChecksumBytes);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end() - kContentChecksumBytes), expected);
  EXPECT_TRUE(content_checksum_matches(bytes.data(), bytes.size()));
  // A surface the level list does not reach is written without levels.
  const std::vector<uint8_t> bare = serialize_lod_cache(7, {{3, 6}}, {});
  // The header takes 20 bytes: magic 4, version 4, hash 8, surface count 4. A surface without
  // levels still takes 16: vertex, index and level counts, then an LOD index count of zero.
  EXPECT_EQ(bare.size(), 20u + 16u + kContentChecksumBytes);
}

TEST(LodCache, AWrittenFileReadsBack) {
  const std::vector<uint8_t> bytes = serialize_lod_cache(42, kCounts, two_surfaces());
  std::vector<SurfaceLods> out;
  ASSERT_TRUE(read_lod_cache(bytes, 42, kCounts, out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].indices, two_surfaces()[0].indices);
  ASSERT_EQ(out[0].levels.size(), 2u);
  EXPECT_EQ(out[0].levels[1].first_index, 3u);
  EXPECT_EQ(out[0].levels[1].error, 1.0f);
  EXPECT_TRUE(out[1].levels.empty());
}

TEST(LodCache, DamagedOrForeignFilesAreRefusedAndChangeNothing) {
  const std::vector<uint8_t> sealed = serialize_lod_cache(42, kCounts, two_surfaces());
  // The edits work on the bytes before the checksum, which is then made
  // anew, so each structural check is met on its own.
  const std::vector<uint8_t> good(sealed.begin(), sealed.end() - kContentChecksumBytes);
  // Surface 0 starts at 20: counts, level count at 28, levels at 32 (two of
  // 12 bytes), index count at 56, indices at 60; surface 1 starts at 84.
  using Edit = std::function<void(std::vector<uint8_t>&)>;
  // One edit of the good bytes plus what the reader is told to expect. Leaving hash and counts at
  // their defaults means the file alone is at fault; the "hash" and count cases leave the file
  // intact and change the expectation instead.
  struct Case {
    const char* name;
    Edit edit;
    uint64_t hash = 42;
    std::vector<SurfaceCounts> counts = kCounts;
    // Fresh reseals the edited bytes, Old reuses the checksum of the unedited file, and None
    // appends nothing. Old is paired with edits that keep the structure valid, so only the
    // checksum can give them away.
    enum { Fresh, Old, None } trailer = Fresh;  // the checksum appended after the edit
  };
  // Offsets follow the layout above. Byte 43 is the top byte of level 0's error, so flipping 0x40
  // turns 0.5 into a huge but finite number. Offset 64 is the second index, and 3 is the first
  // value past 3 vertices. Offset 44 is level 1's first index, with a count of 3: starting at 4 it
  // ends at 7, past the 6 entries. Starting at 0xfffffffd, the end wraps to 0 in 32 bits, so a
  // plain sum would pass the range check.
  const Case cases[] = {
      {"empty", [](auto& b) { b.clear(); }},
      {"magic", [](auto& b) { b[0] = 'X'; }},
      {"only the magic", [](auto& b) { b.resize(6); }},
      {"version 1 (no checksum)", [](auto& b) { set_u32(b, 4, 1); }},
      {"version 3", [](auto& b) { set_u32(b, 4, 3); }},
      {"an in-range index changed, checksum old", [](auto& b) { set_u32(b, 60, 1); }, 42, kCounts, Case::Old},
      {"a level error changed, checksum old", [](auto& b) { b[43] ^= 0x40; }, 42, kCounts, Case::Old},
      {"checksum missing", [](auto&) {}, 42, kCounts, Case::None},
      {"hash", [](auto&) {}, 43},
      {"cut in the hash", [](auto& b) { b.resize(12); }},
      {"no surface count", [](auto& b) { b.resize(18); }},
      {"surface count", [](auto&) {}, 42, {{3, 6}}},
      {"vertex count", [](auto&) {}, 42, {{4, 6}, {4, 3}}},
      {"index count", [](auto&) {}, 42, {{3, 9}, {4, 3}}},
      {"65 levels", [](auto& b) { set_u32(b, 28, 65); }},
      {"cut in a level", [](auto& b) { b.resize(40); }},
      {"index list longer than the file", [](auto& b) { set_u32(b, 56, 100); }},
      {"index past the vertices", [](auto& b) { set_u32(b, 64, 3); }},
      {"level count not a multiple of 3", [](auto& b) { set_u32(b, 36, 4); }},
      {"level past the index list", [](auto& b) { set_u32(b, 44, 4); }},
      {"level range overflowing", [](auto& b) { set_u32(b, 44, 0xfffffffdu); }},
      {"truncated", [](auto& b) { b.pop_back(); }},
      {"one byte appended", [](auto& b) { b.push_back(0); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.edit(bytes);
    if (c.trailer == Case::Fresh) append_content_checksum(bytes);
    if (c.trailer == Case::Old) bytes.insert(bytes.end(), sealed.end() - kContentChecksumBytes, sealed.end());
    // A marker that no case could produce: one surface holding index 9. A reader that clears or
    // partly fills the output before it refuses would disturb it.
    std::vector<SurfaceLods> out(1);
    out[0].indices = {9};
    EXPECT_FALSE(read_lod_cache(bytes, c.hash, c.counts, out)) << c.name;
    ASSERT_EQ(out.size(), 1u) << c.name;
    EXPECT_EQ(out[0].indices, std::vector<uint32_t>{9}) << c.name;
  }
}

// Unlike set_u32 this appends, building the expected hash input field by field, low byte first.
void put_u32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_u64(std::vector<uint8_t>& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Rebuilds the hash input by hand and compares it with the function's result, then changes one
// input at a time to see the hash move.
TEST(LodCache, TheHashCoversSourceGeometryOptionsAndSimplifierVersion) {
  GltfSurface3D surface;
  surface.vertices.resize(3);
  surface.vertices[1].position[0] = 1.0f;
  surface.indices = {0, 1, 2};
  const std::vector<GltfSurface3D> surfaces = {surface};
  const std::vector<uint8_t> source = {'g', 'l', 'T', 'F'};
  const MeshImportOptions options{true, 20.0f};

  // The byte stream, spelled out: a change to it silently keeps stale caches.
  std::vector<uint8_t> stream;
  put_u64(stream, source.size());
  stream.insert(stream.end(), source.begin(), source.end());
  put_u32(stream, 1);
  put_u64(stream, 3);
  const auto* v = reinterpret_cast<const uint8_t*>(surface.vertices.data());
  // Vertices enter as raw memory, 36 bytes each, so a change to the vertex layout changes the hash
  // too.
  stream.insert(stream.end(), v, v + 3 * 36);
  put_u64(stream, 3);
  for (uint32_t i : surface.indices) put_u32(stream, i);
  stream.insert(stream.end(), {1, 0, 0, 0});
  uint32_t angle;
  // The angle goes in as its float bit pattern, copied with memcpy because reading a float through
  // an integer pointer is undefined behaviour.
  std::memcpy(&angle, &options.normal_merge_angle, 4);
  put_u32(stream, angle);
  put_u32(stream, 1);
  put_u32(stream, 1010);
  // Ties the cache to the library version: after a meshoptimizer upgrade the old hashes no longer
  // match.
  put_u32(stream, MESHOPTIMIZER_VERSION);
  const uint64_t h = mesh_lod_content_hash(source.data(), source.size(), surfaces, options);
  EXPECT_EQ(h, fnv1a64(stream.data(), stream.size()));

  std::vector<uint8_t> other_source = source;
  // The geometry stays the same here, so the source bytes must count by themselves.
  other_source[3] = 'G';
  EXPECT_NE(mesh_lod_content_hash(other_source.data(), other_source.size(), surfaces, options), h);
  EXPECT_NE(mesh_lod_content_hash(source.data(), source.size(), surfaces, {true, 30.0f}), h);
  std::vector<GltfSurface3D> moved = surfaces;
  // A texture coordinate moves and no position does: the hash has to cover whole vertices.
  moved[0].vertices[2].uv[1] = 0.5f;
  EXPECT_NE(mesh_lod_content_hash(source.data(), source.size(), moved, options), h);
}

// The fuzz target's seed is a file the reader takes, so fuzzing starts
// from inside the format.
TEST(LodCache, TheFuzzSeedLoads) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::read_whole_file(TAVRIC_SOURCE_DIR "/fuzz/corpus/lods/two_surfaces.lods", bytes));
  std::vector<SurfaceLods> lods;
  // Hash and counts must be those stored in the seed. A change to the format version makes this
  // fail until the seed file is written again.
  ASSERT_TRUE(read_lod_cache(bytes, 0x1122334455667788ull, {{4, 6}, {3, 3}}, lods));
  ASSERT_EQ(lods.size(), 2u);
  EXPECT_EQ(lods[0].levels.size(), 2u);
  EXPECT_TRUE(lods[1].levels.empty());
}

}  // namespace
}  // namespace game
