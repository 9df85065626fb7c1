/*
 * Turns a parsed MeshLibrary document into validated items. The root's shape and keys are checked
 * first, then the items in file order, and the first problem ends the read with its diagnostic
 * filled in. Unknown keys are looked for before values are read, so a misspelt optional key is
 * reported instead of quietly leaving a default in place. Two sets that live for one whole read
 * carry the used ids and names from item to item. Sorting comes last, so a label such as items[2]
 * means the position in the file, counted from 0.
 */
#include "scene3d/meshes/mesh_library_file.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/scene3d_block_keys.h"
#include "scene3d/materials/gltf_material_block.h"
#include "scene3d/materials/material_block_3d.h"

namespace game {

namespace {

using Json = nlohmann::json;

constexpr const char* kLibrarySample =
    "write {\"items\": [{\"id\": 0, \"name\": \"grass\", \"mesh\": {\"primitive\": \"box\", \"size\": [1, 1, 1]}, "
    "\"material\": {\"albedo_texture\": \"assets/tile_grass.png\"}, \"collision\": \"box\"}]} "
    "(schemas/mesh_library.json)";

// The single-precision value of pi / 180, as node rotations use it.
constexpr double kDegToRad = 0.01745329238474369;

// The result is false on every path, so a caller can record the diagnostic and leave in one return
// statement.
bool fail(Scene3DDiag& diag, const std::string& key, const std::string& detail, const std::string& fix) {
  make_meshlib_diag(diag, key, detail, fix);
  return false;
}

// A block reader's finding moved under the item's label.
bool fail_nested(Scene3DDiag& diag, const std::string& label, Scene3DDiag found) {
  // A finding with key "size" under the label items[2] is reported as items[2].size.
  make_meshlib_diag(diag, label + "." + found.key, found.detail, found.fix);
  return false;
}

// Writes to `out` only after every check has passed, so a failed read leaves the caller's
// transform as it was.
bool read_mesh_transform(const Json& value, const std::string& label, Transform3D& out, Scene3DDiag& diag) {
  const std::string key = label + ".mesh_transform";
  if (!value.is_object()) {
    return fail(diag, key, "'mesh_transform' must be an object",
                "write {\"position\": [x, y, z], \"rotation\": [x, y, z] (degrees), \"scale\": [x, y, z]}");
  }
  static constexpr std::array<std::string_view, 3> kKeys = {"position", "rotation", "scale"};
  const std::string unknown = find_unknown_key(value, kKeys);
  if (!unknown.empty()) {
    return fail(diag, key + "." + unknown, "'" + unknown + "' is not a mesh_transform key",
                "use position, rotation (degrees, Euler YXZ), scale");
  }
  // The starting values describe the identity: no offset, no rotation, unit scale.
  Vec3d position{0, 0, 0};
  Vec3d rotation{0, 0, 0};
  Vec3d scale{1, 1, 1};
  if (json_read_vec3(value, "position", &position) == kJsonInvalid ||
      json_read_vec3(value, "rotation", &rotation) == kJsonInvalid ||
      json_read_vec3(value, "scale", &scale) == kJsonInvalid) {
    return fail(diag, key, "mesh_transform position / rotation / scale must be [x, y, z] numbers",
                "rotation is in degrees (Euler YXZ, like a node's)");
  }
  // A zero factor would flatten the mesh along that axis and give a basis without an inverse.
  // Negative factors, which mirror the mesh, pass this test.
  if (scale.x == 0.0 || scale.y == 0.0 || scale.z == 0.0) {
    return fail(diag, key + ".scale", "a scale component is 0", "scale every axis by a non-zero factor");
  }
  // The file's degrees become radians here, so 90 turns into about 1.5708.
  out.basis = Basis::from_euler_yxz_scaled(rotation * kDegToRad, scale);
  out.origin = position;
  return true;
}

// Reads one item; `ids` and `names` must be the same sets for the whole file, since duplicates are
// found against the items read before. On failure `item` may be partly filled.
bool read_item(const Json& value, size_t i, ShadingModel model, std::set<int32_t>& ids, std::set<std::string>& names,
               MeshLibraryItem3D& item, Scene3DDiag& diag) {
  const std::string label = "items[" + std::to_string(i) + "]";
  if (!value.is_object()) return fail(diag, label, label + " must be an object", kLibrarySample);
  static constexpr std::array<std::string_view, 7> kKeys = {"id",       "name",           "mesh",       "material",
                                                            "mesh_transform", "collision", "cast_shadow"};
  const std::string unknown = find_unknown_key(value, kKeys);
  if (!unknown.empty()) {
    return fail(diag, label + "." + unknown, "'" + unknown + "' is not a MeshLibrary item key",
                "use id, name, mesh, material, mesh_transform, collision, cast_shadow");
  }
  const auto id = value.find("id");
  // Both ends of the range are accepted, and the value lands in item.id, which the duplicate test
  // below uses.
  if (id == value.end() || !json_value_int_in_range(*id, 0, 65535, &item.id)) {
    return fail(diag, label + ".id", label + ".id must be an integer in [0, 65535]",
                "give every item a unique integer id (the cells name items by it)");
  }
  const auto name = value.find("name");
  if (name == value.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) {
    return fail(diag, label + ".name", label + ".name must be a non-empty string",
                "name the item (\"grass\", \"crate\") — tools and inspect-scene show it");
  }
  item.name = name->get<std::string>();
  // One insert both tests and records the id: with ids 3, 5, 3 the third item fails. The
  // diagnostic is made directly because duplicates carry codes of their own, apart from the one
  // fail() gives.
  if (!ids.insert(item.id).second) {
    make_scene3d_diag(diag, "meshlib.id.duplicate", label + ".id", "item id " + std::to_string(item.id) + " is used twice",
                      "give every item its own id");
    return false;
  }
  // Names are compared exactly, so "grass" and "Grass" count as two names.
  if (!names.insert(item.name).second) {
    make_scene3d_diag(diag, "meshlib.name.duplicate", label + ".name", "item name '" + item.name + "' is used twice",
                      "give every item its own name");
    return false;
  }

  const auto mesh = value.find("mesh");
  if (mesh == value.end()) {
    return fail(diag, label + ".mesh", label + " has no 'mesh'",
                "add \"mesh\": {\"primitive\": \"box\", \"size\": [1, 1, 1]} or \"assets/x.glb\"");
  }
  // Shared by the mesh and material readers, which know nothing of the item's position;
  // fail_nested adds the label to whatever they report.
  Scene3DDiag found;
  if (!read_mesh_path_key(*mesh, item.mesh, found)) return fail_nested(diag, label, std::move(found));

  const bool pbr = model == ShadingModel::Pbr;
  const auto material = value.find("material");
  if (material != value.end()) {
    // The mesh has to be read before this point, because is_gltf picks the material's format. A
    // glTF item fills `tint` and leaves `material` at its defaults; a primitive does the reverse.
    const bool ok = item.mesh.is_gltf ? parse_gltf_material_block(*material, item.tint, found, pbr)
                                      : parse_material_3d(*material, item.material, found, pbr);
    if (!ok) return fail_nested(diag, label, std::move(found));
  }

  const auto transform = value.find("mesh_transform");
  if (transform != value.end() && !read_mesh_transform(*transform, label, item.mesh_transform, diag)) return false;

  int32_t index = 0;
  // The order of the names matters: their positions 0, 1, 2 are stored as the collision code, so
  // "trimesh" gives 1. Without the key the item keeps its default, box.
  switch (json_read_enum(value, "collision", {"box", "trimesh", "none"}, &index)) {
    case kJsonRead: item.collision = static_cast<uint8_t>(index); break;
    case kJsonInvalid:
      return fail(diag, label + ".collision", label + ".collision must be \"box\" | \"trimesh\" | \"none\"",
                  "box = the item mesh's bounding box (neighbours on x merge), trimesh = its triangles, none = no "
                  "collision");
    default: break;
  }
  // "off" comes first so that its index is 0 and that of "on" is 1, matching the stored switch.
  switch (json_read_enum(value, "cast_shadow", {"off", "on"}, &index)) {
    case kJsonRead: item.cast_shadow = static_cast<uint8_t>(index); break;
    case kJsonInvalid:
      return fail(diag, label + ".cast_shadow", label + ".cast_shadow must be \"on\" | \"off\"",
                  "on (default) draws the item into the directional shadow map");
    default: break;
  }
  return true;
}

}  // namespace

// After a failure `items` still holds those accepted before the bad one, unsorted, so use the list
// only when the result is true.
bool read_mesh_library(const Json& root, std::vector<MeshLibraryItem3D>& items, Scene3DDiag& diag,
                       ShadingModel shading_model) {
  items.clear();
  if (!root.is_object()) return fail(diag, "", "a MeshLibrary file must be a JSON object", kLibrarySample);
  static constexpr std::array<std::string_view, 2> kKeys = {"$schema", "items"};
  const std::string unknown = find_unknown_key(root, kKeys);
  if (!unknown.empty()) return fail(diag, unknown, "'" + unknown + "' is not a MeshLibrary key", kLibrarySample);
  const auto list = root.find("items");
  if (list == root.end() || !list->is_array() || list->empty()) {
    return fail(diag, "items", "'items' must be a non-empty array of items", kLibrarySample);
  }
  std::set<int32_t> ids;
  std::set<std::string> names;
  items.reserve(list->size());
  for (size_t i = 0; i < list->size(); ++i) {
    MeshLibraryItem3D item;
    if (!read_item((*list)[i], i, shading_model, ids, names, item, diag)) return false;
    items.push_back(std::move(item));
  }
  // Lookup by binary search needs ascending ids: a file listing 7, 2, 4 leaves here as 2, 4, 7.
  // Ids are unique by now, so no ties arise.
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return true;
}

}  // namespace game
