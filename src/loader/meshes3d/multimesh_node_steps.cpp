/*
 * Completes a multimesh node whose mesh is already set: it parses the keys into a local spec,
 * builds the distance levels, loads the density maps of the scatter rules, then moves the spec
 * into the node. The kind of the node's own mesh, glTF or primitive, decides which kind the levels
 * may have. Work that can fail comes before the final hand-over, so after a refusal the node's
 * instances and scatter rules are untouched, though its levels may be partly rebuilt.
 */
#include "loader/meshes3d/multimesh_node_steps.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "assets/asset_paths.h"
#include "assets/asset_resolver.h"
#include "assets/image_decode.h"
#include "loader/meshes3d/mesh_resolve_error_3d.h"
#include "loader/scene_loader.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/multimesh_instance_3d.h"
#include "scene3d/meshes/multimesh_keys_3d.h"
#include "scene3d/meshes/primitive_mesh_3d.h"

namespace game {

namespace {

// Inclusive limit for each side. A full 8192 x 8192 map is 67,108,864 values, or 256 MiB once held
// as 32-bit floats.
constexpr int64_t kDensityMapMaxSide = 8192;
constexpr const char* kDensityMapFix = "check the path (a project-root-relative greyscale PNG: white = full density)";

// Uses the image's normalized values when it has them. Otherwise the 16-bit samples are divided by
// 65535, so 0 gives 0.0, 32768 gives about 0.5 and 65535 gives exactly 1.0.
std::shared_ptr<const ScatterDensityMap> to_density_map(const HeightmapImage& image) {
  auto map = std::make_shared<ScatterDensityMap>();
  map->width = image.width;
  map->height = image.height;
  if (!image.normalized.empty()) {
    map->values = image.normalized;
  } else {
    map->values.reserve(image.samples.size());
    for (uint16_t s : image.samples) map->values.push_back(static_cast<float>(s) / 65535.0f);
  }
  return map;
}

// Fills `rule.density_map_data` only when every check has passed. The key carries the rule's
// index, so the third rule reports under "scatter[2].density_map".
bool load_rule_density_map(SceneLoader& loader, ScatterRule3D& rule, size_t index, Scene3DDiag& diag) {
  const std::string key = "scatter[" + std::to_string(index) + "].density_map";
  std::string path;
  // A path that climbs out of the project is never requested or watched.
  if (!normalize_relative_path(rule.density_map, path)) {
    make_scene3d_diag(diag, "scene3d.scatter.density_map.missing", key,
                      "'" + rule.density_map + "' is not a path inside the project", kDensityMapFix);
    return false;
  }
  const std::string location = resolve_project_path(path);
  AssetError error;
  std::shared_ptr<HeightmapImage> image = loader.load_density_map(path, error);
  // A file that is not there gets its own code and the path advice; other load failures are
  // reported below as an invalid image.
  if (!image && error.code == "heightmap.file.missing") {
    make_scene3d_diag(diag, "scene3d.scatter.density_map.missing", key, "'" + path + "' could not be read",
                      kDensityMapFix);
    return false;
  }
  // Comes before the image is judged, so a file that fails to decode or has a refused size is
  // watched as well.
  loader.watch_path(location);
  if (!image) {
    make_scene3d_diag(diag, "scene3d.scatter.density_map.invalid", key, "'" + path + "': " + error.message,
                      "save the density map as a greyscale PNG");
    return false;
  }
  // Checked before the conversion, so an oversized image is never copied into a second buffer of
  // floats.
  if (!check_density_map_size(path, image->width, image->height, key, diag)) return false;
  rule.density_map_data = to_density_map(*image);
  return true;
}

}  // namespace

// Here true means refused, the reverse of the parse and load functions around it. A null mesh
// gives false, which lets a primitive node pass.
bool check_static_mesh(Scene3DDiag& diag, const std::shared_ptr<const MeshAsset3D>& mesh, const std::string& key) {
  if (!mesh || !mesh->skin) return false;
  make_scene3d_diag(diag, "scene3d.multimesh.skinned_mesh", key,
                    "'" + mesh->name + "' has a skin: a MultiMeshInstance3D draws static meshes",
                    "use the mesh without its skin (a static glTF), or one MeshInstance3D per animated instance");
  return true;
}

// Both ends are allowed: 1 and 8192 pass, 0 and 8193 are refused. Either side alone is enough to
// refuse the map.
bool check_density_map_size(const std::string& path, int64_t width, int64_t height, const std::string& key,
                            Scene3DDiag& diag) {
  if (width >= 1 && width <= kDensityMapMaxSide && height >= 1 && height <= kDensityMapMaxSide) return true;
  make_scene3d_diag(diag, "scene3d.scatter.density_map.invalid", key,
                    "'" + path + "' is " + std::to_string(width) + " x " + std::to_string(height) + " (1 .. " +
                        std::to_string(kDensityMapMaxSide) + " per side)",
                    "resample the density map");
  return false;
}

bool parse_multimesh_instance(SceneLoader& loader, const nlohmann::json& d, MultiMeshInstance3D& node,
                              const std::string& /*scene_path*/, const std::string& /*node_name*/,
                              Scene3DDiag& diag) {
  MultiMeshSpec3D spec;
  if (!parse_multimesh_keys(d, spec, diag)) return false;
  if (check_static_mesh(diag, node.mesh(), "mesh")) return false;

  // A node without a mesh asset counts as a primitive here, so the mesh steps must have run before
  // this.
  const bool node_gltf = node.mesh() != nullptr;
  node.lods.clear();
  for (size_t j = 0; j < spec.lods.size(); ++j) {
    const MultiMeshLodSpec3D& in = spec.lods[j];
    const std::string key = "lods[" + std::to_string(j) + "].mesh";
    if ((in.mesh.is_gltf != 0) != node_gltf) {
      make_scene3d_diag(diag, "scene3d.lods.invalid", key,
                        std::string("every LOD mesh must be the same kind as the node's mesh (") +
                            (node_gltf ? "a glTF file" : "a primitive") + ")",
                        "the node's `material` applies to every LOD the way it applies to its own mesh: a "
                        "primitive's inline material or a glTF's tint — keep one kind");
      return false;
    }
    MultiMeshLod3D lod;
    lod.visibility_range_begin = in.visibility_range_begin;
    lod.visibility_range_begin_margin = in.visibility_range_begin_margin;
    if (!node_gltf) {
      lod.primitive = in.mesh.primitive;
      lod.name = primitive_kind_name(in.mesh.primitive.kind);
    } else {
      MeshResolveError3D error;
      std::shared_ptr<const MeshAsset3D> mesh = loader.load_gltf_mesh(in.mesh.gltf_path, error);
      if (!mesh) {
        make_scene3d_diag(diag, error.code.c_str(), key, error.message, error.fix);
        return false;
      }
      // Each level is checked like the node's own mesh, under its own key, since a static main
      // mesh says nothing about its levels.
      if (check_static_mesh(diag, mesh, key)) return false;
      // The name is read before `mesh` is moved from two lines below; after the move the pointer
      // is null.
      lod.name = mesh->name;
      lod.mesh_path = in.mesh.gltf_path;
      lod.mesh = std::move(mesh);
    }
    node.lods.push_back(std::move(lod));
  }

  for (size_t i = 0; i < spec.scatter.size(); ++i) {
    // The map is stored in the local spec, so a later rule that fails leaves the node's own rules
    // alone. An empty path means the rule has no map and nothing is loaded.
    if (!spec.scatter[i].density_map.empty() && !load_rule_density_map(loader, spec.scatter[i], i, diag)) {
      return false;
    }
  }

  node.set_scatter_loader(&loader.asset_loader(), loader.asset_loader_token());
  // Nothing from here on returns false. The rules moved here already carry their density maps, and
  // `spec` must not be read for its lists afterwards.
  node.instances = std::move(spec.instances);
  node.scatter = std::move(spec.scatter);
  node.visibility_range_begin = spec.visibility_range_begin;
  node.visibility_range_begin_margin = spec.visibility_range_begin_margin;
  node.visibility_range_end = spec.visibility_range_end;
  node.visibility_range_end_margin = spec.visibility_range_end_margin;
  node.fade_self = spec.fade_self;
  node.chunk_size = spec.chunk_size;
  return true;
}

}  // namespace game
