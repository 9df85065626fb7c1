/*
 * Answers requests for terrain regions, from a map in memory or through the asset loader. Both
 * readers queue finished results in ready_ and hand them over when polled, so a requester handles
 * success and failure in one place. The asset reader also keeps a pending list of loader handles:
 * a request adds one, a poll turns finished ones into results and releases them. The loader's
 * lifetime token is tested before its pointer is used.
 */
#include "world/terrain_region_reader_3d.h"

#include "assets/asset_loader.h"

namespace game {

namespace {

constexpr const char* kMissing = "terrain.region.missing";
constexpr const char* kLoaderGone = "the asset loader is gone";

}  // namespace

std::string terrain_region_not_in_data(TerrainRegionCoord3D coord) {
  return "region [" + std::to_string(coord.x) + ", " + std::to_string(coord.z) + "] is not in the terrain's data";
}

// ---- TerrainMemoryReader3D ----

void TerrainMemoryReader3D::add(TerrainRegionRef region) {
  if (!region) return;
  // The key is taken before the move below empties region.
  const uint64_t key = region_key(region->coord);
  regions_[key] = std::move(region);
}

void TerrainMemoryReader3D::request_region(TerrainRegionCoord3D coord) {
  const auto it = regions_.find(region_key(coord));
  if (it != regions_.end()) {
    ready_.push_back({coord, it->second, {}, {}});
  } else {
    ready_.push_back({coord, nullptr, kMissing, terrain_region_not_in_data(coord)});
  }
}

void TerrainMemoryReader3D::poll_results(std::vector<TerrainRegionResult3D>& out) {
  // Results are moved out, so each is delivered once.
  for (TerrainRegionResult3D& r : ready_) out.push_back(std::move(r));
  ready_.clear();
}

// ---- TerrainAssetReader3D ----

TerrainAssetReader3D::TerrainAssetReader3D(AssetLoader* loader, std::weak_ptr<const int> loader_token,
                                           MakeSpec make_spec, MakeResult make_result, int32_t priority)
    : loader_(loader),
      token_(std::move(loader_token)),
      make_spec_(std::move(make_spec)),
      make_result_(std::move(make_result)),
      priority_(priority) {}

TerrainAssetReader3D::~TerrainAssetReader3D() {
  if (!loader_alive()) return;
  for (const Pending& p : pending_) loader_->release(p.handle);
}

void TerrainAssetReader3D::request_region(TerrainRegionCoord3D coord) {
  // Only loads in flight block a repeat; a coordinate whose load was already polled can be
  // requested again.
  for (const Pending& p : pending_) {
    if (p.coord == coord) return;
  }
  if (!loader_alive()) {
    ready_.push_back({coord, nullptr, kMissing, kLoaderGone});
    return;
  }
  AssetSpec spec;
  TerrainRegionResult3D result;
  result.coord = coord;
  if (make_spec_ && make_spec_(coord, spec, result)) {
    pending_.push_back({coord, loader_->request(std::move(spec), priority_)});
  } else {
    // The callback had the whole result to write to, so the coordinate is set again.
    result.coord = coord;
    ready_.push_back(std::move(result));
  }
}

void TerrainAssetReader3D::poll_results(std::vector<TerrainRegionResult3D>& out) {
  for (TerrainRegionResult3D& r : ready_) out.push_back(std::move(r));
  ready_.clear();
  if (!loader_alive()) {
    // The handles died with the loader: nothing to release.
    for (const Pending& p : pending_) out.push_back({p.coord, nullptr, kMissing, kLoaderGone});
    pending_.clear();
    return;
  }
  std::vector<Pending> still;
  for (const Pending& p : pending_) {
    if (!loader_->is_done(p.handle)) {
      still.push_back(p);
      continue;
    }
    // Payload and error are fetched before the handle is released at the end of the step.
    std::shared_ptr<void> payload = loader_->get(p.handle);
    AssetError error = loader_->error(p.handle);
    // Neither payload nor error means the load was cancelled; the result still needs a code.
    if (!payload && error.code.empty()) error = {"asset.cancelled", "the load was cancelled"};
    TerrainRegionResult3D r;
    if (make_result_) {
      r = make_result_(p.coord, std::move(payload), error);
    } else {
      r = {p.coord, nullptr, error.code, error.message};
    }
    r.coord = p.coord;
    out.push_back(std::move(r));
    loader_->release(p.handle);
  }
  // Unfinished loads keep their request order for the next poll.
  pending_ = std::move(still);
}

void TerrainAssetReader3D::wait_pending() {
  // Failures found at request time already sit in ready_, so only loader handles need waiting for.
  // The entries stay pending until poll_results collects them.
  if (!loader_alive() || pending_.empty()) return;
  std::vector<uint64_t> handles;
  handles.reserve(pending_.size());
  for (const Pending& p : pending_) handles.push_back(p.handle);
  loader_->wait(handles);
}

}  // namespace game
