#pragma once
// The probe bake cache file: where a scene's finished bake is stored, its
// little-endian byte format (a 64-byte header, a region table derived from
// the atlas layout, half-float texels, an 8-byte checksum of all that), the
// reader and decoder with their
// messages, the writer, and the check that turns a file (or its absence)
// into a verdict. No GPU object and no state of its own.
#include <cstdint>
#include <string>
#include <vector>

#include "renderer/render3d/probes/probe_atlas_3d.h"
#include "renderer/render3d/probes/probe_grid_3d.h"

namespace game {

inline constexpr uint32_t kProbeCacheFormatVersion = 2;
inline constexpr uint32_t kProbeCacheBakeVersion = 1;
inline constexpr uint32_t kProbeCacheMaxSide = 16384;

// "generated/probes/" + the scene path (a trailing ".json" dropped) +
// ".probes". Empty (no cache) for an empty scene path, and for one that is
// absolute or holds a ".." segment: such a path would lead the cache out of
// generated/probes/.
std::string probe_cache_path(const std::string& scene);

struct ProbeCacheHeader {
  uint32_t format_version = kProbeCacheFormatVersion;
  uint32_t bake_version = kProbeCacheBakeVersion;
  uint64_t key = 0;
  uint64_t scene_hash = 0;
  uint32_t platform = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t gi_count = 0;
  uint32_t grid_x = 0, grid_y = 0, grid_z = 0;
  uint32_t reflection_count = 0;
};

// A bounds-checked little-endian cursor: a short read gives 0, leaves the
// position and clears ok.
struct ProbeCacheReader {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  uint64_t position = 0;
  bool ok = true;
  uint32_t read_u32();
  uint64_t read_u64();  // low half first
};

// x, y, width, height, channels.
struct ProbeCacheRegion {
  int32_t x = 0, y = 0, width = 0, height = 0, channels = 0;
  bool operator==(const ProbeCacheRegion&) const = default;
};

enum class ProbeCacheVerdict : uint8_t { Hit = 0, Unverified = 1, Missing = 2, Stale = 3, Invalid = 4, Ignored = 5 };
// "hit" .. "ignored"; any other value "invalid".
const char* probe_cache_verdict_name(ProbeCacheVerdict verdict);

// 0 run time, 1 the bake tool, 2 the bake tool with --force.
enum class ProbeCacheMode : int32_t { RunTime = 0, Tool = 1, Forced = 2 };

bool read_probe_cache_header(ProbeCacheReader& reader, ProbeCacheHeader& header, std::string& message);
// The irradiance and distance sections (with GI probes), then one tile a
// reflection probe.
std::vector<ProbeCacheRegion> probe_cache_regions(const ProbeAtlasLayout& layout);
// A whole file against the scene's layout; `texels` gets width x height x 4
// halves, (0, 0, 0, 1) outside every region.
bool decode_probe_cache(const uint8_t* bytes, uint64_t size, const ProbeAtlasLayout& layout, ProbeCacheHeader& header,
                        std::vector<uint16_t>& texels, std::string& message);
// `atlas`: the whole RGBA16F atlas, rows of layout-width texels, 8 bytes each.
std::vector<uint8_t> write_probe_cache(const ProbeCacheHeader& header, const ProbeAtlasLayout& layout,
                                       const uint8_t* atlas);
// Decides on the header alone; first match wins. A file of an older format
// is stale (baked again), one of an unknown format invalid.
ProbeCacheVerdict validate_probe_cache(const std::vector<uint8_t>* bytes, uint64_t key, uint32_t platform,
                                       const ProbeAtlasLayout& layout, const ProbeGrid3D& grid, ProbeCacheMode mode,
                                       ProbeCacheHeader& header, std::string& message);

}  // namespace game
