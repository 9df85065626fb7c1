#pragma once
// Where a Terrain3D gets its regions from. The node asks a reader for
// regions by coordinate and polls finished regions (or failures) back; it
// never reads region files itself. The memory reader answers from regions
// already decoded (an inline heightmap); the asset reader reads region files
// through the asynchronous asset loader, so decoding runs on its workers.
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/asset_error.h"
#include "scene3d/terrain/terrain_heights_3d.h"

namespace game {

class AssetLoader;
struct AssetSpec;

// One finished request: a region, or a null region with a code and a message.
struct TerrainRegionResult3D {
  TerrainRegionCoord3D coord;
  TerrainRegionRef region;
  std::string code;     // empty on success
  std::string message;  // empty on success
};

class TerrainRegionReader3D {
 public:
  virtual ~TerrainRegionReader3D() = default;
  // Asks for one region; never blocks.
  virtual void request_region(TerrainRegionCoord3D coord) = 0;
  // Appends every result that is ready, oldest first.
  virtual void poll_results(std::vector<TerrainRegionResult3D>& out) = 0;
  // Blocks until every region asked for so far can be polled.
  virtual void wait_pending() = 0;
};

// Regions held in memory, filled before the reader is handed to a node.
class TerrainMemoryReader3D final : public TerrainRegionReader3D {
 public:
  // Stores the region under its own coordinate (replacing one there); null
  // is ignored.
  void add(TerrainRegionRef region);

  // A result at once: the stored region, or "terrain.region.missing".
  void request_region(TerrainRegionCoord3D coord) override;
  void poll_results(std::vector<TerrainRegionResult3D>& out) override;
  void wait_pending() override {}

 private:
  std::unordered_map<uint64_t, TerrainRegionRef> regions_;
  std::vector<TerrainRegionResult3D> ready_;
};

// Region files read through the asset loader. The loader may go before the
// reader (scene teardown): the reader holds a weak lifetime token of it and
// tests it before every use, so every request then fails with "the asset
// loader is gone" instead of touching a dead loader.
class TerrainAssetReader3D final : public TerrainRegionReader3D {
 public:
  // Fills the load of the region's file, or fills the result's code and
  // message and returns false.
  using MakeSpec = std::function<bool(TerrainRegionCoord3D coord, AssetSpec& spec, TerrainRegionResult3D& result)>;
  // Turns a finished load (payload, or null with the loader's error) into a
  // region or a failure.
  using MakeResult = std::function<TerrainRegionResult3D(TerrainRegionCoord3D coord, std::shared_ptr<void> payload,
                                                         const AssetError& error)>;

  TerrainAssetReader3D(AssetLoader* loader, std::weak_ptr<const int> loader_token, MakeSpec make_spec,
                       MakeResult make_result, int32_t priority);
  // Releases every pending load while the loader lives.
  ~TerrainAssetReader3D() override;
  TerrainAssetReader3D(const TerrainAssetReader3D&) = delete;
  TerrainAssetReader3D& operator=(const TerrainAssetReader3D&) = delete;

  // One load per coordinate at a time: a coordinate already pending is
  // dropped.
  void request_region(TerrainRegionCoord3D coord) override;
  // Failures found at request time first, then finished loads in request order.
  void poll_results(std::vector<TerrainRegionResult3D>& out) override;
  void wait_pending() override;

  int32_t priority() const { return priority_; }
  size_t pending_count() const { return pending_.size(); }

 private:
  struct Pending {
    TerrainRegionCoord3D coord;
    uint64_t handle = 0;
  };

  bool loader_alive() const { return loader_ != nullptr && !token_.expired(); }

  AssetLoader* loader_ = nullptr;
  std::weak_ptr<const int> token_;
  MakeSpec make_spec_;
  MakeResult make_result_;
  int32_t priority_ = 0;
  std::vector<Pending> pending_;
  std::vector<TerrainRegionResult3D> ready_;
};

// "region [x, z] is not in the terrain's data" (decimal).
std::string terrain_region_not_in_data(TerrainRegionCoord3D coord);

}  // namespace game
