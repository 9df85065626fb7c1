/*
 * Turns one terrain descriptor from a scene into a filled Terrain3D node. The material block is
 * resolved first, then the whole descriptor is parsed, and the values move on to the node and its
 * draw material. Height data loads before the textures and layers, because the layer parameters
 * need the terrain's extent. Each step that fails ends the load at once with a diagnostic, leaving
 * a partly filled node that the caller must not use.
 */
#include "loader/terrain/terrain_node_loading.h"

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/texture.h"
#include "loader/meshes3d/mesh_material_loads.h"
#include "loader/scene_loader.h"
#include "loader/terrain/terrain_layer_arrays.h"
#include "renderer/rendering_settings.h"
#include "scene3d/materials/material_block_3d.h"
#include "scene3d/materials/material_file.h"
#include "world/terrain3d_keys.h"
#include "world/terrain_3d.h"

namespace game {

namespace {

// Takes the code as a string because refuse_foliage_keys composes its code at run time.
bool fail(Scene3DDiag& diag, const std::string& code, const std::string& key, std::string detail, std::string fix) {
  make_scene3d_diag(diag, code.c_str(), key, std::move(detail), std::move(fix));
  return false;
}

// The ground lets no light through: the foliage keys have nothing to do on it.
bool refuse_foliage_keys(const MaterialSpec3D& m, Scene3DDiag& diag) {
  const Color& b = m.backlight.backlight;
  const char* key = nullptr;
  // One channel above zero is enough, so black counts as unset. If both keys are present,
  // backlight is the one reported.
  if (b.r > 0.0f || b.g > 0.0f || b.b > 0.0f) {
    key = "backlight";
  } else if (m.backlight.thin_occluder) {
    key = "thin_occluder";
  }
  if (key == nullptr) return true;
  const std::string k = std::string("material.") + key;
  // The key builds both texts: "thin_occluder" gives the code "scene3d.thin_occluder.unsupported"
  // and the key "material.thin_occluder".
  return fail(diag, std::string("scene3d.") + key + ".unsupported", k,
              "'" + k +
                  "' is a key of a leaf / grass card (MeshInstance3D / MultiMeshInstance3D / a MeshLibrary item), not "
                  "of a Terrain3D: the ground is solid and lets no light through",
              "remove '" + k + "' (docs/3d-look.md\xe3\x80\x8c" "FOLIAGE\xe3\x80\x8d)");
}

// The material's plain values, as a mesh node takes them.
void take_material_values(const MaterialSpec3D& spec, MeshMaterialSettings3D& s) {
  s.albedo_color = spec.albedo_color;
  // Filter value 1 means nearest; the same test decides below whether textures get mipmaps.
  s.nearest = spec.texture_filter == 1;
  s.unshaded = spec.unshaded;
  s.cull = spec.cull;
  s.alpha_class = spec.transparency;
  s.alpha_threshold = spec.alpha_threshold;
  s.uv_scale = spec.uv_scale;
  s.blend_mode = spec.blend_mode;
  s.uv_offset = spec.uv_offset;
  s.uv_scroll = spec.uv_scroll;
  s.disable_fog = spec.disable_fog;
  apply_shader_and_backlight(spec.shader, spec.backlight, s);
}

}  // namespace

bool load_terrain_node_3d(SceneLoader& loader, const nlohmann::json& descriptor, Terrain3D& node,
                          const std::string& scene_path, const std::string& node_name, Scene3DDiag& diag) {
  // A material file or "$extends" becomes its effective block first.
  const nlohmann::json* d = &descriptor;
  // Declared at function scope because d may point to it, and parse_terrain3d reads through d
  // after the block below has closed.
  nlohmann::json resolved;
  std::vector<std::string> provenance;
  if (descriptor.is_object()) {
    const auto material = descriptor.find("material");
    // A material that needs no resolving skips the copy, and the caller's descriptor is parsed
    // directly.
    if (material != descriptor.end() && material_json_needs_resolve(*material)) {
      nlohmann::json block;
      if (!resolve_material_json(*material, "material", loader.material_file_reader(), block, &provenance, diag)) {
        return false;
      }
      // The caller's descriptor is const, so the resolved material goes into a copy, with every
      // other key unchanged.
      resolved = descriptor;
      resolved["material"] = std::move(block);
      d = &resolved;
    }
  }
  TerrainSpec spec;
  const bool pbr = project_shading_model() == ShadingModel::Pbr;
  if (!parse_terrain3d(*d, spec, diag, pbr)) {
    // A value refused by the parser may come from a material file, so the recorded provenance is
    // added to the diagnostic. Without resolving, that list is empty.
    append_material_provenance(provenance, "material", diag);
    return false;
  }

  node.height_scale = spec.height_scale;
  node.vertex_spacing = spec.vertex_spacing;
  node.mesh_size = spec.mesh_size;
  node.mesh_lods = spec.mesh_lods;
  node.set_collision_layer(spec.collision_layer);
  node.set_collision_mask(spec.collision_mask);
  // Has to succeed before the layer step below, which reads the node's bounds and heights.
  if (!loader.load_terrain_data_3d_(node, spec, scene_path, node_name, diag)) return false;

  const MaterialSpec3D& m = spec.material;
  node.material = m;
  MeshMaterialSettings3D& s = node.draw_material;
  take_material_values(m, s);
  // Runs before any material texture is loaded, so a refused material costs no texture work.
  if (!refuse_foliage_keys(m, diag)) return false;

  const bool mipmaps = m.texture_filter != 1;
  NormalMapBinding3D normal;
  if (!load_normal_map_texture(loader, m.normal_specular, mipmaps, "material.normal_texture",
                               "scene3d.material.normal_texture.missing", normal, diag)) {
    return false;
  }
  // The binding's texture is moved out, while its scale, specular and wet response are still read
  // from it afterwards.
  s.normal_texture = std::move(normal.texture);
  s.normal_scale = normal.normal_scale;
  s.specular = normal.specular;
  s.wet_response = normal.wet_response;
  s.roughness = effective_roughness(m.normal_specular, project_shading_model());

  PbrTextures3D textures;
  if (!load_pbr_textures(loader, m.pbr_inputs, mipmaps, "material.", textures, diag)) return false;
  s.metallic = textures.metallic;
  s.metallic_roughness_texture = std::move(textures.metallic_roughness);
  s.emission = textures.emission;
  s.emission_energy = textures.emission_energy;
  s.emission_texture = std::move(textures.emission_texture);
  s.occlusion_texture = std::move(textures.ao);
  s.occlusion_strength = textures.ao_strength;

  // The node and its draw material must carry the same shadow value, so the second is copied from
  // the first.
  node.cast_shadow = spec.cast_shadow ? 1 : 0;
  s.cast_shadow = node.cast_shadow;

  if (!m.albedo_texture.empty()) {
    s.albedo_texture = loader.load_texture(m.albedo_texture, TextureContent::Color, mipmaps);
    if (!s.albedo_texture) {
      return fail(diag, "scene3d.material.albedo_texture.missing", "material.albedo_texture",
                  "'" + m.albedo_texture + "' could not be loaded", "check the path (project-root relative PNG)");
    }
    // Pinned after the null check, so a failed load never reaches the pin.
    loader.pin(s.albedo_texture);
  }

  if (spec.layers.present) {
    const int64_t* lo = node.bounds_min();
    const int64_t* hi = node.bounds_max();
    // Bounds are whole sample steps, subtracted as integers and scaled in double before narrowing
    // to float. A span of 0 to 1024 at a spacing of 0.5 gives 512 metres. Index 0 is x and index 1
    // is z.
    const float size_x = static_cast<float>(static_cast<double>(hi[0] - lo[0]) * node.vertex_spacing);
    const float size_z = static_cast<float>(static_cast<double>(hi[1] - lo[1]) * node.vertex_spacing);
    const TerrainFar3D* far = node.heights().far.get();
    // Far heights can exist without a splat, so both are checked before the layer parameters are
    // told of one.
    const bool far_splat = far != nullptr && !far->splat.empty();
    if (!build_terrain_layers(loader, spec.layers, size_x, size_z, m.texture_filter == 1, far_splat, node.layer_set,
                              diag)) {
      return false;
    }
  }
  return true;
}

}  // namespace game
