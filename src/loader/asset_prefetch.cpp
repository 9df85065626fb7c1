#include "loader/asset_prefetch.h"

#include <cctype>

#include "assets/asset_paths.h"
#include "assets/asset_loader.h"
#include "assets/asset_error.h"
#include "assets/decode_jobs.h"
#include "loader/loader_paths.h"
#include "loader/scene_loader.h"
#include "renderer/renderer.h"

namespace game {

namespace {

using Json = nlohmann::json;

bool ends_with_ci(const std::string& s, const char* suffix) {
  const size_t n = std::char_traits<char>::length(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
  }
  return true;
}

bool is_image_path(const Json& v) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  return ends_with_ci(s, ".png") || ends_with_ci(s, ".jpg") || ends_with_ci(s, ".jpeg");
}

bool is_mesh_path(const Json& v) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  return ends_with_ci(s, ".glb") || ends_with_ci(s, ".gltf");
}

void add(std::vector<AssetRef>& out, AssetRefKind kind, const Json& v, TextureContent tk = TextureContent::Color,
         bool mip = false) {
  out.push_back({kind, v.get<std::string>(), tk, mip});
}

void collect_material(const Json& block, std::vector<AssetRef>& out) {
  if (!block.is_object()) return;
  auto filter = block.find("texture_filter");
  const bool mip = !(filter != block.end() && filter->is_string() && filter->get<std::string>() == "nearest");
  for (const char* key : {"albedo_texture", "emission_texture"}) {
    if (auto it = block.find(key); it != block.end() && is_image_path(*it)) {
      add(out, AssetRefKind::Texture, *it, TextureContent::Color, mip);
    }
  }
  for (const char* key : {"normal_texture", "metallic_roughness_texture", "ao_texture", "splat_map"}) {
    if (auto it = block.find(key); it != block.end() && is_image_path(*it)) {
      add(out, AssetRefKind::Texture, *it, TextureContent::Data, mip);
    }
  }
  if (auto layers = block.find("terrain_layers"); layers != block.end() && layers->is_array()) {
    for (const Json& layer : *layers) {
      if (!layer.is_object()) continue;
      for (const auto& item : layer.items()) {
        if (is_image_path(item.value())) add(out, AssetRefKind::Pixels, item.value());
      }
    }
  }
}

void collect(const Json& d, std::vector<AssetRef>& out) {
  if (!d.is_object()) return;
  if (auto it = d.find("texture"); it != d.end() && is_image_path(*it)) add(out, AssetRefKind::Texture, *it);
  if (auto it = d.find("mesh"); it != d.end() && is_mesh_path(*it)) add(out, AssetRefKind::Mesh, *it);
  if (auto lods = d.find("lods"); lods != d.end() && lods->is_array()) {
    for (const Json& lod : *lods) {
      if (!lod.is_object()) continue;
      if (auto it = lod.find("mesh"); it != lod.end() && is_mesh_path(*it)) add(out, AssetRefKind::Mesh, *it);
    }
  }
  if (auto it = d.find("heightmap"); it != d.end() && is_image_path(*it)) add(out, AssetRefKind::Heightmap, *it);
  if (auto it = d.find("data_directory"); it != d.end() && it->is_string() && !it->get<std::string>().empty()) {
    add(out, AssetRefKind::TerrainDirectory, *it);
  }
  if (auto scatter = d.find("scatter"); scatter != d.end() && scatter->is_array()) {
    for (const Json& rule : *scatter) {
      if (!rule.is_object()) continue;
      if (auto it = rule.find("density_map"); it != rule.end() && is_image_path(*it)) {
        add(out, AssetRefKind::DensityMap, *it);
      }
    }
  }
  for (const char* key : {"texture_albedo", "texture_normal", "texture_orm", "texture_emission"}) {
    if (auto it = d.find(key); it != d.end() && is_image_path(*it)) add(out, AssetRefKind::Pixels, *it);
  }
  for (const char* key : {"material", "material_override", "surface_material_override"}) {
    if (auto it = d.find(key); it != d.end()) collect_material(*it, out);
  }
  if (auto children = d.find("children"); children != d.end() && children->is_array()) {
    for (const Json& c : *children) collect(c, out);
  }
}

}  // namespace

std::vector<AssetRef> collect_asset_refs(const Json& descriptor) {
  std::vector<AssetRef> out;
  collect(descriptor, out);
  return out;
}

void prefetch_assets(SceneLoader& loader, const Json& descriptor, int priority,
                     std::vector<uint64_t>& handles) {
  const std::vector<AssetRef> refs = collect_asset_refs(descriptor);
  if (refs.empty()) return;
  AssetLoader& assets = loader.asset_loader();
  for (const AssetRef& ref : refs) {
    // A mesh is asked exactly as the blocking load asks for it, so the file
    // decodes once.
    if (ref.kind == AssetRefKind::Mesh) {
      std::string path;
      if (normalize_relative_path(ref.path, path)) handles.push_back(assets.request(loader.mesh_spec(path), priority));
      continue;
    }
    // Paths outside the project are never read; the blocking load reports them.
    if (!is_project_relative_path(ref.path)) continue;
    switch (ref.kind) {
      case AssetRefKind::Texture: {
        if (ref.path.size() > 3 && ends_with_ci(ref.path, ".svg") && ref.texture_kind != TextureContent::Color) break;
        const TextureRequest request = loader.build_texture_request(ref.path, ref.texture_kind, ref.mipmaps);
        handles.push_back(assets.request(loader.texture_spec(request), priority));
        break;
      }
      case AssetRefKind::Pixels:
        handles.push_back(assets.request(loader.image_spec(SceneLoader::ImageKind::Pixels, ref.path), priority));
        break;
      case AssetRefKind::Heightmap:
        handles.push_back(assets.request(loader.image_spec(SceneLoader::ImageKind::Heightmap, ref.path), priority));
        break;
      case AssetRefKind::DensityMap:
        handles.push_back(assets.request(loader.image_spec(SceneLoader::ImageKind::DensityMap, ref.path), priority));
        break;
      // Terrain data directories belong to the terrain loader; their
      // requests join this pass with it.
      default:
        break;
    }
  }
}

}  // namespace game
