/*
 * Supplies the two callbacks through which a terrain reader loads single regions: one turns a
 * coordinate into a heightmap request, the other turns the decoded image into a region. Both look
 * the coordinate up in the same shared, read-only file list. Failures are returned as a code and
 * message in the result.
 */
#include "loader/terrain/terrain_region_files.h"

#include <vector>

#include "assets/asset_loader.h"
#include "assets/asset_resolver.h"
#include "assets/image_decode.h"
#include "assets/typed_requests.h"

namespace game {

namespace {

constexpr const char* kMissing = "terrain.region.missing";

std::string not_listed(TerrainRegionCoord3D c) {
  return "region [" + std::to_string(c.x) + ", " + std::to_string(c.z) + "] is not in terrain.json";
}

// The returned pointer points into the map, so it is valid only while the caller holds the file
// list. A null list reads as an empty one.
const TerrainRegionFiles::Entry* find_entry(const TerrainRegionFiles* files, TerrainRegionCoord3D c) {
  if (!files) return nullptr;
  const auto it = files->by_key.find(region_key(c));
  return it == files->by_key.end() ? nullptr : &it->second;
}

}  // namespace

std::string terrain_unsafe_path_detail(const std::string& path) {
  return "'" + path + "' is absolute or climbs out of the project; it is not read";
}

TerrainAssetReader3D::MakeSpec make_terrain_region_spec(std::shared_ptr<const TerrainRegionFiles> files,
                                                        std::shared_ptr<const AssetReadSnapshot> snapshot) {
  // The callback shares ownership of the list and the snapshot, so it can outlive the code that
  // made it.
  return [files = std::move(files), snapshot = std::move(snapshot)](
             TerrainRegionCoord3D c, AssetSpec& spec, TerrainRegionResult3D& result) {
    const TerrainRegionFiles::Entry* e = find_entry(files.get(), c);
    // A refused path stops here, before its stamp is taken or a request is made.
    if (!e || e->refused) {
      result.code = kMissing;
      result.message = e ? terrain_unsafe_path_detail(e->path) : not_listed(c);
      return false;
    }
    // The stamp is taken on each call, so a later request sees a changed file.
    spec = make_heightmap_spec(e->path, asset_stamp(e->resolved_path), snapshot);
    return true;
  };
}

TerrainAssetReader3D::MakeResult make_terrain_region_result(std::shared_ptr<const TerrainRegionFiles> files,
                                                            int32_t region_size) {
  return [files = std::move(files), region_size](TerrainRegionCoord3D c, std::shared_ptr<void> payload,
                                                 const AssetError& error) {
    TerrainRegionResult3D out;
    out.coord = c;
    const TerrainRegionFiles::Entry* e = find_entry(files.get(), c);
    if (!e) {
      out.code = kMissing;
      out.message = not_listed(c);
      return out;
    }
    const auto* image = static_cast<const HeightmapImage*>(payload.get());
    // A null payload means the load failed. The error's own text is added unless the file was just
    // missing, where it would say nothing new.
    if (!image) {
      out.code = kMissing;
      out.message = "'" + e->path + "' could not be read";
      if (error.code != "heightmap.file.missing") out.message += ": " + error.message;
      return out;
    }
    // A region of n cells needs n + 1 samples per side, so region_size 256 takes a 257 x 257
    // image. The sum is done in 64 bits so it can't overflow.
    const int64_t side = int64_t{region_size} + 1;
    if (image->width != side || image->height != side) {
      out.code = "terrain.region.size";
      out.message = "'" + e->path + "' is " + std::to_string(image->width) + " x " + std::to_string(image->height) +
                    ", region_size " + std::to_string(region_size) + " needs " + std::to_string(side) + " x " +
                    std::to_string(side);
      return out;
    }
    std::vector<float> heights;
    std::vector<uint8_t> holes;
    // Each entry's own lo and hi set the height range for its image.
    image->to_heights(e->lo, e->hi, false, heights, holes);
    out.region = make_terrain_region(c, region_size, std::move(heights), std::move(holes));
    // The image had the right size but no region came of it; this shares the code of a missing
    // file, and the message tells them apart.
    if (!out.region) {
      out.code = kMissing;
      out.message = "'" + e->path + "' gave no usable heights";
    }
    return out;
  };
}

}  // namespace game
