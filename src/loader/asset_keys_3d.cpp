/*
 * Walks a JSON scene descriptor and gathers the asset files it names as a list of unique prefetch
 * keys. Each object's members are dispatched by name, "children" recurses, and materials go
 * through their own collector, which can also be called alone. Members of an unexpected type are
 * skipped, not reported, so a malformed descriptor just yields fewer keys. Keys are appended to
 * the caller's vector, and entries already in it count as duplicates.
 */
#include "loader/asset_keys_3d.h"

#include <string_view>

#include <nlohmann/json.hpp>

namespace game {

namespace {

using Json = nlohmann::json;

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only s is lowered, so suffix must be given in lower case. For "A.PNG" and ".png", start is 1 and
// the four characters match.
bool ends_with_ci(const std::string& s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  const size_t start = s.size() - suffix.size();
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (ascii_lower(s[start + i]) != suffix[i]) return false;
  }
  return true;
}

// get_ref throws when the value is not a string, so callers test the type first.
const std::string& text(const Json& v) { return v.get_ref<const std::string&>(); }

// The value of `key` when the object holds it, else null.
const Json* member(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

void add_texture(std::vector<AssetPrefetchKey>& keys, const Json& material, const char* key, uint8_t encoding,
                 bool mipmaps) {
  const Json* v = member(material, key);
  if (v && is_image_path(*v)) add_asset_key(keys, AssetPrefetchKind::Texture, text(*v), encoding, mipmaps);
}

// test must accept strings only, because text is called on whatever passes.
void add_if(std::vector<AssetPrefetchKey>& keys, AssetPrefetchKind kind, const Json& v, bool (*test)(const Json&)) {
  if (test(v)) add_asset_key(keys, kind, text(v), 0, false);
}

void walk(const Json& d, std::vector<AssetPrefetchKey>& keys);

// One member of a descriptor; every other name is skipped.
void visit(const std::string& key, const Json& v, std::vector<AssetPrefetchKey>& keys) {
  if (key == "children") {
    if (v.is_array()) {
      for (const Json& child : v) walk(child, keys);
    }
  } else if (key == "material" || key == "material_override") {
    collect_material_asset_keys(v, keys);
  } else if (key == "surface_material_override") {
    // The valid form is an object keyed by surface index; an array is walked
    // too (its reader refuses it later, the files may still be wanted).
    if (v.is_object() || v.is_array()) {
      // Iterating a JSON object this way yields its values, so the surface index keys are not
      // needed.
      for (const Json& m : v) collect_material_asset_keys(m, keys);
    }
  } else if (key == "mesh") {
    add_if(keys, AssetPrefetchKind::Mesh, v, is_gltf_path);
  } else if (key == "lods") {
    if (!v.is_array()) return;
    for (const Json& lod : v) {
      const Json* mesh = lod.is_object() ? member(lod, "mesh") : nullptr;
      if (mesh) add_if(keys, AssetPrefetchKind::Mesh, *mesh, is_gltf_path);
    }
  } else if (key == "texture") {
    // The same file used in a material that wants mipmaps gets a second key, since this one has
    // them off.
    if (is_image_path(v)) add_asset_key(keys, AssetPrefetchKind::Texture, text(v), 0, false);
  } else if (key == "scatter") {
    if (!v.is_array()) return;
    for (const Json& rule : v) {
      const Json* map = rule.is_object() ? member(rule, "density_map") : nullptr;
      if (map) add_if(keys, AssetPrefetchKind::DensityMap, *map, is_image_path);
    }
  } else if (key == "heightmap") {
    add_if(keys, AssetPrefetchKind::Heightmap, v, is_image_path);
  } else if (key == "data_directory") {
    // A directory has no extension to test, so any non-empty string is accepted.
    if (v.is_string() && !text(v).empty()) add_asset_key(keys, AssetPrefetchKind::TerrainData, text(v), 0, false);
  } else if (key == "texture_albedo" || key == "texture_normal" || key == "texture_orm" ||
             key == "texture_emission") {
    add_if(keys, AssetPrefetchKind::Pixels, v, is_image_path);
  }
}

void walk(const Json& d, std::vector<AssetPrefetchKey>& keys) {
  if (!d.is_object()) return;
  // A plain JSON object iterates its members in ascending byte order.
  for (auto it = d.begin(); it != d.end(); ++it) visit(it.key(), it.value(), keys);
}

}  // namespace

bool is_gltf_path(const Json& value) {
  return value.is_string() && (ends_with_ci(text(value), ".glb") || ends_with_ci(text(value), ".gltf"));
}

bool is_image_path(const Json& value) {
  if (!value.is_string()) return false;
  const std::string& s = text(value);
  return ends_with_ci(s, ".png") || ends_with_ci(s, ".jpg") || ends_with_ci(s, ".jpeg");
}

// Mipmaps are on unless the filter is exactly "nearest"; a missing or non-string filter leaves
// them on.
bool material_wants_mipmaps(const Json& material) {
  const Json* filter = material.is_object() ? member(material, "texture_filter") : nullptr;
  return !(filter && filter->is_string() && text(*filter) == "nearest");
}

void add_asset_key(std::vector<AssetPrefetchKey>& keys, AssetPrefetchKind kind, const std::string& path,
                   uint8_t encoding, bool mipmaps) {
  // Encoding and mipmaps distinguish Texture keys only. Clearing them for other kinds keeps one
  // file from being listed twice over values that do not apply.
  if (kind != AssetPrefetchKind::Texture) {
    encoding = 0;
    mipmaps = false;
  }
  for (const AssetPrefetchKey& k : keys) {
    // All four fields must agree to count as a duplicate: one path used as both albedo_texture and
    // normal_texture gives two keys, with encodings 0 and 1.
    if (k.kind == kind && k.encoding == encoding && k.mipmaps == mipmaps && k.path == path) return;
  }
  keys.push_back({kind, path, encoding, mipmaps});
}

void collect_material_asset_keys(const Json& material, std::vector<AssetPrefetchKey>& keys) {
  if (!material.is_object()) return;
  const bool mipmaps = material_wants_mipmaps(material);
  for (const char* key : {"albedo_texture", "emission_texture"}) add_texture(keys, material, key, 0, mipmaps);
  for (const char* key : {"normal_texture", "metallic_roughness_texture", "ao_texture", "splat_map"}) {
    add_texture(keys, material, key, 1, mipmaps);
  }
  const Json* layers = member(material, "terrain_layers");
  if (!layers || !layers->is_array()) return;
  for (const Json& layer : *layers) {
    if (!layer.is_object()) continue;
    // Member names inside a layer are not checked; every value that looks like an image path is
    // taken.
    for (const Json& v : layer) add_if(keys, AssetPrefetchKind::Pixels, v, is_image_path);
  }
}

void collect_asset_keys_3d(const Json& descriptor, std::vector<AssetPrefetchKey>& keys) { walk(descriptor, keys); }

}  // namespace game
