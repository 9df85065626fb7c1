/*
 * Builds the AssetSpec values the loader works from: each builder sets the descriptive fields and
 * then attaches closures that decode, finalize and measure the asset. A decode closure tests its
 * snapshot reference before using it and turns a null one into an error with the builder's code.
 * Values pass between the steps as shared_ptr<void>, so each closure casts back to the type the
 * step before it produced. Changing what one step returns means changing the casts after it.
 */
#include "assets/typed_requests.h"

#include "assets/asset_read.h"
#include "assets/texture.h"

namespace game {

std::string texture_cache_key(const std::string& text) { return "tex:" + text; }
// make_mesh_spec spells out the same "mesh:" prefix itself, so the two must stay equal for both to
// give "mesh:a.glb" for the path a.glb.
std::string mesh_cache_key(const std::string& text) { return "mesh:" + text; }

AssetSpec make_texture_spec(const TextureRequest& request, SnapshotRef snapshot, gpu::Device* device) {
  AssetSpec spec;
  spec.key = texture_cache_key(request.key);
  spec.kind = "texture";
  spec.source = request.path;
  spec.version = request.version;
  spec.resident = true;
  spec.decode = [request, snapshot](AssetError& error) -> std::shared_ptr<void> {
    if (!snapshot) {
      error = {"texture.file.missing", "'" + request.resolved_path + "' could not be read"};
      return nullptr;
    }
    return decode_texture(request, *snapshot, error);
  };
  // Expects the DecodedTexture that the decode above returned, so a null decode result must not
  // reach this step.
  spec.finalize = [request, device](std::shared_ptr<void> decoded, AssetError& error) -> std::shared_ptr<void> {
    return finalize_texture(request, device, *static_cast<const DecodedTexture*>(decoded.get()), error);
  };
  spec.decoded_size = [](const void* v) { return decoded_texture_size(*static_cast<const DecodedTexture*>(v)); };
  // The resident value is the Texture that finalize made, no longer the DecodedTexture, hence a
  // different cast from decoded_size.
  spec.resident_size = [](const void* v) { return texture_resident_size(static_cast<const Texture*>(v)); };
  return spec;
}

namespace {

AssetSpec path_spec(const std::string& prefix, const std::string& kind, const std::string& path, uint64_t version,
                    bool resident) {
  AssetSpec spec;
  spec.key = prefix + path;
  spec.kind = kind;
  spec.source = path;
  spec.version = version;
  spec.resident = resident;
  return spec;
}

// A decode over the snapshot that treats a missing snapshot as a missing file.
template <typename Fn>
std::function<std::shared_ptr<void>(AssetError&)> over_snapshot(SnapshotRef snapshot, std::string path,
                                                                std::string missing_code, std::string missing_message,
                                                                Fn fn) {
  // The result of fn converts to shared_ptr<void> and keeps its deleter, so the value is still
  // destroyed as its real type.
  return [snapshot, path, missing_code, missing_message, fn](AssetError& error) -> std::shared_ptr<void> {
    if (!snapshot) {
      error = {missing_code, missing_message};
      return nullptr;
    }
    return fn(path, *snapshot, error);
  };
}

}  // namespace

AssetSpec make_pixels_spec(const std::string& path, uint64_t version, SnapshotRef snapshot) {
  AssetSpec spec = path_spec("pixels:", "pixels", path, version, false);
  spec.decode = over_snapshot(std::move(snapshot), path, "pixels.file.missing", "could not be read", decode_pixels);
  return spec;
}

AssetSpec make_heightmap_spec(const std::string& path, uint64_t version, SnapshotRef snapshot) {
  AssetSpec spec = path_spec("heightmap:", "heightmap", path, version, false);
  spec.decode =
      over_snapshot(std::move(snapshot), path, "heightmap.file.missing", "could not be read", decode_heightmap);
  return spec;
}

AssetSpec make_density_map_spec(const std::string& path, uint64_t version, SnapshotRef snapshot) {
  AssetSpec spec = path_spec("density:", "density_map", path, version, true);
  spec.decode =
      over_snapshot(std::move(snapshot), path, "heightmap.file.missing", "could not be read", decode_density_map);
  // Passing through the finalize step is what lets the value become resident.
  spec.finalize = [](std::shared_ptr<void> decoded, AssetError&) { return decoded; };
  // Counts four bytes for each height: a 512 x 512 map has 262144 of them and reports 1048576
  // bytes. The size is widened to 64 bits before the multiplication.
  spec.resident_size = [](const void* v) {
    return static_cast<uint64_t>(static_cast<const HeightmapImage*>(v)->normalized.size()) * 4;
  };
  return spec;
}

AssetSpec make_mesh_spec(const std::string& path, uint64_t version, bool pbr_materials, SnapshotRef snapshot,
                         MeshFinalize finalize, std::function<uint64_t(const void*)> resident_size) {
  AssetSpec spec = path_spec("mesh:", "mesh", path, version, true);
  spec.decode = [path, pbr_materials, snapshot](AssetError& error) -> std::shared_ptr<void> {
    if (!snapshot) {
      error = {"mesh.file.missing", "'" + path + "' could not be read"};
      return nullptr;
    }
    return decode_gltf_mesh(path, pbr_materials, *snapshot, error);
  };
  // An empty finalize must leave spec.finalize empty too. Wrapped in the lambda it would look set,
  // and calling it would throw std::bad_function_call.
  if (finalize) {
    spec.finalize = [finalize](std::shared_ptr<void> decoded, AssetError& error) -> std::shared_ptr<void> {
      return finalize(std::static_pointer_cast<GltfDecoded3D>(std::move(decoded)), error);
    };
  }
  spec.decoded_size = [](const void* v) { return mesh_decoded_size(*static_cast<const GltfDecoded3D*>(v)); };
  // Receives whatever the caller's finalize returned, so the caller has to supply the two as a
  // matching pair.
  spec.resident_size = std::move(resident_size);
  return spec;
}

}  // namespace game
