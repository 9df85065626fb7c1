// GridMap nodes from scene files: the mesh library each names (read, built
// and cached once per scene), then the cells inline or from a grid file,
// with the two reports that never fail the node: coordinates written twice
// and item ids the library lacks.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/asset_paths.h"
#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "core/json_depth.h"
#include "core/json_line.h"
#include "loader/meshes3d/mesh_material_loads.h"
#include "loader/scene_loader.h"
#include "loader/scene_loader_state.h"
#include "loader/terrain/terrain_node_loading.h"
#include "platform/log.h"
#include "renderer/rendering_settings.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene3d/gridmap/grid_map.h"
#include "scene3d/gridmap/grid_map_keys.h"
#include "scene3d/materials/gltf_material_block.h"
#include "scene3d/materials/material_file.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_library_3d.h"
#include "scene3d/meshes/mesh_library_file.h"
#include "scene3d/meshes/primitive_mesh_3d.h"
#include "scene3d/terrain/terrain_layer_set_3d.h"
#include "world/terrain_3d.h"

namespace game {

namespace {

using Json = nlohmann::json;

// The key reported for library problems, since this is the key on the GridMap node that the
// scene's author can see.
constexpr const char* kLibraryKey = "mesh_library";

// Names an item in messages: library tiles.meshlib.json, id 3 and name wall give
// 'tiles.meshlib.json' item 3 (wall).
std::string item_label(const std::string& library, const MeshLibraryItem3D& item) {
  return "'" + library + "' item " + std::to_string(item.id) + " (" + item.name + ")";
}

// A finding inside the library file, moved onto the GridMap's key.
bool fail_in_library(const std::string& normalized, Scene3DDiag& diag) {
  // The detail has to be built first, because the next line overwrites the key it quotes. Key
  // items[2].mesh with detail "bad" becomes 'tiles.meshlib.json' items[2].mesh: bad.
  diag.detail = "'" + normalized + "' " + diag.key + ": " + diag.detail;
  diag.key = kLibraryKey;
  return false;
}

// The drawable material of a primitive item's one surface; the textures it
// borrows stay alive in the asset's texture list.
SurfaceMaterial3D surface_material(const MeshMaterialSettings3D& s, MeshAsset3D& asset) {
  SurfaceMaterial3D m;
  // The surface material holds plain pointers, so the shared pointer is stored in the asset and
  // only the raw one is returned. A null texture adds nothing and gives null.
  auto keep = [&asset](const std::shared_ptr<Texture>& t) -> const Texture* {
    if (t) asset.textures.push_back(t);
    return t.get();
  };
  m.albedo_texture = keep(s.albedo_texture);
  m.albedo_color[0] = s.albedo_color.r;
  m.albedo_color[1] = s.albedo_color.g;
  m.albedo_color[2] = s.albedo_color.b;
  m.albedo_color[3] = s.albedo_color.a;
  m.nearest = s.nearest ? 1 : 0;
  m.shading = s.unshaded ? 0 : 2;
  m.cull = s.cull;
  m.alpha_class = s.alpha_class;
  m.alpha_threshold = s.alpha_threshold;
  m.blend_mode = s.blend_mode;
  m.normal_texture = keep(s.normal_texture);
  m.normal_scale = s.normal_scale;
  m.specular = s.specular;
  m.roughness = s.roughness;
  m.wet_response = s.wet_response;
  m.fog_disabled = s.disable_fog ? 1 : 0;
  m.metallic = s.metallic;
  m.metallic_roughness_texture = keep(s.metallic_roughness_texture);
  m.emission_color[0] = s.emission.r;
  m.emission_color[1] = s.emission.g;
  m.emission_color[2] = s.emission.b;
  m.emission_color[3] = s.emission.a;
  m.emission_energy = s.emission_energy;
  m.emission_texture = keep(s.emission_texture);
  m.occlusion_texture = keep(s.occlusion_texture);
  m.occlusion_strength = s.occlusion_strength;
  m.surface_shader = s.shader.id;
  for (int k = 0; k < 16; ++k) m.surface_shader_params[k] = s.shader.params[k];
  for (int k = 0; k < 3; ++k) m.backlight_color[k] = s.backlight_color[k];
  m.thin_occluder = s.thin_occluder ? 1 : 0;
  return m;
}

// Loads the item's material, wraps the generated primitive in an asset with a single surface, then
// splits the material between that surface and the tint in entry.material.
bool build_primitive_item(SceneLoader& loader, const MeshLibraryItem3D& parsed, const std::string& label,
                          MeshLibrary3D::Item& entry, Scene3DDiag& diag) {
  LoadedMaterial3D loaded;
  // Only the key and detail are rewritten; the loader's code and fix still describe what went
  // wrong with the material.
  if (!load_material_3d(loader, parsed.material, loaded, diag)) {
    diag.key = kLibraryKey;
    diag.detail = label + ": " + diag.detail;
    return false;
  }
  MeshMaterialSettings3D& s = loaded.settings;
  // The tint carries only the UV motion and the lit values; the surface
  // draws the rest. Under "lambert" the surface keeps the default roughness
  // and the tint's decides the highlight.
  const float roughness = s.roughness;
  // Must come after the roughness is saved and before surface_material reads the settings. With
  // 0.9 written, the surface gets 0.5 and the tint 0.9; under Pbr both get 0.9.
  if (project_shading_model() != ShadingModel::Pbr) s.roughness = 0.5f;

  const MeshData3D data = build_primitive_mesh(parsed.mesh.primitive);
  auto asset = std::make_shared<MeshAsset3D>();
  MeshSurface3D surface;
  surface.vertices = data.vertices;
  surface.indices = data.indices;
  surface.bounds = data.bounds;
  // Passes the asset along because the textures are added to it. The surface is moved into the
  // asset afterwards, so its material has to be complete by then.
  surface.material = surface_material(s, *asset);
  asset->bounds = data.bounds;
  asset->surfaces.push_back(std::move(surface));
  entry.mesh = std::move(asset);

  MeshMaterialSettings3D& tint = entry.material;
  tint.uv_scale = s.uv_scale;
  tint.uv_offset = s.uv_offset;
  tint.uv_scroll = s.uv_scroll;
  tint.specular = s.specular;
  tint.roughness = roughness;
  tint.wet_response = s.wet_response;
  return true;
}

// Fills one library entry from its parsed form. When it fails, the diagnostic already carries the
// GridMap's key and the item's label, so the caller passes it on unchanged.
bool build_entry(SceneLoader& loader, const std::string& library, const MeshLibraryItem3D& parsed,
                 MeshLibrary3D::Item& entry, Scene3DDiag& diag) {
  entry.id = parsed.id;
  entry.name = parsed.name;
  entry.mesh_transform = parsed.mesh_transform;
  entry.collision = parsed.collision;
  entry.cast_shadow = parsed.cast_shadow;
  const std::string label = item_label(library, parsed);
  // The two sources differ in ownership and in material: a glTF item takes the mesh the loader
  // returns and applies the parsed tint, while a primitive item builds an asset of its own from
  // the parsed material.
  if (parsed.mesh.is_gltf) {
    MeshResolveError3D error;
    entry.mesh = loader.load_gltf_mesh(parsed.mesh.gltf_path, error);
    if (!entry.mesh) {
      make_scene3d_diag(diag, error.code.c_str(), kLibraryKey, label + ": " + error.message, error.fix);
      return false;
    }
    apply_gltf_material_tint(parsed.tint, entry.material);
  } else if (!build_primitive_item(loader, parsed, label, entry, diag)) {
    return false;
  }
  // Runs last, when both branches have put the mesh and the material in place.
  MeshLibrary3D::prepare_item(entry);
  return true;
}

std::string cell_text(const GridCellSpec3D& c) {
  return "[" + std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.z) + "]";
}

// Produces JSON text for JsonLine::raw, without spaces: ids 4 and 7 give [4,7], and no ids give
// [].
std::string int_array(const std::vector<int32_t>& ids) {
  std::string out = "[";
  for (size_t i = 0; i < ids.size(); ++i) out += (i ? "," : "") + std::to_string(ids[i]);
  return out + "]";
}

// Reads, parses and checks a grid file into `cells`.
bool read_cells_file(SceneLoader& loader, const std::string& written, std::string& path,
                     std::vector<GridCellSpec3D>& cells, Scene3DDiag& diag) {
  // A path that leaves the project is refused before anything is read: the
  // resolver would otherwise open ../../x.grid.json beside the project.
  if (!normalize_relative_path(written, path)) {
    make_scene3d_diag(diag, "gridmap.cells_file.missing", "cells_file",
                      "'" + written + "' is not a path inside the project",
                      "create the grid file ({\"cells\": [[x, y, z, item, orient], ...]}: write its \"cells\" by "
                      "hand, docs/3d-general.md\xe3\x80\x8c" "GRIDMAP\xe3\x80\x8d)");
    return false;
  }
  const std::string resolved = resolve_project_path(path);
  std::string text;
  // A path that does not resolve and a file that cannot be read share one report. The empty test
  // comes first so that no read is tried without a path.
  if (resolved.empty() || !read_asset_text(resolved, text)) {
    make_scene3d_diag(diag, "gridmap.cells_file.missing", "cells_file", "'" + path + "' could not be read",
                      "create the grid file ({\"cells\": [[x, y, z, item, orient], ...]}: write its \"cells\" by "
                      "hand, docs/3d-general.md\xe3\x80\x8c" "GRIDMAP\xe3\x80\x8d)");
    return false;
  }
  // Registered before parsing, so a file with a syntax error is registered too. One that could not
  // be read is not.
  loader.watch_path(resolved);
  Json root;
  try {
    // A syntax error throws, and is caught here so that it becomes a diagnostic like the other
    // failures.
    root = parse_project_json<Json>(text);
  } catch (const Json::exception& e) {
    make_scene3d_diag(diag, "gridmap.cells_file.invalid", "cells_file", "'" + path + "': " + e.what(),
                      "fix the JSON syntax of the grid file");
    return false;
  }
  if (!read_grid_cells_file(root, cells, diag)) {
    // The detail quotes the key from inside the grid file, so it is built before that key is
    // replaced with the node's own.
    diag.detail = "'" + path + "' " + diag.key + ": " + diag.detail;
    diag.key = "cells_file";
    return false;
  }
  return true;
}

// Applies the parsed settings, then the library, then the cells, and finally makes the two
// reports. A failure part way does not undo what was already set on the grid.
bool load_grid_map(SceneLoader& loader, const Json& d, GridMap& grid, const std::string& scene_path,
                   const std::string& node_name, Scene3DDiag& diag) {
  GridMapSpec3D spec;
  if (!parse_gridmap(d, spec, diag)) return false;
  grid.cell_size = spec.cell_size;
  grid.set_collision_layer(spec.collision_layer);
  grid.set_collision_mask(spec.collision_mask);

  std::shared_ptr<const MeshLibrary3D> library = loader.load_mesh_library(spec.mesh_library, diag);
  // Done before the null test, so a failed load hands the grid a null library as well.
  grid.set_mesh_library(library);
  if (!library) return false;
  grid.mesh_library_path = library->path;

  std::vector<GridCellSpec3D> file_cells;
  // Points at whichever list is used, without copying the inline one; both live until this
  // function returns. A named cells file replaces the inline cells and is not merged with them.
  const std::vector<GridCellSpec3D>* cells = &spec.cells;
  if (!spec.cells_file.empty()) {
    std::string path;
    if (!read_cells_file(loader, spec.cells_file, path, file_cells, diag)) return false;
    // Set only after the file was accepted. The duplicate report below uses an empty value to tell
    // inline cells from a file.
    grid.cells_file = path;
    cells = &file_cells;
  }

  uint64_t repeats = 0;
  std::string first_repeat;
  for (const GridCellSpec3D& c : *cells) {
    const GridKey3D key{c.x, c.y, c.z};
    // The lookup must come before the cell is set. The counter rises only when the coordinate is
    // taken, and its old value picks out the first repeat: a coordinate listed three times counts
    // 2 and is named once.
    if (grid.get_cell(key) && repeats++ == 0) first_repeat = cell_text(c);
    grid.set_cell_item(key, static_cast<uint32_t>(c.item), static_cast<uint32_t>(c.orient));
  }
  if (repeats > 0) {
    JsonLine line;
    // One line covers all repeats. The file field is raw JSON because it is either a bare null,
    // for inline cells, or a quoted path.
    line.str("code", "gridmap.cells.duplicate")
        .str("path", scene_path)
        .str("node", node_name)
        .raw("file", grid.cells_file.empty() ? std::string("null") : json_quote(grid.cells_file))
        .str("detail", std::to_string(repeats) + " cell(s) repeat a coordinate (first " + first_repeat +
                           "); the later entry wins")
        .str("fix", "write every coordinate once (in the node's \"cells\" or the \"cells\" of its cells_file, "
                    "docs/3d-general.md\xe3\x80\x8c" "GRIDMAP\xe3\x80\x8d)");
    log_json_line(platform::LogPriority::Error, line);
  }
  // Asked only after every cell is set, so one report covers the whole grid.
  const std::vector<int32_t> missing = grid.missing_item_ids();
  if (!missing.empty()) {
    // The library's own ids go into the line beside the missing ones, so a mistyped id can be
    // compared with those that exist. They are gathered only when there is something to report.
    std::vector<int32_t> known;
    known.reserve(library->items.size());
    for (const MeshLibrary3D::Item& item : library->items) known.push_back(item.id);
    JsonLine line;
    line.str("code", "gridmap.item.unknown")
        .str("path", scene_path)
        .str("node", node_name)
        .str("mesh_library", library->path)
        .raw("items", int_array(missing))
        .raw("known_items", int_array(known))
        .str("detail", "cells name item id(s) the MeshLibrary does not have; those cells draw and collide nothing")
        .str("fix", "add the id(s) to the MeshLibrary or rewrite the cells (the \"items\" of the "
                    ".meshlib.json, the item of each [x, y, z, item, orient] in \"cells\", "
                    "docs/3d-general.md\xe3\x80\x8c" "GRIDMAP\xe3\x80\x8d)");
    log_json_line(platform::LogPriority::Error, line);
  }
  return true;
}

}  // namespace

// Normalizes the path, tries the cache, then reads the file, makes its materials inline, parses it
// and builds each item. A null result leaves the diagnostic filled in and is not cached, so a
// later call tries the file again.
std::shared_ptr<const MeshLibrary3D> SceneLoader::load_mesh_library(const std::string& path, Scene3DDiag& diag) {
  std::string normalized;
  if (!normalize_relative_path(path, normalized)) {
    make_scene3d_diag(diag, "meshlib.file.missing", kLibraryKey, "'" + path + "' is not a path inside the project",
                      "name the MeshLibrary by its project-root-relative path");
    return nullptr;
  }
  auto& cache = state_->mesh_libraries;
  // Keyed by the normalized path, so spellings that normalize alike share one library. A hit skips
  // the reading and the watch below.
  if (const auto hit = cache.find(normalized); hit != cache.end()) return hit->second;

  const std::string resolved = resolve_project_path(normalized);
  std::string text;
  if (resolved.empty() || !read_asset_text(resolved, text)) {
    make_scene3d_diag(diag, "meshlib.file.missing", kLibraryKey, "'" + normalized + "' could not be read",
                      "create the MeshLibrary (schemas/mesh_library.json) at this path");
    return nullptr;
  }
  watch_path(resolved);
  Json document;
  try {
    document = parse_project_json<Json>(text);
  } catch (const Json::exception& e) {
    make_scene3d_diag(diag, "meshlib.parse.failed", kLibraryKey, "'" + normalized + "': " + e.what(),
                      "fix the JSON syntax of the MeshLibrary");
    return nullptr;
  }

  // Item materials that name files or "$extends" become inline blocks first.
  std::map<std::string, std::vector<std::string>> provenance;
  // A document without an items array is passed on as it is, for read_mesh_library to judge.
  if (auto items = document.find("items"); items != document.end() && items->is_array()) {
    const MaterialReadCallback reader = material_file_reader();
    for (size_t j = 0; j < items->size(); ++j) {
      Json& element = (*items)[j];
      if (!element.is_object()) continue;
      const auto material = element.find("material");
      // Skips items with no material and blocks that are already complete inline.
      if (material == element.end() || !material_json_needs_resolve(*material)) continue;
      // Serves both as the place named in errors and as the provenance key: the third item gives
      // items[2].material.
      const std::string key = "items[" + std::to_string(j) + "].material";
      Json resolved_block;
      // Resolved into a separate value because the original block is still being read, and swapped
      // in afterwards. The address of the provenance entry stays valid as more are added, since
      // std::map does not move its elements.
      if (!resolve_material_json(*material, key, reader, resolved_block, &provenance[key], diag)) {
        fail_in_library(normalized, diag);
        return nullptr;
      }
      *material = std::move(resolved_block);
    }
  }

  std::vector<MeshLibraryItem3D> parsed;
  if (!read_mesh_library(document, parsed, diag, project_shading_model())) {
    // Must run before fail_in_library, which replaces the key inside the library with the
    // GridMap's. After that the item keys passed here would have nothing to be compared with.
    for (const auto& [key, files] : provenance) append_material_provenance(files, key, diag);
    fail_in_library(normalized, diag);
    return nullptr;
  }

  auto library = std::make_shared<MeshLibrary3D>();
  library->path = normalized;
  library->items.reserve(parsed.size());
  for (const MeshLibraryItem3D& item : parsed) {
    MeshLibrary3D::Item entry;
    // One bad item discards the whole library. There is no call to fail_in_library here because
    // build_entry has already set the key and label.
    if (!build_entry(*this, normalized, item, entry, diag)) return nullptr;
    library->items.push_back(std::move(entry));
  }
  // Stored only once every item is built, so the cache never holds a partly filled library.
  cache.emplace(normalized, library);
  return library;
}

// Passes the node to the loader for its concrete type. Any other Node3D has nothing to load here
// and returns true, so this can be called without checking the type first.
bool SceneLoader::load_grid_or_terrain_3d(const nlohmann::json& descriptor, Node3D& node,
                                          const std::string& scene_path, const std::string& node_name,
                                          Scene3DDiag& diag) {
  if (auto* grid = dynamic_cast<GridMap*>(&node)) {
    return load_grid_map(*this, descriptor, *grid, scene_path, node_name, diag);
  }
  if (auto* terrain = dynamic_cast<Terrain3D*>(&node)) {
    return load_terrain_node_3d(*this, descriptor, *terrain, scene_path, node_name, diag);
  }
  return true;
}

// Drops only the cache's own references. Libraries are handed out as shared pointers, so one that
// is still held elsewhere stays alive, while the next load reads its file again.
void SceneLoader::clear_caches() {
  state_->mesh_libraries.clear();
  state_->terrain_layer_arrays.clear();
  state_->anim_libraries.clear();
}

}  // namespace game
