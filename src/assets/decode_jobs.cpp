/*
 * Turns the bytes of asset files into decoded textures, images, height and density maps and glTF
 * meshes, and uploads decoded textures. Each decoder reads through the AssetReadSnapshot it is
 * given, fills a fresh shared object and returns it, or sets the AssetError and returns null, so a
 * half-filled result never reaches the caller. The mesh path is the longest: read, import, bake
 * the LODs, decode the material images, then drop the encoded image bytes. finalize_texture is the
 * separate last step that takes a DecodedTexture to the device.
 */
#include "assets/decode_jobs.h"

#include <algorithm>
#include <string_view>

#include "assets/asset_read.h"
#include "assets/gltf/gltf_decode.h"
#include "assets/gltf/mesh_lod_bake.h"
#include "assets/texture.h"

namespace game {
namespace {

// Only `s` is lowered, so `suffix` has to be passed in lower case. "ICON.SVG" matches ".svg": the
// last four characters are lowered one by one and compared. Bytes outside A-Z are compared as they
// are.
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

// The extension of resolved_path picks one of three routes: SVG rasterising, the KTX2 route with
// its fallback, or the general image decode. Only the last one passes request.mips on.
std::shared_ptr<DecodedTexture> decode_texture(const TextureRequest& request, const AssetReadSnapshot& snapshot,
                                               AssetError& error) {
  auto out = std::make_shared<DecodedTexture>();
  const std::string& path = request.resolved_path;
  if (ends_with_ascii_nocase(path, ".svg")) {
    std::vector<uint8_t> bytes;
    AssetReadOrigin origin;
    if (!snapshot.read_bytes(path, bytes, &origin)) {
      error = {"texture.file.missing", "'" + path + "' could not be read" + asset_origin_note(origin)};
      return nullptr;
    }
    std::string reason;
    // An SVG is colour art with one level, whatever was asked.
    if (!rasterize_svg(std::string(bytes.begin(), bytes.end()), 1.0f, *out, reason)) {
      error = {"texture.decode.failed", "'" + path + "'" + asset_origin_note(origin, &bytes) + ": " + reason};
      return nullptr;
    }
    return out;
  }
  if (ends_with_ascii_nocase(path, ".ktx2")) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (snapshot.read_bytes(path, bytes)) refuse_ktx2(bytes.data(), bytes.size(), request.content, *out, reason);
    // With a fallback path, the outcome rests on that file alone: `reason` is dropped, and mips
    // are passed as false whatever the request holds. Without one, `reason` becomes the error
    // text.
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

// The messages here leave the path out, unlike those of decode_texture, so whoever shows them has
// to name the file.
std::shared_ptr<DecodedImage> decode_pixels(const std::string& path, const AssetReadSnapshot& snapshot,
                                            AssetError& error) {
  std::vector<uint8_t> bytes;
  AssetReadOrigin origin;
  if (!snapshot.read_bytes(path, bytes, &origin)) {
    error = {"pixels.file.missing", "could not be read" + asset_origin_note(origin)};
    return nullptr;
  }
  auto out = std::make_shared<DecodedImage>();
  std::string reason;
  if (!decode_image_rgba8(bytes.data(), bytes.size(), out->width, out->height, out->pixels, reason)) {
    error = {"pixels.decode.failed", reason + asset_origin_note(origin, &bytes)};
    return nullptr;
  }
  return out;
}

namespace {

// Shared reader of height and density maps. It returns the image with all its arrays still in
// place; the two public wrappers each free what their use does not need.
std::shared_ptr<HeightmapImage> decode_map(const std::string& path, const AssetReadSnapshot& snapshot,
                                           AssetError& error) {
  std::vector<uint8_t> bytes;
  AssetReadOrigin origin;
  if (!snapshot.read_bytes(path, bytes, &origin)) {
    error = {"heightmap.file.missing", "could not be read" + asset_origin_note(origin)};
    return nullptr;
  }
  auto out = std::make_shared<HeightmapImage>();
  std::string reason;
  if (!decode_heightmap_png(bytes.data(), bytes.size(), *out, reason)) {
    error = {"heightmap.decode.failed", reason + asset_origin_note(origin, &bytes)};
    return nullptr;
  }
  return out;
}

}  // namespace

std::shared_ptr<HeightmapImage> decode_heightmap(const std::string& path, const AssetReadSnapshot& snapshot,
                                                 AssetError& error) {
  auto out = decode_map(path, snapshot, error);
  // Swapping with an empty temporary gives the memory back at once, where clear() would keep the
  // capacity. A height map keeps `samples` and `alpha` and loses the float copy.
  if (out) std::vector<float>().swap(out->normalized);
  return out;
}

std::shared_ptr<HeightmapImage> decode_density_map(const std::string& path, const AssetReadSnapshot& snapshot,
                                                   AssetError& error) {
  auto out = decode_map(path, snapshot, error);
  if (out) {
    // The reverse of decode_heightmap: a density map keeps `normalized`, so its users must not
    // expect the 16-bit arrays.
    std::vector<uint16_t>().swap(out->samples);
    std::vector<uint16_t>().swap(out->alpha);
  }
  return out;
}

namespace {

// The texture slots of each surface's material in order, with the
// material's mip wish (none when point-sampled); each key once.
std::vector<GltfImageKey> list_material_images(const GltfDecoded3D& decoded, bool pbr_materials) {
  std::vector<GltfImageKey> keys;
  auto add = [&](int32_t image, TextureContent content, bool mips) {
    // A slot without an image holds a negative index, and an index past the list is skipped too,
    // so the later lookup in decoded.images stays in range.
    if (image < 0 || static_cast<size_t>(image) >= decoded.images.size()) return;
    const GltfImageKey key{mips, content, image};
    // Two keys are equal when neither orders before the other. Image 3 used as both normal and
    // occlusion map with the same mip wish gives one key; image 3 used as both base colour and
    // normal map gives two, and is decoded once for each content.
    for (const GltfImageKey& k : keys)
      if (!(k < key) && !(key < k)) return;
    keys.push_back(key);
  };
  for (const GltfSurface3D& s : decoded.surfaces) {
    const bool mips = s.nearest == 0;
    add(s.base_color_image, TextureContent::Color, mips);
    add(s.normal_image, TextureContent::Data, mips);
    if (!pbr_materials) continue;
    add(s.metallic_roughness_image, TextureContent::Data, mips);
    add(s.occlusion_image, TextureContent::Data, mips);
    add(s.emissive_image, TextureContent::Color, mips);
  }
  return keys;
}

// Each key ends up either in decoded_images or in image_errors. A failure moves on to the next
// key, so one bad image does not cost the mesh.
void decode_material_images(GltfDecoded3D& decoded, bool pbr_materials, const AssetReadSnapshot& snapshot) {
  for (const GltfImageKey& key : list_material_images(decoded, pbr_materials)) {
    const GltfImage3D& image = decoded.images[static_cast<size_t>(key.index)];
    std::vector<uint8_t> file_bytes;
    // Points at the embedded bytes or, for an external image, at file_bytes. Both outlive the
    // decode call below within this pass of the loop.
    const std::vector<uint8_t>* bytes = &image.bytes;
    if (image.embedded && image.bytes.empty()) {
      decoded.image_errors[key] = "embedded image '" + image.name + "' has no data";
      continue;
    }
    if (!image.embedded) {
      if (image.file.empty()) {
        decoded.image_errors[key] = "image '" + image.name + "' resolves outside the project";
        continue;
      }
      if (!snapshot.read_bytes(image.file, file_bytes)) {
        decoded.image_errors[key] = "image '" + image.file + "' could not be loaded";
        continue;
      }
      // The mesh depends on its image files as on its buffers: the stamps of
      // these paths make the mesh's version, so an edited texture file is
      // decoded again on the next load instead of the resident copy staying.
      auto& deps = decoded.dependency_paths;
      // Several keys can name the same file, for instance one image decoded with and without mips,
      // so the path is looked up before it is added.
      if (std::find(deps.begin(), deps.end(), image.file) == deps.end()) deps.push_back(image.file);
      bytes = &file_bytes;
    }
    auto texture = std::make_shared<DecodedTexture>();
    std::string reason;
    if (decode_image_bytes(bytes->data(), bytes->size(), key.content, key.mips, *texture, reason)) {
      decoded.decoded_images[key] = std::move(texture);
    } else if (image.embedded) {
      decoded.image_errors[key] = "embedded image '" + image.name + "' (" +
                                  (image.mime_type.empty() ? std::string("unknown type") : image.mime_type) +
                                  ") could not be decoded";
    } else {
      decoded.image_errors[key] = "image '" + image.file + "' could not be loaded";
    }
  }
}

}  // namespace

std::shared_ptr<GltfDecoded3D> decode_gltf_mesh(const std::string& path, bool pbr_materials,
                                                const AssetReadSnapshot& snapshot, AssetError& error) {
  auto out = std::make_shared<GltfDecoded3D>();
  out->source_path = path;
  std::vector<uint8_t> bytes;
  AssetReadOrigin origin;
  if (!snapshot.read_bytes(path, bytes, &origin)) {
    error = {"mesh.file.missing", "'" + path + "' could not be read" + asset_origin_note(origin)};
    return nullptr;
  }
  // Added only after the read succeeded, and before the import, so the glTF itself comes ahead of
  // its buffers and images in the list.
  out->dependency_paths.push_back(path);
  GltfDecoded3D& decoded = *out;
  // Captures `decoded` and `snapshot` by reference, so the reader may be used only while this call
  // runs. It records each buffer file that it could read.
  const GltfFileReader reader = [&decoded, &snapshot](const std::string& file, std::vector<uint8_t>& data) {
    if (!snapshot.read_bytes(file, data)) return false;
    decoded.dependency_paths.push_back(file);
    return true;
  };
  if (!decode_gltf_3d(bytes.data(), bytes.size(), path, reader, decoded, error)) return nullptr;
  std::string code, message;
  // Runs after the import because it takes both the raw file bytes and the decoded surfaces. A
  // failure here is fatal to the mesh, unlike a failed image.
  if (!bake_mesh_lods(snapshot, path, bytes.data(), bytes.size(), decoded, decoded.lods, code, message)) {
    error = {code, message};
    return nullptr;
  }
  decode_material_images(decoded, pbr_materials, snapshot);
  // The encoded bytes are needed up to decode_material_images and must not be freed earlier. The
  // image entries stay, since the surfaces refer to them by index.
  for (GltfImage3D& image : decoded.images) std::vector<uint8_t>().swap(image.bytes);
  return out;
}

std::shared_ptr<Texture> finalize_texture(const TextureRequest& request, gpu::Device* device,
                                          const DecodedTexture& decoded, AssetError& error) {
  std::shared_ptr<Texture> texture = make_shared_texture();
  if (texture->upload(device, decoded, request.resolved_path.c_str())) {
    texture->set_source(request.key);
    return texture;
  }
  // An error already present in `error` is kept; the general upload message is used only when the
  // code is empty.
  if (error.code.empty()) error = {"texture.upload.failed", "'" + request.path + "' could not be put on the GPU"};
  return nullptr;
}

// An image decoded under two keys counts twice, as it holds two textures. Images that failed have
// no entry here and add nothing.
uint64_t mesh_decoded_size(const GltfDecoded3D& decoded) {
  uint64_t total = 0;
  for (const auto& [key, image] : decoded.decoded_images)
    if (image) total += decoded_texture_size(*image);
  return total;
}

}  // namespace game
