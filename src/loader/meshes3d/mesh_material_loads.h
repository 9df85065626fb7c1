#pragma once
// A parsed 3D material made drawable: its textures loaded (albedo and
// emission as sRGB colour, the normal, metallic-roughness and occlusion maps
// as data; mip chains unless the material is "nearest"), pinned for the
// scene, and its values placed in the settings a mesh node draws with. Also
// the material override step of a glTF mesh node. Main thread only; every
// problem fills one diagnostic and gives false.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"
#include "scene3d/materials/material_spec_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/materials/surface_textures_3d.h"

namespace game {

class SceneLoader;

// A material ready to draw, with where it came from: the material files it
// was built from (outermost first; empty for an inline block).
struct LoadedMaterial3D {
  MeshMaterialSettings3D settings;
  std::vector<std::string> provenance;
};

// `out` set to no texture and `lit`'s four values, then `lit`'s
// normal texture loaded as data. A load that fails gives `code` and `key`.
bool load_normal_map_texture(SceneLoader& loader, const LitSurfaceSpec3D& lit, bool mipmaps, const std::string& key,
                             const std::string& code, NormalMapBinding3D& out, Scene3DDiag& diag);

// `out` set to its defaults and the material's numbers, then the
// metallic-roughness, emission and occlusion textures loaded in that order
// (an empty path is no texture). `prefix` goes before each key ("material.").
bool load_pbr_textures(SceneLoader& loader, const PbrSurfaceSpec3D& pbr, bool mipmaps, const std::string& prefix,
                       PbrTextures3D& out, Scene3DDiag& diag);

// The spec's values and textures into `out` (its provenance kept), the
// roughness the project's shading model draws with. Diagnostics are keyed
// under "material".
bool load_material_3d(SceneLoader& loader, const MaterialSpec3D& spec, LoadedMaterial3D& out, Scene3DDiag& diag);

// One override value (inline, a material file or "$extends") into `out`.
// Every diagnostic names the override key the author wrote (`label`) and,
// for a block from a material file, the files it came from.
bool build_override_material(SceneLoader& loader, const nlohmann::json& block, const std::string& label,
                             LoadedMaterial3D& out, Scene3DDiag& diag);

// `material_override` and `surface_material_override` of a mesh node into
// the node. Refused on a MultiMeshInstance3D and on a primitive mesh.
bool apply_material_overrides(SceneLoader& loader, const nlohmann::json& descriptor, MeshInstance3D& node,
                              bool is_multimesh, Scene3DDiag& diag);

}  // namespace game
