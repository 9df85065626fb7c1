/*
 * Turns a mesh's levels of detail into cache bytes and back, and works out the path and content
 * hash that tie such a cache to its mesh; reading and writing the file itself is left to the
 * caller. The fields carry no tags, so serialize_lod_cache and read_lod_cache must walk them in
 * the same order and widths, and a change to one needs the same change to the other and a new
 * kLodCacheVersion. The hash made from the current inputs is stored in the header, and a cache
 * holding a different one is refused. Decoding works on a local copy that reaches the caller only
 * after the last check.
 */
#include "assets/gltf/lod_cache.h"

#include <meshoptimizer.h>

#include <cstring>

#include "assets/asset_paths.h"
#include "core/content_checksum.h"
#include "core/fnv1a64.h"

namespace game {
namespace {

// The salt after the options: the cache format's generation (1, 1010) and the
// simplifier's version, so levels made by another simplifier are remade.
constexpr uint32_t kSalt[3] = {1u, 1010u, static_cast<uint32_t>(MESHOPTIMIZER_VERSION)};

template <typename T>
uint64_t hash_le(T value, uint64_t h) {
  // Splitting by shifts gives the same hash on any byte order: a uint32_t 0x01020304 is fed as 04
  // 03 02 01.
  uint8_t b[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
  return fnv1a64(b, sizeof b, h);
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_u64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

class Reader {
 public:
  // Reads the first `size` bytes only (the checksum trailer is not data).
  Reader(const std::vector<uint8_t>& bytes, size_t size) : bytes_(bytes), size_(size) {}
  // Cannot wrap below zero as long as pos_ stays within size_: u32 and u64 check before they
  // advance, while u32_array leaves that check to its caller.
  size_t left() const { return size_ - pos_; }
  bool u32(uint32_t& v) {
    if (left() < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return true;
  }
  bool u64(uint64_t& v) {
    if (left() < 8) return false;
    v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(bytes_[pos_ + i]) << (8 * i);
    pos_ += 8;
    return true;
  }
  // `count` values known to be there, copied whole: the file's byte order
  // is the machine's on every target we build for.
  void u32_array(uint32_t* out, size_t count) {
    // An empty vector may give a null data(), which memcpy must not receive even for zero bytes.
    if (count == 0) return;
    std::memcpy(out, bytes_.data() + pos_, count * 4);
    pos_ += count * 4;
  }
  bool f32(float& v) {
    uint32_t bits;
    if (!u32(bits)) return false;
    std::memcpy(&v, &bits, sizeof v);
    return true;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t size_ = 0;
  size_t pos_ = 0;
};

}  // namespace

std::string mesh_lod_cache_path(const std::string& mesh_path) {
  return "generated/lods/" + path_without_extension(mesh_path) + ".lods";
}

uint64_t mesh_lod_content_hash(const uint8_t* source, size_t source_size, const std::vector<GltfSurface3D>& surfaces,
                               const MeshImportOptions& options) {
  // Each variable-length run is preceded by its length, so bytes moving from the end of one run to
  // the start of the next still change the input to the hash.
  uint64_t h = hash_le<uint64_t>(source_size, kFnv1a64OffsetBasis);
  h = fnv1a64(source, source_size, h);
  h = hash_le<uint32_t>(static_cast<uint32_t>(surfaces.size()), h);
  for (const GltfSurface3D& s : surfaces) {
    // Both records are plain little-endian data on every target we build for.
    h = hash_le<uint64_t>(s.vertices.size(), h);
    h = fnv1a64(s.vertices.data(), s.vertices.size() * sizeof(MeshVertex3D), h);
    h = hash_le<uint64_t>(s.indices.size(), h);
    h = fnv1a64(s.indices.data(), s.indices.size() * sizeof(uint32_t), h);
  }
  uint32_t angle_bits;
  // The angle goes in as its exact bit pattern, so even a change in the last bit of the float
  // counts as a different option.
  std::memcpy(&angle_bits, &options.normal_merge_angle, sizeof angle_bits);
  const uint8_t flag[4] = {static_cast<uint8_t>(options.generate_lods ? 1 : 0), 0, 0, 0};
  h = fnv1a64(flag, sizeof flag, h);
  h = hash_le<uint32_t>(angle_bits, h);
  for (uint32_t salt : kSalt) h = hash_le<uint32_t>(salt, h);
  return h;
}

bool read_lod_cache(const std::vector<uint8_t>& bytes, uint64_t expected_hash, const std::vector<SurfaceCounts>& counts,
                    std::vector<SurfaceLods>& out) {
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "TLOD", 4) != 0) return false;
  // A damaged file is remade, not trusted: in-range but wrong indices or
  // errors would pass every check below.
  if (!content_checksum_matches(bytes.data(), bytes.size())) return false;
  Reader r(bytes, bytes.size() - kContentChecksumBytes);
  uint32_t skip, version, surface_count;
  uint64_t hash;
  // Steps over the magic compared above. The result can be ignored: if fewer than four bytes were
  // left, the position has not moved and the version read fails too.
  r.u32(skip);
  if (!r.u32(version) || version != kLodCacheVersion) return false;
  if (!r.u64(hash) || hash != expected_hash) return false;
  if (!r.u32(surface_count) || surface_count != counts.size()) return false;
  std::vector<SurfaceLods> decoded(counts.size());
  for (size_t s = 0; s < counts.size(); ++s) {
    uint32_t vertex_count, index_count, level_count, lod_index_count;
    if (!r.u32(vertex_count) || vertex_count != counts[s].vertex_count) return false;
    if (!r.u32(index_count) || index_count != counts[s].index_count) return false;
    // Checked before the resize, so a wrong count cannot ask for a huge allocation.
    if (!r.u32(level_count) || level_count > kLodCacheMaxLevels) return false;
    SurfaceLods& lods = decoded[s];
    lods.levels.resize(level_count);
    for (LodLevel& level : lods.levels)
      if (!r.u32(level.first_index) || !r.u32(level.index_count) || !r.f32(level.error)) return false;
    // The product is taken in 64 bits because a count of 0x40000001 times 4 would wrap to 4 in 32
    // bits and pass. This check is also what u32_array relies on.
    if (!r.u32(lod_index_count) || static_cast<uint64_t>(lod_index_count) * 4 > r.left()) return false;
    lods.indices.resize(lod_index_count);
    r.u32_array(lods.indices.data(), lod_index_count);
    for (uint32_t index : lods.indices)
      if (index >= vertex_count) return false;
    // The ranges can be checked only now, since the index count they must fit in is stored after
    // the levels.
    for (const LodLevel& level : lods.levels) {
      if (level.index_count % 3 != 0) return false;
      // Added in 64 bits: a first_index of 0xFFFFFFFF plus 3 would wrap to 2 and look in range.
      if (static_cast<uint64_t>(level.first_index) + level.index_count > lod_index_count) return false;
    }
  }
  // Bytes left over mean the contents do not have the layout just decoded, so they are refused as
  // well.
  if (r.left() != 0) return false;
  out = std::move(decoded);
  return true;
}

std::vector<uint8_t> serialize_lod_cache(uint64_t hash, const std::vector<SurfaceCounts>& counts,
                                         const std::vector<SurfaceLods>& lods) {
  std::vector<uint8_t> out = {'T', 'L', 'O', 'D'};
  put_u32(out, kLodCacheVersion);
  put_u64(out, hash);
  put_u32(out, static_cast<uint32_t>(counts.size()));
  // A lasting empty entry for the reference in the loop to bind to, so neither branch of the
  // choice copies a SurfaceLods.
  static const SurfaceLods kNone;
  for (size_t s = 0; s < counts.size(); ++s) {
    const SurfaceLods& l = s < lods.size() ? lods[s] : kNone;
    put_u32(out, counts[s].vertex_count);
    put_u32(out, counts[s].index_count);
    put_u32(out, static_cast<uint32_t>(l.levels.size()));
    for (const LodLevel& level : l.levels) {
      put_u32(out, level.first_index);
      put_u32(out, level.index_count);
      uint32_t bits;
      std::memcpy(&bits, &level.error, sizeof bits);
      put_u32(out, bits);
    }
    put_u32(out, static_cast<uint32_t>(l.indices.size()));
    for (uint32_t index : l.indices) put_u32(out, index);
  }
  append_content_checksum(out);
  return out;
}

}  // namespace game
