#pragma once
// The decode bodies of the typed requests (run on loader workers, reading
// through the snapshot the request captured) and the texture finalize (main
// thread, the GPU upload). Failures fill the AssetError and return null.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "assets/asset_error.h"
#include "assets/gltf_records.h"
#include "assets/image_decode.h"
#include "assets/texture_content.h"

namespace game {

struct AssetReadSnapshot;
struct Texture;
namespace gpu {
class Device;
}

// One texture load as the scene side describes it.
struct TextureRequest {
  std::string key;            // normalised path + "#data" / "#pma" + "#mip" (no "tex:")
  std::string path;           // the caller's path, unchanged
  std::string resolved_path;  // the file to decode (an image, or its ".ktx2" sibling)
  std::string fallback_path;  // the resolved ".png" when resolved_path is its ".ktx2"
  TextureContent content = TextureContent::Color;
  bool mips = false;          // only for Color and Data
  uint64_t version = 0;       // change stamp of resolved_path (mixed with the ".png"'s)
};

std::shared_ptr<DecodedTexture> decode_texture(const TextureRequest& request, const AssetReadSnapshot& snapshot,
                                               AssetError& error);
std::shared_ptr<DecodedImage> decode_pixels(const std::string& path, const AssetReadSnapshot& snapshot,
                                            AssetError& error);
std::shared_ptr<HeightmapImage> decode_heightmap(const std::string& path, const AssetReadSnapshot& snapshot,
                                                 AssetError& error);
std::shared_ptr<HeightmapImage> decode_density_map(const std::string& path, const AssetReadSnapshot& snapshot,
                                                   AssetError& error);
// Reads and imports the glTF (its buffers and images through the snapshot,
// each file read listed once in dependency_paths) and decodes the images its
// materials use; an image that fails is kept in image_errors, not fatal.
// `pbr_materials` adds the metallic-roughness, occlusion and emissive maps.
std::shared_ptr<GltfDecoded3D> decode_gltf_mesh(const std::string& path, bool pbr_materials,
                                                const AssetReadSnapshot& snapshot, AssetError& error);

std::shared_ptr<Texture> finalize_texture(const TextureRequest& request, gpu::Device* device,
                                          const DecodedTexture& decoded, AssetError& error);

// Upload-budget bytes of a decoded glTF: its decoded images only.
uint64_t mesh_decoded_size(const GltfDecoded3D& decoded);

}  // namespace game
