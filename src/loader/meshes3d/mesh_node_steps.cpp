/*
 * Reads a mesh node's JSON in a fixed order: the mesh and node-level keys, the material block
 * resolved from its files, the mesh with that material, and the override materials last. A glTF
 * mesh takes the block as a tint, while a primitive takes it as a full material with textures.
 * Steps write into the node as they succeed, so a false return can leave it partly filled.
 */
#include "loader/meshes3d/mesh_node_steps.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "loader/meshes3d/mesh_material_loads.h"
#include "loader/meshes3d/mesh_resolve_error_3d.h"
#include "loader/scene_loader.h"
#include "renderer/rendering_settings.h"
#include "scene3d/materials/gltf_material_block.h"
#include "scene3d/materials/material_block_3d.h"
#include "scene3d/materials/material_file.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/materials/node_material_checks_3d.h"
#include "scene3d/meshes/render_layer_keys_3d.h"

namespace game {

namespace {

using Json = nlohmann::json;

// A material failure names the files the block came from.
bool fail_material(const std::vector<std::string>& files, Scene3DDiag& diag) {
  // Adds to a diagnostic the failed step has already filled, so it must run after that step. For
  // an inline block `files` is empty.
  append_material_provenance(files, "material", diag);
  return false;
}

bool load_primitive_material(SceneLoader& loader, const Json& block, const std::vector<std::string>& files,
                             MeshInstance3D& node, Scene3DDiag& diag) {
  MaterialSpec3D spec;
  if (!parse_material_3d(block, spec, diag, project_shading_model() == ShadingModel::Pbr)) {
    return fail_material(files, diag);
  }
  // The node's own draw values (sway, cull margin, shadow) stay: the
  // material writes only its keys over them.
  LoadedMaterial3D loaded;
  loaded.settings = node.material;
  if (!load_material_3d(loader, spec, loaded, diag)) return fail_material(files, diag);
  // Replaced only once every texture has loaded, so a failed load leaves the node's earlier
  // settings as they were.
  node.material = std::move(loaded.settings);
  return true;
}

}  // namespace

bool run_mesh_node_steps(SceneLoader& loader, const Json& d, MeshInstance3D& node, bool is_multimesh,
                         Scene3DDiag& diag) {
  const auto mesh_it = d.is_object() ? d.find("mesh") : d.end();
  if (!d.is_object() || mesh_it == d.end()) {
    make_scene3d_diag(diag, "scene3d.mesh.missing", "mesh", "a MeshInstance3D needs a 'mesh'",
                      "add \"mesh\": {\"primitive\": \"box\", \"size\": [1, 1, 1]} (box / plane / sphere / cylinder)");
    return false;
  }
  MeshSpec3D spec;
  // The chain stops at the first failing check, so `diag` holds that one problem. It runs before
  // any material is loaded because a primitive's material is laid over what is already in
  // `node.material`.
  if (!read_mesh_path_key(*mesh_it, spec, diag) || !check_mesh_shading_key(d, node, diag) ||
      !check_mesh_node_draw_keys(d, node, diag) || !check_mesh_node_material_keys(d, diag)) {
    return false;
  }

  // The effective material block: a file or "$extends" resolved, else the
  // value as written.
  const auto material_it = d.find("material");
  const Json* block = material_it != d.end() ? &*material_it : nullptr;
  Json resolved;
  std::vector<std::string> files;
  if (block && material_json_needs_resolve(*block)) {
    if (!resolve_material_json(*block, "material", loader.material_file_reader(), resolved, &files, diag)) {
      return false;
    }
    // `block` now points at the local `resolved`, which therefore has to live until the last use
    // of `block` below.
    block = &resolved;
  }

  if (spec.is_gltf) {
    MeshResolveError3D error;
    std::shared_ptr<const MeshAsset3D> mesh = loader.load_gltf_mesh(spec.gltf_path, error);
    if (!mesh) {
      make_scene3d_diag(diag, error.code.c_str(), "mesh", error.message, error.fix);
      return false;
    }
    node.mesh_path = spec.gltf_path;
    node.set_mesh(std::move(mesh));
    if (block) {
      GltfMaterialTint3D tint;
      if (!parse_gltf_material_block(*block, tint, diag, project_shading_model() == ShadingModel::Pbr)) {
        return fail_material(files, diag);
      }
      apply_gltf_material_tint(tint, node.material);
    }
  } else {
    node.set_primitive(spec.primitive);
    // The roughness of a default lit surface, so a primitive without a `material` still suits the
    // project's shading model.
    node.material.roughness = effective_roughness(LitSurfaceSpec3D{}, project_shading_model());
    if (block && !load_primitive_material(loader, *block, files, node, diag)) return false;
  }
  return apply_material_overrides(loader, d, node, is_multimesh, diag);
}

}  // namespace game
