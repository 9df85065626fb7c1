#include "assets/decode_jobs.h"

#include <string_view>

#include "assets/asset_read.h"
#include "assets/texture.h"

namespace game {
namespace {

bool ends_with_ascii_nocase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = s[s.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<DecodedTexture> decode_texture(const TextureRequest& request, const AssetReadSnapshot& snapshot,
                                               AssetError& error) {
  auto out = std::make_shared<DecodedTexture>();
  const std::string& path = request.resolved_path;
  if (ends_with_ascii_nocase(path, ".svg")) {
    std::vector<uint8_t> bytes;
    if (!snapshot.read_bytes(path, bytes)) {
      error = {"texture.file.missing", "'" + path + "' could not be read"};
      return nullptr;
    }
    std::string reason;
    // An SVG is colour art with one level, whatever was asked.
    if (!rasterize_svg(std::string(bytes.begin(), bytes.end()), 1.0f, *out, reason)) {
      error = {"texture.decode.failed", "'" + path + "': " + reason};
      return nullptr;
    }
    return out;
  }
  if (ends_with_ascii_nocase(path, ".ktx2")) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (snapshot.read_bytes(path, bytes)) refuse_ktx2(bytes.data(), bytes.size(), request.content, *out, reason);
    if (!request.fallback_path.empty()) {
      if (!decode_texture_bytes(snapshot, request.fallback_path, request.content, false, *out, error)) return nullptr;
      return out;
    }
    error = {"texture.decode.failed", "'" + path + "': " + reason};
    return nullptr;
  }
  if (!decode_texture_bytes(snapshot, path, request.content, request.mips, *out, error)) return nullptr;
  return out;
}

std::shared_ptr<DecodedImage> decode_pixels(const std::string& path, const AssetReadSnapshot& snapshot,
                                            AssetError& error) {
  std::vector<uint8_t> bytes;
  if (!snapshot.read_bytes(path, bytes)) {
    error = {"pixels.file.missing", "could not be read"};
    return nullptr;
  }
  auto out = std::make_shared<DecodedImage>();
  std::string reason;
  if (!decode_image_rgba8(bytes.data(), bytes.size(), out->width, out->height, out->pixels, reason)) {
    error = {"pixels.decode.failed", reason};
    return nullptr;
  }
  return out;
}

namespace {

std::shared_ptr<HeightmapImage> decode_map(const std::string& path, const AssetReadSnapshot& snapshot,
                                           AssetError& error) {
  std::vector<uint8_t> bytes;
  if (!snapshot.read_bytes(path, bytes)) {
    error = {"heightmap.file.missing", "could not be read"};
    return nullptr;
  }
  auto out = std::make_shared<HeightmapImage>();
  std::string reason;
  if (!decode_heightmap_png(bytes.data(), bytes.size(), *out, reason)) {
    error = {"heightmap.decode.failed", reason};
    return nullptr;
  }
  return out;
}

}  // namespace

std::shared_ptr<HeightmapImage> decode_heightmap(const std::string& path, const AssetReadSnapshot& snapshot,
                                                 AssetError& error) {
  auto out = decode_map(path, snapshot, error);
  if (out) std::vector<float>().swap(out->heights);
  return out;
}

std::shared_ptr<HeightmapImage> decode_density_map(const std::string& path, const AssetReadSnapshot& snapshot,
                                                   AssetError& error) {
  auto out = decode_map(path, snapshot, error);
  if (out) {
    std::vector<uint16_t>().swap(out->samples);
    std::vector<uint16_t>().swap(out->second);
  }
  return out;
}

std::shared_ptr<GltfDecoded3D> decode_gltf_mesh(const std::string& path, bool, const AssetReadSnapshot& snapshot,
                                                AssetError& error) {
  auto out = std::make_shared<GltfDecoded3D>();
  out->source_path = path;
  std::vector<uint8_t> bytes;
  if (!snapshot.read_bytes(path, bytes)) {
    error = {"mesh.file.missing", "'" + path + "' could not be read"};
    return nullptr;
  }
  out->dependency_paths.push_back(path);
  error = {"mesh.decode.unsupported", "'" + path + "': glTF meshes cannot be decoded by this build yet"};
  return nullptr;
}

std::shared_ptr<Texture> finalize_texture(const TextureRequest& request, gpu::Device* device,
                                          const DecodedTexture& decoded, AssetError& error) {
  std::shared_ptr<Texture> texture = make_shared_texture();
  if (texture->upload(device, decoded, request.resolved_path.c_str())) {
    texture->set_source(request.key);
    return texture;
  }
  if (error.code.empty()) error = {"texture.upload.failed", "'" + request.path + "' could not be put on the GPU"};
  return nullptr;
}

uint64_t mesh_decoded_size(const GltfDecoded3D& decoded) {
  uint64_t total = 0;
  for (const auto& [key, image] : decoded.decoded_images)
    if (image) total += decoded_texture_size(*image);
  return total;
}

}  // namespace game
