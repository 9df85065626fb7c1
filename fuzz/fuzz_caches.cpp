// The generated caches a project keeps beside its sources: the mesh level of
// detail cache and the probe bake cache. Both are read at load time from
// whatever is on disk, so a damaged or crafted file must either be refused
// with its reason or decode to data inside its own bounds.
#include <cstring>
#include <string>
#include <vector>

#include "assets/gltf/lod_cache.h"
#include "core/content_checksum.h"
#include "fuzz_readers.h"
#include "renderer/render3d/probes/probe_cache_3d.h"
#include "renderer/render3d/probes/probe_grid_3d.h"

namespace fuzz {
namespace {

uint32_t u32_at(const uint8_t* data, size_t size, size_t offset) {
  if (offset + 4 > size) return 0;
  uint32_t v;
  std::memcpy(&v, data + offset, 4);
  return v;
}

uint64_t u64_at(const uint8_t* data, size_t size, size_t offset) {
  return static_cast<uint64_t>(u32_at(data, size, offset)) |
         static_cast<uint64_t>(u32_at(data, size, offset + 4)) << 32;
}

// The input with its last 8 bytes replaced by the checksum of the rest, so
// that mutations reach the fields behind the checksum test.
std::vector<uint8_t> resealed(const uint8_t* data, size_t size) {
  if (size < game::kContentChecksumBytes) return {};
  std::vector<uint8_t> out(data, data + size - game::kContentChecksumBytes);
  game::append_content_checksum(out);
  return out;
}

void read_lod_cache_once(const uint8_t* data, size_t size);
void read_probe_cache_once(const uint8_t* data, size_t size);

}  // namespace

void fuzz_lod_cache(const uint8_t* data, size_t size) {
  read_lod_cache_once(data, size);
  const std::vector<uint8_t> sealed = resealed(data, size);
  if (!sealed.empty()) read_lod_cache_once(sealed.data(), sealed.size());
}

void fuzz_probe_cache(const uint8_t* data, size_t size) {
  read_probe_cache_once(data, size);
  const std::vector<uint8_t> sealed = resealed(data, size);
  if (!sealed.empty()) read_probe_cache_once(sealed.data(), sealed.size());
}

namespace {

// The caller's side of the check comes from the input itself (the hash and
// the surface counts it claims), so mutations get past the hash and layout
// tests to the level tables behind them.
void read_lod_cache_once(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const uint64_t hash = u64_at(data, size, 8);
  std::vector<game::SurfaceCounts> counts;
  const uint32_t surfaces = u32_at(data, size, 16);
  size_t at = 20;
  for (uint32_t s = 0; s < surfaces && s < 64 && at + 12 <= size; ++s) {
    const game::SurfaceCounts c{u32_at(data, size, at), u32_at(data, size, at + 4)};
    counts.push_back(c);
    const uint32_t levels = u32_at(data, size, at + 8);
    at += 12 + static_cast<size_t>(levels < 64 ? levels : 64) * 12;
    at += 4 + static_cast<size_t>(u32_at(data, size, at) & 0xFFFFF) * 4;
  }
  std::vector<game::SurfaceLods> lods;
  if (!game::read_lod_cache(bytes, hash, counts, lods)) {
    if (!lods.empty()) __builtin_trap();  // a refusal leaves the output untouched
    return;
  }
  if (lods.size() != counts.size()) __builtin_trap();
  for (size_t s = 0; s < lods.size(); ++s) {
    for (uint32_t index : lods[s].indices)
      if (index >= counts[s].vertex_count) __builtin_trap();
    for (const game::LodLevel& level : lods[s].levels) {
      if (static_cast<uint64_t>(level.first_index) + level.index_count > lods[s].indices.size()) __builtin_trap();
    }
  }
}

// The scene's probe counts and grid come from the header the input claims;
// the verdict, then the decode of a file the verdict takes.
void read_probe_cache_once(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const uint32_t gi = u32_at(data, size, 44);
  const uint32_t reflections = u32_at(data, size, 60);
  if (gi > static_cast<uint32_t>(game::ProbeGrid3D::kMaxProbes) || reflections > 64) return;
  const game::ProbeAtlasLayout layout =
      game::layout_probe_atlas(static_cast<int32_t>(gi), static_cast<int32_t>(reflections));
  game::ProbeGrid3D grid;
  for (int axis = 0; axis < 3; ++axis) {
    grid.counts[axis] = static_cast<int32_t>(u32_at(data, size, 48 + 4 * static_cast<size_t>(axis)) & 0x7FFFFFFF);
  }
  grid.total = static_cast<int32_t>(gi);
  game::ProbeCacheHeader header;
  std::string message;
  const uint64_t key = u64_at(data, size, 16);
  const uint32_t platform = u32_at(data, size, 32);
  for (game::ProbeCacheMode mode : {game::ProbeCacheMode::RunTime, game::ProbeCacheMode::Tool}) {
    const game::ProbeCacheVerdict verdict =
        game::validate_probe_cache(&bytes, key, platform, layout, grid, mode, header, message);
    if (verdict != game::ProbeCacheVerdict::Hit && message.empty()) __builtin_trap();
  }
  std::vector<uint16_t> texels;
  if (game::decode_probe_cache(data, size, layout, header, texels, message)) {
    if (texels.size() != static_cast<size_t>(layout.width) * layout.height * 4) __builtin_trap();
  } else if (message.empty()) {
    __builtin_trap();
  }
}

}  // namespace
}  // namespace fuzz
