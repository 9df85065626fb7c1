#pragma once
// One early heightmap request of a terrain data directory, keyed and
// versioned exactly as the terrain loader will ask for the file, so the
// worker's decode is the one the loader finds.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace game {

class SceneLoader;
struct AssetReadSnapshot;

struct TerrainPrefetchContext {
  std::string directory;  // project-relative, without a trailing "/"
  std::vector<uint64_t>* handles = nullptr;
  SceneLoader* loader = nullptr;
  std::shared_ptr<const AssetReadSnapshot> snapshot;
  int32_t priority = 0;
};

// Requests "heightmap:" + directory + "/" + file at the file's current
// stamp (0 when missing) and records the handle.
void prefetch_terrain_heightmap(const TerrainPrefetchContext& context, const std::string& file);

}  // namespace game
