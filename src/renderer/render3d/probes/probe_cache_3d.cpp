/*
 * Stores a finished probe bake as bytes, reads it back, and decides whether a stored one still
 * fits the scene. write_probe_cache and decode_probe_cache both walk the list from
 * probe_cache_regions, so the texels need no offsets in the file. Both decode_probe_cache and
 * validate_probe_cache start with read_probe_cache_header, which leaves the cursor just behind the
 * header. validate_probe_cache compares the header with the scene's key, platform, layout and
 * grid, while decode_probe_cache checks the region table, length and checksum before it unpacks
 * texels. Neither one calls the other, so a Hit says nothing yet about the texels.
 */
#include "renderer/render3d/probes/probe_cache_3d.h"

#include <cstring>

#include "core/content_checksum.h"

namespace game {
namespace {

constexpr char kMagic[8] = {'T', 'V', 'P', 'R', 'O', 'B', 'E', 'S'};
// The header and a region count: a file without one region's worth of
// table is refused as too short.
constexpr uint64_t kMinimumFile = 72;
// Five 32-bit values: x, y, width, height and channels.
constexpr size_t kRegionBytes = 20;

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_u64(std::vector<uint8_t>& out, uint64_t v) {
  put_u32(out, static_cast<uint32_t>(v));
  put_u32(out, static_cast<uint32_t>(v >> 32));
}

// Two bytes a channel. The factors are widened first so that the product is formed in 64 bits.
uint64_t region_bytes(const ProbeCacheRegion& r) {
  return static_cast<uint64_t>(r.width) * static_cast<uint64_t>(r.height) * static_cast<uint64_t>(r.channels) * 2;
}

// Expects a path that is not empty, since front() needs a character; probe_cache_path tests that
// first. Both slash kinds count as separators whatever the platform.
bool escapes_the_project(const std::string& path) {
  if (path.front() == '/' || path.front() == '\\') return true;
  if (path.size() >= 2 && path[1] == ':') return true;  // a drive letter
  size_t start = 0;
  // Takes one segment a round. "a/../b" is refused, while "a/..b" passes because only a segment of
  // exactly two dots counts. The <= also admits the empty segment behind a trailing slash, after
  // which start passes the end and the loop stops.
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::string probe_cache_path(const std::string& scene) {
  if (scene.empty() || escapes_the_project(scene)) return {};
  std::string stem = scene;
  // Six characters are the least that leave a name: "levels/a.json" becomes
  // "generated/probes/levels/a.probes", but a bare ".json" keeps its text.
  if (stem.size() >= 6 && stem.compare(stem.size() - 5, 5, ".json") == 0) stem.resize(stem.size() - 5);
  return "generated/probes/" + stem + ".probes";
}

uint32_t ProbeCacheReader::read_u32() {
  // Testing position > size first keeps the subtraction from wrapping. A cleared ok makes later
  // reads fail as well, so callers can read a run of fields and test ok once at the end.
  if (!ok || position > size || size - position < 4) {
    ok = false;
    return 0;
  }
  const uint8_t* p = data + position;
  position += 4;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t ProbeCacheReader::read_u64() {
  // Two separate statements fix the order of the reads; inside one expression the compiler could
  // call them in either order.
  const uint64_t low = read_u32();
  const uint64_t high = read_u32();
  return low | (high << 32);
}

const char* probe_cache_verdict_name(ProbeCacheVerdict verdict) {
  switch (verdict) {
    case ProbeCacheVerdict::Hit:
      return "hit";
    case ProbeCacheVerdict::Unverified:
      return "unverified";
    case ProbeCacheVerdict::Missing:
      return "missing";
    case ProbeCacheVerdict::Stale:
      return "stale";
    case ProbeCacheVerdict::Ignored:
      return "ignored";
    default:
      return "invalid";
  }
}

bool read_probe_cache_header(ProbeCacheReader& reader, ProbeCacheHeader& header, std::string& message) {
  // The size test comes first so that memcmp has its eight bytes to read.
  if (reader.size < kMinimumFile || reader.data == nullptr || std::memcmp(reader.data, kMagic, 8) != 0) {
    message = "not a probes cache (no TVPROBES magic or too short)";
    return false;
  }
  reader.position = 8;
  const uint32_t format = reader.read_u32();
  // Stored before the version test because validate_probe_cache needs the number after a refusal,
  // to tell an older format from an unknown one.
  header.format_version = format;
  if (format != kProbeCacheFormatVersion) {
    message = "cache format " + std::to_string(format) + " (this engine reads " +
              std::to_string(kProbeCacheFormatVersion) + ")";
    return false;
  }
  header.format_version = format;
  // The order and widths here must match the puts in write_probe_cache. The last read ends at byte
  // 64, where the region count follows.
  header.bake_version = reader.read_u32();
  header.key = reader.read_u64();
  header.scene_hash = reader.read_u64();
  header.platform = reader.read_u32();
  header.width = reader.read_u32();
  header.height = reader.read_u32();
  header.gi_count = reader.read_u32();
  header.grid_x = reader.read_u32();
  header.grid_y = reader.read_u32();
  header.grid_z = reader.read_u32();
  header.reflection_count = reader.read_u32();
  // Bounds the sides that come from the file before a caller works with them.
  if (!reader.ok || header.width > kProbeCacheMaxSide || header.height > kProbeCacheMaxSide) {
    message = "a malformed header";
    return false;
  }
  return true;
}

// The order is part of the file format, because texels are stored region after region without
// offsets. With 10 GI probes in 4 columns and 3 rows, the irradiance region is 40 x 30 with 3
// channels (7200 bytes) and the distance region 72 x 54 with 2 (15552 bytes); the two unused tiles
// of the last row are stored too. Changing a region makes decode_probe_cache refuse existing
// files.
std::vector<ProbeCacheRegion> probe_cache_regions(const ProbeAtlasLayout& layout) {
  std::vector<ProbeCacheRegion> regions;
  if (layout.gi_count > 0) {
    regions.push_back({0, layout.irradiance_y, layout.gi_columns * ProbeAtlasLayout::kIrradianceTile,
                       layout.gi_rows * ProbeAtlasLayout::kIrradianceTile, 3});
    regions.push_back({0, layout.distance_y, layout.gi_columns * ProbeAtlasLayout::kDistanceTile,
                       layout.gi_rows * ProbeAtlasLayout::kDistanceTile, 2});
  }
  const int32_t columns = layout.reflection_columns > 0 ? layout.reflection_columns : 1;
  // Places the tiles as ProbeAtlasLayout::reflection_tile does; the two must agree, or the stored
  // rectangles would miss the probes.
  for (int32_t i = 0; i < layout.reflection_count; ++i) {
    regions.push_back({(i % columns) * layout.reflection_tile_width,
                       (i / columns) * layout.reflection_tile_height + layout.reflection_y,
                       layout.reflection_tile_width, layout.reflection_tile_height, 3});
  }
  return regions;
}

// Checks run from cheap to costly, and texels stays untouched until they have passed, though
// header may already be filled on a failure. The key, platform, bake version and grid axes are not
// compared here; that is the work of validate_probe_cache.
bool decode_probe_cache(const uint8_t* bytes, uint64_t size, const ProbeAtlasLayout& layout, ProbeCacheHeader& header,
                        std::vector<uint16_t>& texels, std::string& message) {
  ProbeCacheReader reader{bytes, size};
  if (!read_probe_cache_header(reader, header, message)) return false;
  if (header.width != layout.width || header.height != layout.height ||
      header.gi_count != static_cast<uint32_t>(layout.gi_count) ||
      header.reflection_count != static_cast<uint32_t>(layout.reflection_count)) {
    message = "the cache's atlas (" + std::to_string(header.width) + " x " + std::to_string(header.height) + ", " +
              std::to_string(header.gi_count) + " GI probes, " + std::to_string(header.reflection_count) +
              " reflection probes) is not the scene's";
    return false;
  }
  const std::vector<ProbeCacheRegion> regions = probe_cache_regions(layout);
  const uint32_t count = reader.read_u32();
  if (!reader.ok || count != regions.size()) {
    message = "the cache's regions are not the atlas's";
    return false;
  }
  uint64_t expected = 0;
  for (const ProbeCacheRegion& want : regions) {
    ProbeCacheRegion got;
    got.x = static_cast<int32_t>(reader.read_u32());
    got.y = static_cast<int32_t>(reader.read_u32());
    got.width = static_cast<int32_t>(reader.read_u32());
    got.height = static_cast<int32_t>(reader.read_u32());
    got.channels = static_cast<int32_t>(reader.read_u32());
    // The table must repeat the derived list exactly. From here on the rectangles come from the
    // layout, not from the file.
    if (!reader.ok || !(got == want)) {
      message = "the cache's regions are not the atlas's";
      return false;
    }
    expected += region_bytes(want);
  }
  // The trailing checksum belongs to the bytes that must remain. Requiring an exact length also
  // lets the copy loop below advance p without a bounds test.
  expected += kContentChecksumBytes;
  const uint64_t remaining = size - reader.position;
  if (remaining != expected) {
    message = "the cache's texels are truncated or padded (" + std::to_string(remaining) + " bytes for " +
              std::to_string(expected) + ")";
    return false;
  }
  if (!content_checksum_matches(bytes, static_cast<size_t>(size))) {
    message = "the cache's contents do not match its checksum (a damaged file)";
    return false;
  }
  const size_t texel_count = static_cast<size_t>(layout.width) * layout.height;
  texels.assign(texel_count * 4, 0);
  // 0x3C00 is 1.0 as a half float. No region stores alpha, so this value stays in the final
  // texels, as does the 0 in the blue channel of the distance tiles.
  for (size_t i = 0; i < texel_count; ++i) texels[i * 4 + 3] = 0x3C00;
  const uint8_t* p = bytes + reader.position;
  for (const ProbeCacheRegion& r : regions) {
    for (int32_t row = r.y; row < r.y + r.height; ++row) {
      for (int32_t column = r.x; column < r.x + r.width; ++column) {
        uint16_t* texel = texels.data() + (static_cast<size_t>(row) * layout.width + static_cast<size_t>(column)) * 4;
        for (int32_t c = 0; c < r.channels; ++c) {
          // Low byte first, whatever the host's byte order.
          texel[c] = static_cast<uint16_t>(p[0] | (p[1] << 8));
          p += 2;
        }
      }
    }
  }
  return true;
}

// The format version and the atlas size come from the constant and the layout, not from header.
// The probe counts do come from header, so they must equal the layout's or decode_probe_cache will
// refuse the result.
std::vector<uint8_t> write_probe_cache(const ProbeCacheHeader& header, const ProbeAtlasLayout& layout,
                                       const uint8_t* atlas) {
  const std::vector<ProbeCacheRegion> regions = probe_cache_regions(layout);
  uint64_t texel_bytes = 0;
  for (const ProbeCacheRegion& r : regions) texel_bytes += region_bytes(r);
  std::vector<uint8_t> out;
  // 68 is the 64-byte header plus the 4-byte region count.
  out.reserve(68 + regions.size() * kRegionBytes + texel_bytes + kContentChecksumBytes);
  for (const char c : kMagic) out.push_back(static_cast<uint8_t>(c));
  put_u32(out, kProbeCacheFormatVersion);
  put_u32(out, header.bake_version);
  put_u64(out, header.key);
  put_u64(out, header.scene_hash);
  put_u32(out, header.platform);
  put_u32(out, layout.width);
  put_u32(out, layout.height);
  put_u32(out, header.gi_count);
  put_u32(out, header.grid_x);
  put_u32(out, header.grid_y);
  put_u32(out, header.grid_z);
  put_u32(out, header.reflection_count);
  put_u32(out, static_cast<uint32_t>(regions.size()));
  for (const ProbeCacheRegion& r : regions) {
    put_u32(out, static_cast<uint32_t>(r.x));
    put_u32(out, static_cast<uint32_t>(r.y));
    put_u32(out, static_cast<uint32_t>(r.width));
    put_u32(out, static_cast<uint32_t>(r.height));
    put_u32(out, static_cast<uint32_t>(r.channels));
  }
  for (const ProbeCacheRegion& r : regions) {
    for (int32_t row = r.y; row < r.y + r.height; ++row) {
      for (int32_t column = r.x; column < r.x + r.width; ++column) {
        const uint8_t* texel =
            atlas + (static_cast<size_t>(column) + static_cast<size_t>(row) * layout.width) * 8;
        // Keeps the first channels of the 8-byte texel and drops the rest. The bytes go out in
        // memory order, so the atlas must hold little-endian halves, as decode_probe_cache reads
        // them.
        out.insert(out.end(), texel, texel + static_cast<size_t>(r.channels) * 2);
      }
    }
  }
  // Must come last, since the checksum covers the bytes before it.
  append_content_checksum(out);
  return out;
}

ProbeCacheVerdict validate_probe_cache(const std::vector<uint8_t>* bytes, uint64_t key, uint32_t platform,
                                       const ProbeAtlasLayout& layout, const ProbeGrid3D& grid, ProbeCacheMode mode,
                                       ProbeCacheHeader& header, std::string& message) {
  message.clear();
  // Comes before the file test, so a forced bake reports Ignored even when there is no file.
  if (mode == ProbeCacheMode::Forced) {
    message = "the bake ignores the cache (--force)";
    return ProbeCacheVerdict::Ignored;
  }
  if (bytes == nullptr) {
    message = "no cache file";
    return ProbeCacheVerdict::Missing;
  }
  // An empty but present file gets past the null test and ends as Invalid through the size check
  // in the header reader.
  ProbeCacheReader reader{bytes->data(), bytes->size()};
  header.format_version = 0;  // stays 0 when the magic does not match
  if (!read_probe_cache_header(reader, header, message)) {
    // An earlier format (one without the checksum) is outdated, not broken.
    const uint32_t format = header.format_version;
    // Clears a partly read header so the caller sees defaults; the version was copied out just
    // before. Format 1 is then Stale, while 0 or a number above the current one is Invalid.
    header = ProbeCacheHeader{};
    if (format >= 1 && format < kProbeCacheFormatVersion) {
      message += ": an older format, bake it again";
      return ProbeCacheVerdict::Stale;
    }
    return ProbeCacheVerdict::Invalid;
  }
  // The axis counts matter beside the total: 4 x 2 x 2 and 2 x 4 x 2 both make 16 probes and the
  // same atlas, but their indices map to other positions.
  if (header.width != layout.width || header.height != layout.height ||
      header.gi_count != static_cast<uint32_t>(layout.gi_count) ||
      header.grid_x != static_cast<uint32_t>(grid.counts[0]) || header.grid_y != static_cast<uint32_t>(grid.counts[1]) ||
      header.grid_z != static_cast<uint32_t>(grid.counts[2]) ||
      header.reflection_count != static_cast<uint32_t>(layout.reflection_count)) {
    message = "the probes changed (the cache holds " + std::to_string(header.gi_count) + " GI / " +
              std::to_string(header.reflection_count) + " reflection probes, the scene " +
              std::to_string(layout.gi_count) + " / " + std::to_string(layout.reflection_count) + ")";
    return ProbeCacheVerdict::Stale;
  }
  if (header.bake_version != kProbeCacheBakeVersion) {
    message = "baked by bake version " + std::to_string(header.bake_version) + " (this engine bakes " +
              std::to_string(kProbeCacheBakeVersion) + ")";
    return ProbeCacheVerdict::Stale;
  }
  // Tested before the key, because keys from different platforms cannot be compared. The low eight
  // bits are shown as the CPU family and the rest as the shader format, so 0x203 prints as 3 and
  // 2.
  if (header.platform != platform) {
    message = "baked on another platform (CPU family " + std::to_string(header.platform & 0xFFu) +
              ", shader format " + std::to_string(header.platform >> 8) + "; here " +
              std::to_string(platform & 0xFFu) + " / " + std::to_string(platform >> 8) + ")";
    // At run time the bake is accepted without a key comparison; the bake tool gets Stale instead
    // and so bakes again.
    if (mode == ProbeCacheMode::RunTime) {
      message += ": its key cannot be compared here, trusted";
      return ProbeCacheVerdict::Unverified;
    }
    message += ": bake it again here";
    return ProbeCacheVerdict::Stale;
  }
  // A hit leaves the message empty, as cleared at the top.
  if (header.key == key) return ProbeCacheVerdict::Hit;
  message = "the scene's bake inputs changed (geometry, materials, textures, lights, sky or the probes) since the "
            "cache was baked";
  return ProbeCacheVerdict::Stale;
}

}  // namespace game
