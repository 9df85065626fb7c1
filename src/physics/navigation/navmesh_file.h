#pragma once
// The .navmesh file: a 36-byte little-endian header (magic "TVNAVMSH", the
// format and Detour data versions, the source hash, the source triangle
// count, a header word and the tile length) followed by exactly one Detour
// tile and, from format 2 on, the 8-byte checksum of everything before it
// (core/content_checksum.h). Loading tests the magic, the versions, the
// length and the checksum, nothing else of the header; the hash says which
// source and settings the tile was baked from. The layout is in
// docs/3d-general.md. A format-1 file (no checksum) still loads: the bake writes
// format 2 over it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "physics/navigation/navmesh_bake.h"

namespace game {

inline constexpr uint32_t kNavmeshFileVersion = 2;
inline constexpr uint32_t kNavmeshFileOldestVersion = 1;
inline constexpr uint32_t kNavmeshDetourVersion = 7;
inline constexpr size_t kNavmeshFileHeaderBytes = 36;
// What a bake writes into the header word; the reader keeps whatever a file holds.
inline constexpr uint32_t kNavmeshHeaderWord = 2;

struct NavmeshFileHeader {
  uint32_t format_version = kNavmeshFileVersion;
  uint32_t detour_version = kNavmeshDetourVersion;
  uint64_t source_hash = 0;
  uint32_t source_triangles = 0;
  uint32_t header_word = kNavmeshHeaderWord;  // always written as 2; read back and kept, never tested
  std::vector<uint8_t> tile;
};

// True when the file is sound; `header.tile` then holds a copy of the tile.
// Once the magic matches, the header integers are stored even if a later
// test fails. `reason` gets one of the reader's messages.
bool read_navmesh_file(const uint8_t* data, size_t size, NavmeshFileHeader& header, std::string& reason);

// The file's bytes, every integer written least significant byte first; the
// checksum follows the tile when `header.format_version` is 2 or more.
std::vector<uint8_t> write_navmesh_file(const NavmeshFileHeader& header);

// FNV-1a 64 over the settings and the source exactly as gathered.
uint64_t navmesh_source_hash(const NavmeshSource& source, const NavmeshBakeSettings& settings);

// The hash as people see it: 16 lowercase hexadecimal digits.
std::string navmesh_hash_text(uint64_t hash);

}  // namespace game
