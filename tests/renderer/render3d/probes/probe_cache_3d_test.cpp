// The probe bake cache file: its place under generated/probes/, the header
// reader's refusals, the region table, the decoder's checks and texel
// placement, the writer's round trip, and the verdict table of the check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "renderer/device/half_float.h"
#include "renderer/render3d/probes/probe_atlas_3d.h"
#include "renderer/render3d/probes/probe_cache_3d.h"
#include "renderer/render3d/probes/probe_grid_3d.h"

namespace {

using namespace game;

// Writes v low byte first, so put_u32(b, 8, 3) stores 03 00 00 00 from offset 8. It overwrites in
// place and never grows the buffer: at + 4 must not pass b.size().
void put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A small scene's layout: eight GI probes (a 2 x 2 x 2 grid) and one
// reflection probe.
struct Scene {
  // Eight GI probes take 3 columns and 3 rows: irradiance is 30 x 30 at y 0, distance 54 x 54 at y
  // 30, and the 388 x 264 reflection tile starts at y 84. That makes an atlas of 388 x 348, the
  // source of the offsets used below.
  ProbeAtlasLayout layout = layout_probe_atlas(8, 1);
  ProbeGrid3D grid;
  // The grid is filled by hand instead of by ProbeGrid3D::layout. The product of the counts must
  // stay equal to total and to the 8 given to layout_probe_atlas, or the verdict table loses its
  // hit.
  Scene() {
    grid.counts[0] = grid.counts[1] = grid.counts[2] = 2;
    grid.total = 8;
  }
};

// An atlas whose every texel component is its own half-float number, so a
// misplaced byte shows.
std::vector<uint8_t> numbered_atlas(const ProbeAtlasLayout& layout) {
  // Eight bytes a texel: four components of two bytes each.
  std::vector<uint8_t> atlas(static_cast<size_t>(layout.width) * layout.height * 8);
  for (size_t i = 0; i < atlas.size() / 2; ++i) {
    // Steps of 0.25 up to 499.75 are all exact in a half float, so the 2000 values stay distinct.
    // They repeat after 500 texels, more than one 388-texel row, so a slip by one texel or one row
    // changes the number. Component 5 is 1.25, half 0x3D00, stored as 00 3D.
    const uint16_t h = float_to_half(static_cast<float>(i % 2000) * 0.25f);
    atlas[i * 2] = static_cast<uint8_t>(h);
    atlas[i * 2 + 1] = static_cast<uint8_t>(h >> 8);
  }
  return atlas;
}

// Builds a valid file for Scene's layout. The counts are fixed to match Scene, so a test that
// needs a mismatch patches the returned bytes. Width and height are not set here:
// write_probe_cache takes them from the layout. In platform the low byte is the CPU family and the
// next one the shader format: 514 = 2 x 256 + 2.
std::vector<uint8_t> cache_for(const Scene& s, uint64_t key, uint32_t platform) {
  ProbeCacheHeader h;
  h.key = key;
  h.platform = platform;
  h.gi_count = 8;
  h.grid_x = h.grid_y = h.grid_z = 2;
  h.reflection_count = 1;
  const std::vector<uint8_t> atlas = numbered_atlas(s.layout);
  return write_probe_cache(h, s.layout, atlas.data());
}

TEST(ProbeCache3D, CachePathKeepsTheSceneInsideGeneratedProbes) {
  const struct {
    const char* scene;
    const char* path;
  } cases[] = {
      {"x.json", "generated/probes/x.probes"},
      {"scenes/forest.json", "generated/probes/scenes/forest.probes"},
      {"level.JSON", "generated/probes/level.JSON.probes"},
      {".json", "generated/probes/.json.probes"},
      {"a.json.bak", "generated/probes/a.json.bak.probes"},
      {"", ""},
      {"../x.json", ""},
      {"scenes/../../x.json", ""},
      {"/tmp/x.json", ""},
      {"..x.json", "generated/probes/..x.probes"},
  };
  // Only a final lowercase .json is replaced, and only when a name stands before it. An absolute
  // path or a ".." component gives an empty path, while "..x.json" merely begins with two dots and
  // is kept.
  for (const auto& c : cases) EXPECT_EQ(probe_cache_path(c.scene), c.path) << c.scene;
}

TEST(ProbeCache3D, HeaderRefusals) {
  Scene s;
  const std::vector<uint8_t> good = cache_for(s, 7, 514);
  std::string message;
  // Each call starts a new reader at position 0 and clears the message, so no text from an earlier
  // refusal can satisfy the next expectation.
  const auto read = [&](const std::vector<uint8_t>& bytes) {
    ProbeCacheReader r{bytes.data(), bytes.size()};
    ProbeCacheHeader h;
    message.clear();
    return read_probe_cache_header(r, h, message);
  };
  const std::string not_cache = "not a probes cache (no TVPROBES magic or too short)";
  // 68 bytes end right after the region count, which sits at offset 64.
  EXPECT_FALSE(read(std::vector<uint8_t>(good.begin(), good.begin() + 68)));
  EXPECT_EQ(message, not_cache) << "a header with an empty region table is too short";
  // The regions and texels are cut off here, yet the header reads: checking what follows it is
  // left to decode_probe_cache.
  EXPECT_TRUE(read(std::vector<uint8_t>(good.begin(), good.begin() + 72)));
  for (size_t i = 0; i < 8; ++i) {
    std::vector<uint8_t> bad = good;
    // Flipping 0x20 changes the case of an ASCII letter, T to t, so the magic has to match exactly
    // in each of its eight bytes.
    bad[i] ^= 0x20;
    EXPECT_FALSE(read(bad));
    EXPECT_EQ(message, not_cache) << "magic byte " << i;
  }
  std::vector<uint8_t> format = good;
  // The format number follows the magic at offset 8. It gets its own message, so a file from
  // another format is not reported as a foreign one.
  put_u32(format, 8, 3);
  EXPECT_FALSE(read(format));
  EXPECT_EQ(message, "cache format 3 (this engine reads 2)");
  const struct {
    uint32_t width, height;
    bool ok;
  } sides[] = {{16384, 16384, true}, {16385, 1, false}, {1, 16385, false}, {0xFFFFFFFFu, 1, false}};
  for (const auto& side : sides) {
    std::vector<uint8_t> b = good;
    // Width is at offset 36 and height at 40. The accepted 16384 x 16384 matches neither the
    // layout nor the checksum, so the header reader tests only the range.
    put_u32(b, 36, side.width);
    put_u32(b, 40, side.height);
    EXPECT_EQ(read(b), side.ok) << side.width << " x " << side.height;
    if (!side.ok) {
      EXPECT_EQ(message, "a malformed header");
    }
  }
}

TEST(ProbeCache3D, ReaderStopsAtTheEnd) {
  const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  ProbeCacheReader r{bytes, 6};
  EXPECT_EQ(r.read_u32(), 0x04030201u);
  // Two bytes are left, too few for a 32-bit read. It returns 0, clears ok and leaves position at
  // 4. Since 0 is also a valid value, a caller must look at ok, not at the result.
  EXPECT_EQ(r.read_u32(), 0u);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.position, 4u);
  // A 64-bit read is two 32-bit reads: the high half runs short.
  ProbeCacheReader w{bytes, 6};
  // The low half was read and the missing high half counts as 0, so a plausible number comes back
  // and only ok tells of the failure.
  EXPECT_EQ(w.read_u64(), 0x04030201u);
  EXPECT_FALSE(w.ok);
}

TEST(ProbeCache3D, RegionTables) {
  EXPECT_TRUE(probe_cache_regions(layout_probe_atlas(0, 0)).empty());
  const std::vector<ProbeCacheRegion> reflections = probe_cache_regions(layout_probe_atlas(0, 6));
  ASSERT_EQ(reflections.size(), 6u) << "no irradiance or distance section without GI";
  const ProbeAtlasLayout six = layout_probe_atlas(0, 6);
  ASSERT_EQ(six.reflection_columns, 4);
  // Index 5 with four columns is row 1, column 1: x = 388, y = reflection_y + 264. The last member
  // is the number of components stored for each texel.
  EXPECT_EQ(reflections[5], (ProbeCacheRegion{388, six.reflection_y + 264, 388, 264, 3}));
  const ProbeAtlasLayout gi = layout_probe_atlas(1331, 2);
  const std::vector<ProbeCacheRegion> both = probe_cache_regions(gi);
  ASSERT_EQ(both.size(), 4u);
  // Irradiance and distance are one region each for all probes, while each reflection probe has
  // its own. 37 x 36 tiles of 10 give 370 x 360, and tiles of 18 give 666 x 648 below them, ending
  // at y = 1008 where the reflections start.
  EXPECT_EQ(both[0], (ProbeCacheRegion{0, 0, 370, 360, 3}));
  EXPECT_EQ(both[1], (ProbeCacheRegion{0, 360, 666, 648, 2}));
  EXPECT_EQ(both[3], (ProbeCacheRegion{388, 1008, 388, 264, 3}));
}

TEST(ProbeCache3D, WriteThenDecodeKeepsEveryStoredComponent) {
  Scene s;
  const std::vector<uint8_t> atlas = numbered_atlas(s.layout);
  // The key's eight bytes all differ, so a swapped half or a wrong byte order would show.
  const std::vector<uint8_t> bytes = cache_for(s, 0x1122334455667788ull, 514);
  ASSERT_EQ(std::memcmp(bytes.data(), "TVPROBES", 8), 0);
  ProbeCacheHeader h;
  std::vector<uint16_t> texels;
  std::string message;
  ASSERT_TRUE(decode_probe_cache(bytes.data(), bytes.size(), s.layout, h, texels, message)) << message;
  EXPECT_EQ(h.key, 0x1122334455667788ull);
  EXPECT_EQ(h.platform, 514u);
  EXPECT_EQ(h.width, s.layout.width);
  ASSERT_EQ(texels.size(), static_cast<size_t>(s.layout.width) * s.layout.height * 4);
  // Reads the source atlas the way numbered_atlas wrote it: four components a texel, two bytes
  // each, low byte first.
  const auto atlas_half = [&](size_t x, size_t y, size_t c) {
    const size_t at = ((y * s.layout.width + x) * 4 + c) * 2;
    return static_cast<uint16_t>(atlas[at] | (atlas[at + 1] << 8));
  };
  const auto texel = [&](size_t x, size_t y, size_t c) { return texels[(y * s.layout.width + x) * 4 + c]; };
  // An irradiance texel keeps three components, a distance texel two; the
  // rest reads 0 and alpha 1.
  const ProbeTileRect irr = s.layout.irradiance_tile(3);
  for (size_t c = 0; c < 3; ++c) EXPECT_EQ(texel(irr.x + 4, irr.y + 5, c), atlas_half(irr.x + 4, irr.y + 5, c));
  // 0x3C00 is 1.0 as a half float.
  EXPECT_EQ(texel(irr.x + 4, irr.y + 5, 3), 0x3C00);
  const ProbeTileRect dist = s.layout.distance_tile(7);
  // Probe 7 is column 1, row 2, at (18, 66). Offset 17 is the last column of its 18-texel tile,
  // which a copy one texel short would miss.
  EXPECT_EQ(texel(dist.x + 17, dist.y, 1), atlas_half(dist.x + 17, dist.y, 1));
  EXPECT_EQ(texel(dist.x + 17, dist.y, 2), 0);
  const ProbeTileRect refl = s.layout.reflection_tile(0);
  // The last texel of the tile is also the last of the atlas, (387, 347).
  EXPECT_EQ(texel(refl.x + 387, refl.y + 263, 2), atlas_half(refl.x + 387, refl.y + 263, 2));
  // Right of the 30-texel-wide irradiance section, above the distance rows.
  EXPECT_EQ(texel(40, 0, 0), 0);
  EXPECT_EQ(texel(40, 0, 3), 0x3C00);
  // Written again from the decoded image, the same bytes.
  std::vector<uint8_t> decoded(texels.size() * 2);
  std::memcpy(decoded.data(), texels.data(), decoded.size());
  // The decoded image differs from the numbered atlas in the components and gaps that are not
  // stored. Equal bytes show that the writer takes nothing from those places.
  EXPECT_EQ(write_probe_cache(h, s.layout, decoded.data()), bytes);
}

TEST(ProbeCache3D, DecoderRefusals) {
  Scene s;
  const std::vector<uint8_t> good = cache_for(s, 1, 514);
  const auto decode = [&](const std::vector<uint8_t>& bytes, const ProbeAtlasLayout& layout) {
    ProbeCacheHeader h;
    std::vector<uint16_t> texels;
    std::string message;
    // The helper itself expects a refusal, so each use below only has to compare the reason.
    EXPECT_FALSE(decode_probe_cache(bytes.data(), bytes.size(), layout, h, texels, message));
    return message;
  };
  // What follows the 68-byte header and three 20-byte region records: 5400 + 11664 + 614592 =
  // 631656 texel bytes and the 8 checksum bytes, 631664 in all. The decoder's message counts both
  // together.
  const uint64_t expected = good.size() - 68 - 3 * 20;
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  longer.push_back(0);
  // A changed length also moves the checksum, so this message shows that the length is tested
  // first.
  EXPECT_EQ(decode(longer, s.layout), "the cache's texels are truncated or padded (" +
                                          std::to_string(expected + 2) + " bytes for " + std::to_string(expected) +
                                          ")");
  const std::vector<uint8_t> shorter(good.begin(), good.end() - 2);
  EXPECT_EQ(decode(shorter, s.layout), "the cache's texels are truncated or padded (" +
                                           std::to_string(expected - 2) + " bytes for " + std::to_string(expected) +
                                           ")");
  // The file is intact but the scene now has two reflection probes. The message gives the cache's
  // own size and counts, not the scene's.
  EXPECT_EQ(decode(good, layout_probe_atlas(8, 2)),
            "the cache's atlas (" + std::to_string(s.layout.width) + " x " + std::to_string(s.layout.height) +
                ", 8 GI probes, 1 reflection probes) is not the scene's");
  std::vector<uint8_t> count = good;
  put_u32(count, 64, 2);
  EXPECT_EQ(decode(count, s.layout), "the cache's regions are not the atlas's");
  std::vector<uint8_t> region = good;
  // A region record is five 32-bit numbers: x, y, width, height, channels. The third record starts
  // at 68 + 40 = 108 and its channels are at 124.
  put_u32(region, 68 + 20 * 2 + 16, 2);  // the reflection tile's channels
  EXPECT_EQ(decode(region, s.layout), "the cache's regions are not the atlas's");
  // 80 bytes hold only 12 of the first record's 20, so the table is refused before any length is
  // compared.
  std::vector<uint8_t> cut(good.begin(), good.begin() + 80);
  EXPECT_EQ(decode(cut, s.layout), "the cache's regions are not the atlas's");

  // Damage that keeps every length and the layout: only the checksum sees it.
  const std::string damaged = "the cache's contents do not match its checksum (a damaged file)";
  const size_t texels_at = 68 + 3 * 20;
  const struct {
    const char* name;
    size_t at;
    uint8_t mask;  // xor-ed into the byte
  } hits[] = {{"the first texel's high byte (a NaN half)", texels_at + 1, 0x7E},
              {"one bit in the middle", texels_at + (good.size() - texels_at) / 2, 0x01},
              {"the last texel byte", good.size() - 9, 0x80},
              {"the header's scene hash", 24, 0xFF},
              {"the checksum itself", good.size() - 1, 0x10}};
  for (const auto& hit : hits) {
    std::vector<uint8_t> bad = good;
    bad[hit.at] ^= hit.mask;
    EXPECT_EQ(decode(bad, s.layout), damaged) << hit.name;
  }
}

// Fixes the order of the checks as well as their results: forced mode comes before everything,
// even a missing file, and the platform comes before the key. The patched copies keep their old
// checksum and still get their specific reasons, so these verdicts do not wait for the checksum.
TEST(ProbeCache3D, VerdictTable) {
  Scene s;
  const std::vector<uint8_t> good = cache_for(s, 42, 514);
  std::vector<uint8_t> corrupt = good;
  corrupt[0] = 'X';
  std::vector<uint8_t> format = good;
  put_u32(format, 8, 3);
  std::vector<uint8_t> older = good;
  // A lower format number is stale, one that baking again replaces, while a higher one is invalid.
  put_u32(older, 8, 1);
  std::vector<uint8_t> bake = good;
  put_u32(bake, 12, 3);
  std::vector<uint8_t> grid = good;
  // Only grid_x changes, 2 to 1, and the count stays 8. The same probes in another arrangement
  // would be read at the wrong places, so equal counts are not enough.
  put_u32(grid, 48, 1);
  std::vector<uint8_t> probes = good;
  put_u32(probes, 44, 9);
  const struct {
    const char* name;
    const std::vector<uint8_t>* bytes;
    uint64_t key;
    uint32_t platform;
    ProbeCacheMode mode;
    ProbeCacheVerdict verdict;
    std::string message;
  } cases[] = {
      {"hit", &good, 42, 514, ProbeCacheMode::RunTime, ProbeCacheVerdict::Hit, ""},
      {"hit in the tool", &good, 42, 514, ProbeCacheMode::Tool, ProbeCacheVerdict::Hit, ""},
      {"forced, a good file", &good, 42, 514, ProbeCacheMode::Forced, ProbeCacheVerdict::Ignored,
       "the bake ignores the cache (--force)"},
      {"forced, a corrupt file", &corrupt, 42, 514, ProbeCacheMode::Forced, ProbeCacheVerdict::Ignored,
       "the bake ignores the cache (--force)"},
      {"forced, no file", nullptr, 42, 514, ProbeCacheMode::Forced, ProbeCacheVerdict::Ignored,
       "the bake ignores the cache (--force)"},
      {"no file", nullptr, 42, 514, ProbeCacheMode::RunTime, ProbeCacheVerdict::Missing, "no cache file"},
      {"corrupt", &corrupt, 42, 514, ProbeCacheMode::RunTime, ProbeCacheVerdict::Invalid,
       "not a probes cache (no TVPROBES magic or too short)"},
      {"format 3", &format, 42, 514, ProbeCacheMode::RunTime, ProbeCacheVerdict::Invalid,
       "cache format 3 (this engine reads 2)"},
      {"the format before the checksum", &older, 42, 514, ProbeCacheMode::Tool, ProbeCacheVerdict::Stale,
       "cache format 1 (this engine reads 2): an older format, bake it again"},
      {"other probe count", &probes, 42, 514, ProbeCacheMode::RunTime, ProbeCacheVerdict::Stale,
       "the probes changed (the cache holds 9 GI / 1 reflection probes, the scene 8 / 1)"},
      {"other grid shape, same counts", &grid, 42, 514, ProbeCacheMode::RunTime, ProbeCacheVerdict::Stale,
       "the probes changed (the cache holds 8 GI / 1 reflection probes, the scene 8 / 1)"},
      {"other bake version", &bake, 42, 514, ProbeCacheMode::RunTime, ProbeCacheVerdict::Stale,
       "baked by bake version 3 (this engine bakes 1)"},
      {"other platform at run time, key not compared", &good, 1, 770, ProbeCacheMode::RunTime,
       ProbeCacheVerdict::Unverified,
       "baked on another platform (CPU family 2, shader format 2; here 2 / 3): its key cannot be compared here, "
       "trusted"},
      {"other platform in the tool", &good, 42, 770, ProbeCacheMode::Tool, ProbeCacheVerdict::Stale,
       "baked on another platform (CPU family 2, shader format 2; here 2 / 3): bake it again here"},
      {"other key", &good, 43, 514, ProbeCacheMode::RunTime, ProbeCacheVerdict::Stale,
       "the scene's bake inputs changed (geometry, materials, textures, lights, sky or the probes) since the cache "
       "was baked"},
  };
  for (const auto& c : cases) {
    ProbeCacheHeader h;
    // The message starts non-empty so that a hit has to clear it: its expected text is "".
    std::string message = "left over";
    // A null bytes pointer stands for a file that does not exist. In the run-time row for platform
    // 770 the key is 1 against the file's 42 and still passes as unverified, while the tool
    // refuses that platform even with the right key.
    EXPECT_EQ(validate_probe_cache(c.bytes, c.key, c.platform, s.layout, s.grid, c.mode, h, message), c.verdict)
        << c.name;
    EXPECT_EQ(message, c.message) << c.name;
  }
}

TEST(ProbeCache3D, VerdictNames) {
  const struct {
    int value;
    const char* name;
  } names[] = {{0, "hit"},     {1, "unverified"}, {2, "missing"}, {3, "stale"},
               {4, "invalid"}, {5, "ignored"},    {9, "invalid"}, {255, "invalid"}};
  for (const auto& n : names) {
    // Values outside the enum, such as 9 and 255, are named "invalid", so an unknown verdict never
    // reads as a hit.
    EXPECT_STREQ(probe_cache_verdict_name(static_cast<ProbeCacheVerdict>(n.value)), n.name) << n.value;
  }
}

// The fuzz target's seed is a cache the decoder takes, so fuzzing starts
// from inside the format.
TEST(ProbeCache3D, TheFuzzSeedDecodes) {
  std::vector<uint8_t> bytes;
  // The seed is a stored file, not one written by this test: a new format number or tile size
  // makes it fail here until the seed is replaced too.
  ASSERT_TRUE(game::platform::read_whole_file(TAVRIC_SOURCE_DIR "/fuzz/corpus/probes/one_gi_probe.probes", bytes));
  // Must describe the seed exactly, one GI probe and no reflection: 18 x 28 texels, so 2016
  // components are expected.
  const ProbeAtlasLayout layout = layout_probe_atlas(1, 0);
  ProbeCacheHeader header;
  std::vector<uint16_t> texels;
  std::string message;
  ASSERT_TRUE(decode_probe_cache(bytes.data(), bytes.size(), layout, header, texels, message)) << message;
  EXPECT_EQ(texels.size(), static_cast<size_t>(layout.width) * layout.height * 4);
  EXPECT_EQ(header.gi_count, 1u);
}

}  // namespace
