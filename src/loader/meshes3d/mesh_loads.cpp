// glTF meshes through the scene loader: the request (key and version), the
// assembly of the decoded file into a shared MeshAsset3D with its textures,
// and the diagnostics handed back to the caller.
#include <nlohmann/json.hpp>

#include "assets/asset_error.h"
#include "assets/asset_loader.h"
#include "assets/asset_paths.h"
#include "assets/asset_resolver.h"
#include "assets/decode_jobs.h"
#include "assets/texture.h"
#include "assets/typed_requests.h"
#include "loader/meshes3d/anim_library_loading.h"
#include "loader/scene_loader.h"
#include "platform/log.h"
#include "renderer/renderer.h"
#include "renderer/rendering_settings.h"
#include "scene3d/meshes/mesh_asset_3d.h"

namespace game {

namespace {

constexpr const char* kNoticeFix =
    "docs/gltf-support.md lists what the importer reads and what an unsupported feature / extension loses; the rest "
    "of the file is drawn without it";

// The order of the stamps counts, since each step multiplies what came before: {1, 2} and {2, 1}
// give different results. Overflow wraps, and the mask clears the top bit, so the result also fits
// a signed 64-bit integer.
uint64_t combine_stamps(const std::vector<uint64_t>& stamps) {
  uint64_t h = 0x14650fb0739d0383ull;
  for (uint64_t s : stamps) h = h * 1000003ull + s;
  return h & 0x7fffffffffffffffull;
}

// Keeps the order of `files`, so two results for the same list can be compared file by file.
std::vector<uint64_t> stamps_of(const std::vector<std::string>& files) {
  std::vector<uint64_t> out;
  out.reserve(files.size());
  for (const std::string& f : files) out.push_back(asset_stamp(resolve_project_path(f)));
  return out;
}

bool pbr_shading() { return project_shading_model() == ShadingModel::Pbr; }

// One image of the decoded file as a texture for this mesh; null with the
// reason in `detail`.
struct TextureContext {
  SceneLoader& loader;
  const GltfDecoded3D& decoded;
  // Receives a share of each texture handed out, which keeps the raw pointers in the surface
  // materials valid.
  MeshAsset3D& mesh;
  uint64_t version;  // the glTF file's stamp
};

// Uploads pixels that are already decoded and stores the texture with the asset loader under `key`
// and `version`, where a later mesh can find it. When the upload fails, the result is null and
// nothing is stored.
std::shared_ptr<Texture> upload_decoded(SceneLoader& loader, const DecodedTexture& pixels, const std::string& key,
                                        uint64_t version) {
  gpu::Device* device = loader.renderer() ? loader.renderer()->gpu_device() : nullptr;
  std::shared_ptr<Texture> texture = make_shared_texture();
  if (!texture->upload(device, pixels, key.c_str())) return nullptr;
  texture->set_source(key);
  loader.asset_loader().store_resident(texture_cache_key(key), "texture", key, version, texture,
                                       [](const void* v) { return texture_resident_size(static_cast<const Texture*>(v)); });
  return texture;
}

// Looks first for a recorded decode error, then treats embedded images and separate files
// differently. The returned pointer is borrowed: the mesh's texture list owns the share behind it.
const Texture* load_gltf_textures(TextureContext& c, int32_t index, TextureContent kind, bool mips, std::string& detail) {
  if (index < 0 || static_cast<size_t>(index) >= c.decoded.images.size()) {
    detail = "images[" + std::to_string(index) + "] is not an image of the file";
    return nullptr;
  }
  // One image can be decoded in several ways, so the lookup needs the mip flag and the content
  // kind as well as the index.
  const GltfImageKey key{mips, kind, index};
  if (auto it = c.decoded.image_errors.find(key); it != c.decoded.image_errors.end()) {
    detail = it->second;
    return nullptr;
  }
  std::shared_ptr<DecodedTexture> pixels;
  if (auto it = c.decoded.decoded_images.find(key); it != c.decoded.decoded_images.end()) pixels = it->second;
  const GltfImage3D& image = c.decoded.images[static_cast<size_t>(index)];
  std::shared_ptr<Texture> texture;
  if (image.embedded) {
    // Image 2 of assets/a.glb, read as data with mips, gets the key
    // "assets/a.glb#image2#data#mip". The suffixes keep differently read uploads of one image
    // apart.
    std::string texture_key = c.decoded.source_path + "#image" + std::to_string(index);
    if (kind == TextureContent::Data) texture_key += "#data";
    if (kind == TextureContent::PremultipliedColor) texture_key += "#pma";
    if (mips) texture_key += "#mip";
    // Asked before the pixels are checked, so a resident texture serves even when this decode
    // brought no pixels for the image.
    if (auto resident = c.loader.asset_loader().find_resident(texture_cache_key(texture_key), c.version)) {
      texture = std::static_pointer_cast<Texture>(resident);
    } else if (!pixels) {
      detail = "embedded image '" + image.name + "' has no data";
      return nullptr;
    } else if (!(texture = upload_decoded(c.loader, *pixels, texture_key, c.version))) {
      detail = "embedded image '" + image.name + "' (" + (image.mime_type.empty() ? "unknown type" : image.mime_type) +
               ") could not be decoded";
      return nullptr;
    }
  } else {
    const TextureRequest request = c.loader.build_texture_request(image.file, kind, mips);
    // The decoded pixels are uploaded only if the loader does not know this texture at this
    // version and the request has no fallback path. Otherwise the ordinary load decides, which
    // also covers an image without pixels. Both ways use the request's key, so the texture is
    // shared with other users of the file.
    if (c.loader.asset_loader().is_known(texture_cache_key(request.key), request.version) || !pixels ||
        !request.fallback_path.empty()) {
      texture = c.loader.load_texture(image.file, kind, mips);
    } else {
      texture = upload_decoded(c.loader, *pixels, request.key, request.version);
    }
    if (!texture) {
      detail = "image '" + image.file + "' could not be loaded";
      return nullptr;
    }
  }
  c.mesh.textures.push_back(texture);
  return texture.get();
}

}  // namespace

// A resident mesh is judged by the stamps of all its source files, including dependencies that
// became known only through decoding. If none changed, its old version is returned as it stands:
// it may have been combined from just the three paths below, so combining the full list would give
// another number and force a needless reload.
uint64_t SceneLoader::mesh_version(const std::string& normalized_path) {
  uint64_t resident_version = 0;
  if (auto value = asset_loader_->find_resident_any(mesh_cache_key(normalized_path), &resident_version)) {
    const auto* mesh = static_cast<const MeshAsset3D*>(value.get());
    const std::vector<uint64_t> stamps = stamps_of(mesh->source_files);
    if (stamps == mesh->source_stamps) return resident_version;
    uint64_t h = combine_stamps(stamps);
    // Changed stamps must never yield the resident version, even if the combined values happen to
    // collide; flipping the lowest bit turns 6 into 7.
    if (h == resident_version) h ^= 1;
    return h;
  }
  return combine_stamps(stamps_of(
      {normalized_path, bone_map_path(normalized_path), mesh_import_sidecar_path(normalized_path)}));
}

// The assembly callback captures `this`, so the loader has to outlive the request. A null decode
// result is passed on as a null mesh.
AssetSpec SceneLoader::mesh_spec(const std::string& normalized_path) {
  return make_mesh_spec(
      normalized_path, mesh_version(normalized_path), pbr_shading(), asset_snapshot(),
      [this](std::shared_ptr<GltfDecoded3D> decoded, AssetError& error) -> std::shared_ptr<void> {
        if (!decoded) return nullptr;
        return build_mesh_asset(*decoded, error);
      },
      [](const void* v) { return static_cast<const MeshAsset3D*>(v)->gpu_bytes(); });
}

std::shared_ptr<const MeshAsset3D> SceneLoader::load_gltf_mesh(const std::string& path, MeshResolveError3D& diagnostic) {
  std::string p;
  if (!normalize_relative_path(path, p)) {
    diagnostic = {"mesh.file.missing", "'" + path + "' is not a path inside the project",
                  "name the glTF by its project-root-relative path (assets/props/x.glb)"};
    return nullptr;
  }
  const uint64_t h = acquire(mesh_spec(p));
  // The result and the error are both taken out before the handle is released; the mesh stays
  // alive through its own shared pointer.
  std::shared_ptr<const MeshAsset3D> mesh = asset_loader_->get_result<const MeshAsset3D>(h);
  const AssetError error = asset_loader_->error(h);
  asset_loader_->release(h);
  if (mesh) {
    // The list also holds the bone map and import sidecar paths, so changes to those are watched
    // too.
    for (const std::string& file : mesh->source_files) watch_path(resolve_project_path(file));
    return mesh;
  }
  const std::string& code = error.code;
  if (code == "mesh.file.missing") {
    diagnostic = {code, error.message, "check the path (project-root relative .glb / .gltf) and that the file is committed"};
  } else if (code == "gltf.image.missing") {
    // rfind with position 0 is a prefix test, so every code beginning with "mesh_import." gets
    // this advice.
    diagnostic = {code, error.message, "keep the texture next to the .gltf (or embed it in the .glb) as PNG / JPEG"};
  } else if (code.rfind("mesh_import.", 0) == 0) {
    diagnostic = {code, error.message,
                  "the options are {\"meshes\": {\"generate_lods\": true}, \"lods\": {\"normal_merge_angle\": 20}} "
                  "(schemas/mesh_import.json, godot's per-file import options)"};
  } else if (code == "gltf.mesh.empty") {
    diagnostic = {code, "'" + p + "': " + error.message, "export at least one mesh with triangles into the default scene"};
  } else {
    // An error without a code is reported as a parse failure, so the diagnostic always carries a
    // code.
    diagnostic = {code.empty() ? "gltf.parse.failed" : code, "'" + p + "': " + error.message,
                  "re-export the file as glTF 2.0 (.glb, or .gltf with its .bin / images next to it)"};
  }
  return nullptr;
}

// Assembles the mesh and moves vertices, indices, influences and LODs out of `decoded`, which
// therefore cannot be assembled a second time. Warnings are only logged, but one texture that
// fails to load fails the whole mesh.
std::shared_ptr<MeshAsset3D> SceneLoader::build_mesh_asset(GltfDecoded3D& decoded, AssetError& error) {
  const std::string& path = decoded.source_path;
  for (const GltfWarning3D& w : decoded.warnings) {
    const nlohmann::json line = {{"code", w.code}, {"path", path}, {"detail", w.message}, {"fix", kNoticeFix}};
    platform::log_warning("%s", line.dump().c_str());
  }
  auto mesh = std::make_shared<MeshAsset3D>();
  mesh->name = path;
  mesh->bounds = decoded.bounds;
  mesh->skin = decoded.skin;
  if (mesh->skin && !mesh->skin->bones.empty()) mesh->bone_map = load_bone_map_3d(*this, path, *mesh->skin);
  mesh->source_files = decoded.dependency_paths;
  mesh->source_files.push_back(bone_map_path(path));
  mesh->source_files.push_back(mesh_import_sidecar_path(path));
  // Taken after both paths are appended, because mesh_version compares this list entry by entry
  // with fresh stamps of `source_files`.
  mesh->source_stamps = stamps_of(mesh->source_files);
  const bool pbr = pbr_shading();
  // Embedded textures are versioned by the glTF file alone, so an edit to the bone map or sidecar
  // renews the mesh but not their version.
  TextureContext context{*this, decoded, *mesh, asset_stamp(resolve_project_path(path))};

  mesh->surfaces.reserve(decoded.surfaces.size());
  for (GltfSurface3D& s : decoded.surfaces) {
    MeshSurface3D out;
    SurfaceMaterial3D& m = out.material;
    std::copy(s.base_color, s.base_color + 4, m.albedo_color);
    m.nearest = s.nearest;
    m.clamp = s.clamp;
    m.shading = s.unlit ? 0 : 2;
    m.cull = s.cull;
    m.alpha_class = s.alpha_mode;
    m.alpha_threshold = s.alpha_cutoff;
    m.normal_scale = s.normal_scale;
    m.roughness = s.roughness;
    m.metallic = s.metallic;
    std::copy(s.emissive, s.emissive + 4, m.emission_color);
    m.emission_energy = s.emissive_strength;
    m.occlusion_strength = s.occlusion_strength;
    // Nearest filtering goes without mips; the flag is also part of the texture keys.
    const bool mips = s.nearest == 0;
    struct Slot {
      int32_t image;
      TextureContent kind;
      // Points into `out.material`, so the slots have to be filled before `out` is moved into the
      // mesh.
      const Texture** target;
      const char* label;  // null: the base colour
    };
    std::vector<Slot> slots = {{s.base_color_image, TextureContent::Color, &m.albedo_texture, nullptr},
                               {s.normal_image, TextureContent::Data, &m.normal_texture, "normalTexture"}};
    // Under another shading model these three are not requested, so a broken one does not fail the
    // mesh here.
    if (pbr) {
      slots.push_back({s.metallic_roughness_image, TextureContent::Data, &m.metallic_roughness_texture,
                       "metallicRoughnessTexture"});
      slots.push_back({s.occlusion_image, TextureContent::Data, &m.occlusion_texture, "occlusionTexture"});
      slots.push_back({s.emissive_image, TextureContent::Color, &m.emission_texture, "emissiveTexture"});
    }
    for (const Slot& slot : slots) {
      // A negative index means the file names no image for the slot; the target keeps its default.
      if (slot.image < 0) continue;
      std::string detail;
      *slot.target = load_gltf_textures(context, slot.image, slot.kind, mips, detail);
      if (!*slot.target) {
        error = {"gltf.image.missing",
                 slot.label ? "'" + path + "' (" + slot.label + "): " + detail : "'" + path + "': " + detail};
        return nullptr;
      }
    }
    out.vertices = std::move(s.vertices);
    out.indices = std::move(s.indices);
    out.bounds = s.bounds;
    out.influences = std::move(s.influences);
    out.name = s.name;
    mesh->surfaces.push_back(std::move(out));
  }
  // LODs are matched to surfaces by index up to the shorter list: with three surfaces and two LOD
  // entries, the third surface keeps its default.
  for (size_t i = 0; i < mesh->surfaces.size() && i < decoded.lods.surfaces.size(); ++i)
    mesh->surfaces[i].lods = std::move(decoded.lods.surfaces[i]);
  mesh->generate_lods = decoded.lods.generate_lods;
  mesh->lod_source = decoded.lods.source;
  mesh->lod_bake_ms = decoded.lods.bake_ms;
  return mesh;
}

}  // namespace game
