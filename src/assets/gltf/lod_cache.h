#pragma once
// The on-disk cache of a mesh's generated levels of detail
// ("generated/lods/<mesh path without extension>.lods"), tied to the exact
// source bytes, decoded geometry, import options and simplifier version by a
// content hash. Little-endian, no padding:
//   "TLOD", u32 version 2, u64 content hash, u32 surface count, then per
//   surface: u32 vertex count, u32 index count, u32 level count (<= 64),
//   levels (u32 first_index, u32 index_count, f32 error), u32 LOD index
//   count, the LOD indices; last the 8-byte checksum of all the bytes before
//   (core/content_checksum.h). A version-1 file (no checksum) is remade.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/gltf/mesh_import_options.h"
#include "assets/gltf_records.h"

namespace game {

struct SurfaceCounts {
  uint32_t vertex_count = 0;
  uint32_t index_count = 0;
};

inline constexpr uint32_t kLodCacheVersion = 2;
inline constexpr uint32_t kLodCacheMaxLevels = 64;

std::string mesh_lod_cache_path(const std::string& mesh_path);

// 64-bit FNV-1a over the source bytes, every surface's vertices and
// indices, the options and the generator's versions.
uint64_t mesh_lod_content_hash(const uint8_t* source, size_t source_size, const std::vector<GltfSurface3D>& surfaces,
                               const MeshImportOptions& options);

// Validates a cache file against the hash and the surface layout; on success
// replaces `out`, on any refusal leaves it untouched and gives false.
bool read_lod_cache(const std::vector<uint8_t>& bytes, uint64_t expected_hash, const std::vector<SurfaceCounts>& counts,
                    std::vector<SurfaceLods>& out);

// A surface without an entry in `lods` is written with no levels.
std::vector<uint8_t> serialize_lod_cache(uint64_t hash, const std::vector<SurfaceCounts>& counts,
                                         const std::vector<SurfaceLods>& lods);

}  // namespace game
