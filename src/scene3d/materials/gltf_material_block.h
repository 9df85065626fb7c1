#pragma once
// A mesh node's `mesh` value (a glTF file or an inline primitive) and the
// reduced `material` block of a glTF mesh: the file's materials decide each
// surface, the block only tints and adjusts them.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"
#include "scene3d/materials/material_spec_3d.h"
#include "scene3d/meshes/primitive_mesh_3d.h"

namespace game {

struct MeshMaterialSettings3D;

// `spec` reset, then: a string ending in ".glb" / ".gltf" (any case) is a
// glTF path kept as written (its existence is the mesh loader's); any other
// string is refused; a non-string goes to parse_mesh_block.
bool read_mesh_path_key(const nlohmann::json& value, MeshSpec3D& spec, Scene3DDiag& diag);

// The block into `tint` (reset first). `pbr`: the project's shading model is
// "pbr". A file path or "$extends" is resolved before; a string reaching
// this reader is refused as the wrong type.
bool parse_gltf_material_block(const nlohmann::json& value, GltfMaterialTint3D& tint, Scene3DDiag& diag, bool pbr);

// code "scene3d.material.invalid", key "material.<key>", detail
// "'material.<key>' must be <expected>, got <value>", fix "fix
// material.<key> (<expected>)". Always false.
bool make_material_key_diag(Scene3DDiag& diag, const nlohmann::json& block, const char* key,
                            const std::string& expected);

// The tint's values into a glTF mesh node's settings, which the draw
// combines with each surface's file material.
void apply_gltf_material_tint(const GltfMaterialTint3D& tint, MeshMaterialSettings3D& out);

}  // namespace game
