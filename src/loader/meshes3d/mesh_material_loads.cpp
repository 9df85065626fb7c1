/*
 * Turns parsed material specs into settings with loaded textures, and puts override materials on a
 * mesh node. An override block is resolved if it needs it, parsed, loaded, and then stored for the
 * whole node or for one surface. Textures all pass through one helper that pins them for the
 * scene, and the first failure ends the work with false and a diagnostic. Outputs may be partly
 * filled by then, so they count only when the result is true.
 */
#include "loader/meshes3d/mesh_material_loads.h"

#include <nlohmann/json.hpp>

#include "assets/texture.h"
#include "loader/scene_loader.h"
#include "renderer/rendering_settings.h"
#include "scene3d/materials/material_block_3d.h"
#include "scene3d/materials/material_file.h"
#include "scene3d/materials/material_override.h"
#include "scene3d/meshes/mesh_asset_3d.h"

namespace game {

namespace {

using Json = nlohmann::json;

// Loaded and pinned for the scene; the node keeps a share of it as well.
std::shared_ptr<Texture> load_scene_texture(SceneLoader& loader, const std::string& path, TextureContent kind,
                                            bool mipmaps) {
  std::shared_ptr<Texture> texture = loader.load_texture(path, kind, mipmaps);
  if (texture) loader.pin(texture);
  return texture;
}

void fail_load(Scene3DDiag& diag, const std::string& code, const std::string& key, const std::string& path,
               const std::string& fix) {
  make_scene3d_diag(diag, code.c_str(), key, "'" + path + "' could not be loaded", fix);
}

// One metallic-roughness texture, bound to its loader, mip flag, key prefix
// and diagnostic. An empty path leaves the handle alone.
struct PbrTextureLoads {
  // The members are references, so an instance must not outlive the call that supplied them.
  SceneLoader& loader;
  bool mipmaps;
  const std::string& prefix;
  Scene3DDiag& diag;

  // `name` builds both the code and the key: "ao_texture" with the prefix "material." reports
  // scene3d.material.ao_texture.missing at material.ao_texture. `out` changes only on success.
  bool load_pbr_texture(const std::string& path, TextureContent kind, const char* name, const char* role,
                        std::shared_ptr<Texture>& out) const {
    if (path.empty()) return true;
    std::shared_ptr<Texture> texture = load_scene_texture(loader, path, kind, mipmaps);
    if (texture) {
      out = std::move(texture);
      return true;
    }
    fail_load(diag, std::string("scene3d.material.") + name + ".missing", prefix + name, path,
              std::string("check the path (a project-root relative PNG; ") + role + ")");
    return false;
  }
};

// The diagnostic of a plain `material` block moved onto the override's own
// key, with the material files the block came from.
bool fail_override_material(const std::string& label, const LoadedMaterial3D& out, Scene3DDiag found,
                            Scene3DDiag& diag) {
  // `found` is a copy, so the caller's diagnostic is written once, after the key has been moved
  // and the provenance added.
  rekey_material_diag(label, found);
  append_material_provenance(out.provenance, label, found);
  diag = std::move(found);
  return false;
}

}  // namespace

bool load_normal_map_texture(SceneLoader& loader, const LitSurfaceSpec3D& lit, bool mipmaps, const std::string& key,
                             const std::string& code, NormalMapBinding3D& out, Scene3DDiag& diag) {
  // Starting from a fresh binding drops any earlier texture. The scalars are filled before the
  // path is tested, so a surface without a normal map still gets its specular, roughness and wet
  // response.
  out = NormalMapBinding3D{};
  out.normal_scale = lit.normal_scale;
  out.specular = lit.specular;
  out.roughness = lit.roughness;
  out.wet_response = lit.wet_response;
  if (lit.normal_texture.empty()) return true;
  // Loaded as data because a normal map holds directions; an sRGB conversion would bend them.
  out.texture = load_scene_texture(loader, lit.normal_texture, TextureContent::Data, mipmaps);
  if (out.texture) return true;
  fail_load(diag, code, key, lit.normal_texture,
            "check the path (a project-root relative PNG; python3 tools/normal_map.py makes one from a height map, "
            "the albedo or a sprite's edge)");
  return false;
}

bool load_pbr_textures(SceneLoader& loader, const PbrSurfaceSpec3D& pbr, bool mipmaps, const std::string& prefix,
                       PbrTextures3D& out, Scene3DDiag& diag) {
  out = PbrTextures3D{};
  out.metallic = pbr.metallic;
  out.emission = pbr.emission;
  out.emission_energy = pbr.emission_energy;
  out.ao_strength = pbr.ao_strength;
  const PbrTextureLoads loads{loader, mipmaps, prefix, diag};
  // The && chain stops at the first texture that fails, so `diag` describes that one and the later
  // textures are not loaded.
  return loads.load_pbr_texture(pbr.metallic_roughness_texture, TextureContent::Data, "metallic_roughness_texture",
                                "read as data: G = roughness, B = metallic, glTF's channels", out.metallic_roughness) &&
         loads.load_pbr_texture(pbr.emission_texture, TextureContent::Color, "emission_texture",
                                "read as an sRGB colour, x emission", out.emission_texture) &&
         loads.load_pbr_texture(pbr.ao_texture, TextureContent::Data, "ao_texture",
                                "read as data: R = the ambient light's occlusion", out.ao);
}

// Copies the plain values first, then loads albedo, normal map and PBR textures in turn. An early
// return leaves the values set so far in `out.settings`.
bool load_material_3d(SceneLoader& loader, const MaterialSpec3D& spec, LoadedMaterial3D& out, Scene3DDiag& diag) {
  MeshMaterialSettings3D& s = out.settings;
  s.albedo_color = spec.albedo_color;
  s.nearest = spec.texture_filter == 1;
  s.unshaded = spec.unshaded;  // an unshaded surface draws unshaded, any other per pixel: never flat
  s.cull = spec.cull;
  s.alpha_class = spec.transparency;
  s.alpha_threshold = spec.alpha_threshold;
  s.blend_mode = spec.blend_mode;
  s.uv_offset = spec.uv_offset;
  s.uv_scroll = spec.uv_scroll;
  s.uv_scale = spec.uv_scale;
  s.disable_fog = spec.disable_fog;
  apply_shader_and_backlight(spec.shader, spec.backlight, s);

  // Filter 0 asks for mips and filter 1 sets `nearest` above; any other value gets neither.
  const bool mipmaps = spec.texture_filter == 0;
  if (!spec.albedo_texture.empty()) {
    s.albedo_texture = load_scene_texture(loader, spec.albedo_texture, TextureContent::Color, mipmaps);
    if (!s.albedo_texture) {
      fail_load(diag, "scene3d.material.albedo_texture.missing", "material.albedo_texture", spec.albedo_texture,
                "check the path (project-root relative PNG)");
      return false;
    }
  }

  NormalMapBinding3D normal;
  if (!load_normal_map_texture(loader, spec.normal_specular, mipmaps, "material.normal_texture",
                               "scene3d.material.normal_texture.missing", normal, diag)) {
    return false;
  }
  s.normal_texture = std::move(normal.texture);
  s.normal_scale = normal.normal_scale;
  s.specular = normal.specular;
  // Not taken from `normal.roughness`: the value in effect also depends on the project's shading
  // model.
  s.roughness = effective_roughness(spec.normal_specular, project_shading_model());
  s.wet_response = normal.wet_response;

  PbrTextures3D pbr;
  if (!load_pbr_textures(loader, spec.pbr_inputs, mipmaps, "material.", pbr, diag)) return false;
  s.metallic = pbr.metallic;
  s.metallic_roughness_texture = std::move(pbr.metallic_roughness);
  s.emission = pbr.emission;
  s.emission_energy = pbr.emission_energy;
  s.emission_texture = std::move(pbr.emission_texture);
  s.occlusion_texture = std::move(pbr.ao);
  s.occlusion_strength = pbr.ao_strength;
  return true;
}

bool build_override_material(SceneLoader& loader, const Json& block, const std::string& label, LoadedMaterial3D& out,
                             Scene3DDiag& diag) {
  // Declared outside the branch because `effective` may point to it until parsing is done.
  Json resolved;
  const Json* effective = &block;
  if (material_json_needs_resolve(block)) {
    // This step gets the label and writes to `diag` directly. Parsing and loading report under the
    // keys of a plain material block, so their diagnostic is collected in `found` and rekeyed
    // first.
    if (!resolve_material_json(block, label, loader.material_file_reader(), resolved, &out.provenance, diag)) {
      return false;
    }
    effective = &resolved;
  }
  MaterialSpec3D spec;
  Scene3DDiag found;
  // Loading runs only on a spec that parsed; either failure takes the same way out, with the
  // provenance gathered in `out`.
  if (!parse_material_3d(*effective, spec, found, project_shading_model() == ShadingModel::Pbr) ||
      !load_material_3d(loader, spec, out, found)) {
    return fail_override_material(label, out, std::move(found), diag);
  }
  return true;
}

// Without an override key there is nothing to do and the result is true. Multimeshes and nodes
// without a mesh asset refuse the keys instead of ignoring them.
bool apply_material_overrides(SceneLoader& loader, const Json& descriptor, MeshInstance3D& node, bool is_multimesh,
                              Scene3DDiag& diag) {
  if (!descriptor.is_object() ||
      (!descriptor.contains("material_override") && !descriptor.contains("surface_material_override"))) {
    return true;
  }
  if (is_multimesh) {
    return refuse_material_override_keys(descriptor, kOverrideOnMultiMesh, kOverrideOnMultiMeshFix, diag);
  }
  const std::shared_ptr<const MeshAsset3D>& mesh = node.mesh();
  if (!mesh) return refuse_material_override_keys(descriptor, kOverrideOnPrimitive, kOverrideOnPrimitiveFix, diag);

  // Names are collected in surface order, so an entry's surface number can index the node's
  // override list directly.
  std::vector<std::string> surfaces;
  surfaces.reserve(mesh->surfaces.size());
  for (const MeshSurface3D& surface : mesh->surfaces) surfaces.push_back(surface.name);
  std::vector<MaterialOverrideEntry> entries;
  if (!parse_material_override(descriptor, surfaces, entries, diag)) return false;

  for (const MaterialOverrideEntry& entry : entries) {
    LoadedMaterial3D material;
    // Entries are applied one at a time, so those before a failing one are already on the node
    // when this returns false.
    if (!build_override_material(loader, *entry.value, entry.label, material, diag)) return false;
    MeshMaterialOverride3D slot{true, std::move(material.settings)};
    // A negative surface number marks the override for the whole node, not for one surface.
    if (entry.surface < 0) {
      node.material_override = std::move(slot);
      continue;
    }
    // Sized to the full surface count on first use, with default entries for surfaces that have no
    // override: one for surface 1 of 3 gives default, override, default.
    if (node.surface_overrides.empty()) node.surface_overrides.resize(surfaces.size());
    node.surface_overrides[static_cast<size_t>(entry.surface)] = std::move(slot);
  }
  return true;
}

}  // namespace game
