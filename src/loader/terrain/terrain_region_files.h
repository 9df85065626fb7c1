#pragma once
// The region files of a terrain data directory and the two functions that
// adapt the asset reader to them: the load of a region's PNG, and the region
// (or failure) made of a finished load. The file table is fixed once built,
// so both may read it at any later request without a lock.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "world/terrain_region_reader_3d.h"

namespace game {

struct AssetReadSnapshot;

struct TerrainRegionFiles {
  struct Entry {
    std::string path;           // project-relative: the data directory + "/" + the heights name
    std::string resolved_path;  // empty when `path` is refused
    float lo = 0.0f;            // metres at PNG value 0
    float hi = 0.0f;            // metres at PNG value 65535
    bool refused = false;       // absolute or climbing out of the project: never read
  };
  std::unordered_map<uint64_t, Entry> by_key;  // region_key
};

// "'<path>' is absolute or climbs out of the project; it is not read".
std::string terrain_unsafe_path_detail(const std::string& path);

// A "heightmap:" load of the region's file, versioned by its stamp now;
// "terrain.region.missing" for a coordinate not listed or a refused path.
TerrainAssetReader3D::MakeSpec make_terrain_region_spec(std::shared_ptr<const TerrainRegionFiles> files,
                                                        std::shared_ptr<const AssetReadSnapshot> snapshot);
// (N + 1)² pixels become the region in metres ("terrain.region.size" for
// another size); a failed load is "terrain.region.missing".
TerrainAssetReader3D::MakeResult make_terrain_region_result(std::shared_ptr<const TerrainRegionFiles> files,
                                                            int32_t region_size);

}  // namespace game
