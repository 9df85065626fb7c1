#pragma once
// The .navmesh file: a 36-byte little-endian header (magic "TVNAVMSH", the
// format and Detour data versions, the source hash, the source triangle
// count, a header word and the tile length) followed by exactly one Detour
// tile. Loading tests only the magic, the versions and the length; the hash
// says which source and settings the tile was baked from.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "physics/navigation/navmesh_bake.h"

namespace game {

inline constexpr uint32_t kNavmeshFileVersion = 1;
inline constexpr uint32_t kNavmeshDetourVersion = 7;
inline constexpr size_t kNavmeshFileHeaderBytes = 36;

struct NavmeshFileHeader {
  uint32_t format_version = kNavmeshFileVersion;
  uint32_t detour_version = kNavmeshDetourVersion;
  uint64_t source_hash = 0;
  uint32_t source_triangles = 0;
  uint32_t header_word = 2;  // always written as 2; kept, never tested
  std::vector<uint8_t> tile;
};

// True when the file is sound; `header.tile` then holds a copy of the tile.
// Once the magic matches, the header integers are stored even if a later
// test fails. `reason` gets one of the reader's four messages.
bool read_navmesh_file(const uint8_t* data, size_t size, NavmeshFileHeader& header, std::string& reason);

// The file's bytes, every integer written least significant byte first.
std::vector<uint8_t> write_navmesh_file(const NavmeshFileHeader& header);

// FNV-1a 64 over the settings and the source exactly as gathered.
uint64_t navmesh_source_hash(const NavmeshSource& source, const NavmeshBakeSettings& settings);

// The hash as people see it: 16 lowercase hexadecimal digits.
std::string navmesh_hash_text(uint64_t hash);

}  // namespace game
