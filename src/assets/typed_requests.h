#pragma once
// Builders of the loader's specs for each asset kind: the cache key, kind
// name, version, residency and the decode / finalize / size functions. None
// fails and none touches the file system; each function owns copies of what
// it needs (the request, the path, the snapshot reference).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "assets/asset_loader.h"
#include "assets/decode_jobs.h"

namespace game {

struct AssetReadSnapshot;
namespace gpu {
class Device;
}

using SnapshotRef = std::shared_ptr<const AssetReadSnapshot>;

// "tex:" + key text; "mesh:" + key text.
std::string texture_cache_key(const std::string& text);
std::string mesh_cache_key(const std::string& text);

// Value: game::Texture. The device is borrowed by the finalize and must
// outlive the loader's entries.
AssetSpec make_texture_spec(const TextureRequest& request, SnapshotRef snapshot, gpu::Device* device);
// Value: game::DecodedImage; never resident.
AssetSpec make_pixels_spec(const std::string& path, uint64_t version, SnapshotRef snapshot);
// Value: game::HeightmapImage with its 16-bit samples; never resident.
AssetSpec make_heightmap_spec(const std::string& path, uint64_t version, SnapshotRef snapshot);
// Value: game::HeightmapImage with normalised heights; resident.
AssetSpec make_density_map_spec(const std::string& path, uint64_t version, SnapshotRef snapshot);
// Value: whatever the caller's finalize builds from the GltfDecoded3D.
using MeshFinalize = std::function<std::shared_ptr<void>(std::shared_ptr<GltfDecoded3D>, AssetError&)>;
AssetSpec make_mesh_spec(const std::string& path, uint64_t version, bool pbr_materials, SnapshotRef snapshot,
                         MeshFinalize finalize, std::function<uint64_t(const void*)> resident_size);

}  // namespace game
