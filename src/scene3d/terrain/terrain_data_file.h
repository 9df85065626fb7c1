#pragma once
// terrain.json, the index of a terrain's data directory: its square regions
// of height samples (one heightmap PNG each, with the metres at PNG values 0
// and 65535) and an optional coarse far map. The import tool writes it; the
// engine only reads it, refusing a bad file with one diagnostic that says
// what to write.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"

namespace game {

// One region: coordinate (x, z), its heightmap PNG relative to the data
// directory, and the metres of PNG value 0 (lo) and 65535 (hi).
struct TerrainRegionEntry {
  int32_t x = 0;
  int32_t z = 0;
  std::string heights;
  float lo = 0.0f;
  float hi = 0.0f;
};

struct TerrainDataFile {
  int32_t region_size = 0;                  // N, cells per region side; 0 until read
  std::vector<TerrainRegionEntry> regions;  // ascending by z, then x
  bool has_far = false;
  std::string far_heights;
  std::string far_splat;  // empty when the far map has no splat
  int64_t far_origin_x = 0;  // global sample of texel (0, 0)
  int64_t far_origin_z = 0;
  int32_t far_step = 1;  // samples per texel, a power of two
  float far_lo = 0.0f;
  float far_hi = 0.0f;
};

// Reads an already parsed terrain.json. Stops at the first problem: false
// with the one diagnostic in `diag`, `out` holding what was read before it.
bool parse_terrain_json(const nlohmann::json& value, TerrainDataFile& out, Scene3DDiag& diag);

}  // namespace game
