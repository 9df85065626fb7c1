#pragma once
// The MeshLibrary file (*.meshlib.json) read into its validated items, sorted
// by id: what the scene loader turns into a MeshLibrary3D.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/math/transform3d.h"
#include "core/mesh_spec_3d.h"
#include "core/scene3d_diag.h"
#include "renderer/rendering_settings.h"
#include "scene3d/materials/material_spec_3d.h"

namespace game {

struct MeshLibraryItem3D {
  int32_t id = 0;
  std::string name;
  MeshSpec3D mesh;              // a glTF path or a primitive
  MaterialSpec3D material;      // a primitive item's full material
  MaterialTint3D tint;          // a glTF item's tint and overrides
  Transform3D mesh_transform;   // identity
  uint8_t collision = 0;        // 0 box, 1 trimesh, 2 none
  uint8_t cast_shadow = 1;      // 1 on
};

// `items` cleared, then the document validated item by item in file order;
// the result is sorted by ascending id. False with one diagnostic.
bool read_mesh_library(const nlohmann::json& root, std::vector<MeshLibraryItem3D>& items, Scene3DDiag& diag,
                       ShadingModel shading_model);

}  // namespace game
