#include "loader/meshes3d/asset_keys_3d.h"

#include <functional>
#include <iterator>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

namespace game {

namespace {

using Json = nlohmann::json;

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_ci(const std::string& s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  const size_t start = s.size() - suffix.size();
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (ascii_lower(s[start + i]) != suffix[i]) return false;
  }
  return true;
}

const std::string& text(const Json& v) { return v.get_ref<const std::string&>(); }

// The value of `key` when the object holds it, else null.
const Json* member(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The caller's list with a hash index beside it, so a scene that names
// thousands of files is walked in linear time. Entries are normalised as
// add_asset_key normalises them before they are compared.
class KeyList {
 public:
  explicit KeyList(std::vector<AssetPrefetchKey>& keys)
      : keys_(keys), index_(keys.size() * 2 + 16, Hash{this}, Equal{this}) {
    for (size_t i = 0; i < keys_.size(); ++i) index_.insert(i);
  }
  KeyList(const KeyList&) = delete;
  KeyList& operator=(const KeyList&) = delete;

  void add(AssetPrefetchKind kind, const std::string& path, uint8_t encoding, bool mipmaps) {
    if (kind != AssetPrefetchKind::Texture) {
      encoding = 0;
      mipmaps = false;
    }
    probe_ = {kind, path, encoding, mipmaps};
    if (index_.count(kProbe)) return;
    keys_.push_back(std::move(probe_));
    index_.insert(keys_.size() - 1);
  }

 private:
  // The index holds positions in the list; kProbe stands for the entry being
  // looked up, held in probe_.
  static constexpr size_t kProbe = static_cast<size_t>(-1);
  const AssetPrefetchKey& at(size_t i) const { return i == kProbe ? probe_ : keys_[i]; }
  struct Hash {
    const KeyList* list;
    size_t operator()(size_t i) const {
      const AssetPrefetchKey& k = list->at(i);
      const size_t tag = (static_cast<size_t>(k.kind) << 2) | (static_cast<size_t>(k.encoding) << 1) | k.mipmaps;
      return std::hash<std::string_view>{}(k.path) ^ (tag * 0x9e3779b97f4a7c15ull);
    }
  };
  struct Equal {
    const KeyList* list;
    bool operator()(size_t a, size_t b) const { return list->at(a) == list->at(b); }
  };

  std::vector<AssetPrefetchKey>& keys_;
  AssetPrefetchKey probe_;
  std::unordered_set<size_t, Hash, Equal> index_;
};

void add_if(KeyList& keys, AssetPrefetchKind kind, const Json& v, bool (*test)(const Json&)) {
  if (test(v)) keys.add(kind, text(v), 0, false);
}

void walk_material(const Json& material, KeyList& keys) {
  if (!material.is_object()) return;
  // One pass over the members into fixed slots, then the slots in their
  // listing order: colour textures, data textures, terrain layers.
  static constexpr std::string_view kSlots[] = {"albedo_texture", "emission_texture", "normal_texture",
                                                "metallic_roughness_texture", "ao_texture", "splat_map"};
  constexpr size_t kColourSlots = 2;
  const Json* slots[std::size(kSlots)] = {};
  const Json* layers = nullptr;
  bool mipmaps = true;
  for (auto it = material.begin(); it != material.end(); ++it) {
    const std::string& name = it.key();
    if (name == "terrain_layers") {
      layers = &it.value();
    } else if (name == "texture_filter") {
      mipmaps = material_wants_mipmaps(material);
    } else {
      for (size_t i = 0; i < std::size(kSlots); ++i) {
        if (name == kSlots[i]) slots[i] = &it.value();
      }
    }
  }
  for (size_t i = 0; i < std::size(kSlots); ++i) {
    if (slots[i] && is_image_path(*slots[i])) {
      keys.add(AssetPrefetchKind::Texture, text(*slots[i]), i < kColourSlots ? 0 : 1, mipmaps);
    }
  }
  if (!layers || !layers->is_array()) return;
  for (const Json& layer : *layers) {
    if (!layer.is_object()) continue;
    for (const Json& v : layer) add_if(keys, AssetPrefetchKind::Pixels, v, is_image_path);
  }
}

void walk(const Json& d, KeyList& keys);

// One member of a descriptor; every other name is skipped.
void visit(const std::string& key, const Json& v, KeyList& keys) {
  // Most members of a descriptor (name, type, position, props...) are none
  // of these: their first letter turns them away.
  if (key.empty() || std::string_view("cmsltdh").find(key[0]) == std::string_view::npos) return;
  if (key == "children") {
    if (v.is_array()) {
      for (const Json& child : v) walk(child, keys);
    }
  } else if (key == "material" || key == "material_override") {
    walk_material(v, keys);
  } else if (key == "surface_material_override") {
    // The valid form is an object keyed by surface index; an array is walked
    // too (its reader refuses it later, the files may still be wanted).
    if (v.is_object() || v.is_array()) {
      for (const Json& m : v) walk_material(m, keys);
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
    if (is_image_path(v)) keys.add(AssetPrefetchKind::Texture, text(v), 0, false);
  } else if (key == "scatter") {
    if (!v.is_array()) return;
    for (const Json& rule : v) {
      const Json* map = rule.is_object() ? member(rule, "density_map") : nullptr;
      if (map) add_if(keys, AssetPrefetchKind::DensityMap, *map, is_image_path);
    }
  } else if (key == "heightmap") {
    add_if(keys, AssetPrefetchKind::Heightmap, v, is_image_path);
  } else if (key == "data_directory") {
    if (v.is_string() && !text(v).empty()) keys.add(AssetPrefetchKind::TerrainData, text(v), 0, false);
  } else if (key == "texture_albedo" || key == "texture_normal" || key == "texture_orm" ||
             key == "texture_emission") {
    add_if(keys, AssetPrefetchKind::Pixels, v, is_image_path);
  }
}

void walk(const Json& d, KeyList& keys) {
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

bool material_wants_mipmaps(const Json& material) {
  const Json* filter = material.is_object() ? member(material, "texture_filter") : nullptr;
  return !(filter && filter->is_string() && text(*filter) == "nearest");
}

void add_asset_key(std::vector<AssetPrefetchKey>& keys, AssetPrefetchKind kind, const std::string& path,
                   uint8_t encoding, bool mipmaps) {
  KeyList(keys).add(kind, path, encoding, mipmaps);
}

void collect_material_asset_keys(const Json& material, std::vector<AssetPrefetchKey>& keys) {
  KeyList list(keys);
  walk_material(material, list);
}

void collect_asset_keys_3d(const Json& descriptor, std::vector<AssetPrefetchKey>& keys) {
  KeyList list(keys);
  walk(descriptor, list);
}

}  // namespace game
