/*
 * Converts a baked tile and its metadata to and from the bytes of a .navmesh file, and computes
 * the hash that ties a tile to its source and settings. Integers are handled byte by byte, so
 * files do not depend on the host's byte order, though the tile itself is copied as it is. The
 * reader tests identity, versions, length and checksum in that order, since each test relies on
 * the earlier ones.
 */
#include "physics/navigation/navmesh_file.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/content_checksum.h"

namespace game {
namespace {

constexpr char kMagic[8] = {'T', 'V', 'N', 'A', 'V', 'M', 'S', 'H'};

// Reading single bytes also works at unaligned addresses; 2C 01 00 00 gives 300.
uint32_t read_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint64_t read_u64(const uint8_t* p) {
  return static_cast<uint64_t>(read_u32(p)) | static_cast<uint64_t>(read_u32(p + 4)) << 32;
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_u64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Each byte is XORed in before the multiply, which wraps modulo 2^64. Wider values go in lowest
// byte first, so the hash is the same on any host.
class Fnv1a {
 public:
  void byte(uint8_t b) {
    hash_ ^= b;
    hash_ *= 0x100000001b3ull;
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  void u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  void f32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    u32(bits);
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ull;
};

}  // namespace

bool read_navmesh_file(const uint8_t* data, size_t size, NavmeshFileHeader& header, std::string& reason) {
  if (!data || size < kNavmeshFileHeaderBytes || std::memcmp(data, kMagic, sizeof(kMagic)) != 0) {
    reason = "not a .navmesh file (no TVNAVMSH header)";
    return false;
  }
  header.format_version = read_u32(data + 8);
  header.detour_version = read_u32(data + 12);
  header.source_hash = read_u64(data + 16);
  header.source_triangles = read_u32(data + 24);
  header.header_word = read_u32(data + 28);
  // The version decides whether a checksum follows the tile, so it is tested before the length.
  if (header.format_version < kNavmeshFileOldestVersion || header.format_version > kNavmeshFileVersion) {
    reason = "file format version " + std::to_string(header.format_version) + " (this engine reads " +
             std::to_string(kNavmeshFileOldestVersion) + " to " + std::to_string(kNavmeshFileVersion) + ")";
    return false;
  }
  const bool checksummed = header.format_version >= 2;
  if (header.detour_version != kNavmeshDetourVersion) {
    reason = "baked for Detour data version " + std::to_string(header.detour_version) + " (this engine's is 7)";
    return false;
  }
  // Added in 64 bits so that a huge tile length cannot wrap. A 1000-byte tile needs exactly 1036
  // bytes in format 1 and 1044 in format 2.
  const uint64_t tile_end = kNavmeshFileHeaderBytes + static_cast<uint64_t>(read_u32(data + 32));
  const uint64_t expected = tile_end + (checksummed ? kContentChecksumBytes : 0);
  if (static_cast<uint64_t>(size) != expected) {
    reason = "truncated or padded (" + std::to_string(size) + " bytes, header says " + std::to_string(expected) + ")";
    return false;
  }
  if (checksummed && !content_checksum_matches(data, size)) {
    reason = "damaged (its checksum does not match its contents)";
    return false;
  }
  // Reached only after all tests, so a failed read leaves the header's previous tile in place.
  header.tile.assign(data + kNavmeshFileHeaderBytes, data + tile_end);
  return true;
}

std::vector<uint8_t> write_navmesh_file(const NavmeshFileHeader& header) {
  std::vector<uint8_t> out;
  out.reserve(kNavmeshFileHeaderBytes + header.tile.size() + kContentChecksumBytes);
  for (char c : kMagic) out.push_back(static_cast<uint8_t>(c));
  put_u32(out, header.format_version);
  put_u32(out, header.detour_version);
  put_u64(out, header.source_hash);
  put_u32(out, header.source_triangles);
  put_u32(out, header.header_word);
  put_u32(out, static_cast<uint32_t>(header.tile.size()));
  out.insert(out.end(), header.tile.begin(), header.tile.end());
  // Must come last, because the checksum covers all the bytes already in the buffer.
  if (header.format_version >= 2) append_content_checksum(out);
  return out;
}

// Any change to the order or width of these values changes the hash of an unchanged source, so
// stored hashes would no longer match.
uint64_t navmesh_source_hash(const NavmeshSource& source, const NavmeshBakeSettings& s) {
  Fnv1a h;
  h.u32(1);
  for (float f : {s.cell_size, s.cell_height, s.border_size, s.agent_height, s.agent_radius, s.agent_max_climb,
                  s.agent_max_slope, s.region_min_size, s.region_merge_size, s.edge_max_length, s.edge_max_error,
                  s.vertices_per_polygon, s.detail_sample_distance, s.detail_sample_max_error}) {
    // Floats are hashed by their bits, so 0.0 and -0.0 count as different.
    h.f32(f);
  }
  h.byte(s.sample_partition_type);
  h.byte(s.geometry_parsed_geometry_type);
  h.u32(s.geometry_collision_mask);
  // Packs the three switches into one byte: the first and third together give 5.
  h.byte(static_cast<uint8_t>((s.filter_low_hanging_obstacles ? 1 : 0) | (s.filter_ledge_spans ? 2 : 0) |
                              (s.filter_walkable_low_height_spans ? 4 : 0)));
  // The counts go in ahead of the data so that vertices and indices cannot run into each other.
  h.u64(source.vertices.size());
  for (const Vec3d& v : source.vertices) {
    // Narrowed to float as in the bake, so a difference that float drops changes neither.
    h.f32(static_cast<float>(v.x));
    h.f32(static_cast<float>(v.y));
    h.f32(static_cast<float>(v.z));
  }
  h.u64(source.indices.size());
  // Includes a trailing partial triple, even though the bake ignores it.
  for (uint32_t i : source.indices) h.u32(i);
  return h.value();
}

std::string navmesh_hash_text(uint64_t hash) {
  // Sixteen digits and the terminator; 255 becomes 00000000000000ff.
  char text[17];
  std::snprintf(text, sizeof(text), "%016" PRIx64, hash);
  return text;
}

}  // namespace game
